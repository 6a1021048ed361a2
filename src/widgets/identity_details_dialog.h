#pragma once

#include "models/identity.h"
#include "widgets/form_dialog.h"

// What the node last reported of an identity's profile: its ID (with a copy button),
// reputation, balance, the height it was last updated at, and the free NFT slots of
// a profile that owns itself.
//
// Named parts: identityDetailsDialog, profileIdBox, rpsValue, balanceValue,
// heightValue, nftSlotsValue (only for a profile that owns itself), closeButton.
class IdentityDetailsDialog : public FormDialog {
    Q_OBJECT
public:
    IdentityDetailsDialog(const Identity& identity, QWidget* parent);

private:
    void _addFigure(const QString& caption, qint64 value, const QString& objectName);
};
