// kavro-call as site staff run it, against the stand-in server.
#include "transport/StandinFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

namespace {

struct CommandRun {
    int status;
    std::string output;
};

CommandRun KavroCall(const std::string& args) {
    std::string command = std::string(KAVRO_CALL) + " " + args + " 2>&1";
    CommandRun r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

TEST(KavroCall, PrintsTheReplyLinesAndSaysGoodbye) {
    testing_support::RunningStandin s{standin::Scenario{}};
    CommandRun r = KavroCall("127.0.0.1 " + std::to_string(s.port()) + " 'QLN SIGNON SETUP'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "TOLVANE\nTLV\nTLV\n9200\n\n0\n");
    EXPECT_TRUE(s.logHas("#BYE#"));
}

TEST(KavroCall, FailuresPrintTheErrorAndExitNonZero) {
    testing_support::RunningStandin s{standin::Scenario{}};
    CommandRun r = KavroCall("--time-limit 5 127.0.0.1 " + std::to_string(s.port()) + " 'KRT UPLOAD' X");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error encountered.\nFunction was: You are not signed on.\nError was: M Error - Use ^QTRAP\n");
    EXPECT_EQ(KavroCall("127.0.0.1 notaport X").status, 2);
}

}  // namespace
