// The identity screen as the user drives it: its views, the password gate, the
// dialogs, JSON export and import, and the profile figures from a real local node.
#include "screens/identity_screen.h"

#include "models/identity_list.h"
#include "platform/identity_file.h"
#include "platform/secure_store.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/failing_secure_store.h"
#include "support/file_bytes.h"
#include "support/fixed_file_opener.h"
#include "support/folder_file_saver.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "ui/confirmation_dialog.h"
#include "widgets/identity_card.h"
#include "widgets/identity_details_dialog.h"
#include "widgets/password_field.h"
#include "widgets/snackbar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using View = IdentityScreen::View;

// The enabled states a widget passes through, in order.
class EnabledChanges : public QObject {
public:
    explicit EnabledChanges(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            states.append(static_cast<QWidget*>(watched)->isEnabled());
        return false;
    }
    QList<bool> states;
};

IdentityService& service()
{
    return IdentityService::_instance();
}

class IdentityScreenTest : public ::testing::Test {
protected:
    ~IdentityScreenTest() override
    {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void open()
    {
        screen = std::make_unique<IdentityScreen>();
        screen->resize(800, 640);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->view() != View::Loading; }));
    }

    template<typename T = QDialog>
    static T* dialog(const QString& name) { return shownWindow<T>(name); }
    static bool dialogGone(const QString& name) { return windowGone(name); }

    QList<IdentityCard*> cards() const
    {
        QList<IdentityCard*> shown;
        for (IdentityCard* card : screen->findChildren<IdentityCard*>())
            if (!card->isHidden())
                shown.append(card);
        return shown;
    }
    // The button of the layout the card shows.
    static QToolButton* buttonOf(const IdentityCard* card, const QString& name)
    {
        for (QToolButton* button : card->findChildren<QToolButton*>(name))
            if (button->isVisibleTo(card))
                return button;
        return nullptr;
    }
    // The label of the layout the card shows.
    static const QLabel* labelOf(const IdentityCard* card, const QString& name)
    {
        for (const QLabel* label : card->findChildren<QLabel*>(name))
            if (label->isVisibleTo(card))
                return label;
        return nullptr;
    }
    void trigger(const QString& action) const { findNamed<QAction>(screen.get(), action)->trigger(); }
    bool saysOn(const QWidget* context, const QString& text) const
    {
        return waitUntil([&] { return shownMessage(const_cast<QWidget*>(context)) == text; });
    }
    bool says(const QString& text) const { return saysOn(screen.get(), text); }
    QString snackbarText() const { return Snackbar::of(screen.get())->text(); }

    // Types into the named field of a dialog and presses its button.
    static void fill(QWidget* dialog, const QString& field, const QString& text)
    {
        QWidget* input = findNamed<QWidget>(dialog, field);
        if (qobject_cast<QLineEdit*>(input))
            retype(dialog, field, text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
            plain->setPlainText(text);
    }
    static void press(QWidget* dialog, const QString& button) { click(findNamed<QPushButton>(dialog, button)); }
    // The message under a dialog's name field; empty while none shows.
    static QString nameError(const QWidget* dialog)
    {
        const auto* error = findNamed<QLabel>(dialog, "fieldError");
        return error && error->isVisible() ? error->text() : QString();
    }

    void createIdentity(const QString& name)
    {
        QDialog* create = dialog("createIdentityDialog");
        ASSERT_NE(create, nullptr);
        fill(create, "identityNameField", name);
        press(create, "confirmButton");
    }

    std::unique_ptr<IdentityScreen> screen;
};

} // namespace

TEST_F(IdentityScreenTest, EmptyStoreInvitesToCreateAndTheFirstIdentityBecomesTheDefault)
{
    open();
    ASSERT_EQ(screen->view(), View::Empty);
    EXPECT_EQ(labelText(screen.get(), "emptyText"), "No identities found");
    EXPECT_TRUE(findNamed<QPushButton>(screen.get(), "addIdentityButton")->isVisible());
    trigger("exportAction");
    EXPECT_TRUE(says("No identities to export"));
    EXPECT_EQ(screen->findChild<QDialog*>("jsonExportDialog"), nullptr);

    click(findNamed<QPushButton>(screen.get(), "createIdentityButton"));
    QDialog* create = dialog("createIdentityDialog");
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == findNamed<QWidget>(create, "identityNameField"); }))
        << "the name field has the focus";
    press(create, "confirmButton");
    EXPECT_EQ(nameError(create), "Please enter a name");
    EXPECT_TRUE(create->isVisible()) << "an empty name creates nothing";

    fill(create, "identityNameField", "Alice");
    press(create, "confirmButton");
    EXPECT_TRUE(dialogGone("createIdentityDialog"));
    ASSERT_TRUE(says("Identity created successfully"));
    ASSERT_EQ(screen->view(), View::List);
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->identity().name, "Alice");
    EXPECT_TRUE(cards()[0]->identity().isDefault);
    EXPECT_EQ(buttonOf(cards()[0], "setDefaultButton"), nullptr);
}

