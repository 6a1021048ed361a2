// A node's HTTP answer: the bounds checked before decoding, the decoding itself, the
// status checks, and the records the miner reads out of a decoded answer.
//
// Input: two bytes of HTTP status (little-endian), one byte choosing the content
// type, then the body.
#include "fuzz_support.h"

#include "models/blockchain_stats.h"
#include "models/broadcast_response.h"
#include "models/profile_info.h"
#include "services/node_answer.h"
#include "utils/json_bounds.h"

#include <QtEndian>

#include <array>
#include <exception>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

const std::array<QString, 4> kContentTypes = {QStringLiteral("application/json"), QStringLiteral("text/html"),
                                              QString(), QStringLiteral("text/plain; charset=utf-8")};

// The body's parse when it is JSON at all, and how deep the bounds measure it. Parsed
// only within the bounds the code under test keeps (4 MB, the wire depth), as the code
// itself is: past them every reader refuses the text unparsed, and a value as deep as
// the text would recurse that deep in any copy, comparison or dump of it.
struct Reference {
    bool withinSize = false;
    bool isJson = false;
    int depth = 0; // as measured by JsonBounds, checked against the parsed value below
    Json value;
};

Reference referenceOf(const QByteArray& body)
{
    Reference reference;
    reference.withinSize = body.size() <= JsonBounds::kMaxBytes;
    if (!reference.withinSize)
        return reference;
    reference.depth = JsonBounds::nestingDepth(body, std::numeric_limits<int>::max());
    if (reference.depth > JsonBounds::kMaxWireDepth)
        return reference;
    reference.value = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    reference.isJson = !reference.value.is_discarded();
    if (reference.isJson) {
        // Valid JSON has no bracket inside a string outside one: counting brackets
        // must give exactly how deep the value nests. The parser stops at a NUL byte,
        // though, and what follows it is counted but never parsed: there the count may
        // only be higher, which refuses more, never less.
        const int parsedDepth = Fuzz::depthOf(reference.value);
        Fuzz::check(reference.depth >= parsedDepth, "nestingDepth counts less than the parsed value nests");
        Fuzz::check(reference.depth == parsedDepth || body.contains('\0'),
                    "nestingDepth disagrees with the parsed value's depth");
    }
    return reference;
}

void checkDecode(int status, const QString& contentType, const QByteArray& body, const Reference& reference)
{
    const bool allowed = reference.withinSize && reference.depth <= JsonBounds::kMaxWireDepth;
    const bool expected = allowed && reference.isJson;
    try {
        const Json decoded = NodeAnswer::decode(status, contentType, body);
        Fuzz::check(expected, "decode accepted an answer over the bounds or not JSON");
        Fuzz::check(decoded == reference.value, "decode gave a value other than the body's");
    } catch (const std::exception& e) {
        Fuzz::check(!expected, "decode refused a JSON answer within the bounds");
        if (allowed && (status == 401 || status == 403))
            Fuzz::check(QString::fromUtf8(e.what()).startsWith(u"The node refused"),
                        "a refused answer that is not JSON does not say so");
    }
}

void checkStatus(int status)
{
    for (const QString& method : {QString(), QStringLiteral("getgeneralstats")}) {
        const bool refused = status == 401 || status == 403 || (status != 200 && !method.isEmpty());
        bool threw = false;
        try {
            NodeAnswer::checkStatus(status, method);
        } catch (const std::exception&) {
            threw = true;
        }
        Fuzz::check(threw == refused, "checkStatus decided wrongly");
    }
}

void checkBounds(const QByteArray& body, const Reference& reference)
{
    // The miner's own documents, the wire, and a small limit that the fuzzer reaches often.
    for (const int maxDepth : {JsonBounds::kMaxDepth, JsonBounds::kMaxWireDepth, 2}) {
        const bool expected = reference.withinSize && reference.isJson && reference.depth <= maxDepth;
        try {
            const Json parsed = JsonBounds::parse(body, JsonBounds::kMaxBytes, maxDepth);
            Fuzz::check(expected, "JsonBounds::parse accepted text past its bounds or not JSON");
            Fuzz::check(parsed == reference.value, "JsonBounds::parse gave a value other than the text's");
        } catch (const std::exception&) {
            Fuzz::check(!expected, "JsonBounds::parse refused JSON within its bounds");
        }
    }
    bool wireRefused = false;
    try {
        JsonBounds::checkWire(body, QStringLiteral("The answer"));
    } catch (const std::exception&) {
        wireRefused = true;
    }
    // It measures, never parses: JSON or not, the size and the bracket count decide.
    Fuzz::check(wireRefused == (!reference.withinSize || reference.depth > JsonBounds::kMaxWireDepth),
                "checkWire decided wrongly");
}

