#include "services/node_answer.h"

#include <gtest/gtest.h>

// Cutting a node's UTF-8 text before decoding all of it gives what cutting the decoded
// text gives: the same characters kept, the same count of the rest, never half a
// character.
TEST(NodeAnswer, UndecodedTextIsCutAsDecodedTextIs)
{
    const QString pieces[] = {"a", "é", "€", "😀"};
    for (const QString& piece : pieces) {
        for (const qsizetype limit : {1, 2, 7, 300}) {
            for (const int repeats : {0, 1, 5, 301, 2000}) {
                const QString text = QStringLiteral("x") + piece.repeated(repeats);
                EXPECT_EQ(NodeAnswer::shortenedUtf8(text.toStdString(), limit), NodeAnswer::shortened(text, limit))
                    << piece.toStdString() << " limit " << limit << " repeats " << repeats;
            }
        }
    }
    const QString cut = NodeAnswer::shortened(QStringLiteral("a😀b"), 2);
    EXPECT_EQ(cut, QStringLiteral("a… (3 more characters)")) << "half a character kept";

    // Bytes that are no UTF-8 at all are cut within the bound too.
    const QString noText = NodeAnswer::shortenedUtf8(std::string(5000, '\x80'), 300);
    EXPECT_TRUE(noText.startsWith(QString(300, QChar::ReplacementCharacter))) << noText.left(10).toStdString();
    EXPECT_LT(noText.size(), 340);
}
