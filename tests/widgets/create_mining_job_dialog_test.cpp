#include "widgets/create_mining_job_dialog.h"

#include "models/mining_job.h"
#include "support/ui_test_helpers.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <vector>

namespace {

const QString kZeroHash = "0x" + QString(64, '0');
const QStringList kFields = {"hashField", "leaderField", "heightField", "rewardAddressField",
    "rewardTypeCombo", "difficultyField", "startNonceField", "endNonceField"};

struct Submission {
    QString content;
    QString leader;
    QString owner;
    qint64 height = 0;
    QString rewardType;
    qint64 difficulty = 0;
    qint64 startNonce = 0;
    qint64 endNonce = 0;
    bool operator==(const Submission&) const = default;
};

void PrintTo(const Submission& s, std::ostream* out)
{
    *out << QStringLiteral("{%1, %2, %3, %4, \"%5\", %6, %7, %8}")
                .arg(s.content, s.leader, s.owner)
                .arg(s.height)
                .arg(s.rewardType)
                .arg(s.difficulty)
                .arg(s.startNonce)
                .arg(s.endNonce)
                .toStdString();
}

// Opens a dialog that records what it submits. The dialog deletes itself when it
// closes, so it is held by QPointer and deleted here only if it is still open.
class DialogTest {
protected:
    DialogTest()
    {
        dialog = new CreateMiningJobDialog([this](QString content, QString leader, QString owner,
                                               qint64 height, QString rewardType, qint64 difficulty,
                                               qint64 startNonce, qint64 endNonce) {
            submitted.push_back(
                {content, leader, owner, height, rewardType, difficulty, startNonce, endNonce});
            openWhenSubmitted = dialog && dialog->isVisible();
        });
        dialog->open();
    }
    ~DialogTest() { delete dialog.data(); }

    QLineEdit* field(const QString& name) const { return findNamed<QLineEdit>(dialog, name); }
    QComboBox* rewardTypes() const { return findNamed<QComboBox>(dialog, "rewardTypeCombo"); }
    QLabel* errorOf(const QString& name) const { return findNamed<QLabel>(dialog, name + "Error"); }
    std::string messageOf(const QString& name) const { return errorOf(name)->text().toStdString(); }

    void type(const QString& name, const QString& text)
    {
        field(name)->clear();
        QTest::keyClicks(field(name), text);
    }
    void fillRequired()
    {
        type("leaderField", "ab12cd");
        type("heightField", "1200");
        type("rewardAddressField", "3f2c9a1b");
    }
    void press(const QString& button) { click(findNamed<QPushButton>(dialog, button)); }
    bool deleted()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }

    QPointer<CreateMiningJobDialog> dialog;
    std::vector<Submission> submitted;
    bool openWhenSubmitted = false;
};

class CreateMiningJobDialogTest : public DialogTest, public ::testing::Test {};

// --- validation -------------------------------------------------------------------------

struct ValidationCase {
    const char* name;
    std::vector<std::pair<QString, QString>> typed; // over a form whose required fields are filled
    std::map<QString, std::string> messages;        // every field not listed shows none
};

void PrintTo(const ValidationCase& c, std::ostream* out) { *out << c.name; }

class CreateMiningJobDialogValidation : public DialogTest,
                                        public ::testing::TestWithParam<ValidationCase> {};

TEST_P(CreateMiningJobDialogValidation, ShowsTheFirstFailingMessageOfEveryField)
{
    fillRequired();
    for (const auto& [name, text] : GetParam().typed)
        type(name, text);
    press("createButton");

    const auto& expected = GetParam().messages;
    for (const QString& name : kFields) {
        const auto message = expected.find(name);
        const std::string want = message == expected.end() ? std::string() : message->second;
        EXPECT_EQ(messageOf(name), want) << name.toStdString();
        EXPECT_EQ(errorOf(name)->isHidden(), want.empty()) << name.toStdString();
    }
    EXPECT_EQ(submitted.size(), expected.empty() ? 1u : 0u);
    EXPECT_EQ(deleted(), expected.empty()) << "only a valid form closes the dialog";
}

