/*
 * Builds two kinds of export dialog: one with the private key for a generated identity, one with
 * only the profile ID for an imported identity. Both factories go through the private constructor,
 * which adds the header, the Close button and the minimum width, and then append their own parts.
 * They return the dialog without showing it, which is left to the caller. The private key reaches
 * its text box and its QR code together through showPrivateKey.
 */
#include "widgets/identity_export_dialog.h"

#include "widgets/copyable_text.h"
#include "widgets/dialog_header.h"
#include "widgets/qr_code_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Counted in characters; the constructor measures a string of this many zeros.
constexpr int kLongestValue = 66;
// The dialog's and the value box's margins and borders, and the copy button beside the value.
constexpr int kValueFrame = 2 * 24 + 2 * 8 + 24 + 40;
} // namespace

IdentityExportDialog::IdentityExportDialog(const QString& title, QWidget* parent)
    : FormDialog(title, parent, Buttons::Centred)
{
    content()->addWidget(new DialogHeader(title, this));
    QPushButton* close = addButton(QStringLiteral("Close"), "primary", "closeDialogButton");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for the longest value, a 66-digit key or ID, on one line.
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // In a fixed font the digits are equally wide, so zeros can stand for any value. The frame
    // adds 128 pixels: digits 8 wide need 66 * 8 + 128 = 656, while digits 5 wide need 458 and the
    // floor of 500 applies.
    setMinimumWidth(std::max(500, fixed.horizontalAdvance(QString(kLongestValue, u'0')) + kValueFrame));
}

IdentityExportDialog* IdentityExportDialog::forGenerated(const Identity& identity, QWidget* parent)
{
    auto* dialog = new IdentityExportDialog(QStringLiteral("Export Identity: %1").arg(identity.name), parent);
    dialog->setObjectName("exportIdentityDialog");
    dialog->addText(QStringLiteral("WARNING: Your private key is sensitive information. Never share it with anyone "
                                   "you do not trust completely."),
                    "dangerNote");
    // The box and the code below both start blank and get their text from showPrivateKey, so they
    // can't show different keys.
    dialog->_privateKey = new CopyableText(QString(),
                                           {.name = QStringLiteral("Private key (WIF)"),
                                            .copyName = QStringLiteral("Copy private key"),
                                            .copied = QStringLiteral("Private key")},
                                           CopyableText::Kind::Secret, dialog);
    dialog->_privateKey->setObjectName("privateKeyBox");
    dialog->_addValue(QStringLiteral("Private Key (WIF format):"), dialog->_privateKey);
    // The texts first: on a short screen the code is what scrolls, not the profile ID.
    dialog->_addProfileId(identity.address);
    dialog->_privateKeyCode = dialog->_addQrCode(QString(), QStringLiteral("quorix_private_key_qr.png"),
                                                 Clipboard::Kind::Secret);
    // Has to come after both parts are made: showPrivateKey tests only the box and then writes to
    // the QR code as well. If there is no WIF key for the identity, both stay blank.
    dialog->showPrivateKey(Identity::_getWIFPrivateKey(identity).value_or(QString()));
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
    // The code carries the profile ID and is not kept in a member. With _privateKey still null,
    // showPrivateKey does nothing on this dialog.
    dialog->_addQrCode(identity.address, QStringLiteral("quorix_profile_id_qr.png"), Clipboard::Kind::Plain);
    return dialog;
}

void IdentityExportDialog::showPrivateKey(const QString& wif)
{
    // A null box marks a dialog made by forImported.
    if (!_privateKey)
        return;
    _privateKey->setText(wif);
    _privateKeyCode->setText(wif);
}

void IdentityExportDialog::_addValue(const QString& caption, QWidget* box)
{
    // The caption goes in before its box, so a caller makes the box first and leaves adding it to
    // this method.
    addText(caption, "detailLabel");
    content()->addWidget(box);
}

void IdentityExportDialog::_addProfileId(const QString& address)
{
    auto* id = new CopyableText(address,
                                {.name = QStringLiteral("Profile ID"),
                                 .copyName = QStringLiteral("Copy profile ID"),
                                 .copied = QStringLiteral("Address")},
                                CopyableText::Kind::Plain, this);
    id->setObjectName("profileIdBox");
    _addValue(QStringLiteral("Profile ID:"), id);
}

// The one secret a QR code here shows is the private key; any other is the profile ID.
QrCodeView* IdentityExportDialog::_addQrCode(const QString& text, const QString& fileName, Clipboard::Kind kind)
{
    addText(QStringLiteral("QR Code:"), "detailLabel");
    auto* code = new QrCodeView(text, fileName, kind, this);
    code->setObjectName("qrCode");
    // The accessible name is chosen by the kind and not taken from the text, which may be the key
    // itself.
    code->setAccessibleName(kind == Clipboard::Kind::Secret ? QStringLiteral("QR code of the private key")
                                                            : QStringLiteral("QR code of the profile ID"));
    code->setFixedSize(220, 220);
    content()->addWidget(code, 0, Qt::AlignHCenter);
    return code;
}
