#include "platform/process.h"

#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Owned by site staff (root) or by the user who would run it: nobody else's.
bool TrustedOwner(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

// The program that `file` resolves to, when nobody but site staff or the user
// running it can change what it is: the file and every folder above it are theirs
// and writable by no one else, a folder with the sticky bit (as /tmp) aside, where
// only an entry's owner may replace it. Links are resolved first and the resolved
// path is the one checked and run, so that no link can be turned elsewhere between
// the check and the start. Anything else is a program a member of the group may
// have put there for others to run.
std::optional<std::filesystem::path> TrustedProgram(const std::filesystem::path& file) {
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    const std::filesystem::path program(resolved);
    std::free(resolved);
    for (std::filesystem::path at = program;; at = at.parent_path()) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !TrustedOwner(st)) return std::nullopt;
        const bool folder = S_ISDIR(st.st_mode);
        if (at == program && !S_ISREG(st.st_mode)) return std::nullopt;
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (othersWrite && !(folder && (st.st_mode & S_ISVTX))) return std::nullopt;
        if (at == at.parent_path()) break;
    }
    return program;
}

// What the started program gets, made ready before fork: after it, in a process
// with other threads, the child may only make calls that take no lock (no memory
// allocation among them).
struct Launch {
    std::string file;
    std::vector<char*> argv;
    std::vector<std::string> environment;  // the default environment and the show mode
    std::vector<char*> envp;
    int report = -1;  // write end of the pipe that reports a failed exec
};

// Filled in place: the pointers point into the launch's own texts.
void Prepare(Launch& launch, const std::filesystem::path& file, int showMode, int report) {
    launch.file = file.string();
    launch.argv = {launch.file.data(), nullptr};
    constexpr std::string_view kShowMode = "TOLVANE_SHOW_MODE=";
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).substr(0, kShowMode.size()) != kShowMode) launch.environment.emplace_back(*entry);
    launch.environment.push_back(std::string(kShowMode) + std::to_string(showMode));
    for (std::string& entry : launch.environment) launch.envp.push_back(entry.data());
    launch.envp.push_back(nullptr);
    launch.report = report;
}

// Closes every descriptor from `from` up to and including `to`.
void CloseRange(unsigned from, unsigned to) {
    if (from > to) return;
    if (::close_range(from, to, 0) == 0) return;
    // A kernel without close_range: one by one, as far as descriptors can go.
    const long most = std::min<long>(to, 65535);
    for (long fd = from; fd <= most; ++fd) ::close(static_cast<int>(fd));
}

// The child's side, after fork: a new session of its own, then a second fork so
// the program is nobody's child here and is never left a zombie. An exec that
// fails writes its errno to the report pipe; one that succeeds closes it
// (close-on-exec).
[[noreturn]] void RunDetached(const Launch& launch) {
    ::setsid();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    // Nothing of ours is inherited but the report pipe, which exec closes.
    const auto report = static_cast<unsigned>(launch.report);
    CloseRange(3, report - 1);
    CloseRange(report + 1, ~0U);
    ::execve(launch.file.c_str(), launch.argv.data(), launch.envp.data());
    const int error = errno;
    [[maybe_unused]] auto written = ::write(launch.report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

int StartProgram(const std::string& path, int showMode, std::chrono::milliseconds startWait) {
    const auto found = ProgramFile(path);
    if (!found) return ENOENT;
    const auto file = TrustedProgram(*found);
    if (!file) return EPERM;
    if (::access(file->c_str(), X_OK) != 0) return EACCES;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
    Launch launch;
    Prepare(launch, *file, showMode, pipeFds[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return error;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        RunDetached(launch);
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
