// Starting the client agent on Windows: the program found on the search path or
// at a folder setting's path, never in the current folder, shown with the show
// mode given, reached by none of the starter's handles.
#include "platform/net.h"
#include "platform/process.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

const char* const kProbe = "tolvane-start-probe.exe";

// The environment variable set for the test's span, then as it was.
class EnvironmentValue {
public:
    EnvironmentValue(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t old[32767];
        const DWORD n = GetEnvironmentVariableW(name, old, 32767);
        had_ = n > 0;
        if (had_) old_.assign(old, n);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~EnvironmentValue() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

// The probe copied into a folder of the test's own, and what it reports.
class ProcessStart : public ::testing::Test {
protected:
    ProcessStart()
        : folder_(root_.path() / "agent"), report_(root_.path() / "report.txt"),
          eventName_(L"tolvane-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     root_.path().filename().wstring()),
          done_(CreateEventW(nullptr, TRUE, FALSE, eventName_.c_str())),
          reportVar_(L"TOLVANE_PROBE_REPORT", report_.wstring()), eventVar_(L"TOLVANE_PROBE_EVENT", eventName_) {
        fs::create_directories(folder_);
        fs::copy_file(fs::absolute(START_PROBE), folder_ / kProbe);
    }
    ~ProcessStart() override { CloseHandle(done_); }

    // Waits for the probe to say it ran; its report, or nothing when it never did.
    std::string Report() {
        if (WaitForSingleObject(done_, 60000) != WAIT_OBJECT_0) return {};
        std::ifstream in(report_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string narrow;
        for (std::size_t i = 0; i + 1 < text.str().size(); i += 2) narrow += text.str()[i];  // UTF-16 LE, ASCII here
        return narrow;
    }
    bool Started() const { return WaitForSingleObject(done_, 0) == WAIT_OBJECT_0; }

    testing_support::TempRoot root_;
    fs::path folder_;
    fs::path report_;
    std::wstring eventName_;
    HANDLE done_;
    EnvironmentValue reportVar_;
    EnvironmentValue eventVar_;
};

TEST_F(ProcessStart, AProgramOnTheSearchPathStartsWithTheShowModeAndNothingOfOurs) {
    // A socket of ours and a handle made inheritable on purpose: neither reaches it.
    const platform::net::SocketHandle socket = platform::net::CreateStreamSocket();
    ASSERT_NE(socket, platform::net::kInvalidSocket);
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(socket), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    EnvironmentValue handles(L"TOLVANE_PROBE_HANDLES", std::to_wstring(socket) + L"," +
                                                           std::to_wstring(reinterpret_cast<std::uintptr_t>(event)));
    EnvironmentValue path(L"PATH", L"C:\\windows\\system32;relative\\bin;" + folder_.wstring());

    EXPECT_EQ(platform::StartProgram(kProbe, 4), 0);
    const std::string report = Report();
    EXPECT_NE(report.find("show=4\n"), std::string::npos) << report;
    EXPECT_NE(report.find("feedback=1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("command=\"" + (folder_ / kProbe).string() + "\"\n"), std::string::npos) << report;
    EXPECT_NE(report.find("handle=0\nhandle=0\n"), std::string::npos) << report;
    CloseHandle(event);
    platform::net::CloseSocket(socket);
}

TEST_F(ProcessStart, AFolderSettingsPathStartsTheProgramThere) {
    fs::create_directories(root_.drive() / "Kavro");
    fs::copy_file(folder_ / kProbe, root_.drive() / "Kavro" / "Pendix.Exe");
    EXPECT_EQ(platform::StartProgram("C:\\Kavro\\Pendix.Exe", 1), 0);
    EXPECT_NE(Report().find("show=1\n"), std::string::npos);
}

TEST_F(ProcessStart, TheProgramOutlivesTheProgramThatStartedIt) {
    const std::wstring goName = eventName_ + L"-go";
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, goName.c_str());
    EnvironmentValue goVar(L"TOLVANE_PROBE_GO", goName);
    EnvironmentValue path(L"PATH", folder_.wstring());
    const auto starter = testing_support::RunProgram(START_THEN_END, {kProbe});
    EXPECT_EQ(starter.status, 0) << starter.err;
    // The starter has ended; the probe is still there, waiting to be let go on.
    EXPECT_FALSE(Started());
    SetEvent(go);
    EXPECT_NE(Report().find("show=4\n"), std::string::npos);
    CloseHandle(go);
}

TEST_F(ProcessStart, NamesThatFindNoProgramStartNothing) {
    // The probe is in the current folder, and nowhere on the search path.
    EnvironmentValue path(L"PATH", L"C:\\windows\\system32;.;agent");
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    const struct { const char* name; } cases[] = {
        {kProbe},                            // the current folder is not searched
        {"no-such-program.exe"},             // on no folder of the search path
        {"C:\\Kavro\\no-such-program.exe"},  // a folder setting's path without the file
        {"agent\\tolvane-start-probe.exe"},  // a relative path
        {"..\\agent\\tolvane-start-probe.exe"},
        {""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::StartProgram(c.name, 4), ENOENT);
    }
    fs::current_path(before);
    EXPECT_FALSE(Started());
}

}  // namespace
