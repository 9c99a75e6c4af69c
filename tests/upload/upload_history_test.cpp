// The workstation's record of upload runs, against the stand-in server: every run,
// good or bad, is in the history with how far it got and how it ended, a run
// killed mid-way is there as unfinished, and the file holds no code and no
// invoice line. Plain code: no Qt Widgets linked.
#include "ScriptedSignon.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/settings.h"
#include "rpc/Trpck.h"
#include "support/QuietRunWindow.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"
#include "support/UploadSite.h"
#include "upload/UploadHistory.h"
#include "upload/UploadRun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace upload;

using namespace rpc;

namespace {

using testing_support::UploadSite;

// Fills in a fixed server and port and answers 1, after which the run goes on to use them. The
// port stays text, so a test can pass one that is no number. The closure captures copies, so it
// may outlive the arguments it was built from.
ServerChoice Chosen(std::string server, std::string port) {
    return [=](std::string& s, std::string& p) {
        s = server;
        p = port;
        return 1;
    };
}

// One run of the upload on the site's invoice, recorded; what the history was
// told on its error stream.
std::string RecordedUpload(UploadSite& site, const std::string& access, ServerChoice choose = {}) {
    // An empty choice means the site's own server, whose port is known only once the site is
    // running.
    if (!choose) choose = Chosen("127.0.0.1", std::to_string(site.port()));
    // Taken before the run, because a completed upload removes the invoice files from the drive.
    const CheckedFiles checked = site.Checked();
    // The password is built from the access code by a fixed rule. The search for secrets in the
    // first test builds the same text, so the two must change together.
    auto signon = InstallScriptedSignon(access, access + "PASS!");
    platform::testing::Reset();
    std::ostringstream errors;
    testing_support::QuietRunWindow window;
    {
        // The inner block destroys the record before the error stream is read, so a message
        // written as late as its destructor still counts. The run only borrows the record through
        // a raw pointer, and TRPCKavro, declared after it, goes first.
        auto record = history::NewHistoryRecord(errors);
        TRPCKavro kavro;
        // A run that ends in an exception is an expected case here. It is swallowed because the
        // callers judge the run by what the history holds, not by how RunUpload returned.
        try {
            RunUpload({kavro, window, DriveRunFiles(), choose, record.get()}, site.scrambledLines(), checked);
        } catch (...) {
        }
    }
    return errors.str();
}

// Makes the n-th "KRT UPLOAD" call of a run go wrong. What a number hits depends on the invoice:
// with 10 lines call 2 is the final batch and call 3 the closing call. With 1500 lines call 2 is
// the first batch and call 3 the final one, or the repeat of the first if call 2 failed.
standin::FaultRule FailUploadCall(int n, standin::FaultKind kind = standin::FaultKind::Error, int delayMs = 0) {
    standin::FaultRule rule;
    rule.procedure = "KRT UPLOAD";
    rule.procedureCall = n;  // 1 is "KEY", 2 the first batch (or the final one), ...
    rule.fault.kind = kind;
    rule.fault.delayMs = delayMs;
    rule.fault.text = "Upload store unavailable";
    return rule;
}

// The history's files as bytes: the database and its log.
std::string HistoryBytes() {
    // SQLite may leave recent changes in the write-ahead log, so a search of the main file alone
    // could miss them. The log need not exist, since SQLite normally deletes it when the last
    // connection closes, and a file that is absent is skipped.
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
        const std::filesystem::path file = history::HistoryPath().string() + suffix;
        if (std::filesystem::exists(file)) bytes += testing_support::TempRoot::readFile(file);
    }
    return bytes;
}

