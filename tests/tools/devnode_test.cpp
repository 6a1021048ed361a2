/*
 * Starts a separate devnode process with chosen command-line options for each test, sends it
 * requests and checks the JSON answers, the HTTP status and the tickets it prints. Tickets are
 * built with HashUtils, and `findTicket` searches for a nonce that gives the hash a case needs. In
 * the fixture a request passes from `call` through `post` and `send` to `collect`, which waits for
 * the reply and turns it into an `Answer`. A test first checks `started` on its node, and sends
 * requests only after that. Two tests leave this path: one uses a bare socket, the other starts
 * nodes that must exit.
 */
#include "platform/http_response_parser.h"
#include "support/devnode_process.h"
#include "support/signal_wait.h"
#include "utils/hash_utils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using nlohmann::ordered_json;

namespace {

// 32 bytes of content; the leaders and the owner below are 20 bytes each. All are in lower case
// because the tests compare them, character by character, with the text the node gives back.
const QString kContent =
    QStringLiteral("c0ffee00112233445566778899aabbccddeeff00112233445566778899aabbcc");
const QString kLeader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90");
const QString kOtherLeader = QStringLiteral("0102030405060708090a0b0c0d0e0f1011121314");
const QString kOwner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c");
constexpr qint64 kHeight = 1000;
constexpr qint64 kRewardType = 1;
constexpr qint64 kTimestamp = 1'700'000'123;

// Only the leader and the nonce vary between tickets. The other fields come from the constants
// above, so two tickets with the same leader and nonce are the same ticket.
struct Ticket {
    QString leader;
    qint64 nonce;

    // Takes the same seven values as `hex()`. A field added to one must be added to the other, or
    // the expected hash no longer belongs to the bytes that are sent.
    QString hash() const
    {
        return HashUtils::createTicket(kContent, leader, kHeight, kOwner, kRewardType, kTimestamp,
                                       nonce);
    }
    QString hex() const
    {
        return HashUtils::bytesToHexString(HashUtils::serializeTicket(
            kContent, leader, kHeight, kOwner, kRewardType, kTimestamp, nonce));
    }
    // The order of the members matters: ordered_json keeps insertion order and compares objects
    // member by member in that order.
    ordered_json printed() const
    {
        return {{"hash", hash().toStdString()}, {"content", kContent.toStdString()},
                {"leader", leader.toStdString()}, {"height", kHeight},
                {"owner", kOwner.toStdString()},  {"rewardType", kRewardType},
                {"timestamp", kTimestamp},        {"nonce", nonce}};
    }
};

// The first ticket from `fromNonce` on whose hash meets (or misses) the difficulty.
Ticket findTicket(const QString& leader, int difficulty, bool meets, qint64 fromNonce = 0)
{
    // The search has no upper limit, so the request must be one that can be met. At difficulty 1
    // the hash needs one leading zero digit, which about one nonce in 16 gives. Asking for a miss
    // at difficulty 0 would find nothing, since every hash meets 0.
    for (qint64 nonce = fromNonce;; ++nonce) {
        const Ticket ticket{leader, nonce};
        if (HashUtils::meetsDifficulty(ticket.hash(), difficulty) == meets)
            return ticket;
    }
}

// A single value in braces becomes a one-element array, so `{7}` is sent as `[7]`. The id is fixed
// at 1, and `expectError` looks for that same 1 in the answer.
ordered_json envelope(const char* method, ordered_json params = ordered_json::array())
{
    return {{"method", method}, {"params", std::move(params)}, {"id", 1}};
}

// Basic credentials are the user and the password joined by a colon, in Base64. The receiver
// splits at the first colon, so a password may contain one but a user name may not.
QByteArray basicAuthorization(const QString& user, const QString& password)
{
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

// The defaults describe a request that got no answer: status 0 and a null body. Status 0 also
// comes back when the TLS handshake fails, since no HTTP status was received; `error` then tells
// the reason.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    ordered_json body;
};

} // namespace

class DevnodeTest : public ::testing::Test {
protected:
    struct RequestSettings {
        // Empty means that no Authorization header is sent at all, which differs from sending
        // wrong credentials.
        QByteArray authorization;
        // When unset, the request keeps the default TLS settings of QNetworkRequest.
        std::optional<QSslConfiguration> tls;
    };

