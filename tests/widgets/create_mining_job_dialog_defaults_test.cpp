// The dialog pre-filling itself from a real local node and the identity store.
#include "widgets/create_mining_job_dialog.h"

#include "platform/preferences_store.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "widgets/busy_spinner.h"
#include "widgets/message_line.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// 20 bytes as 40 hex digits, the leader that useNode() tells the node to report. Its bytes are all
// alike, so it reads the same in either byte order.
const QString kLeader = QString("7e").repeated(20);
const QString kImported = QStringLiteral("751e76e8199196d454941c45d1b3a323f1433bd6");

// Runs the dialog against a local node process. A test calls useNode() first, so that the settings
// point at the node before open() sets off the pre-fill, and then waits, because the answers
// arrive through the event loop.
class DialogDefaults : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the dialog goes while the node and the log capture
    // still exist. If the dialog has already deleted itself the pointer is null, and deleting null
    // does nothing.
    ~DialogDefaults() override { delete dialog.data(); }

    // Adds the leader and height that the tests expect to whatever arguments the test gives. A
    // failed ASSERT here leaves only this function, not the test that called it.
    void useNode(QStringList arguments)
    {
        arguments << "--leader" << kLeader << "--height" << "4321";
        node = std::make_unique<DevnodeProcess>(arguments);
        ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
        pointNodeSettingsAt(node->port());
    }
    void open()
    {
        // The job callback ignores its arguments; a test that needs to see the job builds the
        // dialog itself.
        dialog = new CreateMiningJobDialog([](QString, QString, QString, qint64, QString, qint64, qint64, qint64) {});
        dialog->open();
    }
    // Every pre-fill step has ended.
    bool settled() const
    {
        // With locked identities the address stays empty and this never becomes true, so that test
        // waits for its Unlock button instead.
        return fetchButton()->isEnabled() && !field("rewardAddressField")->text().isEmpty()
            && text("coinBadge") != "Loading...";
    }

    QLineEdit* field(const QString& name) const { return findNamed<QLineEdit>(dialog, name); }
    QPushButton* fetchButton() const { return findNamed<QPushButton>(dialog, "fetchLeaderButton"); }
    QString text(const QString& label) const { return findNamed<QLabel>(dialog, label)->text(); }
    bool spinning() const { return dialog->findChild<BusySpinner*>()->isVisible(); }
    // Counts the requests the node has read, so it can be 1 while the answer is still on its way.
    // It needs a running node.
    qsizetype leaderQueries() const { return node->requests().count("getsupportableleader"); }
    QString identityIconTip() const
    {
        const QList<QAction*> actions = field("rewardAddressField")->actions();
        return actions.isEmpty() ? QString() : actions.first()->toolTip();
    }

    LogCapture log;
    std::unique_ptr<DevnodeProcess> node;
    // Turns null when the dialog deletes itself on closing, which one test checks.
    QPointer<CreateMiningJobDialog> dialog;
};

} // namespace

// With no identity stored, the address falls back to 40 zeros. The field stays editable and a
// warning is shown until the user changes the address.
TEST_F(DialogDefaults, WithoutIdentitiesTheNodeFillsTheJobAndTheZeroAddressStandsIn)
{
    useNode({"--supply", "0"});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    EXPECT_EQ(field("leaderField")->text(), kLeader);
    EXPECT_EQ(field("heightField")->text(), "4321");
    EXPECT_EQ(field("rewardAddressField")->text(), QString(40, '0'));
    EXPECT_FALSE(field("rewardAddressField")->isReadOnly());
    EXPECT_TRUE(identityIconTip().isEmpty());
    EXPECT_EQ(text("rewardAddressFieldCaption"), "Address that will receive mining rewards");
    EXPECT_TRUE(findNamed<QLabel>(dialog, "rewardAddressWarning")->isVisible())
        << "rewards to the zero address are lost; the user must be told";
    EXPECT_EQ(text("coinBadge"), "34.00% Efficiency") << "a supply of 0 reads as the default supply";

    QTest::keyClicks(field("rewardAddressField"), "ab");
    EXPECT_FALSE(findNamed<QLabel>(dialog, "rewardAddressWarning")->isVisible());
}

