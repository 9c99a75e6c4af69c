// kavro-call as site staff run it, against the stand-in server.
#include "support/RunProgram.h"
#include "transport/FloodingPeer.h"
#include "support/StandinFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunningStandin;

// Runs kavro-call with `args` as a shell reads them.
ProgramRun KavroCall(const std::string& args) {
    // The shell splits the line, so a procedure name with a space must come in single quotes
    // within args: 'KRT UPLOAD' reaches the program as one argument.
    return testing_support::RunProgram("/bin/sh", {"-c", std::string(KAVRO_CALL) + " " + args});
}

// Ends with a blank, so a caller appends the procedure directly: port 5000 gives "localhost 5000
// ".
std::string Server(RunningStandin& s) { return "localhost " + std::to_string(s.port()) + " "; }

TEST(KavroCall, PrintsTheReplyLinesAndSaysGoodbye) {
    RunningStandin s{standin::Scenario{}};
    ProgramRun r = KavroCall("127.0.0.1 " + std::to_string(s.port()) + " 'QLN SIGNON SETUP'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "TOLVANE\nTLV\nTLV\n" + std::to_string(s.port()) + "\n\n0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(s.logHas("#BYE#"));
}

// Status 1 stands for a call that was made and failed, status 2 for a command line that cannot be
// used, such as a port that is not a number.
TEST(KavroCall, FailuresPrintTheErrorAndExitNonZero) {
    RunningStandin s{standin::Scenario{}};
    ProgramRun r = KavroCall("--time-limit 5 127.0.0.1 " + std::to_string(s.port()) + " 'KRT UPLOAD' X");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error encountered.\nFunction was: You are not signed on.\nError was: M Error - Use ^QTRAP\n");
    EXPECT_EQ(KavroCall("127.0.0.1 notaport X").status, 2);
}

TEST(KavroCall, AReplyThatDoesNotEndEndsTheCallInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves far more address space than the limit below";
#endif
    // More than kavro-call may take: without a bound on the reply it runs out of
    // memory long before the flood ends. The time limit is far off.
    testing_support::FloodingPeer peer(std::size_t{2} << 30);
    // The shell counts the limit in KiB, so 1048576 is 1 GiB of address space, half of the 2 GiB
    // the peer offers. The && keeps the program from running without a limit if it cannot be set,
    // and exec puts the program in the limited shell's place.
    ProgramRun r = testing_support::RunProgram(
        "/bin/sh", {"-c", "ulimit -v 1048576 && exec " + std::string(KAVRO_CALL) + " --time-limit 600 127.0.0.1 " +
                              std::to_string(peer.port()) + " 'QLN INTRO MSG'"});
    EXPECT_EQ(r.status, 1);
    // The exact text matters: it shows that the reply's bound ended the call, where running out of
    // memory or of time would also give a failure.
    EXPECT_EQ(r.err, "Error encountered.\nFunction was: reply longer than 64 MiB\nError was: WSAECONNABORTED\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(peer.SentWhole());
    // The peer may have sent more than the 64 MiB bound, since the socket buffers take in bytes
    // the program never reads. Half of the flood leaves ample room for that.
    EXPECT_LT(peer.sent(), std::size_t{1} << 30);
}

// Each --list option adds one entry, yet the server must see a single list parameter, placed after
// the literals wherever the options stood on the line. The log gives the kinds of the parameters
// and the number of entries in the list.
TEST(KavroCall, ListEntriesGoAsOneListParameterBehindTheLiterals) {
    RunningStandin s{standin::Scenario{}};
    ProgramRun r = KavroCall("--list 0=KEY --list 1=X " + Server(s) + "'KRT UPLOAD' L");
    EXPECT_EQ(r.status, 1);  // not signed on
    EXPECT_TRUE(s.logHas("\"KRT UPLOAD\" literal,list(2)"));
    // Behind PROCEDURE a literal may begin with dashes; an option named there is still one.
    r = KavroCall("--list=0=KEY " + Server(s) + "'KRT UPLOAD' -5 --bogus --list 1=X");
    EXPECT_EQ(r.status, 1);
    // The two literals are -5 and --bogus. The two entries are 0=KEY, where only the first = parts
    // the option from its value, and 1=X, named after the procedure.
    EXPECT_TRUE(s.logHas("\"KRT UPLOAD\" literal,literal,list(2)"));

    // An entry needs both an = and something before it. A context or a division is refused here
    // because no codes file is named to sign on with.
    for (const char* args : {"--list KEY", "--list =KEY", "--context 'KRT GUI UPLOAD'", "--division 500"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(KavroCall(std::string(args) + " " + Server(s) + "'KRT UPLOAD'").status, 2);
    }
    // Only the two calls further up reached the server; the four refused command lines ended
    // before connecting.
    EXPECT_EQ(s.server().SessionsServed(), 2);
}

// ---- Signed on ----------------------------------------------------------------

constexpr const char* kUsers = R"(
[server]
timeout = 180
[message]
line = Welcome.
line = Second line.
[user PHARMACIST,ONE]
access = PHARM1
verify = PHARM1PASS!
may_upload = yes
[user PHARMACIST,TWO]
access = PHARM2
verify = PHARM2PASS!
may_upload = yes
division = OUTPATIENT PHARMACY^501
division = MAIN PHARMACY^500
[user CLERK,SAM]
access = CLERK1
verify = CLERK1PASS!
may_upload = no
[user NEWHIRE,PAT]
access = NEW1
verify = CHANGEME1
must_change = yes
[user LOCKED,LEE]
access = LOCK1
verify = LOCK1PASS!
refused = yes
refused_text = This account is locked.
)";

// No action text belongs to this error, so the second line ends right after its colon and blank.
// The reason is printed ahead of these lines.
constexpr const char* kNotCompleted = "Error encountered.\nFunction was: \nError was: Sign-on was not completed.\n";
// The [message] lines of kUsers. They are expected on standard error, so that standard output
// holds nothing but the reply.
constexpr const char* kWelcome = "Welcome.\nSecond line.\n";
// Left open at the parenthesis: each case that uses it adds what was wrong with the reply and the
// rest of the error.
constexpr const char* kUnreadable = "Error encountered.\nFunction was: QLN AV CODE: the server's reply could not be read (";

fs::path WriteCodes(const RunningStandin& s, const std::string& text, fs::perms mode = fs::perms::owner_read |
                                                                                        fs::perms::owner_write) {
    const fs::path file = s.root().path() / "codes";
    // Binary mode keeps CR LF as written. The unnamed stream is closed at the end of this
    // statement, so the text is in the file before its mode changes.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // Set after the writing, so the mode is exact whatever the umask, and a file its owner may not
    // write, such as mode 0440, can still be filled.
    fs::permissions(file, mode);
    return file;
}

// The second line of a codes file, in capitals.
std::string VerifyCode(const std::string& codes) {
    // "PHARM1\r\nPHARM1PASS!\r\n" leaves "PHARM1PASS!\r\n" here and "PHARM1PASS!" after the next
    // step. A last line without a line end is taken to the end of the text.
    std::string rest = codes.substr(codes.find('\n') + 1);
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    // toupper takes only values of unsigned char or EOF, so a negative char must be cast first.
    for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return rest;
}

TEST(KavroCall, SignsOnWithTheCodesFileAndRunsTheCallInItsContext) {
    const std::string upload = "--context 'KRT GUI UPLOAD' --list 0=KEY ";
    struct Case {
        const char* name;
        // The bytes of the file. Small letters, CR LF and a missing last line end must all be
        // accepted.
        std::string codes;
        // Options only, either empty or ending with a blank, because the server's name follows
        // directly.
        std::string args;
        std::string procedure;
        // Tells whether the call went through, not what it answered: the clerk who may not upload
        // gets the reply 0 and still status 0.
        int status;
        std::string out;
        // All of standard error in its order: the welcome, then why the sign-on stopped, then the
        // closing error. Divisions are expected by name without regard to capitals, so "a
        // pharmacy" comes before "B PHARMACY", although B has the lower character code.
        std::string err;
        bool askCodes = true;
        std::string faults = "";  // the scenario's [faults] lines
    } cases[] = {
        {"may upload, codes in small letters", "pharm1\npharm1pass!\n", upload, "'KRT UPLOAD'", 0, "1\n", kWelcome},
        {"may not upload", "CLERK1\nCLERK1PASS!", upload, "'KRT UPLOAD'", 0, "0\n", kWelcome},
        {"CR LF lines", "PHARM1\r\nPHARM1PASS!\r\n", "", "'NQM IM HERE'", 0, "1\n", kWelcome},
        {"division named", "PHARM2\nPHARM2PASS!\n", "--division 500 " + upload, "'KRT UPLOAD'", 0, "1\n", kWelcome},
        {"divisions, none named", "PHARM2\nPHARM2PASS!\n", "", "'NQM IM HERE'", 1, "",
         std::string(kWelcome) + "The user has divisions; name one with --division CODE:\n"
                                 "  MAIN PHARMACY (500)\n  OUTPATIENT PHARMACY (501)\n" + kNotCompleted},
        {"divisions listed as a person reads them", "PHARM2\nPHARM2PASS!\n", "", "'NQM IM HERE'", 1, "",
         std::string(kWelcome) + "The user has divisions; name one with --division CODE:\n"
                                 "  a pharmacy (8)\n  B PHARMACY (7)\n" + kNotCompleted,
         true, "procedure QLN DIVISION GET = reply 2|1^B PHARMACY^7|2^a pharmacy^8"},
        {"division not the user's", "PHARM2\nPHARM2PASS!\n", "--division 999 ", "'NQM IM HERE'", 1, "",
         std::string(kWelcome) + "The user has no division \"999\"; name one with --division CODE:\n"
                                 "  MAIN PHARMACY (500)\n  OUTPATIENT PHARMACY (501)\n" + kNotCompleted},
        {"refused", "LOCK1\nLOCK1PASS!\n", "", "'NQM IM HERE'", 1, "",
         std::string("Sign-on refused: This account is locked.\n") + kNotCompleted},
        {"not accepted", "PHARM1\nWRONGPASS!\n", "", "'NQM IM HERE'", 1, "",
         std::string("Sign-on not accepted: Not a valid ACCESS CODE/VERIFY CODE pair.\n") + kNotCompleted},
        {"verify code to be changed", "NEW1\nCHANGEME1\n", "", "'NQM IM HERE'", 1, "",
         std::string("The verify code must be changed: sign on in the sign-on window to change it.\n") +
             kNotCompleted},
        {"no such context", "PHARM1\nPHARM1PASS!\n", "--context 'NO SUCH' ", "'NQM IM HERE'", 1, "",
         std::string(kWelcome) +
             "Error encountered.\nFunction was: The context 'NO SUCH' does not exist on server.\n"
             "Error was: M Error - Use ^QTRAP\n"},
        {"no codes asked", "PHARM1\nPHARM1PASS!\n", upload, "'KRT UPLOAD'", 0, "1\n", "", false},
        // The sign-on window's answers to replies it cannot read, or need not.
        {"the codes' reply too short to read", "PHARM1\nPHARM1PASS!\n", upload, "'KRT UPLOAD'", 1, "",
         kUnreadable + std::string("it has 5 lines; line 5 is needed)\nError was: Sign-on was not completed.\n"), true,
         "procedure QLN AV CODE = reply 1|0|0|||"},
        {"a count past the codes' reply", "PHARM1\nPHARM1PASS!\n", upload, "'KRT UPLOAD'", 1, "",
         kUnreadable + std::string("line 5 counts 2147483647 message lines, and the reply holds 1)\n"
                                   "Error was: Sign-on was not completed.\n"),
         true, "procedure QLN AV CODE = reply 1|0|0|||2147483647|one|"},
        {"the division's reply empty", "PHARM2\nPHARM2PASS!\n", "--division 500 " + upload, "'KRT UPLOAD'", 0,
         "1\n", kWelcome, true, "procedure QLN DIVISION SET = reply"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The inner parentheses make a std::string first; two plain character pointers could not
        // be added. A case without faults just gets an empty section.
        standin::Scenario sc = standin::Scenario::Parse(kUsers + ("[faults]\n" + k.faults + "\n"));
        sc.askCodes = k.askCodes;
        // Matters where the server does not ask for codes: the upload is then allowed as this
        // user. With codes it does not override them, as the clerk's refused upload shows.
        sc.autoUser = "PHARMACIST,ONE";
        // A new server for each case, so that the log holds this one run and nothing from the case
        // before.
        RunningStandin s{sc};
        const fs::path codes = WriteCodes(s, k.codes);
        ProgramRun r = KavroCall("--access-code-file '" + codes.string() + "' " + k.args + Server(s) + k.procedure);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.err, k.err);
        // Holds both ways: when the server asks for no codes, the call that carries them must not
        // be made even though a file was named.
        EXPECT_EQ(s.logHas("\"QLN AV CODE\""), k.askCodes);
        // The goodbye is due after a failed sign-on as well, not only after a finished call.
        EXPECT_TRUE(s.logHas("#BYE#"));
        // Codes are shown nowhere, not even by the server.
        const std::string verify = VerifyCode(k.codes);
        // A case needs a second line that is not empty: an empty text is found at the start of
        // every line and would fail here.
        for (const std::string& shown : s.log()) EXPECT_EQ(shown.find(verify), std::string::npos) << shown;
        EXPECT_EQ(r.out.find(verify), std::string::npos);
        EXPECT_EQ(r.err.find(verify), std::string::npos);
    }
}

TEST(KavroCall, RefusesACodesFileItCannotTrustBeforeSendingAnything) {
    using fs::perms;
    // Mode 0600. Each of the first four cases adds a single bit to it, so group_read gives 0640
    // and others_exec gives 0601.
    const perms own = perms::owner_read | perms::owner_write;
    struct Case {
        const char* name;
        std::string codes;
        perms mode;
        std::string err;  // after "kavro-call: the access code file "FILE" "
    } cases[] = {
        {"group may read", "PHARM1\nPHARM1PASS!\n", own | perms::group_read,
         "may be read or changed by others than its owner (mode 0640); make it its owner's alone: chmod 600 \"FILE\""},
        {"others may read", "PHARM1\nPHARM1PASS!\n", own | perms::others_read,
         "may be read or changed by others than its owner (mode 0604); make it its owner's alone: chmod 600 \"FILE\""},
        {"group may write", "PHARM1\nPHARM1PASS!\n", own | perms::group_write,
         "may be read or changed by others than its owner (mode 0620); make it its owner's alone: chmod 600 \"FILE\""},
        {"others may run it", "PHARM1\nPHARM1PASS!\n", own | perms::others_exec,
         "may be read or changed by others than its owner (mode 0601); make it its owner's alone: chmod 600 \"FILE\""},
        {"one line", "PHARM1PASS!\n", own,
         "must hold the access code on its first line and the verify code on its second"},
        {"empty verify code", "PHARM1\n\nPHARM1PASS!\n", own,
         "must hold the access code on its first line and the verify code on its second"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RunningStandin s{standin::Scenario::Parse(kUsers)};
        const std::string file = WriteCodes(s, k.codes, k.mode).string();
        ProgramRun r = KavroCall("--access-code-file '" + file + "' " + Server(s) + "'NQM IM HERE'");
        std::string err = "kavro-call: the access code file \"" + file + "\" " + k.err + "\n";
        // Only the chmod advice names the file a second time. The 6 is the length of "FILE" with
        // its two quotes, and the two cases about the contents have no such mark and stay as they
        // are.
        if (const auto at = err.find("\"FILE\""); at != std::string::npos) err.replace(at, 6, "\"" + file + "\"");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
        // The file is checked before any connection is made, so the server has neither a session
        // nor a log line.
        EXPECT_EQ(s.server().SessionsServed(), 0);
        EXPECT_TRUE(s.log().empty());
    }

    // One server for all the remaining refusals; the count at the end of the test covers them
    // together.
    RunningStandin s{standin::Scenario::Parse(kUsers)};
    const std::string missing = (s.root().path() / "none").string();
    EXPECT_EQ(KavroCall("--access-code-file '" + missing + "' " + Server(s) + "X").err,
              "kavro-call: cannot open the access code file \"" + missing + "\": No such file or directory\n");
    const std::string folder = s.root().path().string();
    // A folder can be opened for reading on Linux, so a successful open alone does not show that
    // there is a file to read.
    EXPECT_EQ(KavroCall("--access-code-file '" + folder + "' " + Server(s) + "X").err,
              "kavro-call: the access code file \"" + folder + "\" is not a regular file\n");
    // A FIFO is refused at once, never waited on for a writer.
    const std::string fifo = (s.root().path() / "fifo").string();
    // Without the FIFO the call would fail as for a missing file, so the test stops here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProgramRun r = KavroCall("--access-code-file '" + fifo + "' " + Server(s) + "X");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kavro-call: the access code file \"" + fifo + "\" is not a regular file\n");
    // Another user's file, however private: its codes are not the caller's to use.
    if (::geteuid() == 0) {
        // Written with the default mode 0600, which passes the check of the mode, so the owner is
        // the only ground left for refusing it.
        const std::string theirs = WriteCodes(s, "PHARM1\nPHARM1PASS!\n").string();
        // Giving a file away takes root's rights, hence the condition. Root can also open the file
        // afterwards, so the refusal must come from comparing owners.
        ASSERT_EQ(::chown(theirs.c_str(), 61001, 61000), 0);
        ProgramRun t = KavroCall("--access-code-file '" + theirs + "' " + Server(s) + "X");
        EXPECT_EQ(t.status, 2);
        EXPECT_EQ(t.err, "kavro-call: the access code file \"" + theirs +
                             "\" belongs to another user; only a file of your own is read\n");
    }
    EXPECT_EQ(s.server().SessionsServed(), 0);
}

// The demo's driver signs on with the codes of a file as kavro-call reads it,
// never with codes on its command line, which every user of the machine sees.
TEST(UploadDemo, TakesTheCodesFromAFileOfTheCallersOwnOnly) {
    RunningStandin s{standin::Scenario::Parse(kUsers)};
    auto demo = [](const std::vector<std::string>& args) {
        testing_support::ProgramEnvironment environment;
        // Lets the Qt program start on a machine without a display.
        environment.set = {"QT_QPA_PLATFORM=offscreen"};
        return testing_support::RunProgram(UPLOAD_DEMO, args, environment);
    };
    ProgramRun onTheLine = demo({"PHARM1", "PHARM1PASS!"});
    EXPECT_EQ(onTheLine.status, 2) << onTheLine.err;
    EXPECT_EQ(onTheLine.out, "");  // refused before the person does anything

    // Mode 0440: the missing write permission is no objection, the group's read permission is.
    const std::string open = WriteCodes(s, "PHARM1\nPHARM1PASS!\n", fs::perms::owner_read | fs::perms::group_read).string();
    ProgramRun refused = demo({"--access-code-file", open});
    EXPECT_EQ(refused.status, 2);
    // The same wording as kavro-call's, with the demo's own name in front; a change to that
    // message has to be made in both tests.
    EXPECT_EQ(refused.err, "upload-demo: the access code file \"" + open +
                               "\" may be read or changed by others than its owner (mode 0440); make it its "
                               "owner's alone: chmod 600 \"" + open + "\"\n");
    EXPECT_EQ(s.server().SessionsServed(), 0);
}

}  // namespace
