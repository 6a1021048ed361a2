#pragma once

#include "models/mining_job.h"

#include <QFrame>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class BusySpinner;
class MiningService;
class QGridLayout;
class QPushButton;

// One stored job in the history: its status, duration, parameters, result and
// errors, and, as the job allows, "Continue Job" (hands it back to the coordinator
// from the nonce it reached and shows the home screen) or "Re-Broadcast Ticket".
// It shows the record as it was when the list was loaded.
//
// Named parts: detailsTitle; per row a label and a value, the value named after the
// row in lower camel case plus "Value" (statusValue, durationValue, contentValue,
// leaderValue, ownerValue, heightValue, rewardTypeValue, difficultyValue,
// nonceRangeValue, expectedTimeToATicketValue, chanceWithinRangeValue (not for a solved
// or open-ended job), foundNonceValue, foundHashValue, broadcastHashValue,
// broadcastErrorValue, errorValue); continueButton, reBroadcastButton.
class MiningJobDetails : public QFrame {
    Q_OBJECT
public:
    MiningJobDetails(const MiningJob& job, MiningService& miningService, QWidget* parent = nullptr);

    const MiningJob& job() const { return _job; }

private:
    void _buildDetailRow(const QString& label, const QString& value, bool isError = false);
    void _buildOddsRows();
    QPushButton* _buildButton(const QString& name, const QString& text, const QIcon& icon, const char* role);
    void _showButtons();
    static void _showBusy(QPushButton* button, bool busy, const QString& idleText, const QString& busyText);
    QCoro::Task<void> _continueJob();
    QCoro::Task<void> _reBroadcast();

    const MiningJob _job;
    MiningService& _miningService;
    bool _isRebroadcasting = false;
    bool _isContinuing = false;
    QGridLayout* _rows;
    QPushButton* _continueButton = nullptr;
    QPushButton* _reBroadcastButton = nullptr;
};
