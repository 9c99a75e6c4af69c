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
};

// Runs `program` with `args`, standard input empty, and waits for it. A program
// still running after a minute is killed, so that one waiting on a window no one
// sees fails the test instead of hanging it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramEnvironment& environment = {});

// Whether `output` holds `line` as a whole line (a platform may add its own).
bool HasLine(const std::string& output, const std::string& line);

}  // namespace testing_support
