#include "headless/mine_options.h"

#include "models/mining_job.h"
#include "platform/bounded_file.h"

#include <QCommandLineParser>

namespace {

using Field = JobFieldValidator::Field;
using Parsed = std::variant<MineOptions, QString>;

const QList<QCommandLineOption>& options()
{
    static const QList<QCommandLineOption> all{
        {"content", "The supported hash: 0x and 64 hexadecimal digits.", "HEX"},
        {"leader", "The leader to support, hexadecimal.", "HEX"},
        {"owner", "The reward address, hexadecimal.", "HEX"},
        {"height", "The block height.", "N"},
        {"reward-type", "0 for reputation points, 1 for coins.", "0|1"},
        {"difficulty", "Leading zeros the ticket's hash needs, 6 to 64.", "D"},
        {"range", "The nonces to search, both ends included (default 0:2147483647).", "START:END"},
        {"shard", "Mine the I-th of N slices of the range, I from 0.", "I/N"},
        {"shard-count", "N slices, I from JOB_COMPLETION_INDEX or SLURM_ARRAY_TASK_ID.", "N"},
        {"cores", "Worker threads (default 1).", "C"},
        {"speed", "Throttle as the app's speed slider, 0.5 to 5.0 (default 1.0).", "S"},
        {"full-speed", "No throttle: for machines that do nothing else."},
        {"timestamp", "Hash every attempt at this second (default: the current one).", "SECONDS"},
        {"node", "The node's JSON-RPC address, http:// or https://.", "URL"},
        {"user", "The node's user name for Basic authentication.", "NAME"},
        {"password-file", "A file holding the node's password (else QUORIX_NODE_PASSWORD).", "PATH"},
        {"state", "Keep progress and a found ticket here, to go on after a stop.", "PATH"},
        {"json", "One JSON object per line, also on a terminal."},
        {"no-broadcast", "Find the ticket and print it; do not send it."},
        {"password", "Refused: a password on the command line shows in the process list.", "PASSWORD"},
        {"bench", "Time every hasher this CPU has and the one chosen, on one core and on all, for "
                  "--bench SECONDS each (default 2), and exit. QUORIX_HASHER=sha-ni|avx512|avx2|portable "
                  "makes the miner use that one."},
    };
    return all;
}

std::optional<QString> required(const QCommandLineParser& parser)
{
    for (const char* name : {"content", "leader", "owner", "height", "reward-type", "difficulty"})
        if (!parser.isSet(QString::fromLatin1(name)))
            return QStringLiteral("--%1 is required").arg(QString::fromLatin1(name));
    return std::nullopt;
}

// The job's fields through the dialog's own rules.
std::optional<QString> readJob(const QCommandLineParser& parser, MineOptions& options)
{
    JobFieldValidator::Texts texts{.content = parser.value("content"), .leader = parser.value("leader"),
                                   .owner = parser.value("owner"), .height = parser.value("height"),
                                   .rewardType = parser.value("reward-type"), .difficulty = parser.value("difficulty"),
                                   .startNonce = {}, .endNonce = {}};
    if (parser.isSet("range")) {
        const QStringList ends = parser.value("range").split(u':');
        if (ends.size() != 2)
            return QStringLiteral("Range must be START:END, such as 0:99999");
        texts.startNonce = ends[0].trimmed();
        texts.endNonce = ends[1].trimmed();
    }
    for (const Field field : {Field::Content, Field::Leader, Field::Owner, Field::Height, Field::RewardType,
                              Field::Difficulty, Field::StartNonce, Field::EndNonce})
        if (const std::optional<QString> message = JobFieldValidator::message(field, texts))
            return message;
    options.content = texts.content;
    options.leader = texts.leader;
    options.owner = texts.owner;
    options.height = *JobFieldValidator::wholeNumber(texts.height);
    options.rewardType = texts.rewardType;
    options.difficulty = *JobFieldValidator::wholeNumber(texts.difficulty);
    options.rangeStart = texts.startNonce.isEmpty() ? 0 : *JobFieldValidator::wholeNumber(texts.startNonce);
    options.rangeEnd = texts.endNonce.isEmpty() ? MiningJob::kOpenEndNonce : *JobFieldValidator::wholeNumber(texts.endNonce);
    return std::nullopt;
}

// --shard, else --shard-count with the index a scheduler gives, else a Slurm array's
// own task id and count, else the whole range.
std::variant<NonceShard, QString> readShard(const QCommandLineParser& parser, const QProcessEnvironment& environment)
{
    if (parser.isSet("shard"))
        return NonceShard::parse(parser.value("shard"));
    const auto variable = [&](const char* name) { return environment.value(QString::fromLatin1(name)); };
    // An array may start at 1 (--array=1-4): its first task is slice 0.
    const qint64 lowest = JobFieldValidator::wholeNumber(variable("SLURM_ARRAY_TASK_MIN")).value_or(0);
    const auto slurmIndex = [&]() -> QString {
        const std::optional<qint64> id = JobFieldValidator::wholeNumber(variable("SLURM_ARRAY_TASK_ID"));
        return id ? QString::number(*id - lowest) : variable("SLURM_ARRAY_TASK_ID");
    };
    if (parser.isSet("shard-count")) {
        const QString index = environment.contains("JOB_COMPLETION_INDEX") ? variable("JOB_COMPLETION_INDEX") : slurmIndex();
        if (index.isEmpty())
            return QStringLiteral("--shard-count needs JOB_COMPLETION_INDEX or SLURM_ARRAY_TASK_ID to say which slice");
        return NonceShard::parse(index + u'/' + parser.value("shard-count"));
    }
    if (environment.contains("SLURM_ARRAY_TASK_ID") && environment.contains("SLURM_ARRAY_TASK_COUNT"))
        return NonceShard::parse(slurmIndex() + u'/' + variable("SLURM_ARRAY_TASK_COUNT"));
    return NonceShard{};
}

std::optional<QString> readPace(const QCommandLineParser& parser, MineOptions& options)
{
    if (parser.isSet("cores")) {
        const std::optional<qint64> cores = JobFieldValidator::wholeNumber(parser.value("cores"));
        if (!cores || *cores < 1 || *cores > MineOptions::kMostCores)
            return QStringLiteral("Cores must be a whole number from 1 to %1").arg(MineOptions::kMostCores);
        options.cores = int(*cores);
    }
    options.fullSpeed = parser.isSet("full-speed");
    if (parser.isSet("speed")) {
        if (options.fullSpeed)
            return QStringLiteral("Give --speed or --full-speed, not both");
        bool number = false;
        const double speed = parser.value("speed").toDouble(&number);
        if (!number || speed < MineOptions::kSlowest || speed > MineOptions::kFastest)
            return QStringLiteral("Speed must be a number from 0.5 to 5.0");
        options.speed = speed;
    }
    if (parser.isSet("timestamp")) {
        // The ticket keeps its second in 4 bytes, as it does the nonce.
        const std::optional<qint64> second = JobFieldValidator::wholeNumber(parser.value("timestamp"));
        if (!second || *second < 0 || *second > JobFieldValidator::kLargest32Bit)
            return QStringLiteral("Timestamp must be a whole number of seconds from 0 to 4294967295");
        options.timestamp = second;
    }
    return std::nullopt;
}

// The file's first line as the password; the newline an editor adds is no part of it.
std::optional<QString> readPasswordFile(const QString& path, QString& password)
{
    using Fault = BoundedFile::Fault;
    const auto read = BoundedFile::read(path, MineOptions::kMostPasswordFileBytes);
    if (const auto* failure = std::get_if<BoundedFile::Failure>(&read)) {
        if (failure->fault == Fault::TooLarge)
            return QStringLiteral("The password file %1 is larger than %2 KB: it should hold the node's password on "
                                  "its first line").arg(path).arg(MineOptions::kMostPasswordFileBytes / 1024);
        const QString reason = failure->fault == Fault::Missing ? QStringLiteral("No such file or directory") : failure->reason;
        return QStringLiteral("The password file %1 cannot be read: %2").arg(path, reason);
    }
    const QByteArray& bytes = std::get<QByteArray>(read);
    const qsizetype end = bytes.indexOf('\n');
    password = QString::fromUtf8(end < 0 ? bytes : bytes.left(end)).remove(u'\r');
    return std::nullopt;
}

std::optional<QString> readNode(const QCommandLineParser& parser, const QProcessEnvironment& environment,
                                MineOptions& options)
{
    options.broadcast = !parser.isSet("no-broadcast");
    if (!parser.isSet("node"))
        return options.broadcast ? std::optional<QString>(QStringLiteral("--node URL is required, unless --no-broadcast"))
                                 : std::nullopt;
    options.node = QUrl(parser.value("node"), QUrl::StrictMode);
    if (!options.node.isValid() || options.node.host().isEmpty()
        || (options.node.scheme() != u"http" && options.node.scheme() != u"https"))
        return QStringLiteral("Node must be an http:// or https:// address with a host, such as http://127.0.0.1:8332");
    options.user = parser.value("user");
    if (parser.isSet("password-file"))
        return readPasswordFile(parser.value("password-file"), options.password);
    options.password = environment.value("QUORIX_NODE_PASSWORD");
    return std::nullopt;
}

} // namespace