TEST_F(IdentityScreenTest, PasswordGateOpensOnlyForTheRightPasswordAndThenEverythingWorks)
{
    awaitTask(service().addIdentity("Savings"));
    ASSERT_TRUE(awaitTask(service().setPassword("correct horse")));
    awaitTask(service().setAuthenticationEnabled(true));
    LogCapture log;
    open();
    // Asked at once, before anything is read or refused.
    QDialog* asked = dialog("passwordDialog");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(screen->view(), View::Authentication);
    EXPECT_FALSE(snackbarText().startsWith("Error loading identities")) << snackbarText().toStdString();
    EXPECT_TRUE(log.lines().filter("Authentication failed").isEmpty());
    press(asked, "cancelButton");
    ASSERT_TRUE(dialogGone("passwordDialog"));
    // The button is taken again once the asking flow has ended.
    ASSERT_TRUE(waitUntil([&] { return findNamed<QPushButton>(screen.get(), "authenticateButton")->isEnabled(); }));
    EXPECT_EQ(findNamed<QPushButton>(screen.get(), "authenticateButton")->text(), "Authenticate with Password");
    EXPECT_FALSE(findNamed<QPushButton>(screen.get(), "addIdentityButton")->isVisible());
    EXPECT_FALSE(findNamed<QAction>(screen.get(), "updateAllAction")->isVisible());

    const auto enter = [&](const QString& password) {
        click(findNamed<QPushButton>(screen.get(), "authenticateButton"));
        QDialog* ask = dialog("passwordDialog");
        ASSERT_NE(ask, nullptr);
        auto* field = findNamed<PasswordField>(ask, "passwordField");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field), 0x2022);
        fill(ask, "passwordField", password);
        press(ask, "verifyButton");
        EXPECT_TRUE(dialogGone("passwordDialog"));
    };
    enter("wrong");
    EXPECT_TRUE(says("Incorrect password"));
    EXPECT_EQ(screen->view(), View::Authentication);

    enter("correct horse");
    EXPECT_TRUE(says("Password verified successfully"));
    ASSERT_EQ(screen->view(), View::List);
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->identity().name, "Savings");
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("correct horse")) << line.toStdString();

    // Unlocked for the rest of the run: add, rename, delete.
    click(findNamed<QPushButton>(screen.get(), "addIdentityButton"));
    createIdentity("Spending");
    ASSERT_TRUE(says("Identity created successfully"));
    ASSERT_EQ(cards().size(), 2);
    click(buttonOf(cards()[1], "editButton"));
    QDialog* rename = dialog("editIdentityNameDialog");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(findNamed<QLineEdit>(rename, "identityNameField")->text(), "Spending");
    fill(rename, "identityNameField", "Daily");
    press(rename, "confirmButton");
    ASSERT_TRUE(says("Identity name updated successfully"));
    EXPECT_EQ(cards()[1]->identity().name, "Daily");

    click(buttonOf(cards()[1], "deleteButton"));
    QDialog* confirm = dialog("deleteIdentityDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(labelText(confirm, "confirmationMessage"),
              "Are you sure you want to delete \"Daily\"? Its private key is deleted with it: export the key first "
              "if you may need it. This action cannot be undone.");
    press(confirm, "confirmButton");
    ASSERT_TRUE(says("Identity deleted successfully"));
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->identity().name, "Savings");
}

TEST_F(IdentityScreenTest, ImportByProfileIdAcceptsAValidIdAndExplainsARefusal)
{
    open();
    click(findNamed<QPushButton>(screen.get(), "createIdentityButton"));
    QDialog* create = dialog("createIdentityDialog");
    ASSERT_NE(create, nullptr);
    press(create, "importInsteadButton");
    QDialog* import = dialog("importIdentityDialog");
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(dialogGone("createIdentityDialog")) << "the import dialog takes the add dialog's place";
    EXPECT_EQ(import->parentWidget(), screen.get());

    fill(import, "identityNameField", "Cold wallet");
    press(import, "importButton");
    EXPECT_TRUE(saysOn(import, "Please fill in all fields"));
    EXPECT_TRUE(import->isVisible());

    const QString valid = "0x751E76E8199196D454941C45D1B3A323F1433BD6";
    fill(import, "profileIdField", valid);
    press(import, "importButton");
    EXPECT_TRUE(dialogGone("importIdentityDialog"));
    ASSERT_TRUE(says("Identity imported successfully"));
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->identity().address, valid.mid(2).toLower()) << "one form for every profile ID";
    EXPECT_TRUE(cards()[0]->identity().isImported);

    // A refusal leaves the dialog open with both texts, and says why in it.
    trigger("importAction");
    import = dialog("importIdentityDialog");
    ASSERT_NE(import, nullptr);
    auto* importButton = findNamed<QPushButton>(import, "importButton");
    EnabledChanges importStates(importButton);
    fill(import, "identityNameField", "Too short");
    fill(import, "profileIdField", QString(20, 'a'));
    press(import, "importButton");
    const QLabel* error = findNamed<QLabel>(import, "importError");
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_TRUE(error->text().startsWith("Error importing identity: ")) << error->text().toStdString();
    EXPECT_TRUE(error->text().contains("Invalid address format")) << error->text().toStdString();
    EXPECT_TRUE(import->isVisible());
    EXPECT_EQ(findNamed<QLineEdit>(import, "identityNameField")->text(), "Too short");
    EXPECT_EQ(findNamed<QPlainTextEdit>(import, "profileIdField")->toPlainText(), QString(20, 'a'));
    EXPECT_EQ(importStates.states, (QList<bool>{false, true})) << "Import is disabled while the import runs";
    EXPECT_EQ(cards().size(), 1);

    fill(import, "profileIdField", "751e76e8199196d454941c45d1b3a323f1433bd7");
    press(import, "importButton");
    EXPECT_TRUE(dialogGone("importIdentityDialog"));
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 2; }));
    EXPECT_EQ(snackbarText(), "Identity imported successfully");
    EXPECT_EQ(cards()[1]->identity().name, "Too short");
}

