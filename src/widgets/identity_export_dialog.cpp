#include "widgets/identity_export_dialog.h"

#include "ui/clipboard.h"
#include "widgets/copyable_text.h"
#include "widgets/dialog_header.h"
#include "widgets/qr_code_view.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

IdentityExportDialog::IdentityExportDialog(const QString& title, QWidget* parent)
    : FormDialog(title, parent, Buttons::Centred)
{
    content()->addWidget(new DialogHeader(title, this));
    QPushButton* close = addButton(QStringLiteral("Close"), "primary", "closeDialogButton");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(500);
}

IdentityExportDialog* IdentityExportDialog::forGenerated(const Identity& identity, QWidget* parent)
{
    auto* dialog = new IdentityExportDialog(QStringLiteral("Export Identity: %1").arg(identity.name), parent);
    dialog->setObjectName("exportIdentityDialog");
    dialog->addText(QStringLiteral("WARNING: Your private key is sensitive information. Never share it with anyone "
                                   "you do not trust completely."),
                    "dangerNote");
    const QString wif = Identity::_getWIFPrivateKey(identity).value_or(QString());
    auto* key = new CopyableText(wif, QStringLiteral("Private key copied to clipboard (cleared in %1 s)")
                                          .arg(Clipboard::kSecretLifetimeMs / 1000),
                                 CopyableText::Kind::Secret, dialog);
    key->setObjectName("privateKeyBox");
    dialog->_addValue(QStringLiteral("Private Key (WIF format):"), key);
    dialog->_addQrCode(wif, QStringLiteral("quorix_private_key_qr.png"));
    dialog->_addProfileId(identity.address);
    return dialog;
}

IdentityExportDialog* IdentityExportDialog::forImported(const Identity& identity, QWidget* parent)
{
    auto* dialog = new IdentityExportDialog(QStringLiteral("Imported Identity: %1").arg(identity.name), parent);
    dialog->setObjectName("identityAddressDialog");
    dialog->addText(QStringLiteral("This is an imported identity. Only the Profile ID is stored in this app. The "
                                   "private key is managed by your external wallet."),
                    "infoNote");
    dialog->_addProfileId(identity.address);
    dialog->_addQrCode(identity.address, QStringLiteral("quorix_profile_id_qr.png"));
    return dialog;
}

void IdentityExportDialog::_addValue(const QString& caption, QWidget* box)
{
    addText(caption, "detailLabel");
    content()->addWidget(box);
}

void IdentityExportDialog::_addProfileId(const QString& address)
{
    auto* id = new CopyableText(address, QStringLiteral("Address copied to clipboard"), CopyableText::Kind::Plain, this);
    id->setObjectName("profileIdBox");
    _addValue(QStringLiteral("Profile ID:"), id);
}

void IdentityExportDialog::_addQrCode(const QString& text, const QString& fileName)
{
    addText(QStringLiteral("QR Code:"), "detailLabel");
    auto* code = new QrCodeView(text, fileName, this);
    code->setObjectName("qrCode");
    code->setFixedSize(220, 220);
    content()->addWidget(code, 0, Qt::AlignHCenter);
}
