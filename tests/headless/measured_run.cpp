// fork and wait4 rather than QProcess: QProcess reaps the child itself, and with it the
// counts the system keeps of it.
#include "measured_run.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

MeasuredRun MeasuredRun::of(const QString& program, const QStringList& arguments, int timeoutMs)
{
    MeasuredRun run;
    QTemporaryDir folder;
    // Everything the child needs is made before the fork: after it, only calls that are
    // safe in a copy of a threaded process.
    const QByteArray out = QFile::encodeName(folder.filePath("stdout"));
    const QByteArray err = QFile::encodeName(folder.filePath("stderr"));
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const rlimit cap{rlim_t(kAddressSpaceCap), rlim_t(kAddressSpaceCap)};
#ifdef __SANITIZE_ADDRESS__
    constexpr bool kCapped = false; // AddressSanitizer reserves terabytes for its shadow
#else
    constexpr bool kCapped = true;
#endif

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int outFd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0
            || (kCapped && ::setrlimit(RLIMIT_AS, &cap) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return run;
    // The system call itself: Debian 12's <sys/pidfd.h> declares it without C linkage.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{.fd = pidFd, .events = POLLIN, .revents = 0};
    if (pidFd < 0 || ::poll(&ended, 1, timeoutMs) != 1) {
        run.timedOut = true;
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (pidFd >= 0)
        ::close(pidFd);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    run.standardOutput = readAll(folder.filePath("stdout"));
    run.standardError = readAll(folder.filePath("stderr"));
    return run;
}

QString MeasuredRun::figures(const QString& what) const
{
    return QStringLiteral("%1: %2 s, %3 MB at most").arg(what).arg(seconds, 0, 'f', 3).arg(double(peakKilobytes) / 1024, 0, 'f', 1);
}