// The validator's own table covers every rule; these cases show that the dialog puts each
// field's message under the right field, and the first failing one only.
const std::string kLengthMessage = "Supported hash must have 64 digits after 0x";
const std::string kOrderMessage = "End nonce must be above the start nonce";
const std::string kHeightMessage = "Block height must be a whole number from 0 to 4294967295";
const std::string kDifficultyMessage = "Difficulty must be a whole number from 6 to 64";
const std::string kStartMessage = "Start nonce must be a whole number from 0 to 4294967295";
const std::string kEndMessage = "End nonce must be a whole number from 0 to 4294967295";

INSTANTIATE_TEST_SUITE_P(, CreateMiningJobDialogValidation,
    ::testing::Values(
        ValidationCase{"PrefilledHashAccepted", {}, {}},
        ValidationCase{"EmptyHash", {{"hashField", ""}}, {{"hashField", "Please enter supported hash"}}},
        ValidationCase{"UpperCaseXPrefix", {{"hashField", "0X" + QString(64, '0')}},
            {{"hashField", "Supported hash must start with 0x"}}},
        ValidationCase{"HashTooShort", {{"hashField", "0x" + QString(63, '0')}}, {{"hashField", kLengthMessage}}},
        ValidationCase{"HashTooLong", {{"hashField", "0x" + QString(65, '0')}}, {{"hashField", kLengthMessage}}},
        ValidationCase{"NonHexDigitInFullLengthHash", {{"hashField", "0x" + QString(63, '0') + "g"}},
            {{"hashField", "Supported hash must be hex digits (0-9, a-f) after 0x"}}},
        ValidationCase{"MixedCaseHexHashAccepted", {{"hashField", "0x" + QString("aBcDeF0123456789").repeated(4)}}, {}},
        ValidationCase{"EmptyLeader", {{"leaderField", ""}}, {{"leaderField", "Please enter leader"}}},
        ValidationCase{"LeaderWith0xPrefix", {{"leaderField", "0xab12"}}, {{"leaderField", "Leader must be hex digits (0-9, a-f)"}}},
        ValidationCase{"EmptyHeight", {{"heightField", ""}}, {{"heightField", "Please enter block height"}}},
        ValidationCase{"HeightNotANumber", {{"heightField", "12a"}}, {{"heightField", kHeightMessage}}},
        ValidationCase{"NegativeHeight", {{"heightField", "-5"}}, {{"heightField", kHeightMessage}}},
        ValidationCase{"HeightBeyondThirtyTwoBits", {{"heightField", "4294967296"}}, {{"heightField", kHeightMessage}}},
        ValidationCase{"LargestHeightAccepted", {{"heightField", "4294967295"}}, {}},
        ValidationCase{"OddLengthLeader", {{"leaderField", "abc"}}, {{"leaderField", "Leader must have an even number of hex digits"}}},
        ValidationCase{"NonHexRewardAddress", {{"rewardAddressField", "owner-1"}}, {{"rewardAddressField", "Reward address must be hex digits (0-9, a-f)"}}},
        ValidationCase{"OddLengthRewardAddress", {{"rewardAddressField", "0xabc"}}, {{"rewardAddressField", "Reward address must have an even number of hex digits"}}},
        ValidationCase{"RewardAddressWith0xAccepted", {{"rewardAddressField", "0x3f2c"}}, {}},
        ValidationCase{"RewardAddressWithUpperCaseXPrefix", {{"rewardAddressField", "0X3f2c"}}, {{"rewardAddressField", "Reward address must be hex digits (0-9, a-f)"}}},
        ValidationCase{"EmptyRewardAddress", {{"rewardAddressField", ""}},
            {{"rewardAddressField", "Please enter a reward address"}}},
        ValidationCase{"EmptyDifficulty", {{"difficultyField", ""}}, {{"difficultyField", "Please enter difficulty"}}},
        ValidationCase{"DifficultyFive", {{"difficultyField", "5"}}, {{"difficultyField", kDifficultyMessage}}},
        ValidationCase{"DifficultyNotAnInteger", {{"difficultyField", "6.5"}},
            {{"difficultyField", kDifficultyMessage}}},
        ValidationCase{"DifficultySixAccepted", {{"difficultyField", "6"}}, {}},
        ValidationCase{"DifficultyZero", {{"difficultyField", "0"}}, {{"difficultyField", kDifficultyMessage}}},
        ValidationCase{"Difficulty64Accepted", {{"difficultyField", "64"}}, {}},
        ValidationCase{"Difficulty65", {{"difficultyField", "65"}}, {{"difficultyField", kDifficultyMessage}}},
        ValidationCase{"DifficultyPastThirtyOneBits", {{"difficultyField", "2147483648"}},
            {{"difficultyField", kDifficultyMessage}}},
        ValidationCase{"StartNonceBeyondThirtyTwoBits", {{"startNonceField", "4294967296"}},
            {{"startNonceField", kStartMessage}}},
        ValidationCase{"EndNonceBeyondThirtyTwoBits", {{"endNonceField", "4294967296"}},
            {{"endNonceField", kEndMessage}}},
        ValidationCase{"NegativeStartNonce", {{"startNonceField", "-1"}}, {{"startNonceField", kStartMessage}}},
        ValidationCase{"StartNonceNotANumber", {{"startNonceField", "1e3"}}, {{"startNonceField", kStartMessage}}},
        ValidationCase{"NegativeEndNonce", {{"endNonceField", "-1"}}, {{"endNonceField", kEndMessage}}},
        ValidationCase{"EqualNonces", {{"startNonceField", "100"}, {"endNonceField", "100"}},
            {{"endNonceField", kOrderMessage}}},
        ValidationCase{"EndBelowStart", {{"startNonceField", "100"}, {"endNonceField", "99"}},
            {{"endNonceField", kOrderMessage}}},
        ValidationCase{"EndAboveStartAccepted", {{"startNonceField", "99"}, {"endNonceField", "100"}}, {}},
        ValidationCase{"EmptyStartWithEndZeroAccepted", {{"endNonceField", "0"}}, {}},
        ValidationCase{"StartAtTheOpenEndAccepted", {{"startNonceField", "2147483647"}}, {}},
        ValidationCase{"StartPastTheOpenEndWithNoEnd", {{"startNonceField", "2147483648"}},
            {{"startNonceField", "Start nonce above 2147483647 needs an end nonce"}}},
        ValidationCase{"StartPastTheOpenEndWithAnEndAccepted",
            {{"startNonceField", "3000000000"}, {"endNonceField", "4294967295"}}, {}},
        ValidationCase{"UnparsableStartSkipsTheComparison", {{"startNonceField", "abc"}, {"endNonceField", "0"}},
            {{"startNonceField", kStartMessage}}},
        ValidationCase{"EveryRequiredFieldEmptyAtOnce",
            {{"hashField", ""}, {"leaderField", ""}, {"heightField", ""}, {"rewardAddressField", ""},
                {"difficultyField", ""}},
            {{"hashField", "Please enter supported hash"}, {"leaderField", "Please enter leader"},
                {"heightField", "Please enter block height"},
                {"rewardAddressField", "Please enter a reward address"},
                {"difficultyField", "Please enter difficulty"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateMiningJobDialogTest, AsksForARewardTypeWhenNoneIsSelected)
{
    fillRequired();
    rewardTypes()->setCurrentIndex(-1);
    press("createButton");

    EXPECT_EQ(messageOf("rewardTypeCombo"), "Please select a reward type");
    EXPECT_TRUE(submitted.empty());
}

TEST_F(CreateMiningJobDialogTest, StartsFromTheInitialTextsAndChecksOnlyOnCreate)
{
    EXPECT_EQ(field("hashField")->text(), kZeroHash);
    EXPECT_EQ(field("difficultyField")->text(), "6");
    for (const char* empty : {"leaderField", "heightField", "rewardAddressField", "startNonceField", "endNonceField"})
        EXPECT_TRUE(field(empty)->text().isEmpty()) << empty;

    type("heightField", "12a"); // numeric fields take text the rules reject
    EXPECT_EQ(field("heightField")->text(), "12a");
    for (const QString& name : kFields)
        EXPECT_TRUE(errorOf(name)->isHidden()) << name.toStdString();

    press("createButton");
    EXPECT_EQ(messageOf("heightField"), kHeightMessage);
    EXPECT_TRUE(field("heightField")->property("invalid").toBool());
    EXPECT_TRUE(field("leaderField")->property("invalid").toBool());

    // Fixing some fields clears their messages on the next "Create" and keeps the rest.
    type("leaderField", "ab12");
    type("rewardAddressField", "0xff");
    press("createButton");
    EXPECT_EQ(messageOf("leaderField"), "");
    EXPECT_TRUE(errorOf("leaderField")->isHidden());
    EXPECT_FALSE(field("leaderField")->property("invalid").toBool());
    EXPECT_EQ(messageOf("heightField"), kHeightMessage);
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(dialog->isVisible());

    type("heightField", "12");
    press("createButton");
    EXPECT_EQ(submitted.size(), 1u);
}

// --- submission ---------------------------------------------------------------------------

TEST_F(CreateMiningJobDialogTest, SubmitsEveryValueOnceAndThenCloses)
{
    const QString hash = "0x" + QString("aB").repeated(32);
    type("hashField", hash);
    type("leaderField", "cafe01");
    type("heightField", "0");
    type("rewardAddressField", "0x3F2c");
    rewardTypes()->setCurrentIndex(rewardTypes()->findText("Coins"));
    type("difficultyField", "7");
    type("startNonceField", "10");
    type("endNonceField", "20");
    QSignalSpy finished(dialog.data(), &QDialog::finished);

    press("createButton");
    dialog->findChild<QPushButton*>("createButton")->click(); // a second press before deletion

    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], (Submission{hash, "cafe01", "0x3F2c", 0, "1", 7, 10, 20}));
    EXPECT_TRUE(openWhenSubmitted) << "onSubmit runs before the dialog closes";
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(deleted());
}

struct NonceCase {
    const char* name;
    QString start;
    QString end;
    qint64 submittedStart;
    qint64 submittedEnd;
};

void PrintTo(const NonceCase& c, std::ostream* out) { *out << c.name; }

class CreateMiningJobDialogNonces : public DialogTest, public ::testing::TestWithParam<NonceCase> {};

TEST_P(CreateMiningJobDialogNonces, SubmitsTheRangeWithDefaultsForEmptyFields)
{
    fillRequired();
    type("startNonceField", GetParam().start);
    type("endNonceField", GetParam().end);
    press("createButton");

    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], (Submission{kZeroHash, "ab12cd", "3f2c9a1b", 1200, "0", 6,
                                GetParam().submittedStart, GetParam().submittedEnd}));
}