TEST_F(IdentityScreenTest, NamesAreStoredTrimmedAndABlankOneIsRefusedUnderItsField)
{
    awaitTask(service().addIdentity("Old"));
    open();
    ASSERT_EQ(cards().size(), 1);
    const struct {
        std::function<void()> opening;
        QString dialog;
        QString button;
        QString profileId; // only the import asks for one
        QString name;
        QString success;
    } cases[] = {
        {[&] { click(findNamed<QPushButton>(screen.get(), "addIdentityButton")); }, "createIdentityDialog",
         "confirmButton", {}, "Alice", "Identity created successfully"},
        {[&] { click(buttonOf(cards()[0], "editButton")); }, "editIdentityNameDialog", "confirmButton", {}, "Bob",
         "Identity name updated successfully"},
        {[&] { trigger("importAction"); }, "importIdentityDialog", "importButton",
         "751e76e8199196d454941c45d1b3a323f1433bd6", "Cold wallet", "Identity imported successfully"},
    };
    for (const auto& c : cases) {
        c.opening();
        QDialog* asked = dialog(c.dialog);
        ASSERT_NE(asked, nullptr) << c.dialog.toStdString();
        if (!c.profileId.isEmpty())
            fill(asked, "profileIdField", c.profileId);
        fill(asked, "identityNameField", "   ");
        press(asked, c.button);
        EXPECT_EQ(nameError(asked), "Please enter a name") << c.dialog.toStdString();
        EXPECT_NE(shownMessage(asked), "Please enter a name") << "under the field, not as a message";
        EXPECT_TRUE(asked->isVisible());
        fill(asked, "identityNameField", "  " + c.name + "  ");
        EXPECT_EQ(nameError(asked), "") << "typing clears the message";
        press(asked, c.button);
        EXPECT_TRUE(dialogGone(c.dialog));
        ASSERT_TRUE(says(c.success));
    }
    QStringList names;
    for (const Identity& identity : awaitTask(service().getIdentities()))
        names << identity.name;
    EXPECT_EQ(names, (QStringList{"Bob", "Alice", "Cold wallet"}));
}

TEST_F(IdentityScreenTest, DeletingAGeneratedIdentityWarnsThatItsPrivateKeyGoesWithIt)
{
    awaitTask(service().addIdentity("Hot"));
    awaitTask(service().importIdentity("Cold", "751e76e8199196d454941c45d1b3a323f1433bd6"));
    open();
    ASSERT_EQ(cards().size(), 2);
    const QString expected[] = {
        "Are you sure you want to delete \"Hot\"? Its private key is deleted with it: export the key first if you "
        "may need it. This action cannot be undone.",
        "Are you sure you want to delete \"Cold\"? This action cannot be undone.",
    };
    for (int i = 0; i < 2; ++i) {
        click(buttonOf(cards()[i], "deleteButton"));
        QDialog* confirm = dialog("deleteIdentityDialog");
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(labelText(confirm, "confirmationMessage"), expected[i]);
        press(confirm, "cancelButton");
        EXPECT_TRUE(dialogGone("deleteIdentityDialog"));
    }
    EXPECT_EQ(awaitTask(service().getIdentities()).size(), 2);
}

