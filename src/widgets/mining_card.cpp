#include "widgets/mining_card.h"

#include "ui/format.h"
#include "ui/look.h"
#include "utils/ticket_odds.h"
#include "widgets/picked_slider.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarScale = 10000;    // progress bars count in hundredths of a percent
constexpr int kContentLimit = 20;   // content hashes are long; the card shows their start
constexpr int kFirstWorkerLine = 2; // below the column headers and their divider
constexpr int kIconSize = 20;

enum class Glyph { Play, Pause, Stop, ChevronUp, ChevronDown };

// Icons are painted rather than taken from the platform theme, which is absent on
// some desktops, and so that they take the palette's colours.
QPixmap glyphPixmap(Glyph glyph, const QColor& color, int size)
{
    constexpr qreal kDensity = 2; // sharp on high-density screens, scaled down elsewhere
    QPixmap pixmap(QSize(size, size) * kDensity);
    pixmap.setDevicePixelRatio(kDensity);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal s = size;
    switch (glyph) {
    case Glyph::Play:
        painter.drawPolygon(QPolygonF({{0.3 * s, 0.18 * s}, {0.3 * s, 0.82 * s}, {0.84 * s, 0.5 * s}}));
        break;
    case Glyph::Pause:
        painter.drawRoundedRect(QRectF(0.24 * s, 0.2 * s, 0.18 * s, 0.6 * s), 0.05 * s, 0.05 * s);
        painter.drawRoundedRect(QRectF(0.58 * s, 0.2 * s, 0.18 * s, 0.6 * s), 0.05 * s, 0.05 * s);
        break;
    case Glyph::Stop:
        painter.drawRoundedRect(QRectF(0.24 * s, 0.24 * s, 0.52 * s, 0.52 * s), 0.08 * s, 0.08 * s);
        break;
    case Glyph::ChevronUp:
    case Glyph::ChevronDown: {
        const qreal tip = glyph == Glyph::ChevronUp ? 0.35 * s : 0.65 * s;
        const qreal ends = glyph == Glyph::ChevronUp ? 0.65 * s : 0.35 * s;
        painter.setPen(QPen(color, 0.11 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({{0.25 * s, ends}, {0.5 * s, tip}, {0.75 * s, ends}}));
        break;
    }
    }
    return pixmap;
}

QLabel* newLabel(const QString& name, const char* role = nullptr, const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    if (role)
        label->setProperty("role", role);
    return label;
}

QFrame* newDivider()
{
    auto* divider = new QFrame;
    divider->setProperty("role", "divider");
    divider->setFixedHeight(1);
    return divider;
}

QProgressBar* newProgressBar(const QString& name)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, kBarScale);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setAccessibleName(QStringLiteral("Progress"));
    return bar;
}

QToolButton* newActionButton(const QString& name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setProperty("role", "cardAction");
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setToolTipAndName(QWidget* widget, const QString& text)
{
    widget->setToolTip(text);
    widget->setAccessibleName(text);
}

// A style property only takes effect once the widget is polished again; doing that
// only on a change keeps the frequent redraws cheap.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void setProgress(QProgressBar* bar, double fraction, const QString& tone)
{
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    bar->setValue(qRound(clamped * kBarScale));
    // Its value is in thousandths: the description reads it as the card's text does.
    const QString percent = Format::percent(clamped);
    if (bar->accessibleDescription() != percent)
        bar->setAccessibleDescription(percent);
    setStyleProperty(bar, "tone", tone);
}

void rename(QWidget* widget, const QString& name)
{
    if (widget->objectName() != name)
        widget->setObjectName(name);
}

int speedStepFor(double multiplier)
{
    if (std::isnan(multiplier))
        return qRound(1.0 / MiningCard::kSpeedStep);
    const double steps = std::clamp(multiplier / MiningCard::kSpeedStep, double(MiningCard::kMinSpeedStep),
                                    double(MiningCard::kMaxSpeedStep));
    return qRound(steps);
}


QColor statusColor(const QString& status)
{
    if (status == u"mining")
        return Look::kSuccess;
    if (status == u"paused")
        return Look::kWarning;
    if (status == u"completed")
        return Look::kInfo;
    return Look::kNeutral;
}

// The chip's colours follow its status, so they are the one style the shared sheet
// cannot hold; the sheet still gives the chip its shape.
void paintChip(QLabel* chip, const QColor& color)
{
    if (chip->property("chipColor").value<QColor>() == color)
        return;
    chip->setProperty("chipColor", color);
    chip->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 0.2);")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
}

} // namespace

