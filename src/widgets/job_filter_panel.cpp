/*
 * Builds a collapsible card of controls that edit one JobQuery, _currentFilters, and emits the
 * whole query when the user changes something. Handlers write their value into _currentFilters and
 * then go through _hand: at once for the lists and the reset, on release for the slider, after a
 * delay for the search text. In the other direction, _showOptions writes the options and the query
 * back into the lists and the slider with their signals blocked, so a refresh is not taken for a
 * user's choice. _setUpDifficultyRange has to run before _showOptions, because the slider's row
 * stays hidden while _difficultyRange is unset.
 */
#include "widgets/job_filter_panel.h"

#include "ui/icons.h"
#include "ui/look.h"
#include "widgets/disclosure_button.h"
#include "widgets/drop_down.h"
#include "widgets/range_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The entries are listed in this order. The enum value travels as the item's data and is read back
// from there, so rows can be reordered without touching the handler.
const std::pair<JobSortOption, const char*> kSortLabels[] = {
    {JobSortOption::creationTimeDesc, "Creation Time (Newest First)"},
    {JobSortOption::creationTimeAsc, "Creation Time (Oldest First)"},
    {JobSortOption::difficultyDesc, "Difficulty (Highest First)"},
    {JobSortOption::difficultyAsc, "Difficulty (Lowest First)"},
};
// Same scheme as the sort labels. For a status missing here, findData in _showOptions would give
// -1 and leave the list with no selection.
const std::pair<JobStatusFilter, const char*> kStatusLabels[] = {
    {JobStatusFilter::all, "All Jobs"},
    {JobStatusFilter::active, "Active Jobs"},
    {JobStatusFilter::stopped, "Stopped Jobs"},
    {JobStatusFilter::completed, "Completed Jobs"},
    {JobStatusFilter::successful, "Successful Jobs"},
    {JobStatusFilter::failed, "Failed Jobs"},
};

// _fillChoice picks the overload by its T: owners and leaders appear as they are, heights as plain
// digits, so 12000 reads "12000".
QString textOfValue(const QString& value) { return value; }
QString textOfValue(qint64 value) { return QString::number(value); }

} // namespace

