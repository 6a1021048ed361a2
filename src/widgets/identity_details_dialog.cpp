/*
 * Lays out an identity's profile once, in the constructor: a title row, the profile ID, then
 * either the figures or a note that the profile is not registered, and a Close button. The
 * identity is read only during construction and not kept, so an open dialog does not follow later
 * updates.
 */
#include "widgets/identity_details_dialog.h"

#include "widgets/copyable_text.h"
#include "widgets/elided_label.h"
#include "widgets/identity_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

IdentityDetailsDialog::IdentityDetailsDialog(const Identity& identity, QWidget* parent)
    : FormDialog(identity.name, parent)
{
    setObjectName("identityDetailsDialog");
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    // Without badges, the blue background alone marks the default identity here.
    title->addWidget(new IdentityAvatar(identity, IdentityAvatar::Style::Symbol, false, 28, this));
    auto* name = new ElidedLabel(identity.name, this);
    name->setObjectName("dialogTitle");
    title->addWidget(name, 1);
    content()->addLayout(title);

    addText(QStringLiteral("Profile ID:"), "detailLabel");
    auto* id = new CopyableText(identity.address,
                                {.name = QStringLiteral("Profile ID"),
                                 .copyName = QStringLiteral("Copy profile ID"),
                                 .copied = QStringLiteral("Profile ID")},
                                CopyableText::Kind::Plain, this);
    id->setObjectName("profileIdBox");
    content()->addWidget(id);
    // The note replaces the figures, since numbers beside an unknown profile would look like
    // something the node had reported.
    if (identity.notRegistered)
        addText(QStringLiteral("The node does not know this profile: it is not registered."), "warningNote",
                "notRegisteredNote");
    else
        _addFigures(identity);

    QPushButton* close = addButton(QStringLiteral("Close"), "primary", "closeButton");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(440);
}

void IdentityDetailsDialog::_addFigures(const Identity& identity)
{
    _addFigure(QStringLiteral("Reputation Score (RPS):"), identity.rps, "rpsValue");
    _addFigure(QStringLiteral("Balance:"), identity.balance, "balanceValue");
    _addFigure(QStringLiteral("Last Updated At Block Height:"), identity.height, "heightValue");
    // The owner may be unset, so it is tested before it is read. A profile without an owner, or
    // owned by another one, gets no slots line. A negative count is shown as 0.
    if (identity.ownerId && *identity.ownerId == identity.address)
        _addFigure(QStringLiteral("NFT Slots:"), std::max<qint64>(identity.nftSlots, 0), "nftSlotsValue");
}

void IdentityDetailsDialog::_addFigure(const QString& caption, qint64 value, const QString& objectName)
{
    addText(caption, "detailLabel");
    QLabel* figure = addText(QString::number(value), "detailValue", objectName);
    // The figures have no copy button, so the text can be selected with the mouse. The number has
    // no group separators: 1234567 is copied as just that.
    figure->setTextInteractionFlags(Qt::TextSelectableByMouse);
}
