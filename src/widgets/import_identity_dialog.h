#pragma once

#include "widgets/form_dialog.h"

class QLineEdit;
class QPlainTextEdit;

// Asks for the name and the profile ID of an identity whose key is kept elsewhere.
// "Import" with either field empty says "Please fill in all fields" and stays open;
// both texts are taken exactly as typed.
//
// Named parts: importIdentityDialog, identityNameField, profileIdField, cancelButton,
// importButton.
class ImportIdentityDialog : public FormDialog {
    Q_OBJECT
public:
    explicit ImportIdentityDialog(QWidget* parent);

    QString name() const;
    QString profileId() const;

private:
    QLineEdit* _name;
    QPlainTextEdit* _profileId;
};
