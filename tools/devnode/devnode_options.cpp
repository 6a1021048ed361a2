/*
 * Turns the node's command line into a checked DevnodeOptions. The option list carries names, help
 * texts and defaults; the parser fills in a default where an option is absent, so given and
 * default numbers pass through the same range checks. Values are converted one after another, and
 * the first unusable one ends the parse with a MinerError that names the option. What comes back
 * has been checked for form and range, but the paths in it have not been opened.
 */
#include "devnode_options.h"

#include "utils/miner_error.h"

#include <QCommandLineParser>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QRegularExpression>

#include <limits>

namespace {

// Printed by --help ahead of the list of options.
const char* const kDescription = R"(A local JSON-RPC node for the Quorix miner, on 127.0.0.1.

It answers POST / with the envelope {"method", "params", "id": 1}:
  broadcastsupportticket [hex]  decodes and checks the ticket; result {"hash"}
  getsupportableleader          result {"leader", "height"}
  getgeneralstats               the chain statistics the miner reads
  getprofile [id]               the record for id from --profiles
An unknown method is answered with status 200 and error code -32601; an
envelope that is not JSON, not an object, without a string "method" or with
"params" that is not an array gets status 400; a missing "params" is [].
Refusals answer status 200 with an error code: -22 ticket does not decode,
-26 ticket below the difficulty or for another leader, -27 ticket accepted
before, -5 unknown profile, -32602 missing parameter. Wrong credentials get
401 and --fail its status, each with that status as the code.

Standard output: the first line is the port number alone; then one JSON line
{"request": METHOD} for every request whose envelope could be read (before
--fail and the method), and every accepted ticket as one JSON line
{"accepted": {"hash", "content", "leader", "height", "owner", "rewardType",
"timestamp", "nonce"}}. Diagnostics go to standard error.)";

// An option whose default the help shows, since QCommandLineParser does not.
QCommandLineOption withDefault(const QString& name, const QString& description,
                               const QString& valueName, const QString& defaultValue)
{
    // Both texts are filled in by one arg() call, so a percent sign and digit inside the
    // description would not be taken for a placeholder.
    const QString shown = QStringLiteral("%1 Default: %2.").arg(description, defaultValue);
    return QCommandLineOption(name, shown, valueName, defaultValue);
}

// Options made without withDefault have no default value, so the parser answers an empty string
// for them when they are not given. For --tls, --user and --profiles that empty string is what the
// rest of the program sees.
QList<QCommandLineOption> optionList()
{
    return {
        withDefault("port", "TCP port on 127.0.0.1; 0 picks a free one.", "N",
                    QString::number(DevnodeOptions::kDefaultPort)),
        QCommandLineOption("tls", "Serve HTTPS with a throw-away self-signed certificate for "
                                  "localhost and 127.0.0.1, and write its PEM (certificate "
                                  "only) to PATH for clients to trust.", "PATH"),
        QCommandLineOption("user", "Require HTTP Basic authentication with this user name; "
                                   "wrong or missing credentials get 401.", "NAME"),
        QCommandLineOption("password", "The password that goes with --user.", "TEXT"),
        withDefault("difficulty", "Leading zero hex digits a ticket hash needs, 0 to 64.", "D",
                    QString::number(DevnodeOptions::kDefaultDifficulty)),
        QCommandLineOption("check-leader", "Refuse tickets whose leader is not the "
                                           "supportable leader."),
        withDefault("leader", "The supportable leader, 40 hex digits.", "HEX",
                    QString::fromLatin1(DevnodeOptions::kDefaultLeader)),
        withDefault("height", "The supportable height and current block height.", "N",
                    QString::number(DevnodeOptions::kDefaultHeight)),
        withDefault("supply", "current_supply of getgeneralstats, in satoshis.", "SATS",
                    QString::number(DevnodeOptions::kDefaultSupply)),
        QCommandLineOption("profiles", "JSON file: an object keyed by profile ID whose values "
                                       "are the records getprofile answers with.", "FILE"),
        QCommandLineOption("fail", "Answer METHOD with this HTTP status and a JSON error body; "
                                   "repeatable, e.g. --fail getprofile=503.", "METHOD=STATUS"),
        withDefault("delay-ms", "Delay every answer by N milliseconds; the server keeps "
                                "serving other requests meanwhile.", "N", "0"),
    };
}

