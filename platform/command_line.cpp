/*
 * Answers a lone help or version argument on standard output with status 0, lets a run without
 * arguments go on, and meets the rest with the usage on standard error.
 */
#include "platform/command_line.h"

#include <iostream>

namespace platform {

std::string_view ProgramVersion() { return TOLVANE_VERSION; }

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + std::string(ProgramVersion()) + "\n";
}

std::optional<int> AnswerCommandLine(int argc, char** argv, std::string_view program, std::string_view usage,
                                     int wrongArgumentStatus) {
    if (argc < 2) return std::nullopt;
    const std::string_view first = argv[1];
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version";
    if (argc == 2 && help) {
        std::cout << usage << std::flush;
        return 0;
    }
    if (argc == 2 && version) {
        std::cout << VersionLine(program) << std::flush;
        return 0;
    }
    // Help or version gets here only with more arguments behind it, so argv[2] exists: "--help x"
    // names x, and so does "x --help".
    const std::string_view unknown = help || version ? std::string_view(argv[2]) : first;
    std::cerr << program << ": unknown argument '" << unknown << "'\n" << usage << std::flush;
    return wrongArgumentStatus;
}

}  // namespace platform