TEST_F(IdentityScreenTest, ExportedFileImportsIntoAnEmptyStoreOnceAndThenOnlyAsDuplicates)
{
    awaitTask(service().addIdentity(QStringLiteral("Grüße 名前")));
    awaitTask(service().importIdentity("Cold wallet", "751e76e8199196d454941c45d1b3a323f1433bd6"));
    open();
    FolderFileSaver saver;
    trigger("exportAction");
    QDialog* exported = dialog("jsonExportDialog");
    ASSERT_NE(exported, nullptr);
    EXPECT_FALSE(findNamed<QPlainTextEdit>(exported, "jsonText")->toPlainText().contains("privateKey"));
    press(exported, "downloadJsonButton");
    ASSERT_TRUE(saysOn(exported, "JSON file saved successfully"));
    EXPECT_TRUE(QFileInfo(saver.lastPath).fileName().contains(QRegularExpression("^quorix_identities_\\d{13}\\.json$")))
        << saver.lastPath.toStdString();
    EXPECT_EQ(saver.lastMediaType, "application/json");
    EXPECT_TRUE(exported->isVisible()) << "the dialog stays open";
    press(exported, "closeDialogButton");

    // A fresh store: the file brings both back, names unchanged; a second time, nothing.
    for (const Identity& identity : awaitTask(service().getIdentities()))
        awaitTask(service().deleteIdentity(identity.id));
    screen.reset();
    open();
    ASSERT_EQ(screen->view(), View::Empty);
    FixedFileOpener opener;
    const auto importFile = [&](const QString& expected, Snackbar::Kind kind) {
        trigger("importJsonAction");
        QDialog* import = dialog("jsonImportDialog");
        ASSERT_NE(import, nullptr);
        fill(import, "jsonField", "   \n ");
        press(import, "importButton");
        EXPECT_TRUE(saysOn(import, "Please enter JSON data or select a file"));
        opener.path = saver.lastPath;
        press(import, "browseButton");
        ASSERT_TRUE(waitUntil([&] { return labelText(import, "chosenFileName") == QFileInfo(saver.lastPath).fileName(); }));
        EXPECT_EQ(opener.lastExtension, "json");
        press(import, "importButton");
        EXPECT_TRUE(dialogGone("jsonImportDialog"));
        EXPECT_TRUE(says(expected));
        EXPECT_EQ(Snackbar::of(screen.get())->kind(), kind);
    };
    importFile("Successfully imported 2 identities", Snackbar::Kind::Success);
    ASSERT_EQ(cards().size(), 2);
    EXPECT_EQ(cards()[0]->identity().name, QStringLiteral("Grüße 名前"));
    EXPECT_EQ(cards()[1]->identity().name, "Cold wallet");
    importFile("No new identities were imported (all were duplicates)", Snackbar::Kind::Warning);
    EXPECT_EQ(cards().size(), 2);
}

TEST_F(IdentityScreenTest, BrokenJsonKeepsTheImportDialogOpenWithItsText)
{
    open();
    trigger("importJsonAction");
    QDialog* import = dialog("jsonImportDialog");
    ASSERT_NE(import, nullptr);
    fill(import, "jsonField", "{not json");
    press(import, "importButton");
    ASSERT_TRUE(waitUntil([&] {
        return MessageLine::of(import)->text()
            == "This is not an identities export: choose a file exported from the Identities screen";
    }));
    EXPECT_TRUE(import->isVisible());
    EXPECT_EQ(findNamed<QPlainTextEdit>(import, "jsonField")->toPlainText(), "{not json");
    EXPECT_TRUE(findNamed<QPushButton>(import, "importButton")->isEnabled());
}

namespace {

// Profiles the local node knows: "aa…" owns "bb…"; "cc…" stands alone.
const QString kOwner = QString(40, 'a');
const QString kOwned = QString(40, 'b');
const QString kAlone = QString(40, 'c');

class IdentityProfiles : public IdentityScreenTest {
protected:
    void useNode(qint64 chainHeight)
    {
        QFile book(folder.filePath("profiles.json"));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(QStringLiteral(R"({"%1": {"rps": 30000000, "balance": 5, "height": 1000, "generatedRPs": 15000000,
                                         "ownedProfilesNo": 1, "owner": "%1",
                                         "ownedProfiles": [{"id": "%2", "rps": 7, "height": 900, "balance": 2}]},
                                   "%2": {"rps": 99, "height": 1000},
                                   "%3": {"rps": 3, "height": 1000}})")
                       .arg(kOwner, kOwned.toUpper(), kAlone)
                       .toUtf8());
        book.close();
        node = std::make_unique<DevnodeProcess>(
            QStringList{"--profiles", book.fileName(), "--height", QString::number(chainHeight)});
        ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
        pointNodeSettingsAt(node->port());
    }
    qsizetype profileRequests() const { return node->requests().count("getprofile"); }

    QTemporaryDir folder;
    std::unique_ptr<DevnodeProcess> node;
};

} // namespace

