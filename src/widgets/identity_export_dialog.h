#pragma once

#include "models/identity.h"
#include "ui/clipboard.h"
#include "widgets/form_dialog.h"

class CopyableText;
class QrCodeView;

// Shows what the user needs to use an identity elsewhere. For a generated identity:
// a warning, the private key as WIF with a copy button and a QR code of it, and the
// profile ID. For an imported one: a note that its key lives in the external wallet,
// the profile ID with a copy button and a QR code of it. The key exists only in this
// dialog, for as long as it is open, and never in what assistive technology reads:
// every part there is named for what it is.
//
// Named parts: exportIdentityDialog / identityAddressDialog, dialogHeaderTitle,
// closeButton (header), privateKeyBox, profileIdBox, qrCode, closeDialogButton.
class IdentityExportDialog : public FormDialog {
    Q_OBJECT
public:
    static IdentityExportDialog* forGenerated(const Identity& identity, QWidget* parent);
    static IdentityExportDialog* forImported(const Identity& identity, QWidget* parent);

    // Fills the private key's box and QR code, blank until then; nothing for an
    // imported identity.
    void showPrivateKey(const QString& wif);

private:
    IdentityExportDialog(const QString& title, QWidget* parent);
    void _addValue(const QString& caption, QWidget* box);
    void _addProfileId(const QString& address);
    QrCodeView* _addQrCode(const QString& text, const QString& fileName, Clipboard::Kind kind);

    CopyableText* _privateKey = nullptr;
    QrCodeView* _privateKeyCode = nullptr;
};
