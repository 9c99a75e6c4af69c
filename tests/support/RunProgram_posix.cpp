/*
 * Runs programs either to their end (RunProgram) or beside the test (StartedProgram), both from a
 * Launch that Prepare fills before fork. RunProgram collects both outputs in files and reads them
 * after the child has ended. StartedProgram keeps only standard output in a file and takes
 * standard error through a pipe, which ReadSome moves into errText_ for WaitForError and Wait
 * alike. In both cases an alarm set in the child bounds its run to a minute.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

extern char** environ;

namespace testing_support {
namespace {

std::string ReadBack(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// The environment and arguments of a program to run, kept alive for execve.
struct Launch {
    // envp and argv point into these strings, so a copy of a Launch would still point into the
    // original.
    std::vector<std::string> env, argStore;
    std::vector<char*> envp, argv;
};

// Each list of strings is complete before pointers into it are taken; growing it later could move
// the strings.
void Prepare(Launch& launch, const std::string& program, const std::vector<std::string>& args,
             const ProgramEnvironment& environment) {
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(environment.unset.begin(), environment.unset.end(), name) == environment.unset.end())
            launch.env.push_back(entry);
    }
    // `set` only appends. To replace an inherited variable, name it in `unset` as well, or the
    // child gets two entries for it.
    launch.env.insert(launch.env.end(), environment.set.begin(), environment.set.end());
    for (std::string& e : launch.env) launch.envp.push_back(e.data());
    launch.envp.push_back(nullptr);
    launch.argStore = {program};
    launch.argStore.insert(launch.argStore.end(), args.begin(), args.end());
    for (std::string& a : launch.argStore) launch.argv.push_back(a.data());
    launch.argv.push_back(nullptr);
}

}  // namespace

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const ProgramEnvironment& environment) {
    Launch launch;
    Prepare(launch, program, args, environment);
    int pipeFds[2];
    out_ = memfd_create("program-out", MFD_CLOEXEC);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // On failure pid_ stays -1, and Wait then returns the default result with status -1.
    if (out_ < 0 || in < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) return;
    err_ = pipeFds[0];
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in, 0);
        dup2(out_, 1);
        dup2(pipeFds[1], 2);
        alarm(60);
        execve(launch.argv[0], launch.argv.data(), launch.envp.data());
        _exit(127);
    }
    close(in);
    // The parent must give up its write end, or reading would never meet the end of file that
    // marks the program's end.
    close(pipeFds[1]);
}

// done_ means Wait has reaped the child, whose number may belong to another process by now.
StartedProgram::~StartedProgram() {
    if (pid_ > 0 && !done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

// Reads what standard error has; false once it has closed (or after the timeout).
bool StartedProgram::ReadSome(int timeoutMs) {
    pollfd p{err_, POLLIN, 0};
    // A closed pipe also wakes poll; read then returns 0, which is how the end is noticed.
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(err_, buffer, sizeof buffer);
    if (n <= 0) return false;
    errText_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// The whole text so far is searched each time, so words split over two reads, or read by an
// earlier call, are found. Each read gets only what is left of the minute, so steady output does
// not extend it.
bool StartedProgram::WaitForError(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (errText_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) break;
    }
    return errText_.find(text) != std::string::npos;
}

// Call it once: it reaps the child and closes the output file.
ProgramRun StartedProgram::Wait() {
    ProgramRun run;
    if (pid_ <= 0) return run;
    // Emptied before waitpid, because a program blocked on a full pipe would never end.
    while (ReadSome(60'000)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    done_ = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBack(out_);
    out_ = -1;
    run.err = errText_;
    return run;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramEnvironment& environment) {
    Launch launch;
    Prepare(launch, program, args, environment);
    std::vector<char*>& argv = launch.argv;
    std::vector<char*>& envp = launch.envp;

    ProgramRun run;
    const int out = environment.outputFile.empty()
                        ? memfd_create("program-out", MFD_CLOEXEC)
                        : open(environment.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = memfd_create("program-err", MFD_CLOEXEC);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Applies only when the test runs as root. Groups and group id go first, since after
        // setuid the process may no longer change them; if a step fails the child exits with 126
        // rather than run with the wrong rights.
        if (environment.user >= 0 && geteuid() == 0) {
            const auto id = static_cast<uid_t>(environment.user);
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(126);
        }
        alarm(60);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in);
    int status = 0;
    // Waits without a limit of its own, relying on the child's alarm. A killed program and a
    // failed fork both give -1.
    if (pid > 0) waitpid(pid, &status, 0);
    run.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (environment.outputFile.empty()) run.out = ReadBack(out);
    else close(out);
    run.err = ReadBack(err);
    return run;
}

}  // namespace testing_support
