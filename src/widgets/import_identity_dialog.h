#pragma once

#include "models/identity.h"
#include "widgets/form_dialog.h"

#include <qcoro/qcorotask.h>

#include <functional>

class BusySpinner;
class IdentityNameField;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Asks for the name and the profile ID of an identity whose key is kept elsewhere, and
// runs the import it is given. A blank name is refused under its field, an empty
// profile ID with "Please fill in all fields". While the import runs the dialog stays
// open and cannot be sent again or cancelled; it closes once the import succeeded, and
// after a failure stays open with both texts and says why. The name is taken trimmed,
// the profile ID as typed.
//
// Named parts: importIdentityDialog, identityNameField (with fieldError),
// profileIdField, importError, importSpinner, cancelButton, importButton.
class ImportIdentityDialog : public FormDialog {
    Q_OBJECT
public:
    using Import = std::function<QCoro::Task<Identity>(QString name, QString profileId)>;

    ImportIdentityDialog(Import import, QWidget* parent);

    QString name() const;
    QString profileId() const;
    bool isImporting() const { return _importing; }

    void reject() override;

private:
    QCoro::Task<void> _import();
    void _setImporting(bool importing);
    void _showError(const QString& message);

    Import _run;
    IdentityNameField* _name;
    QPlainTextEdit* _profileId;
    QLabel* _error;
    BusySpinner* _spinner;
    QPushButton* _cancelButton;
    QPushButton* _importButton;
    bool _importing = false;
};
