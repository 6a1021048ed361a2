#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

// A quorix-devnode child process on a free port of 127.0.0.1, for tests that need a
// real node. It reads the port from the first line of standard output and every
// accepted ticket from the lines after it; it is killed when this object goes.
class DevnodeProcess {
public:
    // Starts the node with "--port 0" and then `arguments`.
    explicit DevnodeProcess(const QStringList& arguments = {});
    ~DevnodeProcess();
    DevnodeProcess(const DevnodeProcess&) = delete;
    DevnodeProcess& operator=(const DevnodeProcess&) = delete;

    // Waits until the node printed its port; false if it did not (see diagnostics()).
    bool waitForPort(int timeoutMs = 10000);
    quint16 port() const { return _port; }
    // http://127.0.0.1:PORT/, or https:// when the node was started with --tls.
    QUrl url() const;

    // The inner objects of the {"accepted": {...}} lines read so far, in order.
    const QList<nlohmann::ordered_json>& acceptedTickets() const { return _accepted; }
    // The methods of the requests the node has read so far, in order.
    const QStringList& requests() const { return _requests; }
    bool waitForAcceptedTickets(qsizetype count, int timeoutMs = 20'000);

    bool waitForExit(int timeoutMs = 5000);
    int exitCode() const { return _process.exitCode(); }
    QByteArray standardError() const { return _stderr; }
    // Exit state and standard error, for assertion messages.
    QString diagnostics() const;

    static QString executablePath();

private:
    void readStandardOutput();
    void handleLine(const QByteArray& line);

    QProcess _process;
    bool _tls = false;
    quint16 _port = 0;
    QByteArray _stdoutBuffer;
    QByteArray _stderr;
    QList<nlohmann::ordered_json> _accepted;
    QStringList _requests;
};
