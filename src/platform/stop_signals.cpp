#include "platform/stop_signals.h"

#include <QMetaObject>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

StopSignals* current = nullptr;

#ifdef Q_OS_WIN

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const int code = event == CTRL_C_EVENT ? StopSignals::kInterruptedExit : StopSignals::kTerminatedExit;
    // Called on a thread of the system's: the main thread is asked, not entered.
    QMetaObject::invokeMethod(current, [code] { emit current->stopRequested(code); }, Qt::QueuedConnection);
    return TRUE;
}

#else

// A handler may only do what is async-signal-safe: it writes the signal's number to a
// socket that the event loop watches (the self-pipe pattern).
int pipeEnds[2] = {-1, -1};

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What each of them did before, restored at the end; an ignored one is left as it was.
struct sigaction before[std::size(kStopSignals)];

int exitCodeOf(int number)
{
    switch (number) {
    case SIGINT:
        return StopSignals::kInterruptedExit;
    case SIGHUP:
        return StopSignals::kHangUpExit;
    default:
        return StopSignals::kTerminatedExit;
    }
}

void onSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

#endif

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(!current);
    current = this;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        qFatal("No socket pair for the stop signals");
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    _notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &StopSignals::_readPending);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        ::sigaction(kStopSignals[i], nullptr, &before[i]);
        if (before[i].sa_handler != SIG_IGN)
            ::sigaction(kStopSignals[i], &action, nullptr);
    }
#endif
}

StopSignals::~StopSignals()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &before[i], nullptr);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
#endif
    current = nullptr;
}

void StopSignals::_readPending()
{
#ifndef Q_OS_WIN
    char byte = 0;
    if (::read(pipeEnds[0], &byte, 1) != 1)
        return;
    emit stopRequested(exitCodeOf(byte));
#endif
}
