/*
 * Runs the job form's validator over typed texts and compares its exact messages. A table-driven
 * test starts from a form in which each field is acceptable, replaces one text and expects either
 * one message or none. Nonces get a second text as well, because whether one is acceptable can
 * depend on the other. A last test sends the same bad text to both nonces and checks that their
 * messages differ just in the name of the field.
 */
#include "models/job_field_validator.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using Field = JobFieldValidator::Field;

// Every field acceptable: each case changes one field (and for a nonce, the other one).
JobFieldValidator::Texts validTexts()
{
    // The nonces are empty because they may be left out. The content is 0x followed by 64 digits,
    // the one length accepted.
    return {.content = "0x" + QString(64, '0'),
            .leader = "ab12cd",
            .owner = "3f2c9a1b",
            .height = "1200",
            .rewardType = "0",
            .difficulty = "6",
            .startNonce = "",
            .endNonce = ""};
}

// Returns a reference into the caller's texts, so that a case can overwrite its field in place.
// The switch has no default, which lets a compiler warn when a new Field is not handled.
QString& textOf(JobFieldValidator::Texts& texts, Field field)
{
    switch (field) {
    case Field::Content: return texts.content;
    case Field::Leader: return texts.leader;
    case Field::Owner: return texts.owner;
    case Field::Height: return texts.height;
    case Field::RewardType: return texts.rewardType;
    case Field::Difficulty: return texts.difficulty;
    case Field::StartNonce: return texts.startNonce;
    case Field::EndNonce: return texts.endNonce;
    }
    // Reached just for a value outside the enumerators, and needed so that each path returns
    // something.
    return texts.content;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct Case {
    const char* name;
    Field field;
    QString input;
    std::optional<std::string> message; // none: accepted
    // Left empty, it means the other nonce was not typed. The test ignores it for fields that are
    // not nonces.
    QString otherNonce = {};             // the end for a start nonce, the start for an end nonce
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class JobFieldValidatorTable : public ::testing::TestWithParam<Case> {};

TEST_P(JobFieldValidatorTable, GivesTheFieldsOneMessageOrNone)
{
    const Case& c = GetParam();
    JobFieldValidator::Texts texts = validTexts();
    // The input replaces a valid text, so a message can come from nothing but this field or, for a
    // nonce, from its pairing with the other one.
    textOf(texts, c.field) = c.input;
    if (c.field == Field::StartNonce)
        texts.endNonce = c.otherNonce;
    if (c.field == Field::EndNonce)
        texts.startNonce = c.otherNonce;

    // All the texts are passed, not just the one under test, because a nonce is judged together
    // with its counterpart.
    const std::optional<QString> message = JobFieldValidator::message(c.field, texts);
    // Converted to std::string, which GoogleTest prints as readable text when a comparison fails.
    EXPECT_EQ(message ? std::optional(message->toStdString()) : std::nullopt, c.message);
}

// The upper bound is the largest unsigned 32-bit number. Numbers too big even for 64 bits must
// give this same message, so an overflow while parsing may not wrap round into the range.
const std::string kHeightRange = "Block height must be a whole number from 0 to 4294967295";
// Both ends are accepted. 2147483648 must land here as well and not turn negative or small on the
// way through a narrower type.
const std::string kDifficultyRange = "Difficulty must be a whole number from 6 to 64";
// The range is checked before the need for an end nonce: 4294967296 gives this message even with
// an end typed. Within the range, a start up to 2147483647 may stand alone, while 2147483648 needs
// an end and 3000000000 passes with the end 4294967295.
const std::string kStartRange = "Start nonce must be a whole number from 0 to 4294967295";
// An end in range must also be strictly above the start: 100 passes after 99 but not after 100.
// With the start empty or unreadable there is nothing to compare, so even 0 is accepted; a bad
// start is reported on its own field.
const std::string kEndRange = "End nonce must be a whole number from 0 to 4294967295";

// The empty first argument leaves the suite without a prefix, and the function at the end names
// each test after its row, as in GivesTheFieldsOneMessageOrNone/HashAllZeros. Leader and owner
// differ in one rule: an owner may start with a lower-case 0x, which is left out when digits are
// counted, so 0xabc has three and is refused as odd.
INSTANTIATE_TEST_SUITE_P(, JobFieldValidatorTable,
    ::testing::Values(
        Case{"HashAllZeros", Field::Content, "0x" + QString(64, '0'), std::nullopt},
        Case{"HashMixedCase", Field::Content, "0x" + QString("aBcDeF0123456789").repeated(4), std::nullopt},
        Case{"HashEmpty", Field::Content, "", "Please enter supported hash"},
        Case{"HashUpperCaseX", Field::Content, "0X" + QString(64, '0'), "Supported hash must start with 0x"},
        Case{"HashWithoutPrefix", Field::Content, QString(64, '0'), "Supported hash must start with 0x"},
        Case{"HashShort", Field::Content, "0x" + QString(63, '0'), "Supported hash must have 64 digits after 0x"},
        Case{"HashLong", Field::Content, "0x" + QString(65, '0'), "Supported hash must have 64 digits after 0x"},
        Case{"HashNotHex", Field::Content, "0x" + QString(63, '0') + "g",
             "Supported hash must be hex digits (0-9, a-f) after 0x"},
        Case{"LeaderHex", Field::Leader, "cafe01", std::nullopt},
        Case{"LeaderEmpty", Field::Leader, "", "Please enter leader"},
        Case{"LeaderWithPrefix", Field::Leader, "0xab12", "Leader must be hex digits (0-9, a-f)"},
        Case{"LeaderTrailingNewline", Field::Leader, "ab12\n", "Leader must be hex digits (0-9, a-f)"},
        Case{"LeaderOddDigits", Field::Leader, "abc", "Leader must have an even number of hex digits"},
        Case{"OwnerWithPrefix", Field::Owner, "0x3f2c", std::nullopt},
        Case{"OwnerEmpty", Field::Owner, "", "Please enter a reward address"},
        Case{"OwnerNotHex", Field::Owner, "owner-1", "Reward address must be hex digits (0-9, a-f)"},
        Case{"OwnerUpperCaseX", Field::Owner, "0X3f2c", "Reward address must be hex digits (0-9, a-f)"},
        Case{"OwnerOddDigitsAfterPrefix", Field::Owner, "0xabc", "Reward address must have an even number of hex digits"},
        Case{"HeightZero", Field::Height, "0", std::nullopt},
        Case{"HeightLargest", Field::Height, "4294967295", std::nullopt},
        Case{"HeightEmpty", Field::Height, "", "Please enter block height"},
        Case{"HeightNotANumber", Field::Height, "12a", kHeightRange},
        Case{"HeightNegative", Field::Height, "-5", kHeightRange},
        Case{"HeightPast32Bits", Field::Height, "4294967296", kHeightRange},
        Case{"HeightPast64Bits", Field::Height, "99999999999999999999", kHeightRange},
        Case{"RewardReputation", Field::RewardType, "0", std::nullopt},
        Case{"RewardCoins", Field::RewardType, "1", std::nullopt},
        Case{"RewardNone", Field::RewardType, "", "Please select a reward type"},
        Case{"RewardOther", Field::RewardType, "2", "Reward type must be 0 (reputation points) or 1 (coins)"},
        Case{"DifficultyLowest", Field::Difficulty, "6", std::nullopt},
        Case{"DifficultyHighest", Field::Difficulty, "64", std::nullopt},
        Case{"DifficultyEmpty", Field::Difficulty, "", "Please enter difficulty"},
        Case{"DifficultyFive", Field::Difficulty, "5", kDifficultyRange},
        Case{"DifficultyFraction", Field::Difficulty, "6.5", kDifficultyRange},
        Case{"Difficulty65", Field::Difficulty, "65", kDifficultyRange},
        Case{"DifficultyPast31Bits", Field::Difficulty, "2147483648", kDifficultyRange},
        Case{"StartLeftOut", Field::StartNonce, "", std::nullopt},
        Case{"StartAtTheOpenEnd", Field::StartNonce, "2147483647", std::nullopt},
        Case{"StartPastTheOpenEndWithAnEnd", Field::StartNonce, "3000000000", std::nullopt, "4294967295"},
        Case{"StartPastTheOpenEndWithoutAnEnd", Field::StartNonce, "2147483648",
             "Start nonce above 2147483647 needs an end nonce"},
        Case{"StartNegative", Field::StartNonce, "-1", kStartRange},
        Case{"StartExponent", Field::StartNonce, "1e3", kStartRange},
        Case{"StartPast32Bits", Field::StartNonce, "4294967296", kStartRange, "4294967297"},
        Case{"StartPast64Bits", Field::StartNonce, "99999999999999999999", kStartRange},
        Case{"EndLeftOut", Field::EndNonce, "", std::nullopt, "100"},
        Case{"EndZeroWithoutStart", Field::EndNonce, "0", std::nullopt},
        Case{"EndAboveStart", Field::EndNonce, "100", std::nullopt, "99"},
        Case{"EndLargest", Field::EndNonce, "4294967295", std::nullopt, "4294967294"},
        Case{"EndEqualsStart", Field::EndNonce, "100", "End nonce must be above the start nonce", "100"},
        Case{"EndBelowStart", Field::EndNonce, "99", "End nonce must be above the start nonce", "100"},
        Case{"EndBesideAnUnreadableStart", Field::EndNonce, "0", std::nullopt, "abc"},
        Case{"EndNegative", Field::EndNonce, "-1", kEndRange},
        Case{"EndPast32Bits", Field::EndNonce, "4294967296", kEndRange},
        Case{"EndPast64Bits", Field::EndNonce, "99999999999999999999", kEndRange}),
    [](const auto& info) { return std::string(info.param.name); });

// The nonces share their faults: whatever is wrong with a typed number, the start and
// the end say it in the same sentence, each naming itself.
TEST(JobFieldValidator, StartAndEndNonceDescribeTheSameFaultAlike)
{
    // The single space matters because an empty nonce is accepted: blank text must not pass as
    // left out.
    for (const QString typed : {"4294967296", "99999999999999999999", "-1", "1e3", "6.5", " "}) {
        JobFieldValidator::Texts texts = validTexts();
        texts.startNonce = typed;
        // Equal nonces would normally be refused for their order, but a text that gives no valid
        // number is reported for its range first.
        texts.endNonce = typed;
        const auto start = JobFieldValidator::message(Field::StartNonce, texts);
        const auto end = JobFieldValidator::message(Field::EndNonce, texts);
        // The messages are dereferenced below, so the test stops if either is missing.
        ASSERT_TRUE(start && end) << typed.toStdString();
        EXPECT_TRUE(start->startsWith("Start nonce ")) << start->toStdString();
        // Cuts off 12 characters from the one and 10 from the other, leaving "must be a whole
        // number from 0 to 4294967295" on both sides.
        EXPECT_EQ(start->mid(QStringLiteral("Start nonce ").size()), end->mid(QStringLiteral("End nonce ").size()))
            << typed.toStdString();
    }
}

} // namespace
