/*
 * Runs one program to its end and returns its exit status and output. RunProgram builds the
 * environment and arguments, forks, and waits; the child writes into in-memory files, which
 * ReadBack empties once it has ended. Files rather than pipes mean that much output cannot block a
 * child while the parent only waits.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace testing_support {
namespace {

std::string ReadBack(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The child wrote through the same open file, so the position stands at the end and must go
    // back first.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramEnvironment& environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(environment.unset.begin(), environment.unset.end(), name) == environment.unset.end())
            env.push_back(entry);
    }
    env.insert(env.end(), environment.set.begin(), environment.set.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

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
        // The alarm outlives execve, so its signal ends a program that hangs and frees the waitpid
        // below; the status is then -1.
        alarm(60);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    run.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (environment.outputFile.empty()) run.out = ReadBack(out);
    else close(out);
    run.err = ReadBack(err);
    return run;
}

// The added newline lets the first line match: "a\nb\n" is searched as "\na\nb\n", which holds
// "\na\n". A last line without a newline does not match.
bool HasLine(const std::string& output, const std::string& line) {
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace testing_support
