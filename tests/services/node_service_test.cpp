#include "models/node_settings.h"
#include "services/node_service.h"
#include "support/await_task.h"
#include "support/canned_http_server.h"
#include "support/chunked_http_peer.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "utils/json_bounds.h"
#include "utils/miner_error.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;

namespace {

QString failureOf(QCoro::Task<Json> request)
{
    try {
        awaitTask(std::move(request));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("(no failure)");
}

// Trusts one extra certificate authority for as long as it exists.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const QString& pemPath) : _saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = _saved;
        trusting.addCaCertificates(QSslCertificate::fromPath(pemPath));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(_saved); }

private:
    QSslConfiguration _saved;
};


} // namespace

TEST(NodeService, SendsTheEnvelopeAndLogsRequestAndResponse)
{
    DevnodeProcess node({"--leader", QString(40, u'a'), "--height", "812345"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port());

    LogCapture log;
    NodeService service;
    const Json answer = awaitTask(service.makeRpcRequest("getsupportableleader", Json::array()));
    EXPECT_EQ(answer["result"]["leader"], std::string(40, 'a'));
    EXPECT_EQ(answer["result"]["height"], 812345);
    EXPECT_EQ(answer["id"], 1);

    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 8) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(0, 4), QStringList({"🌐 Sending RPC request:", "  Method: getsupportableleader",
                                            "  Params: []", "  Headers: {Content-Type: application/json}"}));
    EXPECT_EQ(lines[4], "📥 Received response:");
    EXPECT_EQ(lines[5], "  Status code: 200");
    EXPECT_TRUE(lines[6].startsWith("  Headers: {")) << lines[6].toStdString();
    EXPECT_EQ(lines[7], "  Body: " + QString::fromStdString(answer.dump(2)));
    EXPECT_TRUE(lines[7].contains("\n  \"result\": {")) << "the body is not indented";
}

TEST(NodeService, BasicAuthenticationIsSentButNeverLogged)
{
    DevnodeProcess node({"--user", "alice", "--password", "pä55:word"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    NodeService service;

    pointNodeSettingsAt(node.port(), false, "alice", "pä55:word");
    LogCapture log;
    EXPECT_NO_THROW(awaitTask(service.makeRpcRequest("getgeneralstats", Json::array())));
    const QString text = log.lines().join('\n');
    EXPECT_TRUE(text.contains("  Headers: {Content-Type: application/json, Authorization: [REDACTED]}"));
    EXPECT_FALSE(text.contains("pä55")) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(QByteArray("alice:pä55:word").toBase64().left(8))));

    const struct {
        QString user, password;
    } refused[] = {{"alice", "wrong"}, {"", "pä55:word"}};
    for (const auto& c : refused) {
        pointNodeSettingsAt(node.port(), false, c.user, c.password);
        LogCapture refusedLog;
        EXPECT_EQ(failureOf(service.makeRpcRequest("getgeneralstats", Json::array())),
                  "Exception: The node refused the user name or password (HTTP 401)");
        if (c.user.isEmpty()) {
            EXPECT_TRUE(refusedLog.contains("  Headers: {Content-Type: application/json}"));
        }
    }
}

TEST(NodeService, ErrorStatusFailsAfterTheBodyIsLogged)
{
    DevnodeProcess node({"--fail", "getgeneralstats=500"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port());
    LogCapture log;
    const QString said = "Exception: The node could not execute getgeneralstats: Forced failure of getgeneralstats "
                         "(--fail) (HTTP 500)";
    EXPECT_EQ(failureOf(NodeService().makeRpcRequest("getgeneralstats", Json::array())), said)
        << "the node's own message is kept";
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("  Status code: 500"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith("  Body: {") && l.contains("\"error\""); }));
    EXPECT_EQ(lines.last(), "❌ Error in getgeneralstats: " + said);
}

// An HTTP error whose body is a JSON-RPC error is told in the node's words; one whose
// body carries no error keeps the status.
TEST(NodeService, AnErrorStatusTellsTheNodesOwnMessage)
{
    const struct {
        QByteArray body;
        QString failure;
        int code;
    } cases[] = {
        {R"({"result":null,"error":{"code":-26,"message":"bad-txns-ticket-spent"},"id":1})",
         "Exception: The node could not execute broadcastsupportticket: bad-txns-ticket-spent (HTTP 500)", -26},
        {R"({"result":null,"error":"ticket spent","id":1})",
         "Exception: The node could not execute broadcastsupportticket: \"ticket spent\" (HTTP 500)", 0},
        {R"({"result":null,"error":null,"id":1})", "Exception: Failed to execute broadcastsupportticket: 500", -1},
    };
    for (const auto& c : cases) {
        CannedHttpServer canned(500, c.body, "application/json");
        pointNodeSettingsAt(canned.port());
        try {
            awaitTask(NodeService().makeRpcRequest("broadcastsupportticket", Json::array({"00"})));
            ADD_FAILURE() << "no failure for " << c.body.constData();
        } catch (const std::exception& e) {
            EXPECT_EQ(errorText(e), c.failure);
            const auto* refusal = dynamic_cast<const NodeRefusal*>(&e);
            EXPECT_EQ(refusal ? refusal->code() : -1, c.code) << "the node's code goes with its words";
        }
    }
}

