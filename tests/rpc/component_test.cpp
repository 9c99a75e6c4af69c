// The client component and its connect sequence against the stand-in server on
// loopback, with the sign-on windows scripted: shared sessions and who closes
// them, the sign-on step and the caller's state around it, the keep-alive, the
// call failures, the context call, and the client agent.
#include "rpc/Trpck.h"

#include "platform/convert.h"
#include "platform/cursor.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "rpc/Nqmut1.h"
#include "rpc/Rpckerr.h"
#include "rpc/SignonInterface.h"
#include "shared/Hash.h"
#include "shared/MFunStr.h"
#include "support/BrokenStore.h"
#include "support/StandinFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace rpc;

namespace {

namespace fs = std::filesystem;
using standin::FaultKind;
using testing_support::RunningStandin;
using testing_support::TempRoot;

constexpr const char* kComponentKey = "Software\\Tolvane\\Kavro";
// The text of failure 20004 as the component words it. The line for the function is empty because
// the sign-on step names no action.
constexpr const char* kNotCompleted = "Error encountered.\nFunction was: \nError was: Sign-on was not completed.";

// ---- The stand-in's users and faults ------------------------------------------

standin::User MakeUser(std::string name, std::string access, std::string verify) {
    // The flags not set here keep the scenario's defaults; Users turns on the ones that make a
    // sign-on fail.
    standin::User u;
    u.name = std::move(name);
    u.access = std::move(access);
    u.verify = std::move(verify);
    u.mayUpload = true;
    return u;
}

// The four users stand for four courses of a sign-on: straight through, a division to choose, a
// verify code that must be changed, and a refusal. The default of 180 seconds is also what the
// server information call returns, and it leads to a keep-alive interval of 81000 ms.
standin::Scenario Users(int timeoutSeconds = 180) {
    standin::Scenario sc;
    sc.timeoutSeconds = timeoutSeconds;
    sc.users.push_back(MakeUser("PHARMACIST,ONE", "PHARM1", "PHARM1PASS!"));
    standin::User two = MakeUser("PHARMACIST,TWO", "PHARM2", "PHARM2PASS!");
    two.divisions = {{"MAIN PHARMACY", "500"}, {"OUTPATIENT PHARMACY", "501"}};
    sc.users.push_back(two);
    standin::User changing = MakeUser("NEWHIRE,PAT", "NEW1", "CHANGEME1");
    changing.mustChange = true;
    sc.users.push_back(changing);
    standin::User locked = MakeUser("LOCKED,LEE", "LOCK1", "LOCK1PASS!");
    locked.refused = true;
    sc.users.push_back(locked);
    return sc;
}

standin::FaultRule FaultOn(std::string procedure, FaultKind kind, std::string text = {}) {
    standin::FaultRule r;
    r.procedure = std::move(procedure);
    r.fault.kind = kind;
    r.fault.text = std::move(text);
    return r;
}

// The procedures the server was called with, in order.
std::vector<std::string> Calls(RunningStandin& s) {
    // The name is whatever stands between the first pair of quotes after " call ". For a line
    // without that word the search for a quote starts at the line's end, finds nothing, and the
    // line is skipped.
    std::vector<std::string> calls;
    for (const std::string& line : s.log()) {
        const std::size_t call = line.find(" call ");
        const std::size_t open = line.find('"', call == std::string::npos ? line.size() : call);
        if (open == std::string::npos) continue;
        calls.push_back(line.substr(open + 1, line.find('"', open + 1) - open - 1));
    }
    return calls;
}

// Exact matches only. The connect makes calls of its own, so expected counts have to include them:
// after one EstablishContext on an open session, for example, "NQM CREATE CONTEXT" stands at 2.
int Count(const std::vector<std::string>& calls, const std::string& procedure) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), procedure));
}

// ---- The sign-on windows, scripted ----------------------------------------------

// Makes the real sign-on calls through the component, as the windows do, with
// codes typed by the script; or cancels. Counts what the sequence asked of it.
class ScriptedSignon : public SignonInterface {
public:
    // The codes default to the first user, who is given no divisions, so an untouched script signs
    // on without a choice. Tests change these fields after Start, because Start puts the defaults
    // back.
    std::string access = "PHARM1";
    std::string verify = "PHARM1PASS!";
    bool cancelWindow = false;
    bool chooseDivision = true;

    // How often the connect sequence used each step. A new sign-on raises created, while a
    // component that joins an open session leaves it alone; created and disposed must end up equal
    // even when the connect fails.
    int created = 0, shown = 0, divisionChecks = 0, disposed = 0;

    void CreateWindow() override {
        ++created;
        // One script object serves several sign-ons, so a failure kept from the session before
        // must not be taken for one of this session.
        setupFailure_ = nullptr;
    }
    // The component is borrowed, not owned, and must be set before the methods that make calls,
    // since they run their procedures on it and read its results.
    void SetSignonComponent(TRPCKavro* component) override { component_ = component; }
    bool RunSignOn() override {
        try {
            Run(*component_, "QLN SIGNON SETUP");
        } catch (const EKavroError&) {
            // The failure is kept for SetupFailure instead of being thrown from here, and
            // current_exception preserves its type and text for a later rethrow. The true returned
            // does not by itself bring up the window: the test with a failing set-up call expects
            // it to be shown 0 times.
            setupFailure_ = std::current_exception();
            return true;
        }
        // A "1" in the sixth line means that the server needs no codes, and the sequence then goes
        // on without the window. A shorter reply reads as empty there and so counts as codes
        // needed.
        return Line(5) != "1";
    }
    std::exception_ptr SetupFailure() const override { return setupFailure_; }
    int ShowModal() override {
        ++shown;
        // A cancelled window sends nothing to the server; it returns the same 0 as codes that were
        // not accepted, so both end in the same failure.
        if (cancelWindow) return 0;
        TParamRecord& codes = component_->Param(0);
        codes.SetKind(pkLiteral);
        // Both codes travel as one literal, joined by a semicolon before they are scrambled, for
        // example "PHARM1;PHARM1PASS!". The parameter has to be filled before Run, which sends
        // whatever the component holds.
        codes.SetValue(Scramble(access + ";" + verify));
        Run(*component_, "QLN AV CODE");
        // Any one of three marks makes the sign-on fail: "0" in the first line, or "1" in the
        // second or third. Line gives an empty text for a missing line, so a short reply does not
        // trip the tests for "1".
        return Line(1) != "1" && Line(2) != "1" && Line(0) != "0" ? 1 : 0;
    }
    bool CheckDivision(const std::string&, TRPCKavro* component) override {
        ++divisionChecks;
        Run(*component, "QLN DIVISION GET");
        // The first line must be a whole number: StrToInt throws on anything else, and that
        // failure leaves CheckDivision as it is.
        const int count = platform::StrToInt(Line(0));
        if (count == 0) return true;
        // Zero divisions was answered with true just before, so chooseDivision matters only when
        // there is something to choose. A negative count fails in the same way as a cancelled
        // choice.
        if (count < 0 || !chooseDivision) return false;
        component->Param(0).SetKind(pkLiteral);
        // Takes the first division offered. Its third "^" piece is sent back, so a line of the
        // form A^B^500 would send 500. The value is read from the results before Run replaces
        // them.
        component->Param(0).SetValue(Piece(Line(1), "^", 3));
        Run(*component, "QLN DIVISION SET");
        return true;
    }
    void DisposeWindow() override { ++disposed; }

private:
    // Parameters are not touched here, so callers fill them first. Failures of the call are passed
    // on to the caller; RunSignOn is the one place in this class that catches them.
    void Run(TRPCKavro& component, const char* procedure) {
        component.SetRemoteProcedure(procedure);
        component.RunProcedure();
    }
    // A line the server did not send reads as empty instead of reaching past the end of the
    // results.
    std::string Line(std::size_t i) const {
        const auto& r = component_->Results();
        return i < r.size() ? r[i] : std::string();
    }

