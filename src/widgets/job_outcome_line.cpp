/*
 * Shows the outcome of one job as a single line of text with buttons to re-broadcast or dismiss.
 * setOutcome is the one way in for data, used by the constructor too: it stores the outcome,
 * restyles the frame, and updates the text and the button. The full sentence comes from the static
 * text(), and _showText cuts it to the label's current width, again after each resize. The buttons
 * only emit signals; acting on them, and calling setBusy meanwhile, is left to the owner.
 */
#include "widgets/job_outcome_line.h"

#include "utils/miner_error.h"
#include "utils/shown_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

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
    // Comes last because it uses the label and the button set up above.
    setOutcome(outcome);
}

// Needs no widget, so the sentence can be built elsewhere too. The texts are filled in by one arg
// call, so a "%1" inside an error detail is not replaced in turn.
QString JobOutcomeLine::text(const Outcome& o)
{
    // A line kept from an earlier day tells its day too.
    const QString when = o.at.toString(o.at.date() == QDate::currentDate() ? QStringLiteral("HH:mm:ss")
                                                                           : QStringLiteral("yyyy-MM-dd HH:mm"));
    switch (o.kind) {
    case Kind::Accepted:
        // The hash is added only when there is a detail, so the line does not end in a dangling
        // label.
        return QStringLiteral("%1  Job %2: ticket found and accepted by the node").arg(when, o.jobId)
            + (o.detail.isEmpty() ? QString() : QStringLiteral(", hash ") + o.detail);
    case Kind::BroadcastFailed:
        return QStringLiteral("%1  Job %2: ticket found, but the node did not take it: %3")
            .arg(when, o.jobId, shownErrorText(o.detail));
    case Kind::Unconfirmed:
        return QStringLiteral("%1  Job %2: ticket found, but the node never answered its broadcast").arg(when, o.jobId);
    case Kind::NoSolution:
        return QStringLiteral("%1  Job %2: range used up without a solution").arg(when, o.jobId);
    case Kind::Stopped: // never a line of its own: the job waits in the history
        return QStringLiteral("%1  Job %2: stopped").arg(when, o.jobId);
    // Leaves the switch for the return below it, which also catches a value outside the listed
    // kinds, so the function returns a text on every path.
    case Kind::Failed:
        break;
    }
    return QStringLiteral("%1  Job %2: failed: %3").arg(when, o.jobId, shownErrorText(o.detail));
}

void JobOutcomeLine::setOutcome(const Outcome& outcome)
{
    _outcome = outcome;
    setObjectName(QStringLiteral("outcomeLine_") + outcome.jobId);
    setProperty("kind", JobOutcome::nameOf(outcome.kind));
    // Qt does not reapply style sheet rules when a property changes. Unpolishing and polishing
    // again lets rules that depend on "kind" take effect.
    style()->unpolish(this);
    style()->polish(this);
    _text->setToolTip(text(outcome));
    _showText();
    _reBroadcast->setVisible(outcome.offersReBroadcast());
    // A new outcome ends a running re-broadcast as far as the button is concerned: it is enabled
    // and gets its normal caption back.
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

// Starts from the full sentence again rather than from the label's cut text, so that widening the
// line brings back words that were cut.
void JobOutcomeLine::_showText()
{
    _text->setText(_text->fontMetrics().elidedText(text(_outcome), Qt::ElideRight, _text->width()));
}