// The body must be built before _showOptions runs, which uses the controls created there. Rows
// that _showOptions marks visible still stay unseen while the body itself is hidden.
JobFilterPanel::JobFilterPanel(const JobFilterOptions& options, const JobQuery& filters, QWidget* parent)
    : QFrame(parent), _options(options), _currentFilters(filters)
{
    setObjectName("filterPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 4, 12); // the header's own edges make the rest
    column->setSpacing(8);
    column->addWidget(_buildHeader());
    column->addWidget(_buildBody());
    _setUpDifficultyRange();
    _showOptions();
    _body->setVisible(_isExpanded);
}

// The whole header is one checkable button; its toggled signal drives _setExpanded, which keeps
// _isExpanded in step with it.
QWidget* JobFilterPanel::_buildHeader()
{
    _expandButton = new DisclosureButton(QStringLiteral("Filter & Sort Jobs"), this);
    _expandButton->setObjectName("expandButton");
    _expandButton->titleLabel()->setObjectName("filterTitle");
    _expandButton->setToolTip(QStringLiteral("Show filters"));
    _expandButton->setAccessibleName(_expandButton->toolTip());
    connect(_expandButton, &QToolButton::toggled, this, &JobFilterPanel::_setExpanded);
    return _expandButton;
}

// Puts a caption and its control on one line. The row's layout takes the control over as a child
// of the row, and _showOptions and _fillChoice depend on that: they show or hide a row through the
// control's parentWidget(), which would be the whole _body for a control that had not passed
// through here.
QWidget* JobFilterPanel::_row(const QString& name, const QString& label, QWidget* control)
{
    auto* row = new QWidget(_body);
    row->setObjectName(name);
    auto* caption = new QLabel(label, row);
    caption->setProperty("role", "filterLabel");
    // The shared minimum lines the controls up across rows as long as no caption needs more than
    // 130 pixels.
    caption->setMinimumWidth(130);
    caption->setBuddy(control);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(caption);
    line->addWidget(control, 1);
    return row;
}

// _body comes first because the controls and _row take it as their parent. The owner, leader and
// height lists are left empty here; _showOptions fills them.
QWidget* JobFilterPanel::_buildBody()
{
    _body = new QWidget(this);
    _body->setObjectName("filterBody");
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(8);

    _sortCombo = new DropDown(_body);
    _sortCombo->setObjectName("sortCombo");
    for (const auto& [value, label] : kSortLabels)
        _sortCombo->addItem(QString::fromLatin1(label), int(value));
    // activated fires for a pick by the user and not for setCurrentIndex, so selecting an entry
    // from code hands nothing over.
    connect(_sortCombo, &QComboBox::activated, this, [this](int index) {
        _currentFilters.sortBy = JobSortOption(_sortCombo->itemData(index).toInt());
        _hand();
    });
    _statusCombo = new DropDown(_body);
    _statusCombo->setObjectName("statusCombo");
    for (const auto& [value, label] : kStatusLabels)
        _statusCombo->addItem(QString::fromLatin1(label), int(value));
    connect(_statusCombo, &QComboBox::activated, this, [this](int index) {
        _currentFilters.statusFilter = JobStatusFilter(_statusCombo->itemData(index).toInt());
        _hand();
    });
    column->addWidget(_row("sortRow", QStringLiteral("Sort by:"), _sortCombo));
    column->addWidget(_row("statusRow", QStringLiteral("Status:"), _statusCombo));

    _difficultySlider = new RangeSlider(_body);
    _difficultySlider->setObjectName("difficultySlider");
    _difficultySlider->setAccessibleName(QStringLiteral("Difficulty Range"));
    // Dragging only records the range; the released signal below hands it over once.
    // _difficultyRange keeps the slider's exact doubles while the query gets whole numbers, so
    // 10.4 and 20.6 become 10 and 21.
    connect(_difficultySlider, &RangeSlider::valuesChanged, this, [this](double low, double high) {
        _difficultyRange = {low, high};
        _currentFilters.difficultyRange = QList<qint64>{std::llround(low), std::llround(high)};
    });
    connect(_difficultySlider, &RangeSlider::released, this, &JobFilterPanel::_hand);
    column->addWidget(_row("difficultyRow", QStringLiteral("Difficulty Range:"), _difficultySlider));

    _ownerCombo = new DropDown(_body);
    _ownerCombo->setObjectName("ownerCombo");
    // Row 0 is the "All Owners" entry, which carries no data, so picking it clears the filter.
    // From row 1 on the item's data is the value. The leader and height lists follow the same
    // rule.
    connect(_ownerCombo, &QComboBox::activated, this, [this](int index) {
        _currentFilters.owner = index > 0 ? std::optional(_ownerCombo->itemData(index).toString()) : std::nullopt;
        _hand();
    });
    _leaderCombo = new DropDown(_body);
    _leaderCombo->setObjectName("leaderCombo");
    connect(_leaderCombo, &QComboBox::activated, this, [this](int index) {
        _currentFilters.leader = index > 0 ? std::optional(_leaderCombo->itemData(index).toString()) : std::nullopt;
        _hand();
    });
    _heightCombo = new DropDown(_body);
    _heightCombo->setObjectName("heightCombo");
    connect(_heightCombo, &QComboBox::activated, this, [this](int index) {
        _currentFilters.height = index > 0 ? std::optional(_heightCombo->itemData(index).toLongLong()) : std::nullopt;
        _hand();
    });
    column->addWidget(_row("ownerRow", QStringLiteral("Owner:"), _ownerCombo));
    column->addWidget(_row("leaderRow", QStringLiteral("Leader:"), _leaderCombo));
    column->addWidget(_row("heightRow", QStringLiteral("Height:"), _heightCombo));

    _contentSearch = new QLineEdit(_body);
    _contentSearch->setObjectName("contentSearch");
    _contentSearch->setPlaceholderText(QStringLiteral("Search in content..."));
    // The icon's button is read out by its action's text.
    _contentSearch->addAction(Icons::search(Look::kNeutral), QLineEdit::LeadingPosition)->setText(QStringLiteral("Search"));
    _contentSearch->setClearButtonEnabled(true);
    // The text is put in before textChanged is connected, so a search given at the start does not
    // trigger a delayed hand-over.
    if (_currentFilters.content)
        _contentSearch->setText(*_currentFilters.content);
    connect(_contentSearch, &QLineEdit::textChanged, this, &JobFilterPanel::_searchChanged);
    column->addWidget(_row("contentRow", QStringLiteral("Content Search:"), _contentSearch));

    auto* reset = new QPushButton(QStringLiteral("Reset Filters"), _body);
    Icons::putBeforeText(reset, Icons::refresh(Look::kSeed));
    reset->setObjectName("resetButton");
    reset->setProperty("role", "secondary");
    connect(reset, &QPushButton::clicked, this, &JobFilterPanel::_resetFilters);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(reset);
    centred->addStretch(1);
    column->addLayout(centred);
    return _body;
}

// Swaps the options and refreshes the controls without emitting. A range that is already set is
// kept: if it was 10 to 50 and the new options run from 5 to 90, the slider's bounds move but the
// range stays 10 to 50.
void JobFilterPanel::setFilterOptions(const JobFilterOptions& options)
{
    _options = options;
    if (!_difficultyRange)
        _setUpDifficultyRange();
    _showOptions();
}

// The range starts as the filters give it, or else as the whole span of the options;
// nothing is handed over for it.
void JobFilterPanel::_setUpDifficultyRange()
{
    // With no difficulties there is no span to take. The range stays unset, and a later
    // setFilterOptions tries again.
    if (_options.difficulties.isEmpty())
        return;
    // Taking the two ends as lowest and highest relies on the difficulties being sorted in
    // ascending order.
    const qint64 lowest = _options.difficulties.first();
    const qint64 highest = _options.difficulties.last();
    // The size check guards at(0) and at(1); a list of another length is treated like a missing
    // range.
    if (_currentFilters.difficultyRange && _currentFilters.difficultyRange->size() == 2) {
        _difficultyRange = {double(_currentFilters.difficultyRange->at(0)), double(_currentFilters.difficultyRange->at(1))};
    } else {
        _difficultyRange = {double(lowest), double(highest)};
        // The span goes into the query as well, so the next hand-over names it even if the slider
        // was not touched. Difficulties 10, 20 and 40 give the range 10 to 40.
        _currentFilters.difficultyRange = QList<qint64>{lowest, highest};
    }
}

// Rebuilds one list from the options and selects the chosen value again. It changes what the list
// shows and leaves _currentFilters alone.
template <typename T>
void JobFilterPanel::_fillChoice(DropDown* combo, const QString& allText, const QList<T>& values,
                                 const std::optional<T>& chosen)
{
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItem(allText);
    for (const T& value : values)
        combo->addItem(textOfValue(value), QVariant::fromValue(value));
    // The "all" entry shifts the values down by one: with A, B, C and B chosen, indexOf gives 1
    // and row 2 is selected. No choice, or one that is not among the values, gives -1 and selects
    // row 0.
    const int at = chosen ? int(values.indexOf(*chosen)) : -1;
    combo->setCurrentIndex(at >= 0 ? at + 1 : 0);
    // The parent is the row made by _row, so the caption disappears together with an empty list.
    combo->parentWidget()->setVisible(!values.isEmpty());
}

// Brings the lists and the slider in line with _options and _currentFilters. The search field is
// not refreshed here, so code that changes the content filter has to update it separately.
void JobFilterPanel::_showOptions()
{
    {
        const QSignalBlocker quietSort(_sortCombo);
        const QSignalBlocker quietStatus(_statusCombo);
        _sortCombo->setCurrentIndex(_sortCombo->findData(int(_currentFilters.sortBy)));
        _statusCombo->setCurrentIndex(_statusCombo->findData(int(_currentFilters.statusFilter)));
    }
    const bool ranged = _difficultyRange && !_options.difficulties.isEmpty();
    _difficultySlider->parentWidget()->setVisible(ranged);
    if (ranged) {
        const QSignalBlocker quiet(_difficultySlider);
        // The step count is the number of gaps between the listed difficulties: five of them give
        // 4 steps. A single one would give 0, which is raised to 1.
        const auto steps = std::max<qsizetype>(_options.difficulties.size() - 1, 1);
        _difficultySlider->setRange(double(_options.difficulties.first()), double(_options.difficulties.last()), int(steps));
        _difficultySlider->setValues(_difficultyRange->first, _difficultyRange->second);
    }
    // The explicit QList<QString> makes T come out as QString, matching the optional passed as the
    // last argument.
    _fillChoice(_ownerCombo, QStringLiteral("All Owners"), QList<QString>(_options.owners), _currentFilters.owner);
    _fillChoice(_leaderCombo, QStringLiteral("All Leaders"), QList<QString>(_options.leaders), _currentFilters.leader);
    _fillChoice(_heightCombo, QStringLiteral("All Heights"), _options.heights, _currentFilters.height);
}

// Hiding the body leaves its controls and the query untouched. The tooltip names what the next
// click will do, and the accessible name repeats it.
void JobFilterPanel::_setExpanded(bool expanded)
{
    _isExpanded = expanded;
    _expandButton->setToolTip(_isExpanded ? QStringLiteral("Hide filters") : QStringLiteral("Show filters"));
    _expandButton->setAccessibleName(_expandButton->toolTip());
    _expandButton->setAccessibleName(_expandButton->toolTip());
    _body->setVisible(_isExpanded);
}

// The shared exit for user changes. A directly connected slot receives a reference to the panel's
// own query, so it must copy what it wants to keep.
void JobFilterPanel::_hand()
{
    emit filtersChanged(_currentFilters);
}

// Every keystroke hands the filters over once, half a second later, as they are then;
// a panel that is gone by then hands nothing.
void JobFilterPanel::_searchChanged(const QString& text)
{
    // An empty field means no content filter at all, not a search for an empty string. Other text
    // is taken untrimmed.
    _currentFilters.content = text.isEmpty() ? std::nullopt : std::optional(text);
    // Timers are not restarted: keystrokes at 0, 100 and 200 ms emit at 500, 600 and 700 ms, and
    // those emissions carry the text as it stands at that moment.
    QTimer::singleShot(kSearchDelayMs, this, &JobFilterPanel::_hand);
}

// Replaces the query first, so that _setUpDifficultyRange no longer sees the user's old range,
// then refreshes the controls and emits once. A timer left over from earlier typing still fires,
// but hands over the query as it is by then.
void JobFilterPanel::_resetFilters()
{
    _currentFilters = JobQuery{};
    {
        // Without the blocker, clearing the field would run _searchChanged and schedule a second
        // hand-over.
        const QSignalBlocker quiet(_contentSearch);
        _contentSearch->clear();
    }
    _difficultyRange.reset();
    _setUpDifficultyRange();
    _showOptions();
    _hand();
}