    TRPCKavro* component_ = nullptr;
    std::exception_ptr setupFailure_;
};

// ---- Helpers ----------------------------------------------------------------

std::unique_ptr<TRPCKavro> ComponentFor(const RunningStandin& s, const char* server = "localhost") {
    auto c = std::make_unique<TRPCKavro>();
    c->SetServer(server);
    c->SetListenerPort(s.port());
    return c;
}

// Gives back a copy of the failure, or nothing when f returns normally. An exception of another
// type is not caught, so it fails the test instead of passing for the expected one.
template <typename E = EKavroError>
std::optional<E> Failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// The message of whatever f lets out.
std::optional<std::string> FailureText(const std::function<void()>& f) {
    // Catches every standard exception, for tables in which one row fails with a conversion error
    // and another with a call error and just the text is compared.
    try {
        f();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Lets the window thread's messages (the due timers) run until `done`, for a few
// seconds at most.
bool WaitFor(const std::function<bool()>& done) {
    // 500 rounds with 10 ms of sleep give about five seconds. The messages are handled before the
    // condition is asked, on the calling thread, because the timers fire there; the last look
    // after the loop covers what changed during the final sleep.
    for (int i = 0; i < 500; ++i) {
        platform::ProcessMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The state of a call that the sequence and the keep-alive must leave alone.
struct CallState {
    // The fields a caller sets up before a call. Tests take one copy before and one after, so a
    // step that borrows the component and fails to put one of them back shows as a difference.
    std::string procedure, version;
    std::vector<std::string> results;
    bool clearParameters, clearResults;
    int paramCount;
    std::string param0;

    static CallState Of(TRPCKavro& c) {
        // The count is asked before Param(0) is read, because Param makes the entry it is asked
        // for when the list is too short: reading it on an empty list would change the very state
        // being recorded.
        return {c.RemoteProcedure(), c.RpcVersion(), c.Results(), c.ClearParameters(), c.ClearResults(),
                c.Params().Count(), c.Params().Count() ? c.Param(0).Value() : std::string()};
    }
    // The generated comparison covers each member, so a field added to this struct is compared
    // without a change here.
    bool operator==(const CallState&) const = default;
};

// After a connect that failed: nothing open, nothing listed, nothing running.
void ExpectSessionGone(TRPCKavro& c, RunningStandin& s) {
    // ConnectionCount covers the components of the whole process, so this holds only when no other
    // component is connected. The goodbye in the server's log shows that the session was closed in
    // an orderly way and not merely forgotten on the client's side.
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(c.Socket(), 0);
    EXPECT_FALSE(c.KeepAliveTimer().Enabled());
    EXPECT_EQ(ConnectionCount(), 0);
    EXPECT_TRUE(s.logHas("#BYE#"));
}

// The clearing flags go off first so that results and parameters outlive the calls made in
// between. The other values differ from a new component's, such as version "7" instead of "0", so
// that a reset to defaults cannot pass for a restore.
void PutCallState(TRPCKavro& c) {
    c.SetClearParameters(false);
    c.SetClearResults(false);
    c.SetRemoteProcedure("NQM IM HERE");
    c.SetRpcVersion("7");
    c.SetResults({"before"});
    c.Param(0).SetKind(pkLiteral);
    c.Param(0).SetValue("kept");
}

// A stand-in server, the scripted sign-on and a component aimed at the server;
// every test leaves nothing listed behind.
class Component : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        // The component code gets a pointer to this member, which therefore has to stay at the
        // same address for the whole test.
        SetSignonInterface(&signon);
    }
    void TearDown() override {
        // The component goes first, while its server can still take the goodbye. The pointer to
        // the script is withdrawn before the fixture is destroyed, and then the list of
        // connections must be empty.
        component_.reset();
        server_.reset();
        SetSignonInterface(nullptr);
        EXPECT_EQ(ConnectionCount(), 0);
        platform::testing::Reset();
    }
    // A fresh server, script and component, the previous ones gone first.
    TRPCKavro* Start(standin::Scenario scenario = Users(), standin::ServerOptions options = {}) {
        // The pointer returned by an earlier Start is dead after this line, and so are references
        // obtained from server(). A loop must fetch both anew in each round.
        component_.reset();
        server_.reset();
        platform::testing::Reset();
        // Assigned in place, not replaced by a new object, so the pointer registered in SetUp
        // stays good while the counters and codes return to their defaults.
        signon = ScriptedSignon{};
        server_ = std::make_unique<RunningStandin>(std::move(scenario), std::move(options));
        component_ = ComponentFor(*server_);
        return component_.get();
    }
    RunningStandin& server() { return *server_; }

    ScriptedSignon signon;

private:
    // Declared before the component, so that the component is destroyed first even without
    // TearDown's explicit order.
    std::unique_ptr<RunningStandin> server_;
    std::unique_ptr<TRPCKavro> component_;
};

// ---- Creation and properties ----------------------------------------------------

TEST(ComponentCreation, ReadsItsDefaultsAndWritesTheMissingOnesBack) {
    // The root must exist before the component is made, because the constructor reads its defaults
    // from the store and writes the missing ones back.
    TempRoot root;
    TRPCKavro c;
    EXPECT_TRUE(c.ClearParameters());
    EXPECT_TRUE(c.ClearResults());
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.DebugMode());
    EXPECT_EQ(c.Server(), "localhost");
    EXPECT_EQ(c.ListenerPort(), 9200);
    EXPECT_EQ(c.RpcVersion(), "0");
    EXPECT_EQ(c.CallTimeLimit(), 30);
    EXPECT_EQ(c.Socket(), 0);
    EXPECT_EQ(c.RemoteProcedure(), "");
    EXPECT_FALSE(c.KeepAliveTimer().Enabled());
    // 81000 ms is what a server time-out of 180 seconds gives, so before the first connect the
    // timer already stands at the value the default scenario leads to.
    EXPECT_EQ(c.KeepAliveTimer().Interval(), 81000);
    for (auto [name, value] : {std::pair{"ClearParameters", "1"}, {"ClearResults", "1"}, {"Server", "localhost"},
                               {"ListenerPort", "9200"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kComponentKey, name), value);
    }
}

TEST(ComponentCreation, StoredFlagsAreDecidedByTheirLowestEightBits) {
    // The number is cut to one byte before it is tested against zero: 256 is 0x100 and leaves 0,
    // so false; 257 leaves 1; -1 leaves 0xFF; "0002" leaves 2. The last two count as true although
    // they are not 1.
    struct Case {
        const char* stored;
        bool flag;
    } cases[] = {{"0", false}, {"1", true}, {"256", false}, {"257", true}, {"-1", true}, {"0002", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempRoot root;
        WriteSetting(HKEY_LOCAL_MACHINE, kComponentKey, "ClearParameters", c.stored);
        WriteSetting(HKEY_LOCAL_MACHINE, kComponentKey, "ClearResults", c.stored);
        TRPCKavro component;
        EXPECT_EQ(component.ClearParameters(), c.flag);
        EXPECT_EQ(component.ClearResults(), c.flag);
    }
}

TEST(ComponentCreation, AStoredNumberThatIsNoIntegerFailsNamingTheValue) {
    for (auto [name, stored] : {std::pair{"ClearParameters", "yes"}, {"ClearResults", "1.0"}, {"ListenerPort", "abc"},
                                {"ListenerPort", " 9200"}}) {
        SCOPED_TRACE(name);
        TempRoot root;
        WriteSetting(HKEY_LOCAL_MACHINE, kComponentKey, name, stored);
        platform::TComponent owner;
        // The constructor throws after the component was given an owner, so the count checked
        // below proves that the half-made component was taken off the owner's list again.
        // Otherwise the owner would later free an object that never came to be.
        auto error = Failure<platform::EConvertError>([&] { TRPCKavro c(&owner); });
        ASSERT_TRUE(error);
        EXPECT_EQ(std::string(error->what()), std::string("The setting \"") + name +
                                                  "\" under HKEY_LOCAL_MACHINE\\Software\\Tolvane\\Kavro: '" +
                                                  stored + "' is not a valid integer value");
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

TEST(ComponentProperties, LimitsAndListsAsAssigned) {
    TempRoot root;
    TRPCKavro c;
    // Limits under 30 seconds are raised to 30, so 10 and 29 both read back as 30, while 600 is
    // kept as given.
    for (auto [given, kept] : {std::pair{10, 30}, {29, 30}, {30, 30}, {600, 600}}) {
        c.SetCallTimeLimit(given);
        EXPECT_EQ(c.CallTimeLimit(), kept) << given;
    }
    // Texts that are too long are cut without an error: the procedure name at 100 characters,
    // version and server at 255.
    c.SetRemoteProcedure(std::string(120, 'P'));
    EXPECT_EQ(c.RemoteProcedure(), std::string(100, 'P'));
    c.SetRpcVersion(std::string(300, 'V'));
    EXPECT_EQ(c.RpcVersion(), std::string(255, 'V'));
    c.SetServer(std::string(300, 's'));
    EXPECT_EQ(c.Server(), std::string(255, 's'));

    // Results is copied into, never replaced; copying it onto itself keeps it.
    const std::vector<std::string>* list = &c.Results();
    c.SetResults({"a", "b"});
    // Results returns a reference to the component's own list, so this call copies the list onto
    // itself. Emptying the target before copying would lose both lines.
    c.SetResults(c.Results());
    EXPECT_EQ(&c.Results(), list);
    EXPECT_EQ(c.Results(), (std::vector<std::string>{"a", "b"}));

    // Turning a clearing flag on empties its list at once; off keeps it.
    c.Param(1).SetValue("x");
    c.SetClearParameters(false);
    EXPECT_EQ(c.Params().Count(), 2);
    c.SetClearParameters(true);
    EXPECT_EQ(c.Params().Count(), 0);
    c.SetClearResults(false);
    EXPECT_EQ(c.Results().size(), 2u);
    c.SetClearResults(true);
    EXPECT_TRUE(c.Results().empty());
}

// ---- Sharing sessions ----------------------------------------------------------

TEST_F(Component, TwoComponentsShareOneSessionAndTheLastToLeaveClosesIt) {
    // Each row is played on a fresh server. The third row shows that server names are matched
    // without regard to case when a component looks for a session to join.
    struct Case {
        const char* secondServer;
        bool firstLeavesFirst;
        bool leaverChangesPort;  // no effect on the open session
    } cases[] = {{"localhost", false, false}, {"localhost", true, false}, {"LocalHost", false, false},
                 {"localhost", true, true}, {"localhost", false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.secondServer) + (k.firstLeavesFirst ? ", first leaves first" : "") +
                     (k.leaverChangesPort ? ", its port changed" : ""));
        TRPCKavro* first = Start();
        RunningStandin& s = server();
        auto second = ComponentFor(s, k.secondServer);

        first->SetConnected(true);
        second->SetConnected(true);
        second->SetConnected(true);  // already connected: nothing
        EXPECT_NE(first->Socket(), 0);
        // The same socket, one session served and one sign-on together prove the sharing. The
        // connection count is 2 nevertheless, since it counts the components using a session and
        // not the sessions.
        EXPECT_EQ(second->Socket(), first->Socket());
        EXPECT_EQ(s.server().SessionsServed(), 1);
        EXPECT_EQ(signon.created, 1);
        EXPECT_EQ(ConnectionCount(), 2);
        EXPECT_TRUE(first->KeepAliveTimer().Enabled());
        // The component that opened the session carries the keep-alive; a second timer on the same
        // socket would just double the calls.
        EXPECT_FALSE(second->KeepAliveTimer().Enabled());

        TRPCKavro& leaver = k.firstLeavesFirst ? *first : *second;
        TRPCKavro& stayer = k.firstLeavesFirst ? *second : *first;
        // The session in use is the one opened earlier, whatever the port property says now.
        // Leaving must therefore find it without relying on the current port.
        if (k.leaverChangesPort) leaver.SetListenerPort(1);
        leaver.SetConnected(false);
        EXPECT_FALSE(leaver.Connected());
        EXPECT_EQ(leaver.Socket(), 0);
        EXPECT_FALSE(leaver.KeepAliveTimer().Enabled());
        leaver.SetConnected(false);  // already disconnected: nothing
        EXPECT_EQ(ConnectionCount(), 1);
        EXPECT_FALSE(s.logHas("#BYE#"));
        // A call after the other component has left, its opener included, shows that the session
        // is still usable. The count of sessions at the end shows that this call did not quietly
        // connect anew.
        stayer.SetRemoteProcedure("NQM IM HERE");
        EXPECT_EQ(stayer.RunProcedureToText(), "1");

        stayer.SetConnected(false);
        EXPECT_TRUE(s.logHas("#BYE#"));
        EXPECT_EQ(ConnectionCount(), 0);
        EXPECT_EQ(s.server().SessionsServed(), 1);
    }
}

TEST_F(Component, DifferentPortsGiveTwoSessionsEachWithItsOwnSignOn) {
    RunningStandin one{Users()};
    RunningStandin two{Users()};
    // These components are declared after both servers and so are destroyed before them. The
    // fixture's own server and component stay unused; the fixture is needed here for the script
    // and the final check of the connection list.
    auto a = ComponentFor(one);
    auto b = ComponentFor(two);
    a->SetConnected(true);
    b->SetConnected(true);
    EXPECT_NE(a->Socket(), b->Socket());
    EXPECT_EQ(one.server().SessionsServed(), 1);
    EXPECT_EQ(two.server().SessionsServed(), 1);
    EXPECT_EQ(signon.created, 2);
    EXPECT_EQ(Count(Calls(one), "QLN AV CODE"), 1);
    EXPECT_EQ(Count(Calls(two), "QLN AV CODE"), 1);
    b->SetConnected(false);
    EXPECT_TRUE(two.logHas("#BYE#"));
    // Closing one session must not touch the other, although both are on the same host: the port
    // is part of what tells sessions apart.
    EXPECT_FALSE(one.logHas("#BYE#"));
    EXPECT_TRUE(a->Connected());
    a->SetRemoteProcedure("NQM IM HERE");
    EXPECT_EQ(a->RunProcedureToText(), "1");
    a->SetConnected(false);
    EXPECT_TRUE(one.logHas("#BYE#"));
}

// ---- The sign-on step ------------------------------------------------------------

TEST_F(Component, TheCallThatConnectsRunsWithTheCallersStateAfterTheSequence) {
    // The sequences list the calls the server must see, in order. The first "QLN DIVISION SET" is
    // the script's own choice and the last one is the caller's call, which is sent once the
    // sequence is over.
    struct Case {
        const char* name;
        bool askCodes;
        std::vector<std::string> sequence;
    } cases[] = {
        {"codes asked", true,
         {"QLN SIGNON SETUP", "QLN AV CODE", "NQM GET KAVRO INFO", "QLN DIVISION GET", "QLN DIVISION SET",
          "NQM CREATE CONTEXT", "QLN DIVISION SET"}},
        {"no codes asked", false,
         {"QLN SIGNON SETUP", "NQM GET KAVRO INFO", "QLN DIVISION GET", "QLN DIVISION SET", "NQM CREATE CONTEXT",
          "QLN DIVISION SET"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        standin::Scenario sc = Users();
        sc.askCodes = k.askCodes;
        sc.autoUser = "PHARMACIST,TWO";
        TRPCKavro* c = Start(sc);
        RunningStandin& s = server();
        signon.access = "PHARM2";
        signon.verify = "PHARM2PASS!";
        c->SetClearResults(false);
        // With clearing off, the reply is added after these two lines. The result a, b, 1 thus
        // shows that the sequence, which ran several procedures on the same component, put the
        // caller's lines back and left none of its own.
        c->SetResults({"a", "b"});
        c->SetRemoteProcedure("QLN DIVISION SET");
        c->Param(0).SetKind(pkLiteral);
        c->Param(0).SetValue("501");  // the user's second division: "1" proves the parameter arrived

        c->RunProcedure();
        EXPECT_EQ(Calls(s), k.sequence);
        EXPECT_EQ(signon.shown, k.askCodes ? 1 : 0);
        EXPECT_EQ(signon.disposed, 1);
        EXPECT_EQ(c->Results(), (std::vector<std::string>{"a", "b", "1"}));
        EXPECT_FALSE(c->ClearResults());
        EXPECT_TRUE(c->ClearParameters());
        // Clearing of parameters is still on, so the caller's parameter is gone after its one use;
        // the procedure name stays for a further call.
        EXPECT_EQ(c->Params().Count(), 0);
        EXPECT_EQ(c->RemoteProcedure(), "QLN DIVISION SET");
    }
}

TEST_F(Component, ASignOnNotCompletedFails20004ClosesTheSessionAndTheNextCallStartsOver) {
    // Five ways not to complete a sign-on, which must all look alike to the caller: the same code,
    // the same text and no session left.
    struct Case {
        const char* name;
        const char* access;
        const char* verify;
        bool cancel;
        bool chooseDivision;
    } cases[] = {
        {"window cancelled", "PHARM1", "PHARM1PASS!", true, true},
        {"codes not accepted", "PHARM1", "WRONG", false, true},
        {"sign-on refused", "LOCK1", "LOCK1PASS!", false, true},
        {"verify code to be changed", "NEW1", "CHANGEME1", false, true},
        {"division window cancelled", "PHARM2", "PHARM2PASS!", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TRPCKavro* c = Start();
        RunningStandin& s = server();
        signon.access = k.access;
        signon.verify = k.verify;
        signon.cancelWindow = k.cancel;
        signon.chooseDivision = k.chooseDivision;
        PutCallState(*c);
        // Taken after the state is set and before the failing call, so that the comparison covers
        // the flags and the version as well as the lists.
        const CallState before = CallState::Of(*c);

        auto error = Failure([&] { c->RunProcedure(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorCode(), 20004);
        EXPECT_EQ(std::string(error->what()), kNotCompleted);
        EXPECT_EQ(signon.divisionChecks, 1);  // also after a cancelled window
        EXPECT_EQ(signon.disposed, 1);
        ExpectSessionGone(*c, s);
        EXPECT_TRUE(CallState::Of(*c) == before);  // the failed call sent nothing of the caller's

        // The next call runs the whole sequence again: a new session, a new sign-on.
        signon.access = "PHARM1";
        // The division choice is not switched back on for the last row. That does no harm, because
        // this user is offered no divisions and CheckDivision returns before it looks at the
        // switch.
        signon.verify = "PHARM1PASS!";
        signon.cancelWindow = false;
        c->RunProcedure();
        EXPECT_EQ(s.server().SessionsServed(), 2);
        EXPECT_EQ(signon.created, 2);
        // Clearing is off, so the old line is still there and the answer follows it. The failed
        // attempt must not have left a line between the two.
        EXPECT_EQ(c->Results(), (std::vector<std::string>{"before", "1"}));
    }
}

TEST_F(Component, AConnectThatFailsLaterClosesItsSessionAndListsNothing) {
    // A row breaks the connect either by a fault or by a canned reply, never by both. An empty
    // procedure name in the fault means that no fault is to be set.
    struct Case {
        const char* name;
        standin::FaultRule fault;
        std::map<std::string, std::string> canned;
        std::string message;
        int shown;
    } cases[] = {
        {"sign-on set-up call fails", FaultOn("QLN SIGNON SETUP", FaultKind::Error, "Set-up is down"), {},
         "Error encountered.\nFunction was: Set-up is down\nError was: M Error - Use ^QTRAP", 0},
        {"server time-out not a number", {}, {{"NQM GET KAVRO INFO", "soon"}}, "'soon' is not a valid integer value", 1},
        {"context call fails", FaultOn("NQM CREATE CONTEXT", FaultKind::Error, "No contexts today"), {},
         "Error encountered.\nFunction was: No contexts today\nError was: M Error - Use ^QTRAP", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        standin::Scenario sc = Users();
        if (!k.fault.procedure.empty()) sc.faults = {k.fault};
        standin::ServerOptions options;
        options.cannedReplies = k.canned;
        TRPCKavro* c = Start(sc, options);
        RunningStandin& s = server();
        PutCallState(*c);
        const CallState before = CallState::Of(*c);

        // Compared as text because the rows fail with different types: the time-out "soon" ends in
        // a conversion error, the other two in errors of the call.
        EXPECT_EQ(FailureText([&] { c->RunProcedure(); }), k.message);
        // 0 for the set-up call, which fails before the window could open; 1 for the others, which
        // fail after the codes were accepted.
        EXPECT_EQ(signon.shown, k.shown);
        EXPECT_EQ(signon.disposed, 1);
        ExpectSessionGone(*c, s);
        EXPECT_TRUE(CallState::Of(*c) == before);
    }
}

TEST_F(Component, ALostConnectionDuringTheSequenceEndsItWithoutStartingASecondOne) {
    standin::Scenario sc = Users();
    // The server hangs up at this call. Ordinary calls connect again after a lost connection, but
    // the calls of a running sequence must not, or one sign-on would begin inside another.
    sc.faults = {FaultOn("NQM GET KAVRO INFO", FaultKind::Close)};
    TRPCKavro* c = Start(sc);
    RunningStandin& s = server();
    c->SetRemoteProcedure("NQM IM HERE");

    // The server information call's failure is only reported; the division call
    // that follows finds the connection gone and ends the sequence.
    auto error = Failure([&] { c->RunProcedure(); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(IsConnectionLost(*error)) << error->what();
    EXPECT_EQ(s.server().SessionsServed(), 1);
    EXPECT_EQ(signon.created, 1);
    EXPECT_EQ(signon.disposed, 1);
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(c->Socket(), 0);
    // A single box, for the information call. The lost connection itself reaches the caller as an
    // exception, and a box for it as well would report it twice.
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].text, "A problem was encountered getting Kavro information.");
}

// ---- The keep-alive ------------------------------------------------------------

TEST_F(Component, TheServersTimeOutPacesTheKeepAlive) {
    // From 15 seconds up the interval is 45 percent of the time-out, in milliseconds: 180 gives
    // 81000 and 15 gives 6750. At 14, or with no usable reply, the interval stays as it was.
    // 5000000 seconds would give 2250000000, more than an int holds, so it is capped at INT_MAX.
    struct Case {
        const char* name;
        int timeout;
        std::map<std::string, std::string> canned;
        bool infoFails;
        int interval;
    } cases[] = {
        {"180 s", 180, {}, false, 81000},
        {"14 s", 14, {}, false, 12345},
        {"15 s", 15, {}, false, 6750},
        {"empty reply", 180, {{"NQM GET KAVRO INFO", ""}}, false, 12345},
        {"call fails", 180, {}, true, 12345},
        {"past the timer's range", 5000000, {}, false, INT_MAX},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        standin::Scenario sc = Users(k.timeout);
        if (k.infoFails) sc.faults = {FaultOn("NQM GET KAVRO INFO", FaultKind::Error, "No info")};
        standin::ServerOptions options;
        options.cannedReplies = k.canned;
        TRPCKavro* c = Start(sc, options);
        c->KeepAliveTimer().SetInterval(12345);  // so that "unchanged" shows
        c->SetConnected(true);
        EXPECT_TRUE(c->Connected());
        EXPECT_TRUE(c->KeepAliveTimer().Enabled());
        EXPECT_EQ(c->KeepAliveTimer().Interval(), k.interval);
        const auto& boxes = platform::testing::ShownBoxes();
        // An ASSERT, not an EXPECT, because the first box is read below and must not be touched
        // when the list is empty.
        ASSERT_EQ(boxes.size(), k.infoFails ? 1u : 0u);
        if (k.infoFails) {
            EXPECT_EQ(boxes[0].kind, platform::BoxKind::Plain);
            EXPECT_EQ(boxes[0].text, "A problem was encountered getting Kavro information.");
        }
    }
}

TEST_F(Component, TheKeepAliveLeavesTheCallStateAsItWasAlsoWhenItFails) {
    struct Case {
        const char* name;
        std::optional<FaultKind> fault;
        bool staysConnected;
        const char* errorBox;
    } cases[] = {
        {"answered", std::nullopt, true, nullptr},
        {"error reply", FaultKind::Error, true, "Error encountered.\nFunction was: Not now\nError was: M Error - Use ^QTRAP"},
        {"connection lost", FaultKind::Close, false, "Error encountered.\nFunction was: connection lost\nError was: 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        standin::Scenario sc = Users();
        // The fault is set before the connect and does not disturb it, since the sequence never
        // calls this procedure.
        if (k.fault) sc.faults = {FaultOn("NQM IM HERE", *k.fault, "Not now")};
        TRPCKavro* c = Start(sc);
        RunningStandin& s = server();
        c->SetConnected(true);
        PutCallState(*c);
        // The state was filled with the keep-alive's own procedure name. Another name is put in
        // here, as otherwise a name that was not restored would go unnoticed.
        c->SetRemoteProcedure("KRT UPLOAD");
        const CallState before = CallState::Of(*c);

        int hourglasses = 0;
        platform::SetCursorBackend([&](platform::ScreenCursor shown) {
            if (shown == platform::ScreenCursor::HourGlass) ++hourglasses;
        });
        // Shortened from 81 seconds so that the timer fires while WaitFor handles messages. The
        // call runs inside that handling, so by the time the condition is asked the call and its
        // clean-up are over.
        c->KeepAliveTimer().SetInterval(10);
        const bool fired = WaitFor([&] { return Count(Calls(s), "NQM IM HERE") > 0; });
        // Taken out before the ASSERT, which may leave the test at once: the back end refers to a
        // local counter that would then be gone.
        platform::SetCursorBackend({});
        ASSERT_TRUE(fired);
        if (c->Connected()) c->KeepAliveTimer().SetEnabled(false);  // one is enough
        EXPECT_TRUE(CallState::Of(*c) == before);
        EXPECT_EQ(c->Connected(), k.staysConnected);
        EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
        if (k.staysConnected) {
            EXPECT_EQ(hourglasses, 0);  // unseen; closing a lost session is another matter
        }

        // Sent with version 1.106 and without the caller's parameter.
        for (const std::string& m : s.server().ReceivedMessages()) {
            // The connect's messages are in the same list and are passed over, so the checks below
            // apply to the keep-alive alone.
            if (m.find("NQM IM HERE") == std::string::npos) continue;
            // The literal is split after \x05 because the digit 1 that follows would otherwise be
            // read as part of the hex escape.
            EXPECT_NE(m.find(std::string("|\x05") + "1.106"), std::string::npos);
            EXPECT_EQ(m.find("kept"), std::string::npos);
        }
        const auto& boxes = platform::testing::ShownBoxes();
        if (k.errorBox) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
            EXPECT_EQ(boxes[0].text, k.errorBox);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        if (!k.staysConnected) {
            EXPECT_FALSE(c->KeepAliveTimer().Enabled());
        }
    }
}

// ---- Calls --------------------------------------------------------------------

TEST(ComponentCalls, OnlyALostConnectionDisconnects) {
    // A connection counts as lost in two ways. One is a code in a range: 10050, 10054 and 10058
    // are in, and their neighbours 10049 and 10059 are out. The other is the action text
    // "connection lost", matched exactly and whatever the code, so 0 and 10060 pass with it and an
    // added "!" does not.
    struct Case {
        int code;
        const char* action;
        bool lost;
    } cases[] = {
        {10004, "recv", false},    {20002, "Bad call", false}, {10049, "connect", false},
        {10050, "recv", true},     {10054, "recv", true},      {10058, "send", true},
        {10059, "recv", false},    {0, "connection lost", true}, {10060, "connection lost", true},
        {10061, "connection lost!", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.code) + " " + k.action);
        EXPECT_EQ(IsConnectionLost(EKavroError(k.action, k.code, NetErrorText(k.code))), k.lost);
    }
}

TEST_F(Component, AFailedCallEmptiesParamAndOnlyALostConnectionDisconnects) {
    struct Case {
        const char* name;
        FaultKind fault;
        const char* action;  // null: the call succeeds
        bool staysConnected;
    } cases[] = {
        {"error reply", FaultKind::Error, "Bad call", true},
        {"server closes", FaultKind::Close, "connection lost", false},
        {"server closes mid-reply", FaultKind::Partial, "connection lost", false},
        {"first segment", FaultKind::FirstSegment, nullptr, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        standin::Scenario sc = Users();
        // The text serves two purposes: in an error reply it becomes the action text of the
        // exception, and in a first segment it is a message for the user that comes with a good
        // reply.
        sc.faults = {FaultOn("NQM IM HERE", k.fault, k.action ? "Bad call" : "Server going down at noon")};
        TRPCKavro* c = Start(sc);
        RunningStandin& s = server();
        c->SetConnected(true);
        c->SetRemoteProcedure("NQM IM HERE");
        c->Param(0).SetKind(pkLiteral);
        c->Param(0).SetValue("x");

        auto error = Failure([&] { c->RunProcedure(); });
        // The parameter is gone also when the call threw; otherwise it would be sent along with
        // the next call.
        EXPECT_EQ(c->Params().Count(), 0);
        EXPECT_EQ(c->Connected(), k.staysConnected);
        EXPECT_EQ(c->KeepAliveTimer().Enabled(), k.staysConnected);
        if (!k.action) {
            EXPECT_FALSE(error);
            EXPECT_EQ(c->Results(), std::vector<std::string>{"1"});
            ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
            EXPECT_EQ(platform::testing::ShownBoxes()[0].kind, platform::BoxKind::Plain);
            EXPECT_EQ(platform::testing::ShownBoxes()[0].text, "Server going down at noon");
            // The remaining checks are about a failure, and this row has none: the message was
            // shown and the call succeeded.
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ActionText(), k.action);
        EXPECT_TRUE(platform::testing::ShownBoxes().empty());
        if (!k.staysConnected) {
            EXPECT_EQ(c->Socket(), 0);
            EXPECT_EQ(ConnectionCount(), 0);
        }
        // The next call goes on in the same session, or after a lost one connects
        // again, sign-on included.
        c->SetRemoteProcedure("NQM GET KAVRO INFO");
        // The answer is the default time-out from Users. Getting it needs a working session, so
        // this single call proves either that the old one goes on or that a new one was opened.
        EXPECT_EQ(c->RunProcedureToText(), "180");
        EXPECT_EQ(s.server().SessionsServed(), k.staysConnected ? 1 : 2);
        EXPECT_EQ(signon.created, k.staysConnected ? 1 : 2);
    }
}

TEST_F(Component, EstablishContextAnswersTrueOnlyForOneAndLeavesTheCallersStateAlone) {
    struct Case {
        const char* name;
        std::optional<std::string> canned;  // the server's answer, or the stand-in's own
        const char* option;
        // True needs the reply to be exactly "1". "1 " and "11" begin with the right character and
        // still count as false.
        bool answer;
    } cases[] = {
        {"context exists", std::nullopt, "KRT GUI UPLOAD", true},
        {"1", "1", "X", true},
        {"empty", "", "X", false},
        {"0", "0", "X", false},
        {"1 and a blank", "1 ", "X", false},
        {"11", "11", "X", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        standin::ServerOptions options;
        // The canned reply also answers the context call made by the connect. That call must let
        // the connect go on whatever the answer says, or the rows with "" and "0" would never
        // reach EstablishContext.
        if (k.canned) options.cannedReplies = {{"NQM CREATE CONTEXT", *k.canned}};
        TRPCKavro* c = Start(Users(), options);
        RunningStandin& s = server();
        c->SetConnected(true);
        PutCallState(*c);
        // A port changed since the connect has no effect on the open session,
        // and the context still goes to it.
        c->SetListenerPort(c->ListenerPort() + 1);
        const CallState before = CallState::Of(*c);

        EXPECT_EQ(c->EstablishContext(k.option), k.answer);
        EXPECT_TRUE(CallState::Of(*c) == before);
        EXPECT_EQ(s.server().SessionsServed(), 1);
        EXPECT_EQ(ConnectionCount(), 1);
        EXPECT_EQ(Count(Calls(s), "NQM CREATE CONTEXT"), 2);  // the connect's empty one, then this
        EXPECT_TRUE(c->Connected());
    }
}

// The context call's component has the defaults its owner read from the store
// at creation: a store gone bad since, which a new component cannot be made
// from, neither fails the call nor is written to.
TEST_F(Component, EstablishContextsComponentTakesTheDefaultsReadAtCreation) {
    // The plus sign turns the lambda into a plain function pointer, so that both pairs have the
    // same type and can stand in one list.
    for (auto [name, breakStore] : {std::pair{"not an integer",
                                              +[] { WriteSetting(HKEY_LOCAL_MACHINE, kComponentKey, "ListenerPort", "abc"); }},
                                    std::pair{"no database", &testing_support::WriteGarbageStore}}) {
        SCOPED_TRACE(name);
        TempRoot root;
        TRPCKavro* c = Start();
        c->SetConnected(true);
        // Done after the connect, because the component must have read good defaults when it was
        // made. The next line then confirms that the store is really bad; without it the test
        // could pass with nothing broken.
        breakStore();
        EXPECT_ANY_THROW(TRPCKavro fresh);
        const std::filesystem::path store = platform::RegistryStorePath();
        // Read after the attempt to make a new component, so that only what EstablishContext does
        // to the store is compared.
        const std::string before = testing_support::TempRoot::readFile(store);

        // Called twice, so that the second call shows the first one left the stored defaults fit
        // for use.
        EXPECT_TRUE(c->EstablishContext("KRT GUI UPLOAD"));
        EXPECT_TRUE(c->EstablishContext("KRT GUI UPLOAD"));
        EXPECT_EQ(Count(Calls(server()), "NQM CREATE CONTEXT"), 3);  // the connect's, then these two
        EXPECT_EQ(ConnectionCount(), 1);
        EXPECT_EQ(testing_support::TempRoot::readFile(store), before);
    }
}

TEST_F(Component, EstablishContextPassesTheServersRefusalOn) {
    TRPCKavro* c = Start();
    // The component is not connected yet, so this call first runs the whole sign-on. The refusal
    // belongs to the context alone, which is why the session stays open afterwards.
    auto error = Failure([&] { c->EstablishContext("NO SUCH OPTION"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), 20002);
    EXPECT_EQ(error->ActionText(), "The context 'NO SUCH OPTION' does not exist on server.");
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(ConnectionCount(), 1);
}

TEST_F(Component, ChangingTheServerTextDisconnectsAndTheSameTextDoesNot) {
    TRPCKavro* c = Start();
    RunningStandin& s = server();
    c->SetConnected(true);
    c->SetServer("localhost");
    c->SetListenerPort(1);
    EXPECT_TRUE(c->Connected());
    EXPECT_FALSE(s.logHas("#BYE#"));
    c->SetRemoteProcedure("NQM IM HERE");
    EXPECT_EQ(c->RunProcedureToText(), "1");

    // Such a name would still join a session opened as "localhost", but the property itself is
    // compared letter by letter, so the change ends the session.
    c->SetServer("LOCALHOST");  // compared exactly
    EXPECT_FALSE(c->Connected());
    EXPECT_TRUE(s.logHas("#BYE#"));
    EXPECT_EQ(c->Server(), "LOCALHOST");
    EXPECT_EQ(ConnectionCount(), 0);
}

TEST_F(Component, WhileLoadingConnectedIsIgnoredButDestroyingStillCloses) {
    // Started for its server; the component it returns stays unused. The test makes its own so
    // that it can destroy it in the middle.
    Start();
    RunningStandin& s = server();
    auto c = ComponentFor(s);
    c->SetLoading(true);
    c->SetConnected(true);
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(s.server().SessionsServed(), 0);

    c->SetLoading(false);
    c->SetConnected(true);
    // Loading blocks a change of Connected in both directions, so the session stays open when it
    // is set to false. Destroying the component must not go through that block, or the session
    // would be left open on the server.
    c->SetLoading(true);
    c->SetConnected(false);
    EXPECT_TRUE(c->Connected());
    c.reset();
    EXPECT_TRUE(s.logHas("#BYE#"));
}

// ---- The client agent --------------------------------------------------------------

// A small program that notes in `marker` that it ran, with the show mode it was
// given and the descriptors it holds.
void WriteAgent(const fs::path& file, const fs::path& marker, bool executable = true) {
    fs::create_directories(file.parent_path());
    // Whatever the umask: a folder its group could write holds no agent that is started.
    fs::permissions(file.parent_path(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    // The shell replaces $$ with its own process number and the star with the descriptors open in
    // it, so the line lists them as paths. Each run appends one line, so the number of lines is
    // the number of runs.
    std::ofstream(file) << "#!/bin/sh\necho \"ran $TOLVANE_SHOW_MODE\" /proc/$$/fd/* >> '" << marker.string()
                        << "'\n";
    // Replaces the permissions entirely. Without the execute bit the file is still found, which
    // lets a test tell "not allowed to run" from "not there".
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

std::vector<std::string> MarkerLines(const fs::path& marker) {
    std::vector<std::string> lines;
    // A marker that does not exist yet gives an empty list, so callers can poll before the program
    // has run.
    std::ifstream in(marker);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ScopedPath {
public:
    // The old value is copied because setenv may free the text getenv points to. A PATH that was
    // not set comes back as an empty one.
    explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// The current folder belongs to the whole process, so it has to be put back before the temporary
// root is removed and before another test runs.
class ScopedFolder {
public:
    explicit ScopedFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST(StartProgram, ABareNameIsFoundOnTheSearchPathNeverInTheCurrentFolder) {
    TempRoot root;
    const fs::path onPath = root.path() / "path.marker";
    const fs::path inFolder = root.path() / "folder.marker";
    WriteAgent(root.path() / "bin" / "pendix.exe", onPath);
    // This file carries exactly the name that is asked for, and it lies in the current folder. The
    // one on the search path is spelt in small letters, so starting that one also proves that
    // names are matched regardless of case.
    WriteAgent(root.path() / "here" / "Pendix.Exe", inFolder);
    ScopedFolder here(root.path() / "here");

    // Descriptors of ours that are not closed on exec stay ours.
    const int low = ::open("/dev/null", O_RDONLY);
    // Copies made by dup2 stay open across exec, so a child would inherit them unless they are
    // closed on the way. The number 1500 lies above the common limit of 1024, and a process with a
    // lower limit stops at that ASSERT.
    ASSERT_GE(::dup2(low, 700), 0);
    ASSERT_GE(::dup2(low, 1500), 0);
    ::close(low);

    {
        // The empty and relative entries (the current folder) are skipped.
        ScopedPath path(".::here:" + (root.path() / "bin").string());
        EXPECT_EQ(platform::StartProgram("Pendix.Exe", 4), 0);
        // The shell creates the file before it writes the line: wait for the line.
        ASSERT_TRUE(WaitFor([&] { return !MarkerLines(onPath).empty(); }));
        const std::vector<std::string> lines = MarkerLines(onPath);
        ASSERT_EQ(lines.size(), 1u);
        // The 4 is the show mode passed to StartProgram, which the script reads from its
        // environment.
        EXPECT_EQ(lines[0].substr(0, 6), "ran 4 ");
        EXPECT_EQ(lines[0].find("/fd/700"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("/fd/1500"), std::string::npos) << lines[0];
    }
    {
        ScopedPath path(".:here");
        // With nothing but the current folder to search, in two spellings, the program counts as
        // not found although it lies right there.
        EXPECT_EQ(platform::StartProgram("Pendix.Exe", 4), ENOENT);
    }
    ::close(700);
    ::close(1500);
    EXPECT_FALSE(fs::exists(inFolder));
}

TEST(StartProgram, AFolderSettingIsUsedAsGivenWithNamesMatchedRegardlessOfCase) {
    TempRoot root;
    const fs::path marker = root.path() / "agent.marker";
    WriteAgent(root.path() / "Agent" / "PENDIX.EXE", marker);
    WriteAgent(root.drive() / "kavro" / "pendix.exe", marker);
    // Makes the relative path of the fourth row exist seen from the current folder, so that its
    // ENOENT comes from the rule on relative paths and not from a missing file.
    WriteAgent(root.path() / "kavro" / "Pendix.Exe", marker);
    WriteAgent(root.drive() / "plain" / "Pendix.Exe", marker, false);
    ScopedFolder here(root.path());
    // Three rows start a program: a folder in another case, a drive path, and one with a doubled
    // backslash. The result is 0 or an errno value, and EACCES marks a file that was found but
    // lacks the execute bit.
    struct Case {
        std::string path;
        int result;
    } cases[] = {
        {(root.path() / "agent").string() + "\\Pendix.Exe", 0},
        {"C:\\KAVRO\\Pendix.Exe", 0},
        {"c:\\Kavro\\\\Pendix.Exe", 0},
        {"kavro\\Pendix.Exe", ENOENT},  // relative: would depend on the current folder
        {"C:\\..\\kavro\\Pendix.Exe", ENOENT},
        {"C:\\missing\\Pendix.Exe", ENOENT},
        {"C:\\plain\\Pendix.Exe", EACCES},
    };
    int started = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(StartAgent(k.path, 4), k.result);
        if (k.result == 0) ++started;
    }
    // The agents share one marker and run on their own after StartAgent returns, so the test waits
    // until there are as many lines as successful starts.
    EXPECT_TRUE(WaitFor([&] { return static_cast<int>(MarkerLines(marker).size()) == started; }));
}

// A member of the group is played by a user id of its own (no account is needed
// for one); only root can give a file to another user.
constexpr uid_t kMember = 61001;

// The agent runs as whoever signs on: one that anybody else could have put in its
// place (a folder or file of another user, or one that others may write, anywhere
// on its path) is not started, as a missing one is not. Links are followed to
// where they lead, and that is what is checked and run.
TEST(StartProgram, AnAgentThatSomeoneElseCouldChangeIsNotStarted) {
    TempRoot root;
    const fs::path marker = root.path() / "agent.marker";
    const fs::path trusted = root.path() / "trusted" / "Pendix.Exe";
    WriteAgent(trusted, marker);
    WriteAgent(root.path() / "groupwrite" / "Pendix.Exe", marker);
    // Added after WriteAgent, which removes this very permission from the folder it makes.
    fs::permissions(root.path() / "groupwrite", fs::perms::group_write, fs::perm_options::add);
    WriteAgent(root.path() / "open" / "inner" / "Pendix.Exe", marker);
    // The permission is on the outer folder while the agent's own folder is closed to others. The
    // whole path has to be checked, since whoever may write in the outer folder can rename the
    // inner one and put another in its place.
    fs::permissions(root.path() / "open", fs::perms::all);
    WriteAgent(root.path() / "sticky" / "inner" / "Pendix.Exe", marker);
    // Open to everybody as well, but in a folder with the sticky bit an entry can be renamed or
    // removed just by its owner, the folder's owner or root. The inner folder cannot be swapped by
    // others, so the agent is started.
    fs::permissions(root.path() / "sticky", fs::perms::all | fs::perms::sticky_bit);
    WriteAgent(root.path() / "filewrite" / "Pendix.Exe", marker);
    fs::permissions(root.path() / "filewrite" / "Pendix.Exe", fs::perms::others_write, fs::perm_options::add);
    // A link in a folder anyone may write, leading to the trusted agent, and one in
    // a trusted folder leading to a folder anyone may write.
    fs::create_directories(root.path() / "open" / "links");
    // The link lies in an open folder but leads to a closed one. The place it leads to is what
    // counts, so this agent is started, while the link made below, which leads the other way, is
    // refused.
    fs::create_symlink(trusted.parent_path(), root.path() / "open" / "links" / "agent");
    fs::create_directories(root.path() / "tolink");
    fs::create_symlink(root.path() / "open" / "inner" / "Pendix.Exe", root.path() / "tolink" / "Pendix.Exe");
    struct Case {
        fs::path file;
        int result;
    } cases[] = {
        {trusted, 0},
        {root.path() / "groupwrite" / "Pendix.Exe", EPERM},
        {root.path() / "open" / "inner" / "Pendix.Exe", EPERM},
        {root.path() / "sticky" / "inner" / "Pendix.Exe", 0},
        {root.path() / "filewrite" / "Pendix.Exe", EPERM},
        {root.path() / "open" / "links" / "agent" / "Pendix.Exe", 0},
        {root.path() / "tolink" / "Pendix.Exe", EPERM},
    };
    // Copied into a vector so that rows can be added when the test runs as root.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Giving a file away needs root. One row changes the owner of the folder and the other the
    // owner of the file, because either of them alone must be enough for a refusal.
    if (::geteuid() == 0) {
        WriteAgent(root.path() / "members" / "Pendix.Exe", marker);
        ASSERT_EQ(::chown((root.path() / "members").c_str(), kMember, kMember), 0);
        WriteAgent(root.path() / "memberfile" / "Pendix.Exe", marker);
        ASSERT_EQ(::chown((root.path() / "memberfile" / "Pendix.Exe").c_str(), kMember, kMember), 0);
        all.push_back({root.path() / "members" / "Pendix.Exe", EPERM});
        all.push_back({root.path() / "memberfile" / "Pendix.Exe", EPERM});
    }
    int started = 0;
    for (const Case& k : all) {
        SCOPED_TRACE(k.file.string());
        EXPECT_EQ(StartAgent(k.file.string(), 4), k.result);
        if (k.result == 0) ++started;
    }
    EXPECT_TRUE(WaitFor([&] { return static_cast<int>(MarkerLines(marker).size()) == started; }));
}

TEST_F(Component, EveryNewSessionStartsTheAgentFromKavroDrAndAJoinerNone) {
    TRPCKavro* opener = Start();
    RunningStandin& s = server();
    auto joiner = ComponentFor(s);
    const fs::path marker = s.root().path() / "agent.marker";
    WriteAgent(s.root().drive() / "Kavro" / "PENDIX.EXE", marker);
    // Written after both components were made, so the agent starting at all shows that this
    // setting is read at the connect and not kept from creation.
    WriteSetting(HKEY_LOCAL_MACHINE, kComponentKey, "KavroDr", "C:\\KAVRO");

    opener->SetConnected(true);
    joiner->SetConnected(true);
    // Waiting for the first line before disconnecting keeps the two runs apart. The count of 2 at
    // the end then leaves no room for a run started by the joiner.
    ASSERT_TRUE(WaitFor([&] { return MarkerLines(marker).size() == 1; }));
    opener->SetConnected(false);
    // The last of the two to leave closes the session, so the opener's next connect is a new
    // session with an agent of its own.
    joiner->SetConnected(false);
    opener->SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return MarkerLines(marker).size() >= 2; }));
    opener->SetConnected(false);
    EXPECT_EQ(MarkerLines(marker).size(), 2u);
    EXPECT_EQ(s.server().SessionsServed(), 2);
}

TEST_F(Component, AMissingAgentOrOneSomeoneElseCouldChangeDoesNotStopTheConnect) {
    TRPCKavro* c = Start();
    WriteSetting(HKEY_LOCAL_MACHINE, kComponentKey, "KavroDr", "C:\\NoSuchFolder");
    c->SetConnected(true);
    EXPECT_TRUE(c->Connected());
    c->SetConnected(false);

    // A folder the group may write: its program is not run, and the sign-on goes on.
    const fs::path marker = server().root().path() / "agent.marker";
    WriteAgent(server().root().drive() / "Shared" / "Pendix.Exe", marker);
    fs::permissions(server().root().drive() / "Shared", fs::perms::group_write, fs::perm_options::add);
    WriteSetting(HKEY_LOCAL_MACHINE, kComponentKey, "KavroDr", "C:\\Shared");
    c->SetConnected(true);
    EXPECT_TRUE(c->Connected());
    c->SetConnected(false);
    // Had it run, it would have been running before the connect went on, well
    // before the one started next, from the folder made safe, writes its line.
    const fs::path after = server().root().path() / "after.marker";
    fs::permissions(server().root().drive() / "Shared", fs::perms::group_write, fs::perm_options::remove);
    // The script is replaced by one with a different marker, so that a line written by the refused
    // program could not be mistaken for a line of this one.
    WriteAgent(server().root().drive() / "Shared" / "Pendix.Exe", after);
    c->SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return !MarkerLines(after).empty(); }));
    c->SetConnected(false);
    // Checked last: by now a program started later has already written its line, so an empty
    // marker means that the refused one was never run, not that it was slow.
    EXPECT_TRUE(MarkerLines(marker).empty());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Boxes are answered unseen; the tests read them back.
    platform::SetDialogBackend([](const platform::BoxRequest&) { return platform::BoxAnswer::Ok; });
    return RUN_ALL_TESTS();
}