INSTANTIATE_TEST_SUITE_P(, CreateMiningJobDialogNonces,
    ::testing::Values(NonceCase{"BothEmpty", "", "", 0, MiningJob::kOpenEndNonce},
        NonceCase{"EmptyStartEndZero", "", "0", 0, 0},
        NonceCase{"StartOnly", "5", "", 5, MiningJob::kOpenEndNonce},
        NonceCase{"UpToThirtyTwoBits", "4294967294", "4294967295", 4294967294, 4294967295}),
    [](const auto& info) { return std::string(info.param.name); });

// --- closing --------------------------------------------------------------------------------

struct CloseCase {
    const char* name;
    std::function<void(CreateMiningJobDialog*)> act;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CreateMiningJobDialogClosing : public DialogTest, public ::testing::TestWithParam<CloseCase> {};

TEST_P(CreateMiningJobDialogClosing, ClosesWithoutSubmittingAValidForm)
{
    fillRequired();
    QSignalSpy finished(dialog.data(), &QDialog::finished);

    GetParam().act(dialog);

    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(deleted());
}

INSTANTIATE_TEST_SUITE_P(, CreateMiningJobDialogClosing,
    ::testing::Values(
        CloseCase{"WindowClose", [](auto* d) { d->close(); }},
        CloseCase{"Cancel", [](auto* d) { click(findNamed<QPushButton>(d, "cancelButton")); }},
        CloseCase{"Escape", [](auto* d) { QTest::keyClick(d, Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- keyboard, as on a desktop ---------------------------------------------------------------

TEST_F(CreateMiningJobDialogTest, OpensInTheFirstFieldAndEnterPressesTheFocusedButton)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(QApplication::focusWidget(), field("hashField")) << "typing starts in the first field";
    fillRequired();

    // Enter on a focused Cancel cancels; the default "Create" must not take it.
    findNamed<QPushButton>(dialog, "cancelButton")->setFocus();
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    EXPECT_TRUE(waitUntil([&] { return deleted(); })) << "Cancel did not close the dialog";
    EXPECT_TRUE(submitted.empty()) << "Enter on Cancel created the job";
}

TEST_F(CreateMiningJobDialogTest, EnterInAFieldCreates)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    fillRequired();
    field("leaderField")->setFocus();
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    EXPECT_TRUE(waitUntil([&] { return !submitted.empty(); }));
    EXPECT_TRUE(waitUntil([&] { return deleted(); }));
}

// --- reward type ------------------------------------------------------------------------------

TEST_F(CreateMiningJobDialogTest, OffersTwoRewardTypesWithTheSelectedOnesBadge)
{
    QComboBox* types = rewardTypes();
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), "Reputation Points");
    EXPECT_EQ(types->itemData(0).toString(), "0");
    EXPECT_EQ(types->itemText(1), "Coins");
    EXPECT_EQ(types->itemData(1).toString(), "1");

    auto* reputation = findNamed<QLabel>(dialog, "reputationBadge");
    auto* coins = findNamed<QLabel>(dialog, "coinBadge");
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(reputation->text(), "100% Efficiency");
    EXPECT_TRUE(reputation->isVisible());
    EXPECT_FALSE(coins->isVisible());

    types->setCurrentIndex(1);
    EXPECT_EQ(coins->text(), "Loading...");
    EXPECT_TRUE(coins->isVisible());
    EXPECT_FALSE(reputation->isVisible());
}

// --- layout -------------------------------------------------------------------------------------

bool showsAllItsText(const QLabel* label)
{
    if (label->wordWrap())
        return label->height() >= label->heightForWidth(label->width());
    const QSize needed = label->sizeHint();
    return label->width() >= needed.width() && label->height() >= needed.height();
}

// At its narrowest, with every message showing, the form still fits a 600 px window:
// no two parts overlap and no wrapped text is cut off.
TEST_F(CreateMiningJobDialogTest, FitsANarrowWindowWithEveryMessageShowing)
{
    for (const char* name : {"hashField", "leaderField", "heightField", "rewardAddressField", "difficultyField"})
        type(name, "");
    type("startNonceField", "x");
    type("endNonceField", "x");
    press("createButton");
    dialog->resize(dialog->minimumSizeHint());
    dialog->layout()->activate();
    EXPECT_LE(dialog->width(), 560);

    std::vector<QWidget*> parts;
    for (auto* part : dialog->findChildren<QWidget*>()) {
        if (part->isVisible() && part->parentWidget() == dialog)
            parts.push_back(part);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (const auto* label = qobject_cast<QLabel*>(parts[i])) {
            EXPECT_TRUE(showsAllItsText(label)) << label->objectName().toStdString();
        }
        EXPECT_TRUE(dialog->rect().contains(parts[i]->geometry())) << parts[i]->objectName().toStdString();
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->objectName().toStdString() << " overlaps " << parts[j]->objectName().toStdString();
    }
    const QRect start = field("startNonceField")->geometry();
    const QRect end = field("endNonceField")->geometry();
    EXPECT_EQ(start.top(), end.top()) << "the nonces stand side by side";
    EXPECT_LT(start.right(), end.left());
}

} // namespace

// Before choosing a power, the user reads what a ticket of this difficulty takes at the
// power in force and at full speed, as the difficulty is typed.
TEST_F(CreateMiningJobDialogTest, TellsTheExpectedTimeAtThisPowerAndAtFullSpeed)
{
    const auto caption = [this] { return findNamed<QLabel>(dialog, "difficultyFieldCaption")->text().toStdString(); };
    dialog->setMiningSpeeds({.now = 40'000, .full = 80e6}); // four gentle cores; four at 20 MH/s
    type("difficultyField", "8"); // 16^8 = 4,294,967,296 attempts
    EXPECT_EQ(caption(), "On average a ticket in about 29h 49m at this power; about 53.69s at full speed");
    type("difficultyField", "6");
    EXPECT_EQ(caption(), "On average a ticket in about 6m 59s at this power; about 0.21s at full speed");
    dialog->setMiningSpeeds({.now = 80e6, .full = 80e6});
    EXPECT_EQ(caption(), "On average a ticket in about 0.21s at full speed");
    dialog->setMiningSpeeds({.now = 40'000, .full = 0}); // not measured yet
    EXPECT_EQ(caption(), "On average a ticket in about 6m 59s at this power");
    type("difficultyField", "x");
    EXPECT_EQ(caption(), "");
}
