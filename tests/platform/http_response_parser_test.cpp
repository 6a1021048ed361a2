/*
 * Feeds an HTTP response parser with whole, oversized, broken and cut-off answers and checks the
 * state it ends in. One table drives the main test: each row goes through one parser in a single
 * piece and through another byte by byte, and both must agree with the row before and after
 * finish() tells them that the peer has closed. A separate test covers how headers are stored and
 * looked up.
 */
#include "platform/http_response_parser.h"

#include <gtest/gtest.h>

using State = HttpResponseParser::State;

namespace {

// The most body bytes a parser here accepts. Two chunks of hex 32, 50 bytes each, just fit; 50 and
// then hex 33, which is 51, make 101 and are refused at the size line, before that chunk's data
// arrives.
constexpr qsizetype kBound = 100;

struct Case {
    const char* name;
    QByteArray answer;
    State afterFeed;
    State afterClose; // when the peer closes after sending the answer
    // Compared only when the answer ends Complete; the 0 in the other rows is a filler.
    int status;
    QByteArray body;
};

// Ends after a header line, without the empty line that closes a head, so each row can add its own
// framing headers. It must stay above the table, which is built from it in order of definition.
const QByteArray kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

// Every answer is fed whole, and once more a byte at a time: its pieces may end anywhere.
const Case kCases[] = {
    {"length", kHead + "Content-Length: 5\r\n\r\nhello", State::Complete, State::Complete, 200, "hello"},
    {"length, then bytes past the answer", kHead + "Content-Length: 2\r\n\r\nhiHTTP/1.1 500 No\r\n\r\n",
     State::Complete, State::Complete, 200, "hi"},
    {"chunks with extensions and trailers",
     kHead + "Transfer-Encoding: Chunked\r\n\r\n5;name=value\r\nhello\r\nA\r\n, world!!!\r\n0\r\nX-Trailer: 1\r\n\r\n",
     State::Complete, State::Complete, 200, "hello, world!!!"},
    {"chunks up to the bound", kHead + "Transfer-Encoding: chunked\r\n\r\n32\r\n" + QByteArray(50, 'a') + "\r\n32\r\n"
                                   + QByteArray(50, 'b') + "\r\n0\r\n\r\n",
     State::Complete, State::Complete, 200, QByteArray(50, 'a') + QByteArray(50, 'b')},
    {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + kHead + "Content-Length: 2\r\n\r\nok", State::Complete,
     State::Complete, 200, "ok"},
    {"no content", "HTTP/1.1 204 No Content\r\n\r\n", State::Complete, State::Complete, 204, ""},
    {"until the peer closes", "HTTP/1.0 500 Oops\r\nContent-Type: text/html\r\n\r\n<html>", State::Reading,
     State::Complete, 500, "<html>"},

    {"length past the bound", kHead + "Content-Length: 101\r\n\r\nabc", State::TooLarge, State::TooLarge, 0, {}},
    {"chunks past the bound", kHead + "Transfer-Encoding: chunked\r\n\r\n32\r\n" + QByteArray(50, 'a') + "\r\n33\r\n",
     State::TooLarge, State::TooLarge, 0, {}},
    {"until close past the bound", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(kBound + 1, 'x'), State::TooLarge,
     State::TooLarge, 0, {}},
    {"endless head", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(HttpResponseParser::kMaxHeadBytes, 'x'),
     State::TooLarge, State::TooLarge, 0, {}},
    {"endless trailer", kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: " + QByteArray(HttpResponseParser::kMaxHeadBytes, 'x'),
     State::TooLarge, State::TooLarge, 0, {}},

    {"not HTTP", "<html>hello</html>\r\n\r\n", State::Malformed, State::Malformed, 0, {}},
    {"bad status line", "HTTP/1.1 2000 OK\r\n\r\n", State::Malformed, State::Malformed, 0, {}},
    {"header without a colon", kHead + "Broken\r\n\r\n", State::Malformed, State::Malformed, 0, {}},
    {"two lengths", kHead + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", State::Malformed, State::Malformed, 0, {}},
    {"length not a number", kHead + "Content-Length: -1\r\n\r\n", State::Malformed, State::Malformed, 0, {}},
    {"other transfer coding", kHead + "Transfer-Encoding: gzip\r\n\r\n", State::Malformed, State::Malformed, 0, {}},
    {"chunk size not hex", kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", State::Malformed, State::Malformed, 0, {}},
    {"chunk longer than its size", kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", State::Malformed,
     State::Malformed, 0, {}},
    {"cut short in a chunk", kHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", State::Reading, State::Malformed, 0, {}},
    {"cut short in the head", "HTTP/1.1 200 OK\r\nContent-", State::Reading, State::Malformed, 0, {}},
};

void expectParsed(const Case& c, HttpResponseParser& parser, State afterFeed)
{
    EXPECT_EQ(afterFeed, c.afterFeed) << parser.problem().toStdString();
    // Closing decides what is still Reading: a body without a stated length is Complete, while a
    // head or chunk that was cut short becomes Malformed. States already settled by feeding must
    // not change here.
    EXPECT_EQ(parser.finish(), c.afterClose) << parser.problem().toStdString();
    if (c.afterClose == State::Complete) {
        EXPECT_EQ(parser.status(), c.status);
        EXPECT_EQ(parser.body(), c.body);
    } else {
        // Asked after finish(), so the "ab" that had arrived of a five-byte chunk must be gone as
        // well.
        EXPECT_TRUE(parser.body().isEmpty()) << "a refused answer keeps no body";
    }
}

} // namespace

TEST(HttpResponseParser, ReadsAnswersHoweverTheirBytesArrive)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HttpResponseParser whole(kBound);
        expectParsed(c, whole, whole.feed(c.answer));

        HttpResponseParser bytewise(kBound);
        State state = State::Reading;
        // The loop does not stop once the answer is settled, so a parser that is Complete or has
        // failed must hold its state against further bytes. In the row with bytes past the answer,
        // everything after "hi" reaches a finished parser.
        for (const char byte : c.answer)
            state = bytewise.feed(QByteArrayView(&byte, 1));
        expectParsed(c, bytewise, state);
    }
}

TEST(HttpResponseParser, KeepsTheHeadersInOrder)
{
    HttpResponseParser parser(kBound);
    ASSERT_EQ(parser.feed("HTTP/1.1 401 Who\r\ncontent-type:  text/html \r\nX-A: 1\r\nX-A: 2\r\nContent-Length: 0\r\n\r\n"),
              State::Complete);
    EXPECT_EQ(parser.status(), 401);
    // The lookup ignores case, and the spaces around the value are trimmed. For a repeated name
    // the first value is returned.
    EXPECT_EQ(parser.header("Content-Type"), "text/html");
    EXPECT_EQ(parser.header("x-a"), "1");
    EXPECT_TRUE(parser.header("X-Missing").isNull());
    // The list keeps repeated headers and spells names as they arrived, unlike the lookup.
    const HttpResponseParser::Headers expected = {
        {"content-type", "text/html"}, {"X-A", "1"}, {"X-A", "2"}, {"Content-Length", "0"}};
    EXPECT_EQ(parser.headers(), expected);
}