TEST_F(IdentityProfiles, UpdateAllTakesAnOwnedProfileFromItsOwnerAndAsksOncePerProfile)
{
    useNode(1'500);
    awaitTask(service().importIdentity("Owner", kOwner));
    awaitTask(service().importIdentity("Owned", kOwned));
    awaitTask(service().importIdentity("Alone", kAlone));
    open();
    trigger("updateAllAction");
    ASSERT_TRUE(says("Updated 2 identities")) << snackbarText().toStdString();
    EXPECT_EQ(Snackbar::of(screen.get())->kind(), Snackbar::Kind::Success);
    EXPECT_EQ(profileRequests(), 2);

    const QList<Identity> shown = screen->identities();
    EXPECT_EQ(shown[0].nftSlots, 1);
    EXPECT_DOUBLE_EQ(shown[0].durability, 0.95);
    EXPECT_EQ(shown[1].rps, 7) << "from the owner's record, not its own";
    EXPECT_DOUBLE_EQ(shown[1].durability, 0.94);
    EXPECT_EQ(shown[2].rps, 3);
    const QList<Identity> stored = awaitTask(service().getIdentities());
    ASSERT_EQ(stored.size(), 3);
    for (const Identity& identity : stored)
        EXPECT_TRUE(identity.hasLoadedProfileInfo) << identity.name.toStdString();
    EXPECT_EQ(stored[1].rps, 7);
}

class IdentityDurability : public IdentityProfiles,
                           public ::testing::WithParamInterface<std::tuple<qint64, QString, QString>> {};

TEST_P(IdentityDurability, CardShowsTheFetchedDurabilityInItsColourAndOpensTheDetails)
{
    const auto& [chainHeight, text, tone] = GetParam();
    useNode(chainHeight);
    awaitTask(service().importIdentity("Owner", kOwner));
    open();
    ASSERT_EQ(cards().size(), 1);
    EXPECT_FALSE(cards()[0]->identity().hasLoadedProfileInfo);
    click(buttonOf(cards()[0], "updateButton"));
    ASSERT_TRUE(says("Owner updated"));
    ASSERT_EQ(cards().size(), 1);
    const IdentityCard* card = cards()[0];
    const QLabel* durability = labelOf(card, "durabilityText");
    ASSERT_NE(durability, nullptr);
    EXPECT_EQ(durability->text(), text);
    EXPECT_EQ(durability->property("tone").toString(), tone);

    QTest::mouseClick(cards()[0], Qt::LeftButton, {}, QPoint(cards()[0]->width() / 2, 8));
    auto* details = dialog<IdentityDetailsDialog>("identityDetailsDialog");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(labelText(details, "rpsValue"), "30000000");
    EXPECT_EQ(labelText(details, "heightValue"), "1000");
    EXPECT_EQ(labelText(details, "nftSlotsValue"), "1") << "the profile owns itself";
    press(details, "closeButton");
    EXPECT_TRUE(dialogGone("identityDetailsDialog"));
}

INSTANTIATE_TEST_SUITE_P(ChainHeights, IdentityDurability,
                         ::testing::Values(std::make_tuple(qint64(1'500), QString("Durability: 95.0%"), QString("good")),
                                           std::make_tuple(qint64(8'000), QString("Durability: 30.0%"), QString("poor"))),
                         [](const auto& info) { return "Height" + std::to_string(std::get<0>(info.param)); });

TEST_F(IdentityProfiles, AProfileTheNodeDoesNotKnowIsShownAndStoredAsNotRegistered)
{
    useNode(1'500);
    const QString unknown = QString(40, 'd');
    awaitTask(service().importIdentity("Ghost", unknown));
    open();
    ASSERT_EQ(cards().size(), 1);
    click(buttonOf(cards()[0], "updateButton"));
    ASSERT_TRUE(says("Ghost updated"));
    ASSERT_EQ(cards().size(), 1);
    const IdentityCard* card = cards()[0];
    EXPECT_TRUE(card->identity().notRegistered);
    EXPECT_EQ(card->identity().durability, 0.0);
    ASSERT_NE(labelOf(card, "notRegisteredText"), nullptr);
    EXPECT_EQ(labelOf(card, "notRegisteredText")->text(), "Not registered");
    EXPECT_EQ(labelOf(card, "durabilityText"), nullptr) << "no durability for a profile the node does not know";
    const QList<Identity> stored = awaitTask(service().getIdentities());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].notRegistered);
    EXPECT_EQ(stored[0].currentBlockHeight, 1'500);

    QTest::mouseClick(cards()[0], Qt::LeftButton, {}, QPoint(cards()[0]->width() / 2, 8));
    auto* details = dialog<IdentityDetailsDialog>("identityDetailsDialog");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(labelText(details, "notRegisteredNote"), "The node does not know this profile: it is not registered.");
    EXPECT_EQ(findNamed<QLabel>(details, "rpsValue"), nullptr);
    press(details, "closeButton");
    EXPECT_TRUE(dialogGone("identityDetailsDialog"));
}

TEST_F(IdentityScreenTest, DisablingTheGateAsksForThePasswordFirst)
{
    awaitTask(service().addIdentity("Savings"));
    ASSERT_TRUE(awaitTask(service().setPassword("open sesame")));
    awaitTask(service().setAuthenticationEnabled(true));
    open();
    press(dialog("passwordDialog"), "cancelButton"); // the one asked at opening
    ASSERT_TRUE(dialogGone("passwordDialog"));
    ASSERT_TRUE(waitUntil([&] { return findNamed<QPushButton>(screen.get(), "authenticateButton")->isEnabled(); }));
    ASSERT_EQ(screen->view(), View::Authentication);
    click(findNamed<QPushButton>(screen.get(), "disableAuthButton"));
    QDialog* ask = dialog("passwordDialog");
    ASSERT_NE(ask, nullptr);
    auto* field = findNamed<PasswordField>(ask, "passwordField");
    fill(ask, "passwordField", "open sesame");
    field->actions().first()->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal) << "the eye shows the text";
    field->actions().first()->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password) << "and hides it again";
    press(ask, "verifyButton");
    ASSERT_TRUE(waitUntil([&] { return !awaitTask(service().isAuthenticationEnabled()); }));
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::List; }));
    EXPECT_EQ(cards().size(), 1);
}

// The gate is on but the keyring lost its password: nothing is protected by it, so the
// user is not locked out but offered a new password or the gate off.
TEST_F(IdentityScreenTest, AGateWhosePasswordIsMissingOffersANewOneOrToTurnItOff)
{
    awaitTask(service().importIdentity("Savings", QString(40, 'a')));
    awaitTask(service().setAuthenticationEnabled(true));
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Problem; }));
    EXPECT_EQ(labelText(screen.get(), "problemTitle"), "No password is stored for the gate");
    EXPECT_EQ(screen->findChild<QDialog*>("passwordDialog"), nullptr) << "a password that cannot match was asked for";

    click(findNamed<QPushButton>(screen.get(), "problemPrimaryButton")); // a new password
    QDialog* set = dialog("setPasswordDialog");
    ASSERT_NE(set, nullptr);
    fill(set, "newPasswordField", "fresh start");
    fill(set, "confirmPasswordField", "fresh start");
    press(set, "saveButton");
    ASSERT_TRUE(dialogGone("setPasswordDialog"));
    QDialog* ask = dialog("passwordDialog");
    ASSERT_NE(ask, nullptr) << "the new password guards the list from now on";
    fill(ask, "passwordField", "fresh start");
    press(ask, "verifyButton");
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::List; }));
    EXPECT_TRUE(awaitTask(service().isAuthenticationEnabled()));

    // Once more without the password, and this time the gate goes.
    awaitTask(SecureStore::instance().remove("identity_password_hash"));
    service().lock();
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Problem; }));
    click(findNamed<QPushButton>(screen.get(), "problemSecondaryButton"));
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::List; }));
    EXPECT_FALSE(awaitTask(service().isAuthenticationEnabled()));
    EXPECT_EQ(cards().size(), 1);
}

