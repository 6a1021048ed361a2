#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;

// The form in which the user describes a new mining job. "Create" checks every field,
// hands the job's values to `onSubmit` and closes; the dialog itself neither makes nor
// starts the job. It deletes itself when closed, so openers hold it by QPointer.
class CreateMiningJobDialog : public QDialog {
    Q_OBJECT
public:
    using SubmitCallback = std::function<void(QString content, QString leader, QString owner,
        qint64 height, QString rewardType, qint64 difficulty, qint64 startNonce, qint64 endNonce)>;

    // The end nonce of a job that mines until it finds a ticket.
    static constexpr qint64 kOpenEndNonce = 2147483647;

    explicit CreateMiningJobDialog(SubmitCallback onSubmit, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Answers true when a field's text breaks the rule.
    using Check = std::function<bool(const QString&)>;
    struct Rule {
        Check fails;
        QString message;
    };
    struct Field {
        QWidget* input;
        std::function<QString()> text;
        std::vector<Rule> rules;
        QLabel* caption = nullptr;
        QLabel* error = nullptr;
    };

    void _addJobFields(QBoxLayout* form);
    void _addNonceFields(QBoxLayout* form);
    QLayout* _buttonRow();
    QLineEdit* _addLineField(QBoxLayout* into, const QString& name, const QString& label,
        const QString& caption, std::vector<Rule> rules);
    void _addRewardTypeField(QBoxLayout* into);
    void _addField(QBoxLayout* into, QLayout* inputRow, Field field, const QString& label,
        const QString& caption);
    void _showBadgeOfSelection();

    bool _validate();
    void _showError(const Field& field, const QString& message);
    void _create();

    SubmitCallback _onSubmit;
    QString _rewardType = QStringLiteral("0");
    std::vector<Field> _fields;
    QLineEdit* _hashField = nullptr;
    QLineEdit* _leaderField = nullptr;
    QLineEdit* _heightField = nullptr;
    QLineEdit* _rewardAddressField = nullptr;
    QComboBox* _rewardTypeCombo = nullptr;
    QLabel* _reputationBadge = nullptr;
    QLabel* _coinBadge = nullptr;
    QLineEdit* _difficultyField = nullptr;
    QLineEdit* _startNonceField = nullptr;
    QLineEdit* _endNonceField = nullptr;
};