// Each row ends the run at a different point and states what the history must then hold. A new
// step or ending of the upload needs a row here.
TEST(UploadHistory, EveryRunSaysHowFarItGotAndHowItEnded) {
    const std::string serverError = "Error was: M Error - Use ^QTRAP";
    struct Case {
        const char* name;
        int lines;
        std::vector<standin::FaultRule> faults;
        std::string access;
        std::function<ServerChoice(UploadSite&)> choose;  // empty: this server
        std::string ending;
        std::string errorHas;  // "" for no error
        // Calls that failed do not count. When call 3 fails on 1500 lines, the first batch went
        // through at call 2 and the final one did not, so 1 is sent. When calls 2 and 3 both fail,
        // neither the batch nor its repeat went through, and both counts stay 0.
        long long sent, repeated;
        // As the sign-on said them: the accepted reply's user number, the division picked.
        std::string serverUser, division;
    } cases[] = {
        {"uploaded", 10, {}, "PHARM1", {}, "uploaded", "", 1, 0, "100", "MAIN PHARMACY (500)"},
        {"uploaded by a user of no division", 10, {}, "PHARM2", {}, "uploaded", "", 1, 0, "101", ""},
        // The line after a repeated batch goes as a batch of its own.
        {"uploaded after a batch went twice", 1500, {FailUploadCall(2)}, "PHARM1", {}, "uploaded", "", 2, 1, "100",
         "MAIN PHARMACY (500)"},
        {"a port that is not a whole number", 10, {}, "PHARM1",
         [](UploadSite&) { return Chosen("127.0.0.1", "92O0"); }, "stopped at server choice",
         "The port \"92O0\" of the server \"127.0.0.1\" is not a whole number.", 0, 0, "", ""},
        {"the connection fails", 10, {}, "PHARM1",
         [](UploadSite&) { return Chosen("127.0.0.1", std::to_string(testing_support::DeadPort())); },
         "stopped at sign-on", "WSAECONNREFUSED", 0, 0, "", ""},
        {"the sign-on is refused", 10, {}, "LOCK1", {}, "stopped at sign-on", "Sign-on was not completed.", 0, 0, "", ""},
        {"the first call fails", 10, {FailUploadCall(1)}, "PHARM1", {}, "refused at first call",
         "KAVRO ERROR: ", 0, 0, "100", "MAIN PHARMACY (500)"},
        {"the first call answers 0", 10, {}, "CLERK1", {}, "refused at first call",
         "Sorry, there was an error with the sign-on. Nothing uploaded", 0, 0, "103", ""},
        {"the repeated batch call fails too", 1500, {FailUploadCall(2), FailUploadCall(3)}, "PHARM1", {},
         "stopped at repeated batch", serverError, 0, 0, "100", "MAIN PHARMACY (500)"},
        {"the final batch fails", 1500, {FailUploadCall(3)}, "PHARM1", {}, "stopped at final batch", serverError, 1,
         0, "100", "MAIN PHARMACY (500)"},
        {"the closing call fails", 10, {FailUploadCall(3)}, "PHARM1", {}, "stopped at closing call", serverError, 1,
         0, "100", "MAIN PHARMACY (500)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new site for each row brings its own faults and an empty history, which is why exactly
        // one run is expected below.
        UploadSite site(c.faults);
        site.PutInvoice(c.lines);
        // Kept from before the upload as the reference for the checksums, since the files may be
        // gone afterwards.
        const CheckedFiles checked = site.Checked();
        // The row holds a function of the site rather than a finished choice, because the table is
        // built before any site exists.
        const ServerChoice choose = c.choose ? c.choose(site) : ServerChoice();
        EXPECT_EQ(RecordedUpload(site, c.access, choose), "") << "the history was written";

        const auto runs = history::ReadRuns();
        ASSERT_EQ(runs.size(), 1u);
        const history::Run& run = runs[0];
        EXPECT_EQ(history::EndingText(run), c.ending);
        // Both checks are needed: an empty errorHas is found in any text, so only the comparison
        // of emptiness catches an error recorded for a run that should have none.
        EXPECT_EQ(run.error.empty(), c.errorHas.empty()) << run.error;
        EXPECT_NE(run.error.find(c.errorHas), std::string::npos) << run.error;
        EXPECT_EQ(run.batchesSent, c.sent);
        EXPECT_EQ(run.batchesRepeated, c.repeated);
        EXPECT_EQ(run.lines, c.lines);
        EXPECT_EQ(run.h1, checked.invoiceChecksum);
        EXPECT_EQ(run.h2, checked.scrambledChecksum) << "the security line names the file's checksum";
        EXPECT_EQ(run.crc, checked.scrambledChecksum);
        // Holds for the rows with the bad port and the dead port too: the server is recorded once
        // it is chosen, before any connection succeeds.
        EXPECT_EQ(run.server, "127.0.0.1");
        EXPECT_EQ(run.serverUser, c.serverUser);
        EXPECT_EQ(run.division, c.division);
        EXPECT_FALSE(run.workstationUser.empty());
        EXPECT_FALSE(run.started.empty());
        EXPECT_FALSE(run.ended.empty());

        // Nothing secret and nothing of the invoice.
        const std::string bytes = HistoryBytes();
        for (const std::string& secret : {c.access, c.access + "PASS!", site.plainLines().at(0),
                                          site.scrambledLines().at(0), site.plainLines().back()})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
}

// Shows that the record is written as the run goes along: a killed process gets no chance to save
// anything at its end.
TEST(UploadHistory, AKilledRunIsThereUnfinishedAtItsStep) {
    // The closing call is held at the server until the run is killed.
    UploadSite site({FailUploadCall(3, standin::FaultKind::Delay, 120000)});
    site.PutInvoice(10);
    {
        // The upload runs in a process of its own, so that it can be killed without ending the
        // test.
        testing_support::StartedProgram child(HISTORY_CHILD_PROGRAM, {std::to_string(site.port())});
        // Waiting for the step to be announced makes sure the kill lands inside the closing call.
        // The server holds that call for 120000 ms, two minutes, which leaves ample time.
        ASSERT_TRUE(child.WaitForError("step: closing call"));
    }  // killed
    const auto runs = history::ReadRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(history::EndingText(runs[0]), "unfinished at closing call");
    // The empty end time goes with the "unfinished" ending. A run that was stopped by an error has
    // an end time, as the first test checks.
    EXPECT_EQ(runs[0].ended, "");
    // The ten lines went as one batch, at call 2, and that was already counted when the closing
    // call began.
    EXPECT_EQ(runs[0].batchesSent, 1);
    EXPECT_EQ(runs[0].lines, 10);
}

// A history that cannot be written is said once and the upload goes on; a damaged
// one is never written over, and reading it says what is wrong.
TEST(UploadHistory, AHistoryThatCannotBeWrittenIsSaidOnceAndTheUploadGoesOn) {
    struct Case {
        const char* name;
        // Run only once the site is up. HistoryPath is looked up inside the function because the
        // table is built before the site exists.
        std::function<void()> spoil;
        bool readFails;
    } cases[] = {
        {"a folder in its place", [] { std::filesystem::create_directory(history::HistoryPath()); }, true},
        {"a link in its place",
         [] { std::filesystem::create_symlink(history::HistoryPath().string() + ".elsewhere", history::HistoryPath()); },
         true},
        {"a damaged file",
         [] {
             // The file must not be empty: SQLite takes a file of no bytes for a new database,
             // while 4096 bytes without its header are no database.
             std::ofstream(history::HistoryPath(), std::ios::binary) << std::string(4096, 'x');
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadSite site;
        site.PutInvoice(10);
        c.spoil();
        // Only the damaged file has contents to compare. The folder is no regular file, and
        // neither is the link, because is_regular_file follows it to a target that does not exist.
        const std::string before = std::filesystem::is_regular_file(history::HistoryPath())
                                       ? testing_support::TempRoot::readFile(history::HistoryPath())
                                       : "";
        const std::string said = RecordedUpload(site, "PHARM1");
        EXPECT_EQ(site.RecordedLines(), site.plainLines()) << "uploaded all the same";
        // The upload got as far as clearing the drive, so the failing history did not cut it short
        // near the end either.
        EXPECT_FALSE(site.InvoiceFilesThere());
        EXPECT_NE(said.find("the upload history " + history::HistoryPath().string() + " cannot be written"),
                  std::string::npos)
            << said;
        // The first and the last occurrence being the same place means there is one. If there were
        // none the two would be equal as well, which the check before this rules out.
        EXPECT_EQ(said.find("cannot be written"), said.rfind("cannot be written")) << "said once: " << said;
        // Asked again after the run: had the history been written through the link, its target
        // would now be a regular file with contents, and the comparison with the empty text would
        // fail.
        if (std::filesystem::is_regular_file(history::HistoryPath())) {
            EXPECT_EQ(testing_support::TempRoot::readFile(history::HistoryPath()), before) << "nothing lost";
        }
        if (c.readFails) {
            try {
                history::ReadRuns();
                // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test.
                ADD_FAILURE() << "read as if it were a history";
            } catch (const history::HistoryError& e) {
                EXPECT_EQ(std::string(e.what()).rfind("the upload history " + history::HistoryPath().string() +
                                                      " cannot be read: ", 0),
                          0u)
                    << e.what();
            }
        }
    }
}

TEST(UploadHistory, NewestFirstOldRunsGoAndTheFileIsTheGroupsOnly) {
    testing_support::TempRoot root;
    // The shortest run that leaves an entry. Each call makes a new record, so a changed setting is
    // met by the next run.
    const auto runOnce = [](std::ostream& errors) {
        auto record = history::NewHistoryRecord(errors);
        record->Begin(CheckedFiles{}, 3);
        record->Step(upload_step::kServerChoice);
        record->Stopped("cancelled");
    };
    std::ostringstream errors;
    runOnce(errors);
    runOnce(errors);
    ASSERT_EQ(errors.str(), "");
    struct stat st {};
    ASSERT_EQ(::stat(history::HistoryPath().c_str(), &st), 0);
    // The mode is compared exactly: the group must be able to write, and others get nothing,
    // whatever the umask of the process would have given.
    EXPECT_EQ(st.st_mode & 0777, 0660u);

    // Run 1 made 500 days old, run 2 200 days.
    {
        // The start times are changed in the database itself, since a run is stamped with the
        // current time. Dates in this form sort as text in the order of time.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(history::HistoryPath().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "UPDATE run SET started = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-500 days') WHERE id = 1;"
                               "UPDATE run SET started = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-200 days') WHERE id = 2;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The ids are kept in the order ReadRuns gives them, so each comparison below checks the order
    // as well as which runs are left.
    const auto ids = [] {
        std::vector<long long> out;
        for (const auto& run : history::ReadRuns()) out.push_back(run.id);
        return out;
    };
    const auto setDays = [](const std::string& days) {
        platform::RegistryKey::OpenWrite(history::kSettingsKey)->WriteText(history::kKeepDaysValue, days);
    };

    setDays("not a number");  // never taken for the default: nothing goes
    // This complaint goes to a stream of its own, so that the other one can still be checked for
    // being empty at the end.
    std::ostringstream refused;
    runOnce(refused);
    EXPECT_EQ(ids(), (std::vector<long long>{3, 2, 1}));
    EXPECT_NE(refused.str().find("is \"not a number\", not a number of days; no old upload is removed"),
              std::string::npos)
        << refused.str();

    setDays("");  // the default, 400 days
    runOnce(errors);
    // Run 4 removes run 1, whose 500 days are over the 400. Run 2, at 200 days, stays.
    EXPECT_EQ(ids(), (std::vector<long long>{4, 3, 2}));
    setDays("100");
    runOnce(errors);
    // With 100 days to keep, run 5 removes run 2 as well. Runs 3 to 5 started just now.
    EXPECT_EQ(ids(), (std::vector<long long>{5, 4, 3}));
    EXPECT_EQ(errors.str(), "");

    // --since: runs started that day or later.
    EXPECT_EQ(history::ReadRuns("2000-01-01").size(), 3u);
    // Both dates lie far from the present, so the result does not depend on the day the test runs.
    EXPECT_EQ(history::ReadRuns("9999-01-01").size(), 0u);
}

// Site staff's view: the command lists, shows and gives JSON of what was recorded.
TEST(UploadHistory, TheCommandListsShowsAndGivesJson) {
    testing_support::TempRoot root;
    std::ostringstream errors;
    // The order fixes the ids the commands below ask for: run 1 is the stopped one, run 2 the
    // uploaded one.
    for (const char* end : {"stopped", "uploaded"}) {
        auto record = history::NewHistoryRecord(errors);
        CheckedFiles checked;
        checked.invoiceChecksum = "0A1B2C3D";
        // The fourth piece is the checksum shown as H2, and the third repeats the one shown as H1.
        checked.securityLine = "CRC^INVOICE.DAT^0A1B2C3D^99AA77BB";
        checked.scrambledChecksum = "99AA77BB";
        record->Begin(checked, 12);
        record->Step(upload_step::kServerChoice);
        record->ServerChosen("pharmacy-m", "9200");
        record->Step(upload_step::kSignOn);
        if (std::string(end) == "stopped") {
            // The line break and the quotes are there to test the output: the text form must put
            // the error on one line, with a space for the break, and JSON must escape both.
            record->Stopped("Error encountered.\nError was: \"refused\"");
            // Run 1 never signs on, which is why its server user is shown as not known.
            continue;
        }
        record->SignedOn("100", "MAIN PHARMACY (500)");
        record->Uploaded();
    }
    ASSERT_EQ(errors.str(), "");
    const std::string program = TOLVANE_HISTORY_PROGRAM;
    using testing_support::RunProgram;

    const auto list = RunProgram(program, {});
    EXPECT_EQ(list.status, 0) << list.err;
    const auto lines = [](const std::string& out) {
        std::vector<std::string> split;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) split.push_back(line);
        return split;
    };
    const auto listed = lines(list.out);
    ASSERT_EQ(listed.size(), 2u) << list.out;
    EXPECT_EQ(listed[0].rfind("2  ", 0), 0u) << "newest first: " << list.out;
    EXPECT_NE(listed[0].find("  pharmacy-m,9200  12 lines  uploaded"), std::string::npos) << listed[0];
    EXPECT_NE(listed[1].find("  12 lines  stopped at sign-on"), std::string::npos) << listed[1];

    const auto shown = RunProgram(program, {"show", "1"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    for (const char* line : {"invoice H1: 0A1B2C3D", "security H2: 99AA77BB", "ending: stopped at sign-on",
                             "error: Error encountered. Error was: \"refused\"", "server user: (not known)"})
        EXPECT_TRUE(testing_support::HasLine(shown.out, line)) << line << "\n" << shown.out;

    const auto signedOn = RunProgram(program, {"show", "2"});
    for (const char* line : {"server user: 100", "division: MAIN PHARMACY (500)", "ending: uploaded"})
        EXPECT_TRUE(testing_support::HasLine(signedOn.out, line)) << line << "\n" << signedOn.out;
    const auto signedOnJson = RunProgram(program, {"--json", "show", "2"});
    EXPECT_NE(signedOnJson.out.find("\"server_user\": \"100\""), std::string::npos) << signedOnJson.out;
    EXPECT_NE(signedOnJson.out.find("\"division\": \"MAIN PHARMACY (500)\""), std::string::npos) << signedOnJson.out;

    const auto json = RunProgram(program, {"--json", "show", "1"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"error\": \"Error encountered.\\u000aError was: \\\"refused\\\"\""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"ended\": \""), std::string::npos) << json.out;
    // The date is joined to the option with "=" here and given as a separate argument below, so
    // both forms are covered. In JSON a list is an array, even though showing a single run is not
    // checked for one.
    const auto all = RunProgram(program, {"--json", "--since=2000-01-01"});
    EXPECT_EQ(all.out.front(), '[');
    EXPECT_NE(all.out.find("\"id\": 2"), std::string::npos);
    EXPECT_EQ(RunProgram(program, {"--since", "9999-12-31"}).out, "");

    // The status tells the kinds of failure apart: 1 for a proper request whose run is not there,
    // 2 for a command line that makes no sense. A history that cannot be read gives 3, as checked
    // further down.
    struct Refused {
        std::vector<std::string> args;
        int status;
        std::string said;
    } refused[] = {
        {{"show", "3"}, 1, "tolvane-history: no run 3 in the upload history"},
        {{"--since", "21.12.2026"}, 2, "tolvane-history: the date '21.12.2026' is not of the form YYYY-MM-DD"},
        {{"show", "x"}, 2, "tolvane-history: 'x' is not the number of a run"},
        {{"shw", "1"}, 2, "tolvane-history: unknown command 'shw'"},
        {{"--bogus"}, 2, "tolvane-history: unrecognized option '--bogus'"},
    };
    for (const auto& r : refused) {
        const auto run = RunProgram(program, r.args);
        EXPECT_EQ(run.status, r.status) << r.said;
        EXPECT_TRUE(testing_support::HasLine(run.err, r.said)) << run.err;
    }

    // A damaged history: said, status 3, the file left as it was.
    std::filesystem::remove(history::HistoryPath().string() + "-wal");
    // Both side files go before the database is overwritten. SQLite prefers pages in its log to
    // those in the main file, so a leftover log could hide the damage.
    std::filesystem::remove(history::HistoryPath().string() + "-shm");
    std::ofstream(history::HistoryPath(), std::ios::binary | std::ios::trunc) << "not a database at all";
    const auto damaged = RunProgram(program, {});
    EXPECT_EQ(damaged.status, 3);
    EXPECT_NE(damaged.err.find("tolvane-history: the upload history " + history::HistoryPath().string() +
                               " cannot be read: "),
              std::string::npos)
        << damaged.err;
    EXPECT_EQ(testing_support::TempRoot::readFile(history::HistoryPath()), "not a database at all");
}

// As the package lays the machine root out: the folder the group may only read,
// the history and its log made empty for the group to write. A clerk of the group
// who is not their owner records a run in it.
TEST(UploadHistory, AClerkOfTheGroupRecordsInTheHistoryThePackageMade) {
    // Changing the owner of files and starting a program as another user both need root, so
    // elsewhere the test is skipped rather than failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr int kClerk = 4242;  // runs with group 4242 alone
    UploadSite site;
    site.PutInvoice(10);
    const auto root = site.root().path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(::chown(entry.path().c_str(), 0, kClerk), 0) << entry.path();
    // The iterator above visits what is inside the root but not the root itself.
    ASSERT_EQ(::chown(root.c_str(), 0, kClerk), 0);
    // The group may enter and list this folder but create nothing in it. The drive gets group
    // write as well, because the upload has to remove the invoice files there.
    ASSERT_EQ(::chmod(root.c_str(), 02750), 0);
    ASSERT_EQ(::chmod(site.root().drive().c_str(), 02770), 0);
    for (const char* name : {"registry.db", "registry.db-wal", "registry.db-shm"})
        if (std::filesystem::exists(root / name)) ::chmod((root / name).c_str(), 0640);
    // All three must exist beforehand: the clerk cannot create the log or the shared-memory file
    // in a folder the group may not write. An empty history.db is a valid start, since SQLite
    // treats it as a new database.
    for (const char* name : {"history.db", "history.db-wal", "history.db-shm"}) {
        std::ofstream(root / name).close();
        ASSERT_EQ(::chown((root / name).c_str(), 0, kClerk), 0);
        ASSERT_EQ(::chmod((root / name).c_str(), 0660), 0);
    }
    testing_support::ProgramEnvironment clerk;
    clerk.user = kClerk;
    const auto run = testing_support::RunProgram(HISTORY_CHILD_PROGRAM, {std::to_string(site.port())}, clerk);
    // The status alone would not do: an upload goes on even when its history cannot be written, so
    // the error output is searched too.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("cannot be written"), std::string::npos) << run.err;

    const auto runs = history::ReadRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(history::EndingText(runs[0]), "uploaded");
    EXPECT_EQ(runs[0].workstationUser, "uid 4242") << "a user the passwd file does not name";
    EXPECT_EQ(site.RecordedLines(), site.plainLines());
    // The run had to manage with the three files made above, without a rollback journal beside
    // them.
    EXPECT_FALSE(std::filesystem::exists(root / "history.db-journal"));
}

}  // namespace