TEST_F(DialogDefaults, TheFirstStoredIdentityFillsTheAddressWhenNoneIsDefault)
{
    useNode({});
    IdentityService& identities = IdentityService::_instance();
    awaitTask(identities.importIdentity("Cold storage", kImported));
    const Identity made = awaitTask(identities.addIdentity("Laptop"));
    QList<Identity> list = awaitTask(identities.getIdentities());
    // The default is recorded twice, as a flag on the identity and as a stored preference. Both
    // are cleared, so that only the order of the list is left to decide.
    for (Identity& identity : list)
        identity = identity.copyWith({.isDefault = false});
    // The loop changed a local list; the store sees nothing of it until this call.
    awaitTask(identities.saveIdentities(list));
    PreferencesStore::instance().remove("default_identity_id");

    open();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(field("rewardAddressField")->text(), kImported);
    EXPECT_TRUE(field("rewardAddressField")->isReadOnly());
    EXPECT_EQ(text("rewardAddressFieldCaption"), "Using default identity: Cold storage");
    EXPECT_EQ(identityIconTip(), "Imported identity");
    EXPECT_FALSE(findNamed<QLabel>(dialog, "rewardAddressWarning")->isVisible());

    // The default, once chosen, wins over the order; its own key shows a person.
    awaitTask(identities.setDefaultIdentity(made.id));
    // The address is filled in while a dialog opens, so a new one is needed to see the new
    // default. open() then points the fixture at that one.
    dialog->reject();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(field("rewardAddressField")->text(), made.address);
    EXPECT_EQ(text("rewardAddressFieldCaption"), "Using default identity: Laptop");
    EXPECT_EQ(identityIconTip(), "Identity with its own key");
}

// Rewards to the all-zero owner are lost: identities behind the gate are offered with
// Unlock, and no job is made until the user unlocks them or types an address.
TEST_F(DialogDefaults, LockedIdentitiesAreOfferedWithUnlockAndTheZeroAddressNeverStandsIn)
{
    useNode({});
    IdentityService& identities = IdentityService::_instance();
    awaitTask(identities.importIdentity("Cold storage", kImported));
    const Identity laptop = awaitTask(identities.addIdentity("Laptop"));
    // The identities and the default are set up before authentication is switched on, since from
    // then on they are behind the gate.
    awaitTask(identities.setDefaultIdentity(laptop.id));
    ASSERT_TRUE(awaitTask(identities.setPassword("correct horse")));
    awaitTask(identities.setAuthenticationEnabled(true));

    QStringList owners;
    // Built here and not through open(), to record the owner, the third argument, of each job that
    // is made.
    dialog = new CreateMiningJobDialog([&owners](QString, QString, QString owner, qint64, QString, qint64, qint64,
                                                 qint64) { owners.append(owner); });
    dialog->open();
    auto* unlock = findNamed<QPushButton>(dialog, "unlockIdentitiesButton");
    // The enabled Fetch button shows that the leader query has ended too, so the address is the
    // only pre-filled field still missing.
    ASSERT_TRUE(waitUntil([&] { return unlock->isVisible() && fetchButton()->isEnabled(); }));
    EXPECT_TRUE(field("rewardAddressField")->text().isEmpty());
    EXPECT_EQ(text("rewardAddressFieldCaption"),
              "Your identities are locked: unlock them to use your default identity, or enter an address");
    // A well-formed hash, with leader and height from the node, leaves the missing address as the
    // one reason to refuse the job.
    retype(dialog, "hashField", "0x" + QString(64, 'a'));
    click(findNamed<QPushButton>(dialog, "createButton"));
    EXPECT_EQ(text("rewardAddressFieldError"), "Unlock your identities to use your default one, or enter a reward address");
    EXPECT_TRUE(owners.isEmpty()) << "a job was made without an owner the user chose";

    click(unlock);
    QDialog* ask = shownWindow<QDialog>("unlockIdentitiesDialog");
    ASSERT_NE(ask, nullptr);
    // A wrong password must leave the prompt open with its message, so that the next try can use
    // the same window.
    retype(ask, "passwordField", "wrong");
    click(findNamed<QPushButton>(ask, "verifyButton"));
    ASSERT_TRUE(waitUntil([&] { return MessageLine::of(ask)->text() == "Incorrect password"; }));
    EXPECT_TRUE(ask->isVisible());
    retype(ask, "passwordField", "correct horse");
    click(findNamed<QPushButton>(ask, "verifyButton"));
    ASSERT_TRUE(windowGone("unlockIdentitiesDialog"));
    // The address is waited for separately, as the prompt may be gone before the identities have
    // been loaded.
    ASSERT_TRUE(waitUntil([&] { return field("rewardAddressField")->text() == laptop.address; }));
    EXPECT_EQ(text("rewardAddressFieldCaption"), "Using default identity: Laptop");
    EXPECT_TRUE(field("rewardAddressField")->isReadOnly());
    EXPECT_FALSE(unlock->isVisible());
    click(findNamed<QPushButton>(dialog, "createButton"));
    // Comparing the whole list also shows that the refused press above made no job, then or later.
    EXPECT_EQ(owners, QStringList({laptop.address}));
}

