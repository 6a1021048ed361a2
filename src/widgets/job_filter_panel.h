#pragma once

#include "models/job_filter.h"

#include <QFrame>

#include <optional>
#include <utility>

class DisclosureButton;
class DropDown;
class QLabel;
class QLineEdit;
class RangeSlider;

// The history's filter card: sort order, status, difficulty range, owner, leader,
// height and a content search, and a reset. It hands the filters over on every change
// (the content search half a second after each keystroke; the range once the user lets
// go). Collapsed at first; its whole header opens and closes it; collapsing keeps every
// choice.
//
// Named parts: expandButton, filterBody, sortCombo, statusCombo, difficultyRow
// (difficultySlider), ownerRow (ownerCombo), leaderRow (leaderCombo), heightRow
// (heightCombo), contentSearch, resetButton.
class JobFilterPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 500;

    JobFilterPanel(const JobFilterOptions& options, const JobQuery& filters, QWidget* parent = nullptr);

    // The options come after the panel is set up; the range control appears with them.
    void setFilterOptions(const JobFilterOptions& options);
    const JobQuery& currentFilters() const { return _currentFilters; }
    bool isExpanded() const { return _isExpanded; }
    std::optional<std::pair<double, double>> difficultyRange() const { return _difficultyRange; }

signals:
    void filtersChanged(const JobQuery& filters);

private:
    QWidget* _buildHeader();
    QWidget* _buildBody();
    QWidget* _row(const QString& name, const QString& label, QWidget* control);
    void _setUpDifficultyRange();
    void _showOptions();
    template <typename T>
    void _fillChoice(DropDown* combo, const QString& allText, const QList<T>& values, const std::optional<T>& chosen);
    void _setExpanded(bool expanded);
    void _hand();
    void _searchChanged(const QString& text);
    void _resetFilters();

    JobFilterOptions _options;
    JobQuery _currentFilters;
    bool _isExpanded = false;
    std::optional<std::pair<double, double>> _difficultyRange;

    DisclosureButton* _expandButton = nullptr;
    QWidget* _body = nullptr;
    DropDown* _sortCombo = nullptr;
    DropDown* _statusCombo = nullptr;
    RangeSlider* _difficultySlider = nullptr;
    DropDown* _ownerCombo = nullptr;
    DropDown* _leaderCombo = nullptr;
    DropDown* _heightCombo = nullptr;
    QLineEdit* _contentSearch = nullptr;
};
