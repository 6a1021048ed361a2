#include "large_inputs.h"

#include <cstdint>

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr std::size_t kWireLimit = 4 * kMegabyte; // JsonBounds::kMaxBytes

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string quoted(std::size_t length, char fill = 'a')
{
    return '"' + std::string(length, fill) + '"';
}

// Hex digits of both cases, `length` of them.
std::string hexDigits(std::size_t length)
{
    static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
    std::string out(length, '0');
    for (std::size_t i = 0; i < length; ++i)
        out[i] = kDigits[i % kDigits.size()];
    return out;
}

// Compact size then the bytes, as hex: a ticket field of `bytes` bytes of 0xab.
std::string ticketField(std::size_t bytes)
{
    std::string prefix;
    const auto littleEndian = [&prefix](std::uint64_t value, int size) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (int i = 0; i < size; ++i) {
            const auto byte = unsigned((value >> (8 * i)) & 0xff);
            prefix += kHex[byte >> 4];
            prefix += kHex[byte & 0xf];
        }
    };
    if (bytes <= 252) {
        littleEndian(bytes, 1);
    } else if (bytes <= 0xffff) {
        prefix = "fd";
        littleEndian(bytes, 2);
    } else {
        prefix = "fe";
        littleEndian(bytes, 4);
    }
    return prefix + repeated("ab", bytes);
}

// A whole ticket whose content field has `contentBytes` bytes.
std::string ticketHex(std::size_t contentBytes)
{
    return ticketField(contentBytes) + ticketField(20) + "2c010000" + ticketField(20) + "01" + "80b06666"
        + "92100000";
}

std::vector<LargeInput> jsonShapes()
{
    return {{"deep_array", std::string(100'000, '[')},
            {"deep_object", repeated(R"({"a":)", 100'000)},
            {"deep_closed_array", std::string(100'000, '[') + std::string(100'000, ']')},
            {"string_5mb", quoted(5 * kMegabyte)}};
}

// A text at exactly the 4 MB bound that nests as deep as that allows: two million levels.
std::string deepestWithinBound()
{
    return std::string(kWireLimit / 2, '[') + std::string(kWireLimit / 2, ']');
}

constexpr std::string_view kJob =
    R"({"id":"1718006400250","content":"0xabcd","leader":"01","owner":"ff","height":300,)"
    R"("rewardType":"1","difficulty":6,"startNonce":1000,"endNonce":9999,)"
    R"("startTime":"2024-06-10T10:00:00.250125","endTime":"2024-06-10T10:01:30.250248",)"
    R"("foundNonce":4242,"foundHash":"000000abc","completed":true,"successful":true,)"
    R"("error":"disk full","broadcastSuccessful":true,"broadcastError":"timeout",)"
    R"("broadcastHash":"beef","lastTriedNonce":4242,"completedNonce":4241,)"
    R"("completedHash":"0000001","workerLastNonces":{"0":2999,"1":4242,"10":9999},)"
    R"("speedMultiplier":1.0,"foundTimestamp":1718006489})";

constexpr std::string_view kIdentity =
    R"({"id":"1718006400250","name":"Main","privateKey":null,"publicKey":null,)"
    R"("address":"751e76e8199196d454941c45d1b3a323f1433bd6","createdAt":"2024-06-10T10:00:00.250125",)"
    R"("isDefault":true,"isImported":true,"ownerId":null,"isDomain":false,"rps":40,"balance":1000,)"
    R"("height":975,"generatedRPs":5,"ownedProfilesNo":2,"nftSlots":3,"hasLoadedProfileInfo":true,)"
    R"("isLoadingProfileInfo":false,"durability":1.0,"currentBlockHeight":1000})";

// `count` copies of a record as a JSON array.
std::string listOf(std::string_view record, std::size_t count)
{
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        out += record;
    }
    return out + ']';
}

// The node answer target's header: status (little-endian) and content type index.
std::string answer(int status, std::string body)
{
    std::string header{char(status & 0xff), char((status >> 8) & 0xff), '\0'};
    return header + body;
}

} // namespace

std::vector<LargeInput> largeInputs(std::string_view target)
{
    std::vector<LargeInput> inputs;
    if (target == "mining_job") {
        inputs = jsonShapes();
        // The stored list has no size bound: a long history, and one job with a huge content.
        inputs.push_back({"list_2mb", listOf(kJob, 2 * kMegabyte / kJob.size() + 1)});
        std::string huge(kJob);
        huge.replace(huge.find("0xabcd"), 6, "0x" + hexDigits(5 * kMegabyte));
        inputs.push_back({"job_5mb_content", '[' + huge + ']'});
    } else if (target == "identity") {
        inputs = jsonShapes();
        // Just within and just past the 4 MB bound of JsonBounds::parse.
        const std::size_t fits = (kWireLimit - 2) / (kIdentity.size() + 1);
        inputs.push_back({"list_under_4mb", listOf(kIdentity, fits)});
        inputs.push_back({"list_over_4mb", listOf(kIdentity, fits + 2)});
        inputs.push_back({"document_5mb_name",
                          R"({"identities":[{"name":)" + quoted(5 * kMegabyte)
                              + R"(,"address":"751e76e8199196d454941c45d1b3a323f1433bd7"}]})"});
    } else if (target == "node_answer") {
        for (LargeInput& shape : jsonShapes())
            inputs.push_back({shape.name, answer(200, std::move(shape.bytes))});
        // Exactly at the 4 MB bound (accepted) and one byte past it (refused).
        inputs.push_back({"body_4mb", answer(200, quoted(kWireLimit - 2))});
        inputs.push_back({"body_4mb_plus_1", answer(200, quoted(kWireLimit - 1))});
        inputs.push_back({"refused_5mb_page", answer(401, "<html>" + std::string(5 * kMegabyte, 'x') + "</html>")});
        inputs.push_back({"deep_4mb", answer(200, deepestWithinBound())});
    } else if (target == "devnode_request") {
        inputs = jsonShapes();
        const auto broadcast = [](const std::string& ticket) {
            return R"({"method":"broadcastsupportticket","params":[")" + ticket + R"("],"id":1})";
        };
        // A ticket whose content needs the 4-byte length, and a request past the 4 MB bound.
        inputs.push_back({"ticket_70kb_content", broadcast(ticketHex(70'000))});
        inputs.push_back({"request_5mb", broadcast(ticketHex(5 * kMegabyte / 2))});
        inputs.push_back({"deep_4mb", deepestWithinBound()});
    } else if (target == "ticket") {
        inputs.push_back({"ticket_70kb_content", ticketHex(70'000)});
        inputs.push_back({"ticket_5mb_hex", ticketHex(5 * kMegabyte / 2)});
    } else if (target == "hex") {
        inputs.push_back({"field_70000_bytes", repeated("cd", 70'000)});
        inputs.push_back({"hex_10mb", "0x" + hexDigits(10 * kMegabyte)});
        inputs.push_back({"hex_5mb_bad_end", hexDigits(5 * kMegabyte) + "g0"});
    }
    return inputs;
}