// The node's words are bounded wherever they are kept, and an HTTP error is never an
// answer, whatever the body says.
void checkNodeWords(const Json& answer)
{
    if (answer.is_object()) {
        if (const auto error = answer.find("error"); error != answer.end())
            Fuzz::check(NodeAnswer::errorMessage(*error).size() <= NodeAnswer::kMaxMessageChars + 40,
                        "a node's message is kept past its bound");
    }
    bool threw = false;
    try {
        NodeAnswer::checkStatus(500, QStringLiteral("getgeneralstats"), answer);
    } catch (const std::exception&) {
        threw = true;
    }
    Fuzz::check(threw, "an HTTP error was taken for an answer");
}

// Cutting the body's bytes gives what cutting its decoded text gives (for UTF-8 text;
// other bytes only within the bound).
void checkShortened(const QByteArray& body)
{
    const std::string_view bytes(body.constData(), size_t(body.size()));
    for (const qsizetype limit : {1, 7, 300}) {
        const QString cut = NodeAnswer::shortenedUtf8(bytes, limit);
        const QString whole = QString::fromUtf8(body);
        if (whole.toUtf8() == body)
            Fuzz::check(cut == NodeAnswer::shortened(whole, limit), "cutting the bytes differs from cutting the text");
        Fuzz::check(cut.size() <= limit + 40, "a cut text is longer than its bound");
    }
}

void checkRecords(const Json& answer)
{
    checkNodeWords(answer);
    try {
        BroadcastResponse::fromJson(answer);
    } catch (const std::exception&) {
    }
    if (!answer.is_object())
        return;
    const auto result = answer.find("result");
    if (result == answer.end())
        return;
    try {
        ProfileInfo::fromJson(*result);
    } catch (const std::exception&) {
    }
    try {
        const BlockchainStats stats = BlockchainStats::fromJson(*result);
        // The cache stores toJson and reads it back with fromJson.
        const BlockchainStats cached = BlockchainStats::fromJson(Json::parse(stats.toJson().dump()));
        Fuzz::check(cached.activeProfiles == stats.activeProfiles && cached.activeNodes == stats.activeNodes
                        && cached.transactionsPerSecond == stats.transactionsPerSecond
                        && cached.blockchainAgeSeconds == stats.blockchainAgeSeconds
                        && cached.blockchainAgeDays == stats.blockchainAgeDays
                        && cached.currentHeight == stats.currentHeight && cached.currentTime == stats.currentTime
                        && cached.genesisTime == stats.genesisTime && cached.currentSupply == stats.currentSupply,
                    "cached statistics read back different");
        const double efficiency = stats.coinRewardEfficiency();
        Fuzz::check(efficiency >= 0.0 && efficiency <= 1.0, "coin reward efficiency outside 0 … 1");
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int status = qFromLittleEndian<quint16>(data);
    const QString& contentType = kContentTypes[data[2] % kContentTypes.size()];
    const QByteArray body = Fuzz::bytes(data + 3, size - 3);

    const Reference reference = referenceOf(body);
    checkDecode(status, contentType, body, reference);
    checkStatus(status);
    checkBounds(body, reference);
    checkShortened(body);
    if (reference.isJson && reference.depth <= JsonBounds::kMaxWireDepth)
        checkRecords(reference.value);
    const QString text = QString::fromUtf8(body);
    const QString shortened = NodeAnswer::shortened(text, data[2]);
    // Cut before the limit's character when that is half of one.
    const qsizetype kept = text.size() > data[2] && data[2] > 0 && text.at(data[2] - 1).isHighSurrogate() ? data[2] - 1
                                                                                                          : data[2];
    Fuzz::check(text.size() <= data[2] ? shortened == text : shortened.startsWith(text.left(kept)),
                "shortened lost the start of the text");
    return 0;
}