// A node may answer with megabytes of words: the failure keeps the first 1,000
// characters of them, the log up to 64 KB.
TEST(NodeService, ANodesLongErrorMessageIsKeptToItsFirstThousandCharacters)
{
    const std::string words = std::string(999, 'a') + "b" + std::string(3 * 1024 * 1024, 'c');
    const Json error = {{"code", -26}, {"message", words}};
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        CannedHttpServer canned(status, QByteArray::fromStdString(Json{{"result", nullptr}, {"error", error}, {"id", 1}}.dump()),
                                "application/json");
        pointNodeSettingsAt(canned.port());
        LogCapture log;
        QString failure;
        try {
            awaitTask(NodeService().broadcastRawSupportTicket("00"));
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        const qsizetype kept = failure.indexOf(QString(999, 'a') + "b");
        ASSERT_GE(kept, 0) << failure.left(200).toStdString();
        EXPECT_FALSE(failure.mid(kept + 1000).startsWith('c')) << "more than 1,000 of the node's characters";
        EXPECT_LT(failure.size(), 1'200);
        for (const QString& line : log.lines())
            EXPECT_LT(line.size(), 64 * 1024 + 200) << line.left(80).toStdString();
        EXPECT_FALSE(log.lines().filter(QString(60 * 1024, 'c')).isEmpty()) << "the log keeps 64 KB of it";
    }
}

// HTTPS to a node that speaks plain HTTP says so, whatever the node does with the
// handshake it cannot read.
TEST(NodeService, HttpsToAPlainHttpNodeSaysToTurnOffSsl)
{
    DevnodeProcess node; // closes the connection without a word
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    CannedHttpServer canned(400, "Bad Request"); // answers the handshake with an HTTP error
    canned.answerAnyBytes();
    for (const quint16 port : {node.port(), canned.port()}) {
        pointNodeSettingsAt(port, true);
        EXPECT_EQ(failureOf(NodeService().makeRpcRequest("getgeneralstats", Json::array())),
                  QStringLiteral("The node at 127.0.0.1:%1 answered in plain HTTP: turn off Use SSL").arg(port));
    }
}

TEST(NodeService, HttpsWorksWithATrustedCertificateOnly)
{
    QTemporaryDir dir;
    const QString pem = dir.filePath("node.pem");
    DevnodeProcess node({"--tls", pem});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port(), true);

    const QString untrusted = failureOf(NodeService().makeRpcRequest("getsupportableleader", Json::array()));
    EXPECT_TRUE(untrusted.startsWith(QStringLiteral("The secure connection to 127.0.0.1:%1 failed: ").arg(node.port())))
        << untrusted.toStdString();

    TrustedCertificate trust(pem);
    const Json answer = awaitTask(NodeService().makeRpcRequest("getsupportableleader", Json::array()));
    EXPECT_TRUE(answer["result"].contains("leader"));
}