    // Returns at once, before an answer has arrived, so several requests can be under way
    // together. The caller has to dispose of the reply: `collect` does so, and a test that does
    // not collect it must delete it.
    QNetworkReply* send(const DevnodeProcess& node, const QByteArray& body,
                        const RequestSettings& settings = {})
    {
        QNetworkRequest request(node.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!settings.authorization.isEmpty())
            request.setRawHeader("Authorization", settings.authorization);
        if (settings.tls)
            request.setSslConfiguration(*settings.tls);
        return _network.post(request, body);
    }

    // Takes ownership of the reply, which is deleted on every way out, including the timeout. The
    // pointer must not be used afterwards, nor collected twice.
    static Answer collect(QNetworkReply* reply)
    {
        const std::unique_ptr<QNetworkReply> owned(reply);
        // After 10 seconds without an end the default `Answer` is returned, so the caller's check
        // of the status fails on 0 instead of the test hanging.
        if (!waitUntil([reply] { return reply->isFinished(); }, 10000))
            return {};
        // The body is read for error statuses too, because the node explains a refusal there.
        // Parsing with exceptions off turns a body that is not JSON into a discarded value, which
        // fails `is_object()`.
        const QByteArray body = reply->readAll();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                ordered_json::parse(body.begin(), body.end(), nullptr, false)};
    }

    Answer post(const DevnodeProcess& node, const QByteArray& body, const RequestSettings& settings = {})
    {
        return collect(send(node, body, settings));
    }

    Answer call(const DevnodeProcess& node, const ordered_json& request,
                const RequestSettings& settings = {})
    {
        return post(node, QByteArray::fromStdString(request.dump()), settings);
    }

    void forgetConnections() { _network.clearConnectionCache(); }

    // Returns a result instead of asserting here, because a failed ASSERT leaves only the function
    // it stands in. With `ASSERT_TRUE(started(node))` it is the test itself that stops, and the
    // message carries the node's diagnostics.
    static ::testing::AssertionResult started(DevnodeProcess& node)
    {
        if (node.waitForPort())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << node.diagnostics().toStdString();
    }

    // Checks the whole shape of a refusal: a null result, the id sent back and an error object
    // with the code. The HTTP status is separate from the code: a refused ticket has status 200
    // and code -26, while a failed login has 401 for both.
    static void expectError(const Answer& answer, int status, int code)
    {
        EXPECT_EQ(answer.status, status);
        EXPECT_TRUE(answer.body.is_object() && answer.body.at("result").is_null());
        EXPECT_EQ(answer.body.value("id", 0), 1);
        // This has to be an ASSERT: the last line reads `error` as an object and must not run
        // without one.
        ASSERT_TRUE(answer.body.contains("error") && answer.body.at("error").is_object())
            << answer.body.dump();
        EXPECT_EQ(answer.body.at("error").value("code", 0), code) << answer.body.dump();
    }

private:
    // GoogleTest builds a new fixture for each test, so cached connections and their TLS settings
    // do not pass from one test to the next.
    QNetworkAccessManager _network;
};

