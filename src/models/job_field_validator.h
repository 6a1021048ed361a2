#pragma once

#include <QString>

#include <optional>

// The rules for the values a mining job is made of, read from plain text as a user
// types it into the create dialog or passes it to the headless miner. Each field gets
// at most one message, a sentence that names the field and its fault, and the same
// fault gets the same sentence wherever it shows.
class JobFieldValidator {
public:
    enum class Field { Content, Leader, Owner, Height, RewardType, Difficulty, StartNonce, EndNonce };

    // The texts as given. An empty nonce is one left out: the start defaults to 0 and
    // the end to MiningJob::kOpenEndNonce.
    struct Texts {
        QString content;
        QString leader;
        QString owner;
        QString height;
        QString rewardType;
        QString difficulty;
        QString startNonce;
        QString endNonce;
    };

    static constexpr qint64 kLowestDifficulty = 6;
    // A ticket hash has 64 hexadecimal digits: more leading zeros can never be met.
    static constexpr qint64 kHighestDifficulty = 64;
    // The ticket keeps heights and nonces in 4 bytes; anything larger is not what it mines.
    static constexpr qint64 kLargest32Bit = 4294967295;

    // The field's message, or none when its text is acceptable. The end nonce is
    // checked against the start nonce, and the start against a left-out end.
    static std::optional<QString> message(Field field, const Texts& texts);

    // The whole number the text holds in decimal (no fraction, no exponent); none
    // for any other text, and for one beyond 64 bits.
    static std::optional<qint64> wholeNumber(const QString& text);
};