Parsed MineOptions::parse(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QCommandLineParser parser;
    parser.addOptions(options());
    if (!parser.parse(arguments))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument '%1'").arg(parser.positionalArguments().first());
    if (parser.isSet("password"))
        return QStringLiteral("--password is not taken, as the process list would show it: use --password-file or QUORIX_NODE_PASSWORD");
    MineOptions mine;
    std::optional<QString> fault = required(parser);
    if (!fault)
        fault = readJob(parser, mine);
    if (!fault)
        fault = readPace(parser, mine);
    if (!fault)
        fault = readNode(parser, environment, mine);
    if (fault)
        return *fault;
    const std::variant<NonceShard, QString> shard = readShard(parser, environment);
    if (const auto* message = std::get_if<QString>(&shard))
        return *message;
    mine.shard = std::get<NonceShard>(shard);
    const auto slice = mine.shard.sliceOf(mine.rangeStart, mine.rangeEnd);
    if (const auto* message = std::get_if<QString>(&slice))
        return *message;
    mine.slice = std::get<NonceShard::Slice>(slice);
    mine.json = parser.isSet("json");
    mine.statePath = parser.value("state");
    return mine;
}

QString MineOptions::usage()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Mines a support ticket without a window, on one machine or as one task of many."));
    parser.addOptions(options());
    parser.addHelpOption();
    return parser.helpText();
}