// The keyring holds neither the password nor the master key, but the file holds keys sealed
// under it: a new password would seal a new key that opens none of them.
TEST_F(IdentityScreenTest, AGateOverKeysSealedUnderAMasterKeyTheKeyringLacksOffersNoNewPassword)
{
    awaitTask(service().addIdentity("Savings"));
    ASSERT_TRUE(awaitTask(service().setPassword("open sesame")));
    awaitTask(service().setAuthenticationEnabled(true));
    for (const char* key : {"identity_password_hash", "identity_master_key"})
        awaitTask(SecureStore::instance().remove(key));
    const QByteArray before = readFileBytes(IdentityFile::defaultPath());
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Problem; }));
    EXPECT_EQ(labelText(screen.get(), "problemTitle"), "The keyring does not hold your master key");
    EXPECT_TRUE(labelText(screen.get(), "problemText").startsWith(MasterKeyMissing().message()));
    EXPECT_FALSE(findNamed<QPushButton>(screen.get(), "problemSecondaryButton")->isVisible()) << "an offer to go on";
    EXPECT_EQ(screen->findChild<QDialog*>("setPasswordDialog"), nullptr);
    EXPECT_EQ(readFileBytes(IdentityFile::defaultPath()), before);
    EXPECT_EQ(awaitTask(SecureStore::instance().read("identity_master_key")), std::nullopt);
}

TEST_F(IdentityScreenTest, AKeyringThatDoesNotAnswerIsSaidAndNotTakenForAWrongPassword)
{
    ASSERT_TRUE(awaitTask(service().setPassword("open sesame")));
    awaitTask(service().setAuthenticationEnabled(true));
    {
        FlakySecureStore flaky;
        flaky.failures = 1;
        flaky.onlyKey = "identity_password_hash";
        open();
        ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Problem; }));
    }
    EXPECT_EQ(labelText(screen.get(), "problemTitle"), "The system keyring did not answer");
    EXPECT_TRUE(labelText(screen.get(), "problemText").startsWith(SecureStore::unreachableMessage()));
    EXPECT_FALSE(labelText(screen.get(), "problemText").contains("Secure storage")) << "the store's own words";
    click(findNamed<QPushButton>(screen.get(), "problemPrimaryButton")); // try again
    QDialog* ask = dialog("passwordDialog");
    ASSERT_NE(ask, nullptr);

    FlakySecureStore flaky;
    flaky.failures = 1;
    flaky.onlyKey = "identity_password_hash";
    fill(ask, "passwordField", "open sesame");
    press(ask, "verifyButton");
    ASSERT_TRUE(waitUntil([&] { return MessageLine::of(ask)->text() == SecureStore::unreachableMessage(); }));
    EXPECT_TRUE(ask->isVisible()) << "the dialog stays for another try";
    press(ask, "verifyButton");
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Empty; }));
    EXPECT_NE(snackbarText(), "Incorrect password");
}