// Reads an option as a decimal integer, with both min and max allowed. Empty text, trailing
// characters as in "12x" and numbers too large for 64 bits fail the conversion; "--port 70000"
// converts but fails the range check against 65535. Both kinds of failure give the same message.
qint64 integerValue(const QCommandLineParser& parser, const QString& name, qint64 min, qint64 max)
{
    const QString text = parser.value(name);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // The user's text is filled in last, so a "%1" typed in it is shown as it is and not replaced
    // by a later argument.
    if (!ok || value < min || value > max)
        throw MinerError(QStringLiteral("--%1: expected an integer from %2 to %3, got '%4'")
                             .arg(name).arg(min).arg(max).arg(text));
    return value;
}

// Known means listed in Qt's StatusCode enumeration: valueToKey answers null for a number without
// a name there. 503 passes, 299 does not.
bool isKnownStatus(int status)
{
    const QMetaEnum statuses = QMetaEnum::fromType<QHttpServerResponder::StatusCode>();
    return statuses.valueToKey(status) != nullptr;
}

// Builds the map from method to forced status out of the repeated --fail values. "getprofile=503"
// gives the key "getprofile" and the value 503; an empty method, a second "=" or a status that is
// not three digits long does not match.
QHash<QString, int> failureValues(const QStringList& values)
{
    static const QRegularExpression form(QStringLiteral("^([^=]+)=(\\d{3})$"));
    QHash<QString, int> failures;
    for (const QString& value : values) {
        const auto match = form.match(value);
        if (!match.hasMatch() || !isKnownStatus(match.captured(2).toInt()))
            throw MinerError(QStringLiteral("--fail: expected METHOD=STATUS with a known HTTP "
                                            "status, got '%1'").arg(value));
        // Inserting replaces an earlier entry, so the last --fail for a method counts.
        failures.insert(match.captured(1), match.captured(2).toInt());
    }
    return failures;
}

// Accepts either letter case but stores lower case, so the same leader has one spelling in the
// options however it was typed.
QString leaderValue(const QCommandLineParser& parser)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-fA-F]{40}$"));
    const QString leader = parser.value("leader");
    if (!form.match(leader).hasMatch())
        throw MinerError(QStringLiteral("--leader: expected 40 hex digits, got '%1'").arg(leader));
    return leader.toLower();
}

DevnodeOptions optionsFrom(const QCommandLineParser& parser)
{
    DevnodeOptions options;
    // The limits given to integerValue also make the narrowing casts in this function lossless:
    // 65535 is the largest quint16, and 64 and 600,000 fit an int.
    options.port = quint16(integerValue(parser, "port", 0, 65535));
    options.tlsCertificatePath = parser.value("tls");
    options.user = parser.value("user");
    options.password = parser.value("password");
    options.difficulty = int(integerValue(parser, "difficulty", 0, 64));
    options.checkLeader = parser.isSet("check-leader");
    options.leader = leaderValue(parser);
    // The upper limit is 4,294,967,295, the largest unsigned 32-bit value.
    options.height = integerValue(parser, "height", 0, 0xffffffffLL);
    options.supply = integerValue(parser, "supply", 0, std::numeric_limits<qint64>::max());
    options.profilesPath = parser.value("profiles");
    options.failures = failureValues(parser.values("fail"));
    // At most 600,000 ms, which is ten minutes.
    options.delayMs = int(integerValue(parser, "delay-ms", 0, 600'000));
    // BasicAuth ignores the password when there is no user name, so this combination would start a
    // node that lets everybody in although a password was given. isSet catches an empty --password
    // as well.
    if (options.user.isEmpty() && parser.isSet("password"))
        throw MinerError(QStringLiteral("--password needs --user"));
    return options;
}

} // namespace

// The first element of arguments has to be the program name, which the parser skips. parse() is
// used rather than process(), which would print an error and exit by itself; this way a bad option
// reaches the caller as a MinerError.
DevnodeOptions DevnodeOptions::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addOptions(optionList());
    if (!parser.parse(arguments))
        throw MinerError(parser.errorText());
    // Comes before the checks on positional arguments and values, so "--help --port x" still
    // prints the help. showHelp ends the process and does not return.
    if (parser.isSet("help"))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        throw MinerError(QStringLiteral("unexpected argument '%1'")
                             .arg(parser.positionalArguments().first()));
    return optionsFrom(parser);
}
