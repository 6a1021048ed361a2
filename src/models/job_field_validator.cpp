#include "models/job_field_validator.h"

#include "models/mining_job.h"

#include <QRegularExpression>

#include <functional>
#include <vector>

namespace {

using Field = JobFieldValidator::Field;

struct Rule {
    std::function<bool(const JobFieldValidator::Texts&)> fails;
    QString message;
};

// Anchored at both ends, so a trailing line break cannot slip through.
bool matches(const QString& text, const QString& pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(text).hasMatch();
}

// Hex digits come in pairs, one byte each; an odd count cannot be decoded.
bool oddDigitCount(const QString& text)
{
    const qsizetype digits = text.startsWith(QLatin1String("0x")) ? text.size() - 2 : text.size();
    return digits % 2 != 0;
}

bool outside(const QString& text, qint64 lowest, qint64 highest)
{
    const auto value = JobFieldValidator::wholeNumber(text);
    return !value || *value < lowest || *value > highest;
}

QString wholeNumberMessage(const QString& field, qint64 lowest, qint64 highest)
{
    return QStringLiteral("%1 must be a whole number from %2 to %3").arg(field).arg(lowest).arg(highest);
}

// A hex field, with or without the "0x" the ticket code accepts.
std::vector<Rule> hexRules(const QString& field, const QString& emptyMessage, bool prefixAllowed,
                           QString JobFieldValidator::Texts::*member)
{
    const QString pattern = prefixAllowed ? QStringLiteral("(0x)?[0-9a-fA-F]+") : QStringLiteral("[0-9a-fA-F]+");
    return {{[member](const auto& t) { return (t.*member).isEmpty(); }, emptyMessage},
            {[member, pattern](const auto& t) { return !matches(t.*member, pattern); },
             QStringLiteral("%1 must be hex digits (0-9, a-f)").arg(field)},
            {[member](const auto& t) { return oddDigitCount(t.*member); },
             QStringLiteral("%1 must have an even number of hex digits").arg(field)}};
}

std::vector<Rule> nonceRules(const QString& field, QString JobFieldValidator::Texts::*member)
{
    return {{[member](const auto& t) { return !(t.*member).isEmpty() && outside(t.*member, 0, JobFieldValidator::kLargest32Bit); },
             wholeNumberMessage(field, 0, JobFieldValidator::kLargest32Bit)}};
}

std::vector<Rule> rulesOf(Field field)
{
    using T = JobFieldValidator::Texts;
    switch (field) {
    case Field::Content:
        return {{[](const T& t) { return t.content.isEmpty(); }, QStringLiteral("Please enter supported hash")},
                {[](const T& t) { return !t.content.startsWith(QLatin1String("0x")); },
                 QStringLiteral("Supported hash must start with 0x")},
                {[](const T& t) { return t.content.size() != 66; },
                 QStringLiteral("Supported hash must have 64 digits after 0x")},
                {[](const T& t) { return !matches(t.content, QStringLiteral("0x[0-9a-fA-F]{64}")); },
                 QStringLiteral("Supported hash must be hex digits (0-9, a-f) after 0x")}};
    case Field::Leader:
        return hexRules(QStringLiteral("Leader"), QStringLiteral("Please enter leader"), false, &T::leader);
    case Field::Owner:
        return hexRules(QStringLiteral("Reward address"), QStringLiteral("Please enter a reward address"), true, &T::owner);
    case Field::Height:
        return {{[](const T& t) { return t.height.isEmpty(); }, QStringLiteral("Please enter block height")},
                {[](const T& t) { return outside(t.height, 0, JobFieldValidator::kLargest32Bit); },
                 wholeNumberMessage(QStringLiteral("Block height"), 0, JobFieldValidator::kLargest32Bit)}};
    case Field::RewardType:
        return {{[](const T& t) { return t.rewardType.isEmpty(); }, QStringLiteral("Please select a reward type")},
                {[](const T& t) { return t.rewardType != u"0" && t.rewardType != u"1"; },
                 QStringLiteral("Reward type must be 0 (reputation points) or 1 (coins)")}};
    case Field::Difficulty:
        return {{[](const T& t) { return t.difficulty.isEmpty(); }, QStringLiteral("Please enter difficulty")},
                {[](const T& t) {
                     return outside(t.difficulty, JobFieldValidator::kLowestDifficulty,
                                    JobFieldValidator::kHighestDifficulty);
                 },
                 wholeNumberMessage(QStringLiteral("Difficulty"), JobFieldValidator::kLowestDifficulty,
                                    JobFieldValidator::kHighestDifficulty)}};
    case Field::StartNonce: {
        auto rules = nonceRules(QStringLiteral("Start nonce"), &T::startNonce);
        // A left-out end is the open end: a start past it would leave nothing to mine.
        rules.push_back({[](const T& t) {
                             const auto start = JobFieldValidator::wholeNumber(t.startNonce);
                             return start && *start > MiningJob::kOpenEndNonce && t.endNonce.isEmpty();
                         },
                         QStringLiteral("Start nonce above %1 needs an end nonce").arg(MiningJob::kOpenEndNonce)});
        return rules;
    }
    case Field::EndNonce: {
        auto rules = nonceRules(QStringLiteral("End nonce"), &T::endNonce);
        rules.push_back({[](const T& t) {
                             const auto start = JobFieldValidator::wholeNumber(t.startNonce);
                             const auto end = JobFieldValidator::wholeNumber(t.endNonce);
                             return start && end && *start >= *end;
                         },
                         QStringLiteral("End nonce must be above the start nonce")});
        return rules;
    }
    }
    return {};
}

} // namespace

std::optional<QString> JobFieldValidator::message(Field field, const Texts& texts)
{
    for (const Rule& rule : rulesOf(field)) {
        if (rule.fails(texts))
            return rule.message;
    }
    return std::nullopt;
}

std::optional<qint64> JobFieldValidator::wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}