TEST_F(DialogDefaults, FetchCannotBePressedWhileTheLeaderQueryRuns)
{
    // The delay keeps the query open long enough for the checks below to run while it is under
    // way.
    useNode({"--delay-ms", "800"});
    open();
    QTest::keyClicks(field("leaderField"), "abcd"); // typed before the node answered
    // The node has read the request but holds its answer back, so the button and the spinner are
    // seen in mid-query.
    ASSERT_TRUE(waitUntil([&] { return leaderQueries() == 1; }));
    EXPECT_FALSE(fetchButton()->isEnabled());
    EXPECT_TRUE(spinning());
    // A press on a disabled button must do nothing; the count of 1 below confirms it.
    click(fetchButton());

    ASSERT_TRUE(waitUntil([&] { return fetchButton()->isEnabled(); }));
    EXPECT_FALSE(spinning());
    EXPECT_EQ(leaderQueries(), 1) << "a press while the query ran asked again";
    EXPECT_EQ(field("leaderField")->text(), kLeader) << "the node's answer replaces what was typed";

    // A value the node does not report, so that 4321 below can only come from the second query.
    field("heightField")->setText("7");
    click(fetchButton());
    EXPECT_FALSE(fetchButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return fetchButton()->isEnabled(); }));
    EXPECT_EQ(leaderQueries(), 2);
    EXPECT_EQ(field("heightField")->text(), "4321");
}

TEST_F(DialogDefaults, ALeaderQueryTheNodeRefusesLeavesTheFieldsAsTheyWere)
{
    useNode({"--fail", "getsupportableleader=200"});
    open();
    QTest::keyClicks(field("leaderField"), "abcd");
    // The count is needed beside the button, which could also be enabled because the query had not
    // begun.
    ASSERT_TRUE(waitUntil([&] { return fetchButton()->isEnabled() && leaderQueries() == 1; }));

    EXPECT_EQ(field("leaderField")->text(), "abcd");
    EXPECT_EQ(field("heightField")->text(), "");
    MessageLine* message = MessageLine::of(dialog);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->kind(), Snackbar::Kind::Error);
    EXPECT_EQ(message->text(), "The node did not give the leader: Forced failure of getsupportableleader (--fail)");
    // One failure leaves one line in the log, however it is shown to the user.
    EXPECT_EQ(log.lines().filter("❌ Error in getSupportableLeader: Exception: Forced failure").size(), 1);
}

TEST_F(DialogDefaults, FetchWithTheNodeDownSaysSoAndKeepsTheFields)
{
    useNode({});
    // The port is read while the node still runs. Starting a node and stopping it gives a port
    // where a connection is then refused.
    const int port = node->port();
    // From here on node is null, so leaderQueries() must not be called in this test.
    node.reset(); // nothing listens there any more
    pointNodeSettingsAt(port);
    open();
    ASSERT_TRUE(waitUntil([&] { return fetchButton()->isEnabled() && !spinning(); }));
    MessageLine* message = MessageLine::of(dialog);
    message->hide(); // the pre-fill's own try has been told: Fetch must tell again
    // Typed after the pre-fill has ended, so only the failing Fetch could disturb these values.
    QTest::keyClicks(field("leaderField"), "abcd");
    QTest::keyClicks(field("heightField"), "7");

    click(fetchButton());
    ASSERT_TRUE(waitUntil([&] { return fetchButton()->isEnabled(); }));
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->kind(), Snackbar::Kind::Error);
    EXPECT_EQ(message->text(), "The node could not be reached: check that it is running and its address in Settings, "
                               "then press Fetch again");
    EXPECT_EQ(field("leaderField")->text(), "abcd");
    EXPECT_EQ(field("heightField")->text(), "7");
    EXPECT_FALSE(log.lines().filter(QStringLiteral("refused the connection")).isEmpty()) << "the detail is logged";
}

// Closes the dialog while its requests are unanswered: the late answers must find no dialog to
// fill and must not be logged as failures.
TEST_F(DialogDefaults, AnswersAfterTheDialogClosedAreDropped)
{
    useNode({"--delay-ms", "300"});
    open();
    ASSERT_TRUE(waitUntil([&] { return leaderQueries() == 1; }));
    dialog->reject();
    // deleteLater() only posts an event, so the deletion is carried out here to have the dialog
    // gone before the answers arrive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(dialog.isNull()) << "the dialog deletes itself when closed";
    // Every request the node read has had its answer.
    ASSERT_TRUE(waitUntil([&] { return log.lines().filter("📥 Received response:").size() == node->requests().size(); }));
    // The response is logged before its handlers have necessarily finished; the short wait gives a
    // late failure time to reach the log.
    QTest::qWait(50);
    EXPECT_TRUE(log.lines().filter("failed:").isEmpty()) << log.lines().join('\n').toStdString();
}