TEST_F(DevnodeTest, BroadcastAcceptsEachValidTicketOnceAndPrintsIt)
{
    // The leader is given in upper case while the tickets carry it in lower case, so accepting
    // them requires a comparison that ignores case.
    DevnodeProcess node({"--difficulty", "1", "--check-leader", "--leader", kLeader.toUpper()});
    ASSERT_TRUE(started(node));
    const Ticket good = findTicket(kLeader, 1, true);
    // The search starts one past the first nonce; from 0 it would find the same ticket again,
    // which the node refuses as already accepted.
    const Ticket secondGood = findTicket(kLeader, 1, true, good.nonce + 1);
    const Ticket weak = findTicket(kLeader, 1, false);
    // This one meets the difficulty, which leaves the leader as the only ground for refusing it.
    // `weak` is the reverse: right leader, insufficient hash.
    const Ticket otherLeader = findTicket(kOtherLeader, 1, true);

    // The order counts, since the node remembers what it accepted: "same again" is a duplicate
    // only because "valid" ran before it. `chopped(2)` drops two hex digits, the last byte of the
    // nonce, which is the final field, so the ticket breaks off inside it.
    const struct {
        const char* name;
        QString hex;
        int errorCode; // 0: accepted
        QString expected; // the hash when accepted, else part of the reason
    } cases[] = {
        {"valid", good.hex(), 0, good.hash()},
        {"same again", good.hex(), -27, "already accepted"},
        {"below difficulty", weak.hex(), -26, "does not meet difficulty 1"},
        {"other leader", otherLeader.hex(), -26, "is not the supportable leader"},
        {"cut short", good.hex().chopped(2), -22, "ends inside the nonce field"},
        {"trailing bytes", good.hex() + "00", -22, "unexpected bytes"},
        {"not hex", "zz", -22, "Malformed ticket"},
        {"empty", "", -22, "ends inside the content field"},
        {"second valid", secondGood.hex(), 0, secondGood.hash()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = call(node, envelope("broadcastsupportticket", {c.hex.toStdString()}));
        if (c.errorCode == 0) {
            EXPECT_EQ(answer.status, 200);
            // Compares the complete body, so an extra member or another order of members fails as
            // well.
            EXPECT_EQ(answer.body, ordered_json({{"result", {{"hash", c.expected.toStdString()}}},
                                                 {"error", nullptr},
                                                 {"id", 1}}));
        } else {
            expectError(answer, 200, c.errorCode);
            EXPECT_NE(answer.body.at("error").value("message", "").find(c.expected.toStdString()),
                      std::string::npos)
                << answer.body.dump();
        }
    }

    // Lines come in the order of acceptance, so the second valid ticket being the
    // second line shows that no refused ticket was printed in between.
    ASSERT_TRUE(node.waitForAcceptedTickets(2)) << node.diagnostics().toStdString();
    EXPECT_EQ(node.acceptedTickets(), QList<ordered_json>({good.printed(), secondGood.printed()}));
}

TEST_F(DevnodeTest, ChainQueriesAnswerTheConfiguredValues)
{
    // Difficulty 0 accepts any hash, which lets the broadcast below use nonce 1 without a search.
    DevnodeProcess node({"--difficulty", "0", "--leader", kLeader, "--height", "77", "--supply",
                         "123456789"});
    ASSERT_TRUE(started(node));

    const Answer leader = call(node, envelope("getsupportableleader"));
    EXPECT_EQ(leader.body.at("result"),
              ordered_json({{"leader", kLeader.toStdString()}, {"height", 77}}));

    // The miner reads the counts as integers and these two as reals: the types matter.
    const ordered_json stats = call(node, envelope("getgeneralstats")).body.at("result");
    for (const char* member : {"active_profiles", "active_nodes", "blockchain_age_seconds",
                               "current_height", "current_time", "genesis_time", "current_supply"})
        EXPECT_TRUE(stats.contains(member) && stats[member].is_number_integer()) << member;
    for (const char* member : {"transactions_per_second", "blockchain_age_days"})
        EXPECT_TRUE(stats.contains(member) && stats[member].is_number_float()) << member;
    EXPECT_EQ(stats.value("current_height", 0), 77);
    EXPECT_EQ(stats.value("current_supply", 0), 123456789);
    // All three numbers come from one answer, so the equation holds exactly however much time
    // passes between requests.
    EXPECT_EQ(stats.value("blockchain_age_seconds", 0),
              stats.value("current_time", 0) - stats.value("genesis_time", 0));

    // Without --check-leader any leader goes.
    const Ticket elsewhere{kOtherLeader, 1};
    const Answer broadcast =
        call(node, envelope("broadcastsupportticket", {elsewhere.hex().toStdString()}));
    EXPECT_EQ(broadcast.body.at("result"), ordered_json({{"hash", elsewhere.hash().toStdString()}}));
}

TEST_F(DevnodeTest, GetProfileAnswersTheRecordFromTheFile)
{
    // The record mixes numbers, a null, a boolean and a nested list, and it is compared whole
    // below: the node has to give it back with the same values, types and order of members.
    const ordered_json record = {
        {"rps", 1500},
        {"balance", 250000000},
        {"height", 990},
        {"generatedRPs", 320},
        {"ownedProfilesCount", 1},
        {"ownerId", nullptr},
        {"isDomain", false},
        {"ownedProfiles", {{{"id", kLeader.toStdString()}, {"rps", 40}, {"isDomain", true}}}},
    };
    QTemporaryDir dir;
    QFile file(dir.filePath("profiles.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds one object whose member names are profile IDs, here just the owner's.
    file.write(QByteArray::fromStdString(ordered_json{{kOwner.toStdString(), record}}.dump()));
    // Closing writes out what is still buffered, and this has to happen before the node starts and
    // reads the file.
    file.close();
    DevnodeProcess node({"--profiles", file.fileName()});
    ASSERT_TRUE(started(node));

    const Answer known = call(node, envelope("getprofile", {kOwner.toStdString()}));
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.body.at("result"), record);
    EXPECT_TRUE(known.body.at("error").is_null());

    // `kLeader` does occur in the file, but only inside the owner's `ownedProfiles`. It is still
    // unknown, because only the top-level names count as profiles. Parameters of the wrong number
    // or type get -32602, the JSON-RPC code for invalid params.
    const struct {
        const char* name;
        ordered_json params;
        int code;
    } refused[] = {
        {"unknown ID", {kLeader.toStdString()}, -5},
        {"no ID", ordered_json::array(), -32602},
        {"ID not a string", {7}, -32602},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectError(call(node, envelope("getprofile", c.params)), 200, c.code);
    }
}

TEST_F(DevnodeTest, BasicAuthenticationLetsInOnlyTheRightCredentials)
{
    // The colon in the password checks where the node splits the credentials. Cutting at the
    // second colon of `alice:pa:ss` would leave `pa`, and the wrong password `pa:sx` would then
    // match too.
    DevnodeProcess node({"--user", "alice", "--password", "pa:ss"});
    ASSERT_TRUE(started(node));

    const struct {
        const char* name;
        QByteArray authorization;
        int status;
    } cases[] = {
        {"missing", {}, 401},
        {"wrong password", basicAuthorization("alice", "pa:sx"), 401},
        {"wrong user", basicAuthorization("bob", "pa:ss"), 401},
        {"not Basic", "Bearer " + QByteArray("alice:pa:ss").toBase64(), 401},
        {"right", basicAuthorization("alice", "pa:ss"), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = call(node, envelope("getsupportableleader"), {c.authorization, {}});
        if (c.status == 200) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_TRUE(answer.body.at("result").contains("leader")) << answer.body.dump();
        } else {
            expectError(answer, 401, 401);
        }
    }
}

TEST_F(DevnodeTest, HttpsIsTrustedThroughTheWrittenCertificateOnly)
{
    QTemporaryDir dir;
    const QString pemPath = dir.filePath("devnode.pem");
    DevnodeProcess node({"--tls", pemPath});
    ASSERT_TRUE(started(node));

    // The node writes this file itself, so it can be read only once `started` has succeeded.
    QFile pem(pemPath);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    EXPECT_FALSE(pem.readAll().contains("PRIVATE KEY"));
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemPath);
    ASSERT_EQ(certificates.size(), 1);

    // Sent with default TLS settings, which do not know the node's certificate. The handshake
    // fails before any HTTP is exchanged, so `error` is checked and not a status.
    const Answer untrusted = call(node, envelope("getsupportableleader"));
    EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    // The manager keeps its connection to a host with the first request's TLS settings.
    forgetConnections();

    // The certificate is added to a copy of the default settings and handed over with this one
    // request; the process-wide defaults stay as they are.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(certificates);
    const Answer trusted = call(node, envelope("getsupportableleader"), {{}, trusting});
    EXPECT_EQ(trusted.error, QNetworkReply::NoError);
    EXPECT_EQ(trusted.status, 200);
    EXPECT_TRUE(trusted.body.at("result").contains("leader")) << trusted.body.dump();
}

TEST_F(DevnodeTest, ForcedFailuresAnswerTheirStatusWithAJsonError)
{
    DevnodeProcess node({"--fail", "getprofile=503", "--fail", "broadcastsupportticket=500"});
    ASSERT_TRUE(started(node));

    expectError(call(node, envelope("getprofile", {kOwner.toStdString()})), 503, 503);
    // `00` is no complete ticket, yet the expected code is the forced 500 and not the -22 of a
    // malformed ticket: the forced failure comes before the parameters are judged.
    expectError(call(node, envelope("broadcastsupportticket", {"00"})), 500, 500);
    // A method that was not named in a `--fail` option still answers normally.
    EXPECT_EQ(call(node, envelope("getsupportableleader")).status, 200);
}

TEST_F(DevnodeTest, MalformedEnvelopesGet400AndUnknownMethodsAnError)
{
    DevnodeProcess node;
    ASSERT_TRUE(started(node));

    // The 100,000 opening brackets are all closed again, so the text is well-formed JSON and only
    // its depth is wrong. That is why the code is -32600, invalid request, and not -32700, parse
    // error.
    const QByteArray deep = R"({"method": "getprofile", "params": [)" + QByteArray(100'000, '[')
                            + QByteArray(100'000, ']') + "], \"id\": 1}";
    // `expectError` wants id 1 in each of these answers, even for `not json` and `[1]`, which hold
    // no id to send back.
    const struct {
        QByteArray body;
        int status;
        int code;
    } cases[] = {
        {deep, 400, -32600}, // refused before it is decoded, not a crash
        {"not json", 400, -32700},
        {"[1]", 400, -32600},
        {R"({"params": [], "id": 1})", 400, -32600},
        {R"({"method": 5, "params": [], "id": 1})", 400, -32600},
        {R"({"method": "getprofile", "params": {"id": "x"}, "id": 1})", 400, -32600},
        {R"({"method": "getblock", "params": [], "id": 1})", 200, -32601},
    };
    for (const auto& c : cases) {
        // Cut to 60 characters, as the first body is over 200,000 long and would flood a failure
        // message.
        SCOPED_TRACE(c.body.left(60).constData());
        expectError(post(node, c.body), c.status, c.code);
    }
}

TEST_F(DevnodeTest, DelayedAnswersDoNotHoldUpEachOther)
{
    // With three requests the wait below lasts at most 1000 * 3 - 500 = 2500 ms. Answers that are
    // delayed side by side arrive soon after 1000 ms; one after another the last would need 3000
    // ms and miss the limit.
    constexpr int kDelayMs = 1000;
    // Must not exceed six, the number of connections QNetworkAccessManager opens to one host at a
    // time. Further requests would queue in the client and look like a node that answers in turn.
    constexpr int kRequests = 3;
    DevnodeProcess node({"--delay-ms", QString::number(kDelayMs)});
    ASSERT_TRUE(started(node));

    const QByteArray body = QByteArray::fromStdString(envelope("getsupportableleader").dump());
    QElapsedTimer clock;
    clock.start();
    QList<QNetworkReply*> replies;
    // -1 marks a reply that has not finished; the wait ends when none is left.
    QList<qint64> finishedAfter(kRequests, -1);
    for (int i = 0; i < kRequests; ++i) {
        replies.append(send(node, body));
        QObject::connect(replies.last(), &QNetworkReply::finished,
                         [&finishedAfter, &clock, i] { finishedAfter[i] = clock.elapsed(); });
    }

    // Answered one after another they would need kRequests delays in all.
    const bool allFinished = waitUntil([&] { return !finishedAfter.contains(-1); },
                                       kDelayMs * kRequests - kDelayMs / 2);
    // Every reply is collected, and so deleted, even if the wait ran out. For that reason
    // `allFinished` is checked after the loop and not before it. The clock started before the
    // first request, so no time may be below the delay.
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(collect(replies[i]).status, 200) << i;
        EXPECT_GE(finishedAfter[i], kDelayMs) << i;
    }
    EXPECT_TRUE(allFinished);
}

TEST_F(DevnodeTest, AClientHangingUpDuringTheDelayLeavesTheNodeServing)
{
    // The delay leaves time to hang up after the request has arrived and before the node answers
    // it.
    DevnodeProcess node({"--delay-ms", "200"});
    ASSERT_TRUE(started(node));
    const QByteArray body = QByteArray::fromStdString(envelope("getsupportableleader").dump());

    QNetworkReply* abandoned = send(node, body);
    bool sent = false;
    // `total > 0` keeps out progress signals with an empty or unknown total, where both numbers
    // could be equal although nothing was sent.
    QObject::connect(abandoned, &QNetworkReply::uploadProgress,
                     [&sent](qint64 done, qint64 total) { sent = total > 0 && done == total; });
    // Aborting once the request has gone out closes the connection the node answers on.
    ASSERT_TRUE(waitUntil([&] { return sent; }, 5000));
    abandoned->abort();
    // This reply never reaches `collect`, so it is deleted here.
    delete abandoned;

    EXPECT_EQ(post(node, body).status, 200) << node.diagnostics().toStdString();
}

// Written by hand on a bare socket: the test sees the connection itself, which an HTTP
// client library would hide.
TEST_F(DevnodeTest, AConnectionIsClosedAfterTheAnswerOnlyWhenTheClientAsks)
{
    DevnodeProcess node;
    ASSERT_TRUE(started(node));
    const QByteArray body = QByteArray::fromStdString(envelope("getsupportableleader").dump());

    // The cases that stay open send two requests on one socket: the second answer proves that the
    // connection survived the first. The second case writes the header name in lower case and
    // `Close` within a list, so the node has to ignore case and look at each option.
    const struct {
        const char* name;
        QByteArray connection; // the request's header line, if any
        int requests;          // sent one after another on the same connection
        bool closed;
    } cases[] = {
        {"asks to close", "Connection: close\r\n", 1, true},
        {"asks to close among other options", "connection: TE, Close\r\n", 1, true},
        {"asks nothing", "", 2, false},
        {"asks to keep it", "Connection: keep-alive\r\n", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, node.port());
        ASSERT_TRUE(waitUntil([&socket] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
        for (int i = 0; i < c.requests; ++i) {
            // The blank line ends the headers, and Content-Length tells the node where the body
            // ends, since the connection stays open after it.
            socket.write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + c.connection
                         + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            HttpResponseParser answer(1024 * 1024);
            // An answer may come in pieces. Each round feeds whatever has arrived, until the
            // parser leaves `Reading`; that may also be through an error, so the state is checked
            // again below.
            ASSERT_TRUE(waitUntil([&] { return answer.feed(socket.readAll()) != HttpResponseParser::State::Reading; },
                                  10000))
                << "no answer to request " << i + 1;
            ASSERT_EQ(answer.state(), HttpResponseParser::State::Complete) << answer.problem().toStdString();
            EXPECT_EQ(answer.status(), 200);
            EXPECT_TRUE(ordered_json::parse(answer.body().toStdString()).at("result").contains("leader"));
            EXPECT_EQ(answer.header("Connection") == "close", c.closed);
        }
        if (c.closed)
            EXPECT_TRUE(waitUntil([&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
        else
            EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    }
}

// Needs no fixture, as no request is sent: each node must exit by itself during start-up.
TEST(DevnodeOptions, UnusableOptionsStopTheNodeWithAReason)
{
    QTemporaryDir dir;
    const QString notAnObject = dir.filePath("list.json");
    QFile file(notAnObject);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1]");
    file.close();

    // Values just outside a limit are included: a hash has 64 hex digits, so difficulty 65 can
    // never be met, and 70000 is above the highest port, 65535. `reason` is a piece of text that
    // must appear on standard error.
    const struct {
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {{"--leader", "abc"}, "--leader"},
        {{"--difficulty", "65"}, "--difficulty"},
        {{"--port", "70000"}, "--port"},
        {{"--fail", "getprofile"}, "--fail"},
        {{"--fail", "getprofile=299"}, "--fail"},
        {{"--password", "x"}, "--password needs --user"},
        {{"--profiles", dir.filePath("missing.json")}, "Cannot read profiles file"},
        {{"--profiles", notAnObject}, "is not a JSON object"},
        {{"--tls", dir.filePath("no/such/dir/cert.pem")}, "Cannot write the certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        DevnodeProcess node(c.arguments);
        ASSERT_TRUE(node.waitForExit()) << node.diagnostics().toStdString();
        EXPECT_NE(node.exitCode(), 0);
        // A port of 0 shows that the node stopped before it announced one.
        EXPECT_EQ(node.port(), 0);
        EXPECT_TRUE(node.standardError().contains(c.reason)) << node.diagnostics().toStdString();
    }
}
