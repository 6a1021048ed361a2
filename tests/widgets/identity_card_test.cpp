// The identity card's two layouts and what it shows of a profile.
#include "widgets/identity_card.h"

#include "support/ui_test_helpers.h"
#include "ui/look.h"
#include "widgets/identity_avatar.h"
#include "widgets/identity_details_dialog.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

Identity loaded(double durability, bool isDefault)
{
    return Identity{.id = "1", .name = "alpha", .address = QString(40, 'a'), .createdAt = LocalDateTime::now(),
                    .isDefault = isDefault, .ownerId = QString(40, 'a'), .rps = 30'000'000, .height = 1'000,
                    .durability = durability, .currentBlockHeight = 1'500, .hasLoadedProfileInfo = true};
}

Identity unknownToTheNode()
{
    Identity identity = loaded(0.0, false);
    identity.rps = 0;
    identity.height = 0;
    identity.notRegistered = true;
    return identity;
}

// The part of the layout that is showing (both layouts hold one of each).
template<typename T>
T* shown(const QWidget* card, const QString& name)
{
    for (T* widget : card->findChildren<T*>(name))
        if (widget->isVisibleTo(card))
            return widget;
    return nullptr;
}

} // namespace

TEST(IdentityCard, IsARowFromSixHundredPixelsAndAColumnBelow)
{
    IdentityCard card(loaded(0.95, true));
    card.resize(600, 120);
    card.show();
    ASSERT_TRUE(waitUntil([&] { return card.isWide(); }));
    EXPECT_TRUE(findNamed<QWidget>(&card, "wideLayout")->isVisible());
    EXPECT_EQ(shown<QLabel>(&card, "typeLabel"), nullptr) << "the wide card marks the type on the avatar";
    const auto* avatar = shown<IdentityAvatar>(&card, QString());
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->initial(), "A");
    EXPECT_TRUE(avatar->hasCheckBadge());

    card.resize(599, 160);
    ASSERT_TRUE(waitUntil([&] { return !card.isWide(); }));
    EXPECT_TRUE(findNamed<QWidget>(&card, "narrowLayout")->isVisible());
    ASSERT_NE(shown<QLabel>(&card, "typeLabel"), nullptr);
    EXPECT_EQ(shown<QLabel>(&card, "typeLabel")->text(), card.identity().getIdentityType());
    ASSERT_NE(shown<QLabel>(&card, "defaultLabel"), nullptr);
    EXPECT_EQ(shown<QLabel>(&card, "defaultLabel")->text(), "Default");
    for (const char* button : {"updateButton", "editButton", "exportButton", "deleteButton"})
        EXPECT_NE(shown<QToolButton>(&card, button), nullptr) << button;
    EXPECT_EQ(shown<QToolButton>(&card, "setDefaultButton"), nullptr) << "the default needs no such button";

    card.resize(600, 160);
    EXPECT_TRUE(waitUntil([&] { return card.isWide(); })) << "and back";
}

// Every card has the same icon buttons: a screen reader hears what each does and whose
// card it is on; the avatar is a picture that says what kind of identity it marks.
TEST(IdentityCard, ScreenReadersHearEachButtonAndTheAvatarByName)
{
    IdentityCard card(loaded(0.95, false));
    const struct {
        const char* button;
        const char* name;
    } buttons[] = {{"updateButton", "Update Profile Info"}, {"editButton", "Edit Name"},
                   {"setDefaultButton", "Set as default"}, {"exportButton", "Export"}, {"deleteButton", "Delete"}};
    for (const auto& b : buttons) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(findNamed<QToolButton>(&card, b.button));
        EXPECT_EQ(node->text(QAccessible::Name), b.name) << b.button;
        EXPECT_EQ(node->text(QAccessible::Description), "alpha") << b.button;
    }
    for (IdentityAvatar* avatar : card.findChildren<IdentityAvatar*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(avatar);
        EXPECT_EQ(node->role(), QAccessible::Graphic);
        EXPECT_EQ(node->text(QAccessible::Name), "Generated identity");
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(findNamed<QProgressBar>(&card, "durabilityBar"))
                  ->text(QAccessible::Name),
              "Durability");
}

