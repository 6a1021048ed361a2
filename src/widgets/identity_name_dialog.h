#pragma once

#include "widgets/form_dialog.h"

class QLineEdit;

// Asks for an identity's name: to create one ("Create New Identity", with "Import
// Instead" beside) or to rename one ("Edit Identity Name"). The confirming button
// does nothing while the field is empty; the name is taken as typed.
//
// Named parts: createIdentityDialog / editIdentityNameDialog, identityNameField,
// cancelButton, importInsteadButton (create only), confirmButton.
class IdentityNameDialog : public FormDialog {
    Q_OBJECT
public:
    static IdentityNameDialog* forCreating(QWidget* parent);
    static IdentityNameDialog* forRenaming(const QString& currentName, QWidget* parent);

    QString name() const;

signals:
    void importInsteadRequested();

private:
    struct Texts {
        QString title;
        QString hint;
        QString confirm;
    };
    IdentityNameDialog(const Texts& texts, bool withImportInstead, QWidget* parent);

    QLineEdit* _field;
};
