#include "widgets/job_outcome_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

const char* kindName(JobOutcomeLine::Kind kind)
{
    switch (kind) {
    case JobOutcomeLine::Kind::Accepted:
        return "accepted";
    case JobOutcomeLine::Kind::BroadcastFailed:
        return "broadcastFailed";
    case JobOutcomeLine::Kind::NoSolution:
        return "noSolution";
    case JobOutcomeLine::Kind::Failed:
        break;
    }
    return "failed";
}

} // namespace

JobOutcomeLine::JobOutcomeLine(const Outcome& outcome, QWidget* parent)
    : QFrame(parent), _outcome(outcome), _text(new QLabel(this)),
      _reBroadcast(new QPushButton(QStringLiteral("Re-broadcast"), this))
{
    _text->setObjectName("outcomeText");
    // One line at any width: what does not fit is cut with "…" and shown whole on hover.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _reBroadcast->setObjectName("reBroadcastButton");
    _reBroadcast->setProperty("role", "secondary");
    _reBroadcast->setAutoDefault(false);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    dismiss->setObjectName("dismissButton");
    dismiss->setProperty("role", "secondary");
    dismiss->setAutoDefault(false);
    connect(_reBroadcast, &QPushButton::clicked, this, &JobOutcomeLine::reBroadcastRequested);
    connect(dismiss, &QPushButton::clicked, this, &JobOutcomeLine::dismissed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(4);
    row->addWidget(_text, 1);
    row->addWidget(_reBroadcast);
    row->addWidget(dismiss);
    setOutcome(outcome);
}

QString JobOutcomeLine::text(const Outcome& o)
{
    const QString when = o.at.toString(QStringLiteral("HH:mm:ss"));
    switch (o.kind) {
    case Kind::Accepted:
        return QStringLiteral("%1  Job %2: ticket found and accepted by the node").arg(when, o.jobId)
            + (o.detail.isEmpty() ? QString() : QStringLiteral(", hash ") + o.detail);
    case Kind::BroadcastFailed:
        return QStringLiteral("%1  Job %2: ticket found, but the node did not take it: %3").arg(when, o.jobId, o.detail);
    case Kind::NoSolution:
        return QStringLiteral("%1  Job %2: range used up without a solution").arg(when, o.jobId);
    case Kind::Failed:
        break;
    }
    return QStringLiteral("%1  Job %2: failed: %3").arg(when, o.jobId, o.detail);
}

void JobOutcomeLine::setOutcome(const Outcome& outcome)
{
    _outcome = outcome;
    setObjectName(QStringLiteral("outcomeLine_") + outcome.jobId);
    setProperty("kind", kindName(outcome.kind));
    style()->unpolish(this);
    style()->polish(this);
    _text->setToolTip(text(outcome));
    _showText();
    _reBroadcast->setVisible(outcome.kind == Kind::BroadcastFailed);
    setBusy(false);
}

void JobOutcomeLine::setBusy(bool busy)
{
    _reBroadcast->setEnabled(!busy);
    _reBroadcast->setText(busy ? QStringLiteral("Re-Broadcasting...") : QStringLiteral("Re-broadcast"));
}

void JobOutcomeLine::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    _showText();
}

void JobOutcomeLine::_showText()
{
    _text->setText(_text->fontMetrics().elidedText(text(_outcome), Qt::ElideRight, _text->width()));
}
