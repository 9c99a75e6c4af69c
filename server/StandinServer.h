// The stand-in M server: the listener side of the call-back handshake and the
// remote procedures the client relies on, driven by a scenario, recording every
// upload in an SQLite database.
//
// Each connection is served on its own thread, up to a number of places at once.
// A connection must send its handshake within a short time of its own. Until it
// has, its place is not safe: when every place is held, the next connection takes
// the place of the oldest one still without its handshake (once that one has had
// its grace), so slow or silent connections cannot keep a client out. Only when
// every place holds a session is a connection answered that the server is busy.
// A session that sends nothing for the idle limit is ended. Start() listens and
// returns; Stop() (also run by the destructor) ends every session and joins its
// thread.
#pragma once

#include "platform/net.h"
#include "server/Record.h"
#include "server/Scenario.h"
#include "server/Wire.h"
#include "shared/Hash.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace standin {

struct ServerOptions {
    platform::net::Endpoint listen{platform::net::kLoopback, 0};  // port 0: the system picks
    std::filesystem::path database = "standin.db";
    // One line per call; empty: standard error.
    std::function<void(const std::string&)> log;
    // Keeps every message's bytes in memory for tests (ReceivedMessages).
    bool keepMessages = false;
    // The scramble table; empty: the one in force on this machine.
    std::optional<ScrambleTable> scramblePad;
    // Reply data by procedure name, sent as it stands (tests: NUL bytes, long replies).
    std::map<std::string, std::string> cannedReplies;
    // How long the rest of a message may take once it has begun.
    int messageSeconds = 30;
    // Sessions served at once (connections from the first byte to the goodbye).
    int maxSessions = 32;
    // A connection must have sent its whole handshake this soon after it is taken.
    std::chrono::milliseconds handshakeLimit{5000};
    // A session that sends nothing this long is ended; empty: the scenario's time-out.
    std::optional<std::chrono::milliseconds> idleLimit;
    // Whether a call's record is on disk before its reply (ProgramCrash: figures to compare with).
    Durability recordDurability = Durability::Synced;
};

class StandinServer {
public:
    StandinServer(Scenario scenario, ServerOptions options);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // Listens, then opens the record; throws std::runtime_error when the port
    // cannot be had (and then leaves no database behind) and RecordError when the
    // record cannot be opened.
    void Start();
    void Stop();
    std::uint16_t port() const { return port_; }

    // Open from Start() on.
    Record& record();
    // The bytes of every message received, in order of arrival (keepMessages only).
    std::vector<std::string> ReceivedMessages() const;
    int SessionsServed() const { return sessionsServed_.load(); }
    // Places held now: connections before their handshake, and sessions.
    int SessionsOpen() const { return sessionsOpen_.load(); }
    // Ends the delays of faults at once, those waiting now and any later: a test
    // holds a reply back with a long delay and lets it go when it needs it late.
    void ReleaseDelayedReplies();

    struct Session;
    struct Answer;
    struct Place;

private:
    void AcceptLoop();
    // Waits until the connection waiting to be taken may have a place: true when
    // it may, false when every place holds a session (it is told so), nothing
    // when the server stops.
    std::optional<bool> WaitForPlace();
    // The place stops being one that a newer connection may take; false when it
    // was taken already.
    bool HandshakeIn(Place& place);
    void LeavePlace(Place& place);
    // With placesMutex_ held.
    void ForgetBeforeHandshake(const Place& place);
    std::chrono::milliseconds HandshakeGrace() const;

