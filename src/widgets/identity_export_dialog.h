#pragma once

#include "models/identity.h"
#include "widgets/form_dialog.h"

// Shows what the user needs to use an identity elsewhere. For a generated identity:
// a warning, the private key as WIF with a copy button and a QR code of it, and the
// profile ID. For an imported one: a note that its key lives in the external wallet,
// the profile ID with a copy button and a QR code of it. The key exists only in this
// dialog, for as long as it is open.
//
// Named parts: exportIdentityDialog / identityAddressDialog, dialogHeaderTitle,
// closeButton (header), privateKeyBox, profileIdBox, qrCode, closeDialogButton.
class IdentityExportDialog : public FormDialog {
    Q_OBJECT
public:
    static IdentityExportDialog* forGenerated(const Identity& identity, QWidget* parent);
    static IdentityExportDialog* forImported(const Identity& identity, QWidget* parent);

private:
    IdentityExportDialog(const QString& title, QWidget* parent);
    void _addValue(const QString& caption, QWidget* box);
    void _addProfileId(const QString& address);
    void _addQrCode(const QString& text, const QString& fileName);
};