// A whole row that opens and closes a section: title at the left, chevron at the
// right. A QAbstractButton so that it clicks, takes keyboard focus and reads as a
// button to assistive tools.
class MiningCard::SectionToggle : public QAbstractButton {
public:
    SectionToggle(const QString& title, const QString& name) : _chevron(new QLabel)
    {
        setObjectName(name);
        setText(title);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        auto* titleLabel = newLabel(name + QStringLiteral("Title"), "sectionTitle", title);
        for (QLabel* part : {titleLabel, _chevron})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->addWidget(titleLabel, 1);
        row->addWidget(_chevron);
        setExpanded(true);
    }

    void setExpanded(bool expanded)
    {
        setProperty("expanded", expanded);
        _chevron->setPixmap(glyphPixmap(expanded ? Glyph::ChevronUp : Glyph::ChevronDown, Look::kNeutral, 16));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }

private:
    QLabel* _chevron;
};

MiningCard::MiningCard(const Inputs& inputs, QWidget* parent)
    : QFrame(parent), _inputs(inputs), _speed(inputs.row.speedMultiplier)
{
    setObjectName("miningCard");
    // Always as tall as its content: in a list that scrolls, squeezing would overlap lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addWidget(_buildBody());
    setInputs(inputs);
}

void MiningCard::setInputs(const Inputs& inputs)
{
    _inputs = inputs;
    _showControls();
    _showFigures();
    _showDetails();
    _showWorkers();
    _showSpeed();
}

// ---- formatting ----------------------------------------------------------------------

QString MiningCard::_formatHashRate(double kiloHashesPerSecond)
{
    return Format::hashRate(kiloHashesPerSecond * 1000);
}

QString MiningCard::_formatDuration(double seconds)
{
    return Format::estimate(seconds);
}

// ---- building --------------------------------------------------------------------------

QWidget* MiningCard::_buildHeader()
{
    auto* header = new QFrame;
    header->setObjectName("cardHeader");
    _title = newLabel("cardTitle");
    _title->setTextInteractionFlags(Qt::TextSelectableByMouse); // job ids get copied into reports

    _pauseResumeButton = newActionButton("pauseResumeButton");
    connect(_pauseResumeButton, &QToolButton::clicked, this, &MiningCard::_pauseOrResume);
    auto* stopButton = newActionButton("stopButton");
    stopButton->setIcon(glyphPixmap(Glyph::Stop, Look::kError, kIconSize));
    setToolTipAndName(stopButton, QStringLiteral("Stop Mining"));
    connect(stopButton, &QToolButton::clicked, this, &MiningCard::onStop);

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 8, 10, 8);
    row->setSpacing(4);
    row->addWidget(_title, 1);
    row->addWidget(_pauseResumeButton);
    row->addWidget(stopButton);
    return header;
}

