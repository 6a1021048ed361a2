#include "widgets/import_identity_dialog.h"

#include "widgets/snackbar.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ImportIdentityDialog::ImportIdentityDialog(QWidget* parent)
    : FormDialog(QStringLiteral("Import Existing Identity"), parent)
{
    setObjectName("importIdentityDialog");
    addText(QStringLiteral("Identity Name"), "fieldLabel");
    _name = new QLineEdit(this);
    _name->setObjectName("identityNameField");
    _name->setPlaceholderText(QStringLiteral("Enter a name for this identity"));
    _name->setMinimumWidth(380);
    content()->addWidget(_name);

    addText(QStringLiteral("Profile ID"), "fieldLabel");
    _profileId = new QPlainTextEdit(this);
    _profileId->setObjectName("profileIdField");
    _profileId->setPlaceholderText(QStringLiteral("Enter the profile ID (hex format)"));
    _profileId->setTabChangesFocus(true);
    _profileId->setFixedHeight(_profileId->fontMetrics().lineSpacing() * 2 + 18);
    content()->addWidget(_profileId);
    addText(QStringLiteral("Accepts various formats including compressed public keys"), "caption");
    addText(QStringLiteral("Note: This will only store the address. The private key remains in your external wallet."),
            "note");

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), "secondary", "cancelButton");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* import = addButton(QStringLiteral("Import"), "primary", "importButton");
    import->setDefault(true);
    connect(import, &QPushButton::clicked, this, [this] {
        if (name().isEmpty() || profileId().isEmpty()) {
            Snackbar::showMessage(this, QStringLiteral("Please fill in all fields"), Snackbar::Kind::Info);
            return;
        }
        accept();
    });
    _name->setFocus();
}

QString ImportIdentityDialog::name() const
{
    return _name->text();
}

QString ImportIdentityDialog::profileId() const
{
    return _profileId->toPlainText();
}
