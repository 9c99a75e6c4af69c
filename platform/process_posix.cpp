#include "platform/process.h"

#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace platform {
namespace {

std::optional<std::filesystem::path> ProgramFile(const std::string& path) {
    if (path.find_first_of("\\/") == std::string::npos) return FindOnSearchPath(path);
    auto file = HostPath(path);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) return std::nullopt;
    return file;
}

// The child's side, after fork: a new session of its own, then a second fork so
// the program is nobody's child here and is never left a zombie. An exec that
// fails writes its errno to `report`; one that succeeds closes it (close-on-exec).
[[noreturn]] void RunDetached(const std::string& file, int showMode, int report) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    // Nothing of ours is inherited but the report pipe, which exec closes.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != report) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    const std::string mode = std::to_string(showMode);
    ::setenv("TOLVANE_SHOW_MODE", mode.c_str(), 1);
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    ::execv(file.c_str(), argv);
    const int error = errno;
    [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

int StartProgram(const std::string& path, int showMode, std::chrono::milliseconds startWait) {
    const auto file = ProgramFile(path);
    if (!file) return ENOENT;
    if (::access(file->c_str(), X_OK) != 0) return EACCES;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return error;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        RunDetached(file->string(), showMode, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes when exec succeeds (or the program is gone); an errno
    // arrives when it fails.
    int result = ETIMEDOUT;
    pollfd wait{pipeFds[0], POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&wait, 1, static_cast<int>(startWait.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        int error = 0;
        const ssize_t got = ::read(pipeFds[0], &error, sizeof error);
        result = got == static_cast<ssize_t>(sizeof error) ? error : 0;
    }
    ::close(pipeFds[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && result == 0) result = ECHILD;
    return result;
}

}  // namespace platform
