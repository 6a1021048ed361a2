/*
 * Asks for an identity name, either to create an identity or to rename one. Both factories use the
 * same private constructor and differ in their texts, the import button and the text the field
 * starts with. Confirming closes the dialog only after the field's check has passed, so once it is
 * accepted name() gives a trimmed name that is not blank.
 */
#include "widgets/identity_name_dialog.h"

#include "widgets/identity_name_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

IdentityNameDialog::IdentityNameDialog(const Texts& texts, bool withImportInstead, QWidget* parent)
    : FormDialog(texts.title, parent)
{
    _field = new IdentityNameField(texts.hint, this);
    _field->input()->setMinimumWidth(340);
    content()->addWidget(_field);
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), "secondary", "cancelButton");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (withImportInstead) {
        QPushButton* importInstead = addButton(QStringLiteral("Import Instead"), "secondary", "importInsteadButton");
        // In a dialog an auto-default button takes over Enter while it has the focus. Switched off
        // here, Enter stays with the confirming button.
        importInstead->setAutoDefault(false);
        // Closed first: the import dialog takes this one's place rather than stacking on it.
        connect(importInstead, &QPushButton::clicked, this, [this] {
            reject();
            emit importInsteadRequested();
        });
    }
    QPushButton* ok = addButton(texts.confirm, "primary", "confirmButton");
    ok->setDefault(true);
    // Not connected straight to accept: a blank name has to keep the dialog open with the error
    // under the field.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (_field->check())
            accept();
    });
    _field->input()->setFocus();
}

IdentityNameDialog* IdentityNameDialog::forCreating(QWidget* parent)
{
    auto* dialog = new IdentityNameDialog(
        {QStringLiteral("Create New Identity"), QStringLiteral("Enter a name for this identity"), QStringLiteral("Create")},
        true, parent);
    dialog->setObjectName("createIdentityDialog");
    return dialog;
}

IdentityNameDialog* IdentityNameDialog::forRenaming(const QString& currentName, QWidget* parent)
{
    auto* dialog = new IdentityNameDialog({QStringLiteral("Edit Identity Name"),
                                           QStringLiteral("Enter a new name for this identity"), QStringLiteral("Save")},
                                          false, parent);
    dialog->setObjectName("editIdentityNameDialog");
    dialog->_field->input()->setText(currentName);
    // With the old name selected, typing replaces it at once, while an arrow key keeps it for a
    // small change.
    dialog->_field->input()->selectAll();
    return dialog;
}

QString IdentityNameDialog::name() const
{
    return _field->name();
}