QWidget* MiningCard::_buildBody()
{
    auto* body = new QWidget;
    body->setObjectName("cardBody");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(14);
    _headerProgress = newProgressBar("headerProgress");
    column->addWidget(_headerProgress);
    column->addWidget(_buildFigures());
    // Why the job mines as it does, and until when: the mining policy's line.
    _policyLine = newLabel("policyLine", "policyLine");
    _policyLine->setWordWrap(true);
    column->addWidget(_policyLine);

    _detailsToggle = new SectionToggle(QStringLiteral("Mining Details"), "detailsToggle");
    connect(_detailsToggle, &QAbstractButton::clicked, this, &MiningCard::_toggleDetails);
    auto* detailsHead = new QVBoxLayout;
    detailsHead->setSpacing(4);
    detailsHead->addWidget(_detailsToggle);
    detailsHead->addWidget(newDivider());
    column->addLayout(detailsHead);
    column->addWidget(_buildDetails());
    column->addWidget(_buildWorkers());
    return body;
}

QWidget* MiningCard::_buildFigures()
{
    auto* figures = new QWidget;
    figures->setObjectName("figures");
    _nonceText = newLabel("nonceText", "figure");
    _hashRateText = newLabel("hashRateText", "figure");
    _workersText = newLabel("workersText", "figure");
    _hashRateText->setAlignment(Qt::AlignCenter);
    _workersText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(figures);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (QLabel* figure : {_nonceText, _hashRateText, _workersText})
        row->addWidget(figure, 1);
    return figures;
}

QWidget* MiningCard::_buildStatItem(const QString& label, QLabel* value)
{
    auto* item = new QWidget;
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(newLabel(value->objectName() + QStringLiteral("Label"), "statLabel", label));
    column->addWidget(value);
    return item;
}

