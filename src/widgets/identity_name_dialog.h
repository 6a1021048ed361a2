#pragma once

#include "widgets/form_dialog.h"

class IdentityNameField;

// Asks for an identity's name: to create one ("Create New Identity", with "Import
// Instead" beside, which closes it and asks for the import in its place) or to rename
// one ("Edit Identity Name"). The confirming button refuses a blank name under the
// field; the name is taken trimmed.
//
// Named parts: createIdentityDialog / editIdentityNameDialog, identityNameField (with
// fieldError), cancelButton, importInsteadButton (create only), confirmButton.
class IdentityNameDialog : public FormDialog {
    Q_OBJECT
public:
    static IdentityNameDialog* forCreating(QWidget* parent);
    static IdentityNameDialog* forRenaming(const QString& currentName, QWidget* parent);

    QString name() const;

signals:
    // After the dialog has closed.
    void importInsteadRequested();

private:
    struct Texts {
        QString title;
        QString hint;
        QString confirm;
    };
    IdentityNameDialog(const Texts& texts, bool withImportInstead, QWidget* parent);

    IdentityNameField* _field;
};
