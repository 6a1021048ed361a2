#include "support/devnode_process.h"

#include "support/signal_wait.h"

DevnodeProcess::DevnodeProcess(const QStringList& arguments) : _tls(arguments.contains("--tls"))
{
    QObject::connect(&_process, &QProcess::readyReadStandardOutput,
                     [this] { readStandardOutput(); });
    QObject::connect(&_process, &QProcess::readyReadStandardError,
                     [this] { _stderr += _process.readAllStandardError(); });
    _process.start(executablePath(), QStringList{"--port", "0"} + arguments);
}

DevnodeProcess::~DevnodeProcess()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

QString DevnodeProcess::executablePath()
{
    return QStringLiteral(QUORIX_DEVNODE_PATH);
}

bool DevnodeProcess::waitForPort(int timeoutMs)
{
    return waitUntil([this] { return _port != 0 || _process.state() == QProcess::NotRunning; },
                     timeoutMs)
        && _port != 0;
}

QUrl DevnodeProcess::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(_tls ? "https" : "http").arg(_port));
}

bool DevnodeProcess::waitForAcceptedTickets(qsizetype count, int timeoutMs)
{
    return waitUntil([this, count] { return _accepted.size() >= count; }, timeoutMs);
}

bool DevnodeProcess::waitForExit(int timeoutMs)
{
    return waitUntil([this] { return _process.state() == QProcess::NotRunning; }, timeoutMs);
}

QString DevnodeProcess::diagnostics() const
{
    const QString state = _process.state() == QProcess::NotRunning
        ? QStringLiteral("exited with %1").arg(_process.exitCode())
        : QStringLiteral("running");
    return QStringLiteral("quorix-devnode %1; stderr: %2").arg(state, QString::fromUtf8(_stderr));
}

void DevnodeProcess::readStandardOutput()
{
    _stdoutBuffer += _process.readAllStandardOutput();
    qsizetype end;
    while ((end = _stdoutBuffer.indexOf('\n')) >= 0) {
        handleLine(_stdoutBuffer.left(end));
        _stdoutBuffer.remove(0, end + 1);
    }
}

void DevnodeProcess::handleLine(const QByteArray& line)
{
    if (_port == 0) {
        _port = line.trimmed().toUShort();
        return;
    }
    const auto json = nlohmann::ordered_json::parse(line.begin(), line.end(), nullptr, false);
    if (json.is_object() && json.contains("accepted"))
        _accepted.append(json["accepted"]);
    else if (json.is_object() && json.contains("request") && json["request"].is_string())
        _requests.append(QString::fromStdString(json["request"].get<std::string>()));
}