TEST(NodeService, AnswersThatAreNotAJsonObjectFail)
{
    const struct {
        int status;
        QByteArray body;
        bool responseLogged;
        const char* failure; // start of the failure's text
    } cases[] = {
        {200, "<html>gateway says hello</html>", false, "Exception: The node answered HTTP 200 with text/html, not JSON"},
        {502, "<html>bad gateway</html>", false, "Exception: The node answered HTTP 502 with text/html, not JSON"},
        {401, "<html>who are you</html>", false, "Exception: The node refused the user name or password (HTTP 401)"},
        {403, "{}", true, "Exception: The node refused the user name or password (HTTP 403)"},
        {200, QByteArray(100'000, '[') + QByteArray(100'000, ']'), false,
         "Exception: The node's answer is too deeply nested (more than 512 levels)"},
        {200, "[" + QByteArray(512 - 2, '[') + "{\"a\": \"[[[[\"}" + QByteArray(512 - 2, ']') + "]", true,
         "Exception: The answer to getsupportableleader is not a JSON object"}, // 512 deep is still read
        {200, "{\"pad\": \"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}", false,
         "Exception: The node's answer is too large (more than 4 MB)"},
        {200, "[1, 2]", true, "Exception: The answer to getsupportableleader is not a JSON object"},
        {200, "\"just text\"", true, "Exception: The answer to getsupportableleader is not a JSON object"},
    };
    for (const auto& c : cases) {
        CannedHttpServer peer(c.status, c.body);
        pointNodeSettingsAt(peer.port());
        LogCapture log;
        const QString failure = failureOf(NodeService().makeRpcRequest("getsupportableleader", Json::array()));
        EXPECT_TRUE(failure.startsWith(c.failure)) << c.body.left(60).constData() << ": " << failure.toStdString();
        EXPECT_EQ(log.contains("📥 Received response:"), c.responseLogged) << c.body.left(60).constData();
        for (const QString& line : log.lines())
            EXPECT_LE(line.size(), 400) << "a long body is shortened in the log";
        EXPECT_EQ(log.lines().last(), "❌ Error in getsupportableleader: " + failure);
    }
}

TEST(NodeService, SilentNodeFailsAfterTheTimeLimit)
{
    DevnodeProcess node({"--delay-ms", "5000"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port());
    LogCapture log;
    NodeService hurried(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    const QString expected = QStringLiteral("Exception: The node at 127.0.0.1:%1 did not answer within 0.3 seconds")
                                 .arg(node.port());
    EXPECT_EQ(failureOf(hurried.makeRpcRequest("getsupportableleader", Json::array())), expected);
    EXPECT_LT(clock.elapsed(), 5000) << "it waited for the node's answer after all";
    EXPECT_EQ(log.lines().last(), "❌ Error in getsupportableleader: " + expected);
    EXPECT_EQ(NodeService::kRequestTimeout, std::chrono::seconds(30));
}

TEST(NodeService, UnreachableNodeAndUnusableAddress)
{
    QTcpServer probe; // a port that was free a moment ago, with nobody listening now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    pointNodeSettingsAt(closed);
    {
        LogCapture log;
        const QString refused = failureOf(NodeService().makeRpcRequest("getprofile", Json::array({"ab"})));
        EXPECT_EQ(refused, QStringLiteral("The node at 127.0.0.1:%1 refused the connection").arg(closed));
        EXPECT_EQ(log.lines().last(), "❌ Error in getprofile: " + refused);
        EXPECT_TRUE(log.contains("  Params: [ab]"));
    }
    NodeSettings noHost;
    noHost.host.clear();
    awaitTask(noHost.save());
    LogCapture log;
    EXPECT_TRUE(failureOf(NodeService().makeRpcRequest("getprofile", Json::array()))
                    .startsWith("Exception: Invalid node address"));
    EXPECT_TRUE(log.lines().filter("❌").isEmpty()) << "an unusable address is not a request error";
}

TEST(NodeService, ChunkedAnswersAreReadWholeWithinTheBound)
{
    const std::string leader(40, 'c');
    const auto answerOfSize = [&leader](qsizetype size) {
        const QByteArray start = QByteArray::fromStdString(R"({"result": {"leader": ")" + leader + R"("}, "pad": ")");
        return start + QByteArray(size - start.size() - 2, 'p') + "\"}";
    };
    const struct {
        const char* name;
        QByteArray body;
        qsizetype chunkBytes;
    } cases[] = {
        {"small chunks", answerOfSize(1000), 7},
        {"exactly at the bound", answerOfSize(JsonBounds::kMaxBytes), 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkedHttpPeer peer(c.body, c.chunkBytes, ChunkedHttpPeer::End::LastChunk);
        pointNodeSettingsAt(peer.port());
        const Json answer = awaitTask(NodeService().makeRpcRequest("getsupportableleader", Json::array()));
        EXPECT_EQ(answer, Json::parse(c.body.toStdString()));
        const QByteArray request = peer.request();
        EXPECT_TRUE(request.startsWith("POST / HTTP/1.1\r\n")) << request.constData();
        EXPECT_TRUE(request.contains("\r\nConnection: close\r\n")) << request.constData();
        EXPECT_TRUE(request.contains(QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(peer.port()).toLatin1()));
    }
}

// The peer sends from a thread of its own as fast as loopback takes it: the answer is
// cut off once past the bound, not read on until a time limit or the memory gives out.
TEST(NodeService, ChunkedAnswersPastTheBoundAreCutOff)
{
    const struct {
        const char* name;
        QByteArray body;
        qsizetype chunkBytes;
        ChunkedHttpPeer::End end;
    } cases[] = {
        {"x's without end", R"({"result": ")", 12, ChunkedHttpPeer::End::Never},
        {"one byte past the bound", QByteArray(JsonBounds::kMaxBytes + 1, ' '), 1024 * 1024,
         ChunkedHttpPeer::End::LastChunk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkedHttpPeer peer(c.body, c.chunkBytes, c.end);
        pointNodeSettingsAt(peer.port());
        LogCapture log;
        EXPECT_EQ(failureOf(NodeService().makeRpcRequest("getsupportableleader", Json::array())),
                  "Exception: The node's answer is too large (more than 4 MB)");
        EXPECT_FALSE(log.contains("📥 Received response:"));
        ASSERT_TRUE(waitUntil([&peer] { return peer.clientClosed(); }));
        EXPECT_GT(peer.bytesSent(), JsonBounds::kMaxBytes);
        // What the client read, plus what the system's socket buffers took in between.
        EXPECT_LT(peer.bytesSent(), 16 * 1024 * 1024);
    }
}