    // One connection, from its handshake to its goodbye.
    void Serve(platform::net::SocketHandle first, platform::net::Endpoint peer, std::int64_t id, Place& place);
    // The handshake, whole within its time from the moment the connection was
    // taken; false when the connection ends here (the reason is logged).
    bool ReadHandshake(platform::net::SocketHandle first, Place& place, const std::string& who, Message& m);
    // Checks the handshake and answers it: the listener to call back to, or
    // nothing when the connection ends here.
    struct CallBackTo;
    std::optional<CallBackTo> AnswerHandshake(platform::net::SocketHandle first, platform::net::Endpoint peer,
                                              const Message& m, const std::string& who);
    // Connects to the client's listener: the session's socket, or kInvalidSocket.
    platform::net::SocketHandle ConnectBack(platform::net::SocketHandle first, const CallBackTo& to,
                                            const std::string& who);
    Session NewSession(std::int64_t id);
    // The session's messages until its goodbye, a fault, or its end.
    void ServeCalls(platform::net::SocketHandle s, Session& session, const std::string& who);
    // One call, answered by its procedure as the scenario's faults have it: false
    // when the session ends with it.
    bool ServeCall(platform::net::SocketHandle s, Session& session, const Message& m, const std::string& who);
    struct CallFaults;
    // Waits out the delays of the faults aimed at this call and gathers the rest:
    // false when the server stops during a delay.
    bool ApplyFaults(int callNumber, std::string_view procedure, int procedureCall, CallFaults& out);
    bool SendReply(platform::net::SocketHandle s, const std::string& reply);

    // The remote procedures, by name.
    Answer Call(Session& s, const Message& m);
    using Procedure = Answer (StandinServer::*)(Session&, const Message&);
    static Procedure FindProcedure(std::string_view name);
    Answer ImHere(Session& s, const Message& m);
    Answer KavroInfo(Session& s, const Message& m);
    Answer SignOnSetup(Session& s, const Message& m);
    Answer IntroMessage(Session& s, const Message& m);
    Answer SignOnCall(Session& s, const Message& m);
    Answer VerifyHelp(Session& s, const Message& m);
    Answer ChangeVerify(Session& s, const Message& m);
    Answer DivisionGet(Session& s, const Message& m);
    Answer DivisionSet(Session& s, const Message& m);
    Answer CreateContext(Session& s, const Message& m);
    Answer Upload(Session& s, const Message& m);

    void RefuseBusy(platform::net::SocketHandle s, platform::net::Endpoint peer);
    platform::net::Deadline IdleDeadline() const;
    void Log(const std::string& line);
    void Keep(std::string_view raw);

    Scenario scenario_;
    ServerOptions options_;
    ScrambleTable pad_;
    std::unique_ptr<Record> record_;
    mutable std::mutex mutex_;  // users (verify codes change), kept messages, threads
    std::vector<std::string> messages_;
    platform::net::SocketHandle listener_ = platform::net::kInvalidSocket;
    std::uint16_t port_ = 0;
    std::unique_ptr<platform::net::Waker> stop_;
    std::unique_ptr<platform::net::Waker> release_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> sessionsServed_{0};
    std::atomic<int> sessionsOpen_{0};
    // The places: how many are held, and those whose handshake has not come yet,
    // oldest first. The acceptor waits on placeFreed_ for one to be left.
    std::mutex placesMutex_;
    std::condition_variable placeFreed_;
    int placesHeld_ = 0;
    std::deque<std::shared_ptr<Place>> beforeHandshake_;
    std::thread acceptor_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
};

// The lines of one batch call, unscrambled into memory that is kept from batch to
// batch: each list entry "line number^scrambled line" gives one line; an empty
// value (a pre-filled subscript that no line took) gives none.
class BatchLines {
public:
    using Lines = std::vector<std::pair<std::int64_t, std::string_view>>;

    // False, with the subscript of the entry at fault in `bad`, when an entry is
    // not a line number and a scrambled line. The lines stay valid until the next Read.
    bool Read(const ScrambleTable& pad, const std::vector<std::pair<std::string_view, std::string_view>>& entries,
              std::string_view* bad);
    const Lines& lines() const { return lines_; }

private:
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    Lines lines_;
};

// Reverses Scramble: the markers name rows X and Y, and every character of row Y
// goes back to row X. Nothing for a text that is not a scrambled form.
std::optional<std::string> Unscramble(const ScrambleTable& pad, std::string_view scrambled);
// The same into `out`, which takes scrambled.size() - 2 bytes; false for a text
// that is not a scrambled form.
bool UnscrambleTo(const ScrambleTable& pad, std::string_view scrambled, char* out);

}  // namespace standin