TEST(IdentityCard, DurabilityLineTakesTheColourOfItsLevel)
{
    const struct {
        double durability;
        QString text;
        QString tone;
        QColor color;
    } cases[] = {
        {0.95, "Durability: 95.0%", "good", Look::kSuccess},
        {0.7, "Durability: 70.0%", "good", Look::kSuccess},
        {0.55, "Durability: 55.0%", "fair", QColor(0xE6, 0x51, 0x00)},
        {0.3, "Durability: 30.0%", "poor", Look::kError},
    };
    for (const auto& c : cases) {
        IdentityCard card(loaded(c.durability, false));
        card.resize(700, 120);
        card.show();
        const QLabel* text = shown<QLabel>(&card, "durabilityText");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), c.text);
        EXPECT_EQ(text->property("tone").toString(), c.tone);
        EXPECT_EQ(text->palette().color(QPalette::WindowText), c.color) << c.text.toStdString();
        const auto* bar = shown<QProgressBar>(&card, "durabilityBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), int(c.durability * 1000 + 0.5));
        EXPECT_EQ(IdentityCard::durabilityColor(c.durability), c.color);
    }
}

TEST(IdentityCard, OnlyALoadedProfileOpensItsDetails)
{
    Identity fresh = loaded(1.0, false);
    fresh.hasLoadedProfileInfo = false;
    fresh.isLoadingProfileInfo = true;
    IdentityCard unloaded(fresh);
    unloaded.resize(700, 120);
    unloaded.show();
    QSignalSpy none(&unloaded, &IdentityCard::detailsRequested);
    QTest::mouseClick(&unloaded, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(shown<QLabel>(&unloaded, "durabilityText"), nullptr);
    EXPECT_NE(shown<QWidget>(&unloaded, "loadingLine"), nullptr);

    IdentityCard card(loaded(1.0, false));
    card.resize(700, 120);
    card.show();
    QSignalSpy details(&card, &IdentityCard::detailsRequested);
    QSignalSpy edit(&card, &IdentityCard::editRequested);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(details.count(), 1);
    click(shown<QToolButton>(&card, "editButton"));
    EXPECT_EQ(edit.count(), 1);
    EXPECT_EQ(details.count(), 1) << "a button is not a click on the card";
}

TEST(IdentityCard, AProfileTheNodeDoesNotKnowSaysSoInGreyInPlaceOfItsDurability)
{
    IdentityCard card(unknownToTheNode());
    card.show();
    for (const int width : {700, 500}) {
        card.resize(width, 160);
        ASSERT_TRUE(waitUntil([&] { return card.isWide() == (width >= IdentityCard::kWideFrom); }));
        const QLabel* text = shown<QLabel>(&card, "notRegisteredText");
        ASSERT_NE(text, nullptr) << width;
        EXPECT_EQ(text->text(), "Not registered");
        EXPECT_EQ(text->palette().color(QPalette::WindowText), Look::kNeutral);
        ASSERT_NE(shown<QLabel>(&card, "notRegisteredReason"), nullptr);
        EXPECT_EQ(shown<QLabel>(&card, "notRegisteredReason")->text(), "The node does not know this profile ID");
        EXPECT_EQ(shown<QLabel>(&card, "durabilityText"), nullptr) << width;
        EXPECT_EQ(shown<QProgressBar>(&card, "durabilityBar"), nullptr) << width;
    }
    QSignalSpy details(&card, &IdentityCard::detailsRequested);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(details.count(), 1) << "the details say why";

    IdentityCard registered(loaded(0.95, false));
    registered.resize(700, 120);
    registered.show();
    EXPECT_EQ(shown<QLabel>(&registered, "notRegisteredText"), nullptr);
}

TEST(IdentityDetails, AProfileTheNodeDoesNotKnowHasNoFiguresButThatNote)
{
    const struct {
        Identity identity;
        bool figures;
    } cases[] = {{loaded(0.95, false), true}, {unknownToTheNode(), false}};
    for (const auto& c : cases) {
        IdentityDetailsDialog details(c.identity, nullptr);
        const QLabel* note = findNamed<QLabel>(&details, "notRegisteredNote");
        EXPECT_EQ(note == nullptr, c.figures);
        if (note) {
            EXPECT_EQ(note->text(), "The node does not know this profile: it is not registered.");
        }
        for (const char* figure : {"rpsValue", "balanceValue", "heightValue", "nftSlotsValue"})
            EXPECT_EQ(findNamed<QLabel>(&details, figure) != nullptr, c.figures) << figure;
        if (c.figures) {
            EXPECT_EQ(labelText(&details, "rpsValue"), "30000000");
        }
    }
}
