#include "core/channels/ProcessLauncher.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool isStartableFile(const QByteArray& path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Returns the path to hand to execv, or an empty array when no file exists.
QByteArray findExecutable(const QString& executable)
{
    const QByteArray name = QFile::encodeName(executable);
    if (isStartableFile(name))
        return name;
    const QList<QByteArray> directories = qgetenv("PATH").split(':');
    for (const QByteArray& directory : directories) {
        // An empty entry names the working directory, which was tried above.
        if (directory.isEmpty())
            continue;
        const QByteArray candidate = directory + '/' + name;
        if (isStartableFile(candidate))
            return candidate;
    }
    return {};
}

// Runs in the grandchild, a copy of a possibly multi-threaded process: only
// async-signal-safe calls, everything else was prepared before forking.
[[noreturn]] void execStartedProgram(const char* path, char* const argv[], long maxDescriptor)
{
    // The program starts with the signal state a shell would give it, not
    // with whatever this tool blocked or ignored for its own use.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaultAction, nullptr);

    // The program may outlive the tool: it must not hold the tool's sockets
    // and files open, or the peers never see them closed.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (long fd = 3; fd < maxDescriptor; ++fd)
            fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }

    execv(path, argv);
    _exit(127);
}

} // namespace

void startProcess(const QString& executable, const QStringList& arguments)
{
    const QByteArray path = findExecutable(executable);
    if (path.isEmpty())
        throw std::runtime_error((u"Executable not found: \""_s + executable + u'"').toStdString());

    std::vector<QByteArray> argumentBytes;
    argumentBytes.reserve(static_cast<size_t>(arguments.size()) + 1);
    argumentBytes.push_back(QFile::encodeName(executable));
    for (const QString& argument : arguments)
        argumentBytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    argv.reserve(argumentBytes.size() + 1);
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const long maxDescriptor = sysconf(_SC_OPEN_MAX);

    // Double fork: the intermediate child starts the program and ends at once,
    // so the program is adopted by init, which reaps it whenever it ends. This
    // keeps ended programs from lingering as zombies without a SIGCHLD handler,
    // which would steal the exit status from QProcess and other code here.
    const pid_t intermediate = ::fork();
    if (intermediate < 0)
        throw std::runtime_error("Failed to Fork process");
    if (intermediate == 0) {
        const pid_t grandchild = _Fork();
        if (grandchild == 0)
            execStartedProgram(path.constData(), argv.data(), maxDescriptor);
        _exit(grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0) {
        // ECHILD: someone else collected it; the program was started or not, we cannot tell.
        if (errno != EINTR)
            return;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("Failed to Fork process");
}
