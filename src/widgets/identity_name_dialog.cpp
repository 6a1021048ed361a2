#include "widgets/identity_name_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

IdentityNameDialog::IdentityNameDialog(const Texts& texts, bool withImportInstead, QWidget* parent)
    : FormDialog(texts.title, parent)
{
    addText(QStringLiteral("Identity Name"), "fieldLabel");
    _field = new QLineEdit(this);
    _field->setObjectName("identityNameField");
    _field->setPlaceholderText(texts.hint);
    _field->setMinimumWidth(340);
    content()->addWidget(_field);
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), "secondary", "cancelButton");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (withImportInstead) {
        QPushButton* importInstead = addButton(QStringLiteral("Import Instead"), "secondary", "importInsteadButton");
        importInstead->setAutoDefault(false);
        connect(importInstead, &QPushButton::clicked, this, &IdentityNameDialog::importInsteadRequested);
    }
    QPushButton* ok = addButton(texts.confirm, "primary", "confirmButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!_field->text().isEmpty())
            accept();
    });
    _field->setFocus();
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
    dialog->_field->setText(currentName);
    dialog->_field->selectAll();
    return dialog;
}

QString IdentityNameDialog::name() const
{
    return _field->text();
}
