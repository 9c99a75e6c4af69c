// One of the system's programs, run as site staff or a vendor's job runs it:
// its own process, arguments, its environment, what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not end by itself
    std::string out;
    std::string err;
};

struct ProgramEnvironment {
    std::vector<std::string> unset;  // names taken out of this process's environment
    std::vector<std::string> set;    // "NAME=value", added after
    std::string outputFile;          // when set, standard output goes there (out stays empty)
    int user = -1;                   // run by root: as this user id, with the same group id alone
};

// Runs `program` with `args`, standard input empty, and waits for it. A program
// still running after a minute is killed, so that one waiting on a window no one
// sees fails the test instead of hanging it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramEnvironment& environment = {});

// A program started and left running, for what a test does while it runs: its
// standard error is read as it comes. Killed when still running at the end.
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& args,
                   const ProgramEnvironment& environment = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Waits until its standard error holds `text`, or it has ended, or a minute
    // has passed; whether it holds it.
    bool WaitForError(const std::string& text);
    // Waits for it to end (killing it after a minute) and gives what it did.
    ProgramRun Wait();

private:
    bool ReadSome(int timeoutMs);
    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string errText_;
    bool done_ = false;
};

// Whether `output` holds `line` as a whole line (a platform may add its own).
inline bool HasLine(const std::string& output, const std::string& line) {
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace testing_support