TEST_F(IdentityScreenTest, UnreadableIdentitiesAreToldNeverShownAsNoneAndSetAsideOnRequest)
{
    awaitTask(service().importIdentity("Readable", QString(40, 'a')));
    QFile file(IdentityFile::defaultPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray stored = file.readAll();
    file.close();
    stored.chop(1);
    stored += ",{\"id\":\"2\",\"name\":\"Broken\"}]";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();

    open();
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Problem; }));
    EXPECT_EQ(labelText(screen.get(), "problemTitle"), "Your identities could not be read");
    EXPECT_TRUE(labelText(screen.get(), "problemText").contains("Stored identity 2 of 2")) << labelText(screen.get(), "problemText").toStdString();
    EXPECT_FALSE(findNamed<QWidget>(screen.get(), "emptyView")->isVisible());
    click(findNamed<QPushButton>(screen.get(), "problemPrimaryButton")); // try again: still unreadable
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Problem; }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored) << "nothing may be written over what could not be read";
    file.close();

    auto* setAside = findNamed<QPushButton>(screen.get(), "problemSecondaryButton");
    EXPECT_EQ(setAside->text(), "Set aside and continue");
    click(setAside);
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::List; }));
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->identity().name, "Readable");
    EXPECT_TRUE(waitUntil([&] { return snackbarText().contains("identities.json.unreadable-"); })) << snackbarText().toStdString();
}

// What stands where the identities file should be and cannot be read is offered to be set
// aside through the screen; a list cut short keeps its whole identities.
TEST_F(IdentityScreenTest, AFileTooLargeAFolderOrAListCutShortIsOfferedToBeSetAside)
{
    const QString path = IdentityFile::defaultPath();
    awaitTask(service().importIdentity("Whole", QString(40, 'a')));
    awaitTask(service().importIdentity("Cut", QString(40, 'b')));
    const QByteArray two = readFileBytes(path);
    const struct {
        const char* what;
        std::function<bool()> plant;
        QStringList kept;
    } cases[] = {
        {"larger than the bound", [&] { QFile f(path); return f.open(QIODevice::ReadWrite) && f.resize(IdentityList::kMaxBytes + 1); }, {}},
        {"a folder", [&] { return QFile::remove(path) && QDir().mkpath(path); }, {}},
        {"cut short", [&] { return writeFileBytes(path, two.left(two.indexOf("},{") + 30)); }, {"Whole"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant());
        open();
        ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Problem; }));
        EXPECT_EQ(labelText(screen.get(), "problemTitle"), "Your identities could not be read");
        EXPECT_FALSE(labelText(screen.get(), "problemText").contains("json.exception")) << "the parser's words";
        auto* setAside = findNamed<QPushButton>(screen.get(), "problemSecondaryButton");
        ASSERT_TRUE(setAside->isVisible());
        EXPECT_EQ(setAside->text(), "Set aside and continue");
        click(setAside);
        ASSERT_TRUE(waitUntil([&] { return screen->view() == (c.kept.isEmpty() ? View::Empty : View::List); }));
        QStringList shown;
        for (const IdentityCard* card : cards())
            shown.append(card->identity().name);
        EXPECT_EQ(shown, c.kept);
        EXPECT_TRUE(waitUntil([&] { return snackbarText().contains("identities.json.unreadable-"); })) << snackbarText().toStdString();
    }
}

// A private key needs the password that seals it, also with the gate itself off.
TEST_F(IdentityScreenTest, ExportingAKeyUnderAPasswordAsksForItFirst)
{
    const Identity made = awaitTask(service().addIdentity("Savings"));
    const QString wif = awaitTask(service().privateKeyWif(made.id));
    ASSERT_TRUE(awaitTask(service().setPassword("open sesame"))); // locks the key; the gate stays off
    open();
    ASSERT_EQ(cards().size(), 1);
    click(buttonOf(cards()[0], "exportButton"));
    QDialog* ask = dialog("unlockKeyDialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(screen->findChild<QDialog*>("exportIdentityDialog"), nullptr) << "the key was shown before the password";
    fill(ask, "passwordField", "open sesame");
    press(ask, "verifyButton");
    QDialog* shown = dialog("exportIdentityDialog");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(labelText(findNamed<QWidget>(shown, "privateKeyBox"), "copyableValue"), wif);
}

TEST_F(IdentityProfiles, UpdateAllStoresWhatItFetchedEvenWhenTheScreenClosesMidway)
{
    useNode(1'500);
    node.reset();
    // The same profiles, answered slowly enough to close the screen in between.
    node = std::make_unique<DevnodeProcess>(
        QStringList{"--profiles", folder.filePath("profiles.json"), "--height", "1500", "--delay-ms", "300"});
    ASSERT_TRUE(node->waitForPort());
    pointNodeSettingsAt(node->port());
    awaitTask(service().importIdentity("Owner", kOwner));
    awaitTask(service().importIdentity("Alone", kAlone));
    LogCapture log;
    open();
    trigger("updateAllAction");
    ASSERT_TRUE(waitUntil([&] { return profileRequests() == 1; }));
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] {
        const QList<Identity> stored = awaitTask(service().getIdentities());
        return stored.size() == 2 && stored[0].hasLoadedProfileInfo && stored[1].hasLoadedProfileInfo;
    }));
    EXPECT_EQ(profileRequests(), 2);
    EXPECT_EQ(awaitTask(service().getIdentities())[0].rps, 30'000'000);
}

