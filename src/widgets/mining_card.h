#pragma once

#include "models/mining_job.h"
#include "ui/home_job_list.h"
#include "utils/rate_meter.h"

#include <QFrame>
#include <QString>

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;

// One running job on the home screen. The card keeps no job data of its own: the
// home screen hands it fresh figures at every redraw and hears the user's actions
// through the four signals. Only the speed slider and the two open/closed sections
// are the card's own state, so a redraw never undoes what the user did.
//
// The widgets are built once; setInputs only rewrites texts, visibility and tones,
// because the home screen calls it for every progress report of every job.
//
// Named parts, for tests and the home screen:
//   miningCard (this), cardHeader, cardTitle, pauseResumeButton (one button whose
//   icon and tooltip flip between "Pause Mining" and "Resume Mining"), stopButton,
//   headerProgress, nonceText, hashRateText, workersText,
//   detailsToggle, detailsSection, currentNonceStat, estTimeItem (holds estTimeStat),
//   expectedTimeStat, chanceItem (holds chanceStat), rateWindowsStat,
//   progressRow (progressText, detailsProgress), speedLabel, speedSlider, speedText,
//   jobLines (contentText, ownerText, heightText, difficultyText, rewardTypeText,
//   rangeText), workersSection (hidden without workers), workersToggle, workerTable,
//   and per worker workerName_{id}, workerNonce_{id}, workerRate_{id} (its rate windows
//   in the tooltip), workerChip_{id}.
// A stat's caption is named after its value plus "Label", the worker table's column
// headers workerHeader0..3. The toggles carry the property "expanded".
class MiningCard : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        HomeJobList::Row row{}; // its figures' rates in attempts/s, remaining time in seconds
        std::optional<MiningJob> job{}; // none once the coordinator no longer holds it
    };

    // The slider's integer steps stand for multipliers of step × kSpeedStep (0.5 to 5.0).
    static constexpr double kSpeedStep = 0.5;
    static constexpr int kMinSpeedStep = 1;
    static constexpr int kMaxSpeedStep = 10;

    explicit MiningCard(const Inputs& inputs, QWidget* parent = nullptr);

    // Every redraw of the home screen; the slider keeps the user's value.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return _inputs; }

    // Takes KH/s: 0.5 → "500.00 H/s", 1 → "1.00 KH/s", 1500 → "1.50 MH/s".
    static QString _formatHashRate(double kiloHashesPerSecond);
    // To the nearest second, halves up: "59s", "1m 0s", "1h 0m" (no seconds past an
    // hour); "Unknown" for anything not finite and positive.
    static QString _formatDuration(double seconds);

signals:
    void onPause();
    void onResume();
    void onStop();
    void onSpeedChanged(double multiplier);

private:
    class SectionToggle;
    struct WorkerRow {
        QLabel* worker;
        QLabel* lastNonce;
        QLabel* hashRate;
        QLabel* status;
    };

    QWidget* _buildHeader();
    QWidget* _buildBody();
    QWidget* _buildFigures();
    QWidget* _buildDetails();
    QWidget* _buildSpeedRow();
    QWidget* _buildJobLines();
    QWidget* _buildWorkers();
    static QWidget* _buildStatItem(const QString& label, QLabel* value);

    bool _hasKnownRange() const;
    void _showControls();
    void _showFigures();
    // A worker found the ticket, and it is on its way to the node.
    bool _broadcasting() const;
    // Neither paused nor past its ticket: its figures hold.
    bool _mines() const;
    // The user or a policy (the battery, the hours) holds it.
    bool _held() const;
    void _showSpeed();
    void _showDetails();
    void _showOdds();
    void _showJobLines();
    void _showWorkers();
    void _resizeWorkerRows(int count);
    void _showWorkerRow(const WorkerRow& row, const JobProgress::Worker& worker);

    void _speedStepped(int step);
    void _pauseOrResume();
    void _toggleDetails();
    void _toggleWorkers();

    Inputs _inputs;
    const JobProgress& _figures() const { return _inputs.row.figures; }
    double _speed;
    bool _detailsExpanded = true;
    bool _workersExpanded = true;
    std::optional<bool> _shownPaused; // the state the controls show, to redraw icons only on change

    QLabel* _title = nullptr;
    QToolButton* _pauseResumeButton = nullptr;
    QProgressBar* _headerProgress = nullptr;
    QLabel* _nonceText = nullptr;
    QLabel* _hashRateText = nullptr;
    QLabel* _workersText = nullptr;
    QLabel* _policyLine = nullptr;
    SectionToggle* _detailsToggle = nullptr;
    QWidget* _detailsSection = nullptr;
    QLabel* _currentNonceStat = nullptr;
    QWidget* _estTimeItem = nullptr;
    QLabel* _estTimeStat = nullptr;
    QLabel* _expectedTimeStat = nullptr;
    QWidget* _chanceItem = nullptr;
    QLabel* _chanceStat = nullptr;
    QLabel* _rateWindowsStat = nullptr;
    QWidget* _progressRow = nullptr;
    QLabel* _progressText = nullptr;
    QProgressBar* _detailsProgress = nullptr;
    QSlider* _speedSlider = nullptr;
    QLabel* _speedText = nullptr;
    QWidget* _jobLines = nullptr;
    QLabel* _contentText = nullptr;
    QLabel* _ownerText = nullptr;
    QLabel* _heightText = nullptr;
    QLabel* _difficultyText = nullptr;
    QLabel* _rewardTypeText = nullptr;
    QLabel* _rangeText = nullptr;
    QWidget* _workersSection = nullptr;
    SectionToggle* _workersToggle = nullptr;
    QWidget* _workerTable = nullptr;
    QGridLayout* _workerGrid = nullptr;
    std::vector<WorkerRow> _workerRows;
};
