// RunProgram on Windows: CreateProcess with standard output and error to
// temporary files, the environment changed around the start.
#include "RunProgram.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace testing_support {
namespace {

// The inherit flag in the security attributes makes the handle pass to the child, which
// CreateProcess does only for handles so marked. Sharing read, write and delete lets the file be
// opened again while another handle to it is still held.
HANDLE Inheritable(const std::filesystem::path& file, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadBack(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the removal, because Windows refuses to delete a file that this stream still
    // holds open. The error_code form of remove keeps a failed deletion from throwing.
    in.close();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    // Text the C runtime wrote in text mode: CR LF is a line end.
    std::string lines;
    // Drops a CR only when an LF follows, so "a\r\nb\rc" becomes "a\nb\rc" and a CR at the very
    // end stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

// The quotes keep an argument with blanks, or an empty one, as a single argument: say "hi" becomes
// "say \"hi\"".
std::string Quoted(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramEnvironment& environment) {
    // The child inherits this process's environment as it is at the start.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    // SetEnvironmentVariableA leaves the C runtime's copy, which getenv reads, unchanged, so a
    // name changed twice is saved with its original value both times. A null value removes the
    // variable.
    auto change = [&](const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        SetEnvironmentVariableA(name.c_str(), value);
    };
    for (const std::string& name : environment.unset) change(name, nullptr);
    for (const std::string& entry : environment.set) {
        // Splits at the first '=', so "A=b=c" sets A to "b=c".
        const std::size_t eq = entry.find('=');
        change(entry.substr(0, eq), entry.substr(eq + 1).c_str());
    }

    static int serial = 0;
    const auto temp = std::filesystem::temp_directory_path();
    // The process id keeps parallel test processes apart, the counter successive runs within one
    // process.
    const std::string stem = "tolvane-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
    const std::filesystem::path outFile =
        environment.outputFile.empty() ? temp / (stem + ".out") : std::filesystem::path(environment.outputFile);
    const std::filesystem::path errFile = temp / (stem + ".err");

    ProgramRun run;
    HANDLE out = Inheritable(outFile, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = Inheritable(errFile, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    // Without this flag the three handles below are ignored.
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    std::string commandLine = Quoted(program);
    for (const std::string& arg : args) commandLine += " " + Quoted(arg);
    PROCESS_INFORMATION process{};
    // The null environment argument gives the child a copy of this process's block as changed
    // above, so the old values can go back straight after the call, while the child still runs.
    const bool started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &start, &process);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        SetEnvironmentVariableA(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    CloseHandle(out);
    CloseHandle(err);
    CloseHandle(in);
    if (started) {
        // A program still running after a minute is ended, as on POSIX.
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 255);
        DWORD code = 0;
        // Code 255, whether from the time limit or from the program itself, leaves run.status at
        // its initial value, as does a failed start.
        if (GetExitCodeProcess(process.hProcess, &code) && code != 255) run.status = static_cast<int>(code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // A file the caller named is left in place and run.out stays unfilled; only the temporary one
    // is read and removed.
    if (environment.outputFile.empty()) run.out = ReadBack(outFile);
    run.err = ReadBack(errFile);
    return run;
}

}  // namespace testing_support