// Update All runs on its own time against a slow node while another screen adds an
// identity: the new identity and the fetched figures are both kept.
TEST_F(IdentityProfiles, UpdateAllRacingAnAddKeepsBoth)
{
    useNode(1'500);
    node.reset();
    node = std::make_unique<DevnodeProcess>(
        QStringList{"--profiles", folder.filePath("profiles.json"), "--height", "1500", "--delay-ms", "300"});
    ASSERT_TRUE(node->waitForPort());
    pointNodeSettingsAt(node->port());
    awaitTask(service().importIdentity("Owner", kOwner));
    awaitTask(service().importIdentity("Alone", kAlone));
    open();
    trigger("updateAllAction");
    ASSERT_TRUE(waitUntil([&] { return profileRequests() == 1; }));
    const Identity added = awaitTask(service().addIdentity("Made meanwhile"));
    ASSERT_TRUE(says("Updated 2 identities"));
    const QList<Identity> stored = awaitTask(service().getIdentities());
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].rps, 30'000'000);
    EXPECT_TRUE(stored[1].hasLoadedProfileInfo);
    EXPECT_EQ(stored[2].id, added.id);
    EXPECT_FALSE(stored[2].hasLoadedProfileInfo);
    EXPECT_EQ(screen->identities().size(), 3) << "the screen shows what the store holds";
}

// A node that is down or refuses the password gives no figures: Update All and the
// card's own update say that they failed and why, and nothing stored changes.
TEST_F(IdentityProfiles, AFailedFetchIsToldAndLeavesEveryStoredFigureAsItWas)
{
    useNode(1'500);
    awaitTask(service().importIdentity("Owner", kOwner));
    awaitTask(service().importIdentity("Alone", kAlone));
    open();
    trigger("updateAllAction");
    ASSERT_TRUE(says("Updated 2 identities")) << snackbarText().toStdString();
    const auto storedText = [] {
        QStringList maps;
        for (const Identity& identity : awaitTask(service().getIdentities()))
            maps.append(QString::fromStdString(identity.toMap().dump()));
        return maps;
    };
    const QStringList before = storedText();
    ASSERT_EQ(awaitTask(service().getIdentities())[0].balance, 5);

    const quint16 closed = node->port();
    node.reset(); // nothing listens there now
    DevnodeProcess guarded({"--profiles", folder.filePath("profiles.json"), "--height", "1500", "--user", "alice",
                            "--password", "right"});
    ASSERT_TRUE(guarded.waitForPort()) << guarded.diagnostics().toStdString();
    const struct {
        quint16 port;
        QString user, password, reason;
    } failing[] = {
        {closed, {}, {}, QStringLiteral("The node at 127.0.0.1:%1 refused the connection").arg(closed)},
        {guarded.port(), "alice", "wrong", "The node refused the user name or password (HTTP 401)"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.reason.toStdString());
        pointNodeSettingsAt(c.port, false, c.user, c.password);
        trigger("updateAllAction");
        ASSERT_TRUE(says("Could not update Owner, Alone: " + c.reason)) << snackbarText().toStdString();
        EXPECT_EQ(Snackbar::of(screen.get())->kind(), Snackbar::Kind::Error);
        EXPECT_EQ(storedText(), before);

        click(buttonOf(cards()[1], "updateButton"));
        ASSERT_TRUE(says("Error loading profile info: " + c.reason)) << snackbarText().toStdString();
        EXPECT_FALSE(waitUntil([&] { return snackbarText() == "Alone updated"; }, 300)) << "a failure told as done";
        EXPECT_FALSE(cards()[1]->identity().isLoadingProfileInfo);
        EXPECT_EQ(cards()[1]->identity().rps, 3) << "the shown figures stay too";
        EXPECT_EQ(storedText(), before);
    }
}

TEST_F(IdentityProfiles, UpdateAllThatFailsForSomeSaysHowManyWereUpdatedAndWhichWereNot)
{
    QFile book(folder.filePath("partly.json"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(QStringLiteral(R"({"%1": {"rps": 3, "height": 1000}, "%2": {"rps": 5.0}})").arg(kAlone, kOwner).toUtf8());
    book.close();
    node = std::make_unique<DevnodeProcess>(QStringList{"--profiles", book.fileName(), "--height", "1500"});
    ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
    pointNodeSettingsAt(node->port());
    awaitTask(service().importIdentity("Owner", kOwner));
    awaitTask(service().importIdentity("Alone", kAlone));
    open();
    trigger("updateAllAction");
    ASSERT_TRUE(says("Updated 1 of 2 identities. Could not update Owner: "
                     "The node's record of the profile is not in the form this miner reads"))
        << snackbarText().toStdString();
    EXPECT_EQ(Snackbar::of(screen.get())->kind(), Snackbar::Kind::Warning);
    const QList<Identity> stored = awaitTask(service().getIdentities());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_FALSE(stored[0].hasLoadedProfileInfo) << "no figures for the record that could not be read";
    EXPECT_EQ(stored[1].rps, 3);
}
