#pragma once

#include "models/blockchain_stats.h"
#include "models/identity.h"
#include "models/job_field_validator.h"

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BusyButton;
class IdentityService;
class NodeService;
class ProfileService;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

// The form in which the user describes a new mining job. "Create" checks every field,
// hands the job's values to `onSubmit` and closes; the dialog itself neither makes nor
// starts the job. It deletes itself when closed, so openers hold it by QPointer.
//
// On opening it pre-fills itself, from three independent sources: the node's leader and
// height, the default identity's address, and the chain statistics for the coin badge.
// Identities behind a closed password gate are offered with "Unlock"; the all-zero owner
// stands in only when the user has no identity at all.
// Answers that come after it closed are dropped.
class CreateMiningJobDialog : public QDialog {
    Q_OBJECT
public:
    using SubmitCallback = std::function<void(QString content, QString leader, QString owner,
        qint64 height, QString rewardType, qint64 difficulty, qint64 startNonce, qint64 endNonce)>;

    // The 40-digit owner that stands in when there is no identity to take one from.
    static const QString kZeroOwner;

    explicit CreateMiningJobDialog(SubmitCallback onSubmit, QWidget* parent = nullptr);

    // Attempts per second a new job mines at on this computer: under the power in force,
    // and at full speed (0 while unknown). The difficulty's caption tells the expected
    // time to a ticket at both.
    struct MiningSpeeds {
        double now = 0;
        double full = 0;
    };
    void setMiningSpeeds(MiningSpeeds speeds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Field {
        QWidget* input;
        JobFieldValidator::Field kind;
        QLabel* caption = nullptr;
        QLabel* error = nullptr;
    };

    void _addJobFields(QBoxLayout* form);
    void _addNonceFields(QBoxLayout* form);
    QLayout* _buttonRow();
    QLineEdit* _addLineField(QBoxLayout* into, const QString& name, const QString& label,
        const QString& caption, JobFieldValidator::Field kind, QWidget* trailing = nullptr);
    void _addRewardTypeField(QBoxLayout* into);
    void _addField(QBoxLayout* into, QLayout* inputRow, Field field, const QString& label,
        const QString& caption);
    void _showBadgeOfSelection();

    void _addRewardAddressWarning(QBoxLayout* form);

    // Pre-filling, started once when the dialog is first shown.
    QCoro::Task<void> _fetchLeaderInfo();
    QCoro::Task<void> _loadDefaultIdentity();
    QCoro::Task<void> _fetchBlockchainStats();
    void _loadDefaultOwner();
    void _setLoadingLeader(bool loading);
    void _selectIdentity(const Identity& identity);
    void _showIdentitiesLocked(bool locked);
    QCoro::Task<void> _unlockIdentities();
    void _showCoinEfficiency();
    void _showExpectedTime();

    JobFieldValidator::Texts _texts() const;
    std::optional<QString> _messageOf(const Field& field, const JobFieldValidator::Texts& texts) const;
    bool _validate();
    void _showError(const Field& field, const QString& message);
    void _create();

    SubmitCallback _onSubmit;
    IdentityService& _identityService;
    ProfileService& _profileService;
    // Shared with the running query, which may outlive the dialog.
    std::shared_ptr<NodeService> _nodeService;
    bool _prefillStarted = false;
    bool _isLoadingLeader = false;
    std::optional<Identity> _selectedIdentity;
    // The gate keeps the identities closed: the reward address waits for Unlock or a typed one.
    bool _identitiesLocked = false;
    std::optional<BlockchainStats> _blockchainStats;
    QString _rewardType = QStringLiteral("0");
    std::vector<Field> _fields;
    QLineEdit* _hashField = nullptr;
    QLineEdit* _leaderField = nullptr;
    QLineEdit* _heightField = nullptr;
    QLineEdit* _rewardAddressField = nullptr;
    QLabel* _rewardAddressCaption = nullptr;
    QLabel* _rewardAddressWarning = nullptr;
    QPushButton* _unlockButton = nullptr;
    BusyButton* _fetchButton = nullptr;
    QComboBox* _rewardTypeCombo = nullptr;
    QLabel* _reputationBadge = nullptr;
    QLabel* _coinBadge = nullptr;
    QLineEdit* _difficultyField = nullptr;
    QLabel* _difficultyCaption = nullptr;
    MiningSpeeds _speeds;
    QLineEdit* _startNonceField = nullptr;
    QLineEdit* _endNonceField = nullptr;
};