QWidget* MiningCard::_buildDetails()
{
    _detailsSection = new QWidget;
    _detailsSection->setObjectName("detailsSection");
    auto* column = new QVBoxLayout(_detailsSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _currentNonceStat = newLabel("currentNonceStat");
    _estTimeStat = newLabel("estTimeStat");
    _estTimeItem = _buildStatItem(QStringLiteral("Est. Time"), _estTimeStat);
    _estTimeItem->setObjectName("estTimeItem");
    _expectedTimeStat = newLabel("expectedTimeStat");
    _chanceStat = newLabel("chanceStat");
    _chanceItem = _buildStatItem(QStringLiteral("Chance within range"), _chanceStat);
    _chanceItem->setObjectName("chanceItem");
    _rateWindowsStat = newLabel("rateWindowsStat");
    // Two columns, so the card keeps its figures side by side on a narrow window.
    auto* stats = new QGridLayout;
    stats->setHorizontalSpacing(40);
    stats->setVerticalSpacing(10);
    stats->addWidget(_buildStatItem(QStringLiteral("Current Nonce"), _currentNonceStat), 0, 0);
    stats->addWidget(_estTimeItem, 0, 1);
    stats->addWidget(_buildStatItem(QStringLiteral("Expected time to a ticket"), _expectedTimeStat), 1, 0);
    stats->addWidget(_chanceItem, 1, 1);
    stats->addWidget(_buildStatItem(QStringLiteral("10s / 60s / 15m / max"), _rateWindowsStat), 2, 0, 1, 2);
    stats->setColumnStretch(2, 1);
    column->addLayout(stats);

    _progressRow = new QWidget;
    _progressRow->setObjectName("progressRow");
    _progressText = newLabel("progressText");
    _detailsProgress = newProgressBar("detailsProgress");
    auto* progress = new QHBoxLayout(_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(12);
    progress->addWidget(_progressText);
    progress->addWidget(_detailsProgress, 1);
    column->addWidget(_progressRow);

    column->addWidget(_buildSpeedRow());
    column->addWidget(_buildJobLines());
    return _detailsSection;
}

QWidget* MiningCard::_buildSpeedRow()
{
    auto* speed = new QWidget;
    speed->setObjectName("speedRow");
    _speedSlider = new PickedSlider(Qt::Horizontal);
    _speedSlider->setFocusPolicy(Qt::StrongFocus); // not the wheel
    _speedSlider->setObjectName("speedSlider");
    _speedSlider->setRange(kMinSpeedStep, kMaxSpeedStep);
    _speedSlider->setSingleStep(1);
    _speedSlider->setPageStep(1);
    _speedSlider->setTracking(true); // the coordinator hears every step of a drag
    _speedSlider->setValue(speedStepFor(_speed));
    _speedSlider->setToolTip(Format::speed(_speed));
    _speedSlider->setAccessibleName(QStringLiteral("Mining Speed"));
    _speedSlider->setAccessibleDescription(Format::speed(_speed)); // its value counts steps, not the multiplier
    connect(_speedSlider, &QSlider::valueChanged, this, &MiningCard::_speedStepped);
    _speedText = newLabel("speedText", nullptr, Format::speed(_speed));
    _speedText->setMinimumWidth(_speedText->fontMetrics().horizontalAdvance(QStringLiteral("Full speed")) + 4);

    auto* row = new QHBoxLayout(speed);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(newLabel("speedLabel", nullptr, QStringLiteral("Mining Speed: ")));
    row->addWidget(_speedSlider, 1);
    row->addWidget(_speedText);
    return speed;
}

QWidget* MiningCard::_buildJobLines()
{
    _jobLines = new QWidget;
    _jobLines->setObjectName("jobLines");
    auto* column = new QVBoxLayout(_jobLines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _contentText = newLabel("contentText");
    _ownerText = newLabel("ownerText");
    _heightText = newLabel("heightText");
    _difficultyText = newLabel("difficultyText");
    _rewardTypeText = newLabel("rewardTypeText");
    _rangeText = newLabel("rangeText");
    // One line each, never wrapped: a wrapped label shown after the card was laid out
    // keeps a stale height and overlaps its neighbours.
    for (QLabel* line : {_contentText, _ownerText, _heightText, _difficultyText, _rewardTypeText, _rangeText}) {
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    return _jobLines;
}

QWidget* MiningCard::_buildWorkers()
{
    _workersSection = new QWidget;
    _workersSection->setObjectName("workersSection");
    _workersToggle = new SectionToggle(QStringLiteral("Worker Details"), "workersToggle");
    connect(_workersToggle, &QAbstractButton::clicked, this, &MiningCard::_toggleWorkers);

    _workerTable = new QWidget;
    _workerTable->setObjectName("workerTable");
    _workerGrid = new QGridLayout(_workerTable);
    _workerGrid->setContentsMargins(0, 0, 0, 0);
    _workerGrid->setHorizontalSpacing(12);
    _workerGrid->setVerticalSpacing(6);
    const QString headers[] = {QStringLiteral("Worker"), QStringLiteral("Last Nonce"), QStringLiteral("Hash Rate"),
                               QStringLiteral("Status")};
    const int stretches[] = {1, 2, 1, 1}; // nonces are the longest figures
    for (int i = 0; i < 4; ++i) {
        _workerGrid->addWidget(newLabel(QStringLiteral("workerHeader%1").arg(i), "columnHeader", headers[i]), 0, i);
        _workerGrid->setColumnStretch(i, stretches[i]);
    }
    _workerGrid->addWidget(newDivider(), 1, 0, 1, 4);

    auto* column = new QVBoxLayout(_workersSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_workersToggle);
    column->addWidget(newDivider());
    column->addSpacing(6);
    column->addWidget(_workerTable);
    return _workersSection;
}

// ---- showing the inputs ---------------------------------------------------------------

bool MiningCard::_hasKnownRange() const
{
    return _inputs.job && _inputs.job->hasKnownRange();
}

void MiningCard::_showControls()
{
    _title->setText(QStringLiteral("Job: ") + _inputs.row.jobId);
    if (_shownPaused == _inputs.row.paused)
        return;
    _shownPaused = _inputs.row.paused;
    _pauseResumeButton->setIcon(_inputs.row.paused ? glyphPixmap(Glyph::Play, Look::kSuccess, kIconSize)
                                               : glyphPixmap(Glyph::Pause, Look::kWarning, kIconSize));
    setToolTipAndName(_pauseResumeButton,
                      _inputs.row.paused ? QStringLiteral("Resume Mining") : QStringLiteral("Pause Mining"));
}

bool MiningCard::_broadcasting() const
{
    return _inputs.job && _inputs.job->successful;
}

bool MiningCard::_held() const
{
    return _inputs.row.paused || _figures().isPolicyPaused;
}

bool MiningCard::_mines() const
{
    return !_held() && !_broadcasting();
}

// At full speed the throttle has no say: the slider keeps its value for the next gentle run.
void MiningCard::_showSpeed()
{
    const bool full = _figures().fullSpeed && !_held();
    _speedSlider->setEnabled(!full);
    _speedText->setText(full ? QStringLiteral("Full speed") : Format::speed(_speed));
    const QString line = _inputs.row.paused ? QString() : _figures().policyLine;
    _policyLine->setText(line);
    _policyLine->setVisible(!line.isEmpty());
}

void MiningCard::_showFigures()
{
    _headerProgress->setVisible(_hasKnownRange());
    setProgress(_headerProgress, _figures().progress, _held() ? QStringLiteral("paused") : QString());
    _nonceText->setText(QStringLiteral("Nonce: ") + QString::number(_figures().currentNonce));
    // A paused job, or one whose ticket is on its way to the node, has no rate and no
    // busy worker, whatever its last report said.
    _hashRateText->setText(_held() ? QStringLiteral("Paused")
                           : _broadcasting() ? QStringLiteral("Broadcasting ticket")
                                             : QStringLiteral("Hash Rate: ") + _formatHashRate(_figures().hashRate / 1000));
    _workersText->setText(QStringLiteral("Workers: ") + QString::number(_mines() ? _figures().activeWorkers : 0));
}

void MiningCard::_showDetails()
{
    const bool known = _hasKnownRange();
    _detailsSection->setVisible(_detailsExpanded);
    _currentNonceStat->setText(QString::number(_figures().currentNonce));
    _estTimeItem->setVisible(known);
    // A paused job mines nothing: no time left to tell until it resumes.
    _estTimeStat->setText(_mines() ? _formatDuration(_figures().remainingTime) : Format::expectedTime(std::nullopt));
    _showOdds();
    _progressRow->setVisible(known);
    _progressText->setText(QStringLiteral("Progress: ") + Format::percent(_figures().progress));
    setProgress(_detailsProgress, _figures().progress, _held() ? QStringLiteral("paused") : QStringLiteral("blue"));
    _showJobLines();
}

// At the job's last minute of rate: the mean time to a ticket, and for a known range
// the chance that what is left of it holds one.
void MiningCard::_showOdds()
{
    const bool known = _hasKnownRange();
    _chanceItem->setVisible(known);
    // Nor rates or a time to a ticket while paused: its last report no longer holds.
    _rateWindowsStat->setText(Format::rateWindows(_mines() ? _figures().rateWindows : RateMeter::Windows{}));
    const MiningJob* job = _inputs.job ? &*_inputs.job : nullptr;
    _expectedTimeStat->setText(Format::expectedTime(
        job && _mines() ? TicketOdds::expectedSeconds(job->difficulty, job->lastHashRate.value_or(0))
                               : std::nullopt));
    if (known)
        _chanceStat->setText(Format::chance(TicketOdds::chanceWithin(job->difficulty, job->endNonce - _figures().currentNonce)));
}

void MiningCard::_showJobLines()
{
    _jobLines->setVisible(_inputs.job.has_value());
    _rangeText->setVisible(_hasKnownRange());
    if (!_inputs.job)
        return;
    const MiningJob& job = *_inputs.job;
    const QString content =
        job.content.size() > kContentLimit ? job.content.left(kContentLimit) + QStringLiteral("...") : job.content;
    _contentText->setText(QStringLiteral("Content: ") + content);
    _ownerText->setText(QStringLiteral("Owner: ") + job.owner);
    _heightText->setText(QStringLiteral("Height: ") + QString::number(job.height));
    _difficultyText->setText(QStringLiteral("Difficulty: ") + QString::number(job.difficulty));
    _rewardTypeText->setText(QStringLiteral("Reward Type: ") + Format::rewardType(job.rewardType));
    _rangeText->setText(QStringLiteral("Range: ") + Format::nonceRange(job));
}

void MiningCard::_showWorkers()
{
    const QList<JobProgress::Worker>& workers = _figures().workers;
    _workersSection->setVisible(!workers.isEmpty());
    _workerTable->setVisible(_workersExpanded);
    _resizeWorkerRows(int(workers.size()));
    for (int i = 0; i < int(workers.size()); ++i)
        _showWorkerRow(_workerRows[size_t(i)], workers[i]);
}

// Rows are added and removed only when the number of workers changes; a redraw
// with the same workers only rewrites their texts.
void MiningCard::_resizeWorkerRows(int count)
{
    while (int(_workerRows.size()) > count) {
        const WorkerRow& row = _workerRows.back();
        for (QLabel* cell : {row.worker, row.lastNonce, row.hashRate, row.status})
            delete cell;
        _workerRows.pop_back();
    }
    while (int(_workerRows.size()) < count) {
        const int line = kFirstWorkerLine + int(_workerRows.size());
        const WorkerRow row{new QLabel, new QLabel, new QLabel, newLabel({}, "chip")};
        _workerGrid->addWidget(row.worker, line, 0);
        _workerGrid->addWidget(row.lastNonce, line, 1);
        _workerGrid->addWidget(row.hashRate, line, 2);
        _workerGrid->addWidget(row.status, line, 3, Qt::AlignLeft | Qt::AlignVCenter);
        _workerRows.push_back(row);
    }
}

void MiningCard::_showWorkerRow(const WorkerRow& row, const JobProgress::Worker& worker)
{
    const QString id = QString::number(worker.record.id);
    rename(row.worker, QStringLiteral("workerName_") + id);
    rename(row.lastNonce, QStringLiteral("workerNonce_") + id);
    rename(row.hashRate, QStringLiteral("workerRate_") + id);
    rename(row.status, QStringLiteral("workerChip_") + id);

    const QString status = _held() ? QStringLiteral("paused") : worker.record.status;
    row.worker->setText(u'#' + id);
    row.lastNonce->setText(QString::number(worker.record.lastProcessedNonce));
    row.hashRate->setText(_held() ? QStringLiteral("-") : Format::kiloHashRate(worker.record.hashRate));
    row.hashRate->setToolTip(QStringLiteral("10s / 60s / 15m / max: ") + Format::rateWindows(worker.rateWindows));
    row.status->setText(status);
    paintChip(row.status, _held() ? Look::kNeutral : statusColor(status));
}

// ---- user actions ---------------------------------------------------------------------

void MiningCard::_speedStepped(int step)
{
    _speed = step * kSpeedStep;
    _speedText->setText(Format::speed(_speed));
    _speedSlider->setToolTip(Format::speed(_speed));
    _speedSlider->setAccessibleDescription(Format::speed(_speed));
    emit onSpeedChanged(_speed);
}

void MiningCard::_pauseOrResume()
{
    if (_inputs.row.paused)
        emit onResume();
    else
        emit onPause();
}

void MiningCard::_toggleDetails()
{
    _detailsExpanded = !_detailsExpanded;
    _detailsToggle->setExpanded(_detailsExpanded);
    _detailsSection->setVisible(_detailsExpanded);
}

void MiningCard::_toggleWorkers()
{
    _workersExpanded = !_workersExpanded;
    _workersToggle->setExpanded(_workersExpanded);
    _workerTable->setVisible(_workersExpanded);
}
