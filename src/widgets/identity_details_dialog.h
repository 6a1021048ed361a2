#pragma once

#include "models/identity.h"
#include "widgets/form_dialog.h"

// What the node last reported of an identity's profile: its ID (with a copy button),
// reputation, balance, the height it was last updated at, and the free NFT slots of
// a profile that owns itself; or, for a profile the node does not know, that it is not
// registered.
//
// Named parts: identityDetailsDialog, profileIdBox, rpsValue, balanceValue,
// heightValue, nftSlotsValue (only for a profile that owns itself), notRegisteredNote
// (in place of the figures), closeButton.
class IdentityDetailsDialog : public FormDialog {
    Q_OBJECT
public:
    IdentityDetailsDialog(const Identity& identity, QWidget* parent);

private:
    void _addFigures(const Identity& identity);
    void _addFigure(const QString& caption, qint64 value, const QString& objectName);
};
