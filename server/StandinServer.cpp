/*
 * Runs a TCP server whose clients shake hands on one connection and then issue remote procedure
 * calls over a second one that the server opens back to them. The accept thread admits connections
 * against a count of places guarded by placesMutex_ and hands admitted ones to threads of their
 * own. Such a thread reads the handshake, calls back, then loops over messages, dispatching calls
 * by name to handlers that work on its private Session, on the shared users under mutex_, and on
 * the record. Scenario faults are applied after a call has run, so they alter the reply and not
 * its effects. Start must come before record().
 */
#include "server/StandinServer.h"

#include "platform/textcase.h"
#include "shared/MFunStr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

namespace standin {
namespace net = platform::net;

namespace {

constexpr std::string_view kUploadContext = "KRT GUI UPLOAD";
constexpr std::uint32_t kImpostorAddress = 0x7F000002;  // 127.0.0.2

std::string Stamp() {
    auto now = std::chrono::system_clock::now();
    auto t = std::chrono::system_clock::to_time_t(now);
    // time_t holds whole seconds, so the milliseconds are taken separately from the same instant:
    // 1500 ms after the epoch prints as 1970-01-01T00:00:01.500Z.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

// What the log says about a call's parameters: kinds and sizes, never values,
// since some carry the user's codes.
std::string ParamSummary(const Message& m) {
    std::string out;
    for (const auto& p : m.params) {
        if (!out.empty()) out += ",";
        // A kind other than '0' and '1' is shown as a list with its entry count, so a literal
        // followed by a list of three entries reads "literal,list(3)".
        if (p.kind == '0') out += "literal";
        else if (p.kind == '1') out += "reference";
        else out += "list(" + std::to_string(p.entries.size()) + ")";
    }
    return out.empty() ? "none" : out;
}

// Looks at the first parameter alone and gives null when it is missing or not a literal; the
// handlers that use it test for that. The pointer leads into m, so it must not outlive the
// message.
const Parameter* Literal(const Message& m) {
    return !m.params.empty() && m.params[0].kind == '0' ? &m.params[0] : nullptr;
}

// "5 s" or "250 ms".
std::string Span(std::chrono::milliseconds span) {
    // Seconds are used just when nothing would be lost: 5000 gives "5 s", while 1500 stays "1500
    // ms".
    if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
    return std::to_string(span.count()) + " ms";
}

// A listening failure in the words site staff look for.
std::string ListenError(int code) {
    // The cases are Winsock error numbers, so the platform layer has to report errors in that
    // numbering for the words to be found.
    switch (code) {
    case 10048: return "address already in use";
    case 10049: return "the address is not one of this machine's";
    case 10013: return "permission denied";
    default: return "socket error " + std::to_string(code);
    }
}

// The two rows a scrambled text names, from its marker characters; nothing for a
// text that is not a scrambled form.
std::optional<ScrambleRows> MarkedRows(std::string_view s) {
    if (s.size() < 2) return std::nullopt;
    // A marker is its row number plus 32: "!abc#" names rows 1 and 3, given a table with that many
    // rows. The cast keeps bytes above 127 from turning negative where char is signed.
    int x = static_cast<unsigned char>(s.front()) - 32;
    int y = static_cast<unsigned char>(s.back()) - 32;
    // Both rows must lie inside the table, since they go on to select rows in it. Equal markers
    // are refused too, so two spaces do not count as a scrambled form of nothing.
    if (x < 0 || x >= kScramblePadRows || y < 0 || y >= kScramblePadRows || x == y) return std::nullopt;
    return ScrambleRows{x, y};
}

}  // namespace

// An empty result and no result differ: two valid markers with nothing between them give an empty
// string, while a text that is not in scrambled form gives nullopt. CreateContext depends on the
// difference.
std::optional<std::string> Unscramble(const ScrambleTable& pad, std::string_view s) {
    // The size is unsigned, so subtracting 2 from a length of 0 or 1 would wrap to a huge number.
    // Such a short text gets an empty string here and is then turned down by UnscrambleTo.
    std::string out(s.size() < 2 ? 0 : s.size() - 2, '\0');
    if (!UnscrambleTo(pad, s, out.data())) return std::nullopt;
    return out;
}

// The caller provides room for s.size() - 2 characters at out. On false, out has not been touched,
// because the markers are checked first; that check also guarantees the length of at least 2 that
// the subtraction below needs.
bool UnscrambleTo(const ScrambleTable& pad, std::string_view s, char* out) {
    const auto rows = MarkedRows(s);
    if (!rows) return false;
    // Every character of row Y goes back to row X, by the scrambler's own substitution.
    pad.Substitute(rows->y, rows->x, s.substr(1, s.size() - 2), out);
    return true;
}

// Turns entries such as "12^!abc#" into the number 12 and three plain characters. The resulting
// lines are views into text_, so they hold until the next Read. On false, *bad is the subscript of
// the first entry that did not parse, and lines_ holds just what came before it, which the caller
// must not use.
bool BatchLines::Read(const ScrambleTable& pad,
                      const std::vector<std::pair<std::string_view, std::string_view>>& entries,
                      std::string_view* bad) {
    // Each line unscrambled into one piece of memory, in place of a string of its own.
    std::size_t room = 0;
    // The raw lengths are an upper bound: an entry loses its number, its "^" and two markers on
    // the way, so the plain text written below cannot outgrow the buffer.
    for (const auto& entry : entries) room += entry.second.size();
    if (room > capacity_) {
        // The buffer grows and is then kept for later batches. Its old text need not be carried
        // over, as the views into it are cleared just below.
        text_.reset(new char[room]);
        capacity_ = room;
    }
    lines_.clear();
    lines_.reserve(entries.size());
    char* at = text_.get();
    for (const auto& [sub, value] : entries) {
        // Empty values are skipped without complaint, so there may be fewer lines than entries.
        if (value.empty()) continue;
        // One to nine digits, then "^": the number read as its digits are checked.
        std::size_t caret = 0;
        std::int64_t number = 0;
        // The loop may take a tenth digit, which leaves caret at 10 and fails the test below; nine
        // digits leave it at 9 and pass if "^" follows. Ten digits at most also keep the number
        // far from overflowing 64 bits.
        while (caret < value.size() && caret <= 9 && value[caret] >= '0' && value[caret] <= '9')
            number = number * 10 + (value[caret++] - '0');
        const bool numbered = caret >= 1 && caret <= 9 && caret < value.size() && value[caret] == '^';
        const std::string_view scrambled = numbered ? value.substr(caret + 1) : std::string_view();
        if (!numbered || !UnscrambleTo(pad, scrambled, at)) {
            *bad = sub;
            return false;
        }
        // The two markers do not reach the output, hence the 2 taken off. The view is made before
        // the write position moves past the line, so the lines lie end to end in the buffer.
        lines_.emplace_back(number, std::string_view(at, scrambled.size() - 2));
        at += scrambled.size() - 2;
    }
    return true;
}

// What one connection carries from call to call. It lives on the stack of the thread that serves
// it, so its fields need no lock.
struct StandinServer::Session {
    std::int64_t id = 0;
    int user = -1;  // index of the user whose codes were accepted
    // May be false while user is set: the codes were accepted, but the verify code has to be
    // changed before the user counts as signed on.
    bool signedOn = false;
    std::string context;
    std::string division;
    std::int64_t upload = 0;  // open upload, 0 for none
    int calls = 0;
    // Counts calls under the name the client sent, known or not, for fault rules that aim at the
    // nth call of a procedure.
    std::map<std::string, int> callsByProcedure;
    BatchLines batch;  // the lines of the batch under way
};

// One connection's hold on a place, from its acceptance on.
struct StandinServer::Place {
    // Both the grace before displacement and the handshake limit run from this moment, not from
    // when the session's thread gets going.
    net::Clock::time_point accepted;
    // Ends the wait for its handshake when a newer connection takes the place.
    net::Waker wake;
    // Once true, the place has already been counted off by WaitForPlace, so LeavePlace must not
    // count it off again.
    bool displaced = false;  // under placesMutex_
};

// What a handler hands back to ServeCall: either lines to be joined into a reply or an error text.
// The note goes to the log and not to the client.
struct StandinServer::Answer {
    std::vector<std::string> lines;
    bool error = false;
    std::string errorText;
    std::string note;  // for the log

    static Answer Lines(std::vector<std::string> l, std::string note = {}) {
        Answer a;
        a.lines = std::move(l);
        a.note = std::move(note);
        return a;
    }
    static Answer Error(std::string text) {
        Answer a;
        a.error = true;
        a.errorText = std::move(text);
        a.note = "error: " + a.errorText;
        return a;
    }
};

// pad_ is initialised from options_, so options_ has to stay declared before pad_ in the class.
// The pad given in the options wins, and LoadScramblePad is called only without one.
StandinServer::StandinServer(Scenario scenario, ServerOptions options)
    : scenario_(std::move(scenario)),
      options_(std::move(options)),
      pad_(options_.scramblePad ? *options_.scramblePad : LoadScramblePad()) {}

StandinServer::~StandinServer() { Stop(); }

void StandinServer::Start() {
    // The wakers must exist before the accept thread starts, since it and the session threads wait
    // on their handles.
    stop_ = std::make_unique<net::Waker>();
    release_ = std::make_unique<net::Waker>();
    listener_ = net::CreateStreamSocket();
    if (listener_ == net::kInvalidSocket || !net::SetReuseAddress(listener_) ||
        !net::Bind(listener_, options_.listen) || !net::Listen(listener_, 16)) {
        // Read before the socket is closed, because closing may overwrite the last error.
        int code = platform::LastSocketError();
        net::CloseSocket(listener_);
        listener_ = net::kInvalidSocket;
        throw std::runtime_error("cannot listen on " + net::Dotted(options_.listen.address) + " port " +
                                 std::to_string(options_.listen.port) + ": " + ListenError(code));
    }
    // Asked of the socket and not copied from the options: listening on port 0 lets the system
    // choose, and SignOnSetup may have to show the real number.
    port_ = net::LocalEndpoint(listener_).value_or(net::Endpoint{}).port;
    // Opened once the port is had, so a server that cannot start leaves no empty
    // database behind.
    try {
        record_ = std::make_unique<Record>(options_.database, Record::kCheckpointBytes, options_.recordDurability);
    } catch (...) {
        net::CloseSocket(listener_);
        listener_ = net::kInvalidSocket;
        throw;
    }
    // Comes last, as the loop and the sessions it starts use the listener, the wakers and the
    // record without checking that they are there.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// Cuts short the delays that ApplyFaults is waiting out; those calls then go on to their replies.
// Before Start there is no waker, and the call does nothing.
void StandinServer::ReleaseDelayedReplies() {
    if (release_) release_->Wake();
}

void StandinServer::Stop() {
    // Without a running accept thread there is nothing to undo, so the destructor may follow an
    // explicit Stop, or a Start that threw.
    if (!acceptor_.joinable()) return;
    {
        std::lock_guard lock(placesMutex_);
        // Set under placesMutex_ so that WaitForPlace cannot test the flag, miss the change, and
        // then go to sleep after the notification has passed.
        stopping_ = true;
    }
    placeFreed_.notify_all();
    // Reaches the accept loop, sessions waiting for a message, and delay faults. The accept thread
    // is joined next, so that no new place or worker can appear while the rest is wound up.
    stop_->Wake();
    acceptor_.join();
    {
        // Connections still before their handshake wait on their own wakers.
        std::lock_guard lock(placesMutex_);
        // A connection that has left this list is either past its handshake, where its waits use
        // stop_, or displaced, in which case it has been woken already.
        for (const auto& p : beforeHandshake_) p->wake.Wake();
    }
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.thread.join();
    net::CloseSocket(listener_);
    listener_ = net::kInvalidSocket;
}

// The reference is to an object the server owns, so it must not be used after the server is gone.
Record& StandinServer::record() {
    if (!record_) throw std::logic_error("the stand-in's record opens when it starts");
    return *record_;
}

std::vector<std::string> StandinServer::ReceivedMessages() const {
    // The caller gets a copy made under the lock, because session threads may be adding messages
    // meanwhile.
    std::lock_guard lock(mutex_);
    return messages_;
}

// Called from the accept thread and from session threads with no lock taken here, so the
// options_.log callback has to cope with calls that overlap.
void StandinServer::Log(const std::string& line) {
    std::string text = Stamp() + " " + line;
    // Names and texts from the client go into the line: a line break or other
    // control byte among them must not start a forged entry.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    if (options_.log) options_.log(text);
    else std::cerr << text + "\n" << std::flush;
}

// Stores a copy of the bytes, as raw is just a view of the message. Messages appear in the order
// in which the threads reach the lock, so sessions may be interleaved.
void StandinServer::Keep(std::string_view raw) {
    if (!options_.keepMessages) return;
    std::lock_guard lock(mutex_);
    messages_.emplace_back(raw);
}

// The time limit keeps a client that has stopped reading from holding its session's thread
// indefinitely. False means the reply did not go out in full, and ServeCall ends the session on
// it.
bool StandinServer::SendReply(net::SocketHandle s, const std::string& reply) {
    return net::SendAll(s, reply, net::After(std::chrono::seconds(options_.messageSeconds)));
}

std::chrono::milliseconds StandinServer::HandshakeGrace() const {
    // A client sends its handshake the moment it has connected: a second is far
    // more than it needs, and makes a place change hands at most once a second.
    return std::min(options_.handshakeLimit, std::chrono::milliseconds(1000));
}

// Gives nullopt when the server is stopping, true when there is a place, and false when the
// newcomer has to be refused. True does not yet count the place: AcceptLoop does so after
// accepting. That is sound because the accept thread alone raises placesHeld_, so the free place
// cannot be taken in between.
std::optional<bool> StandinServer::WaitForPlace() {
    std::unique_lock lock(placesMutex_);
    for (;;) {
        if (stopping_) return std::nullopt;
        if (placesHeld_ < options_.maxSessions) return true;
        // The places are then held by connections whose handshake is in, and those are not
        // displaced.
        if (beforeHandshake_.empty()) return false;
        // The oldest connection still without its handshake gives way, once it
        // has had its grace; until then the new one waits in the listen queue.
        const std::shared_ptr<Place> oldest = beforeHandshake_.front();
        // With a grace of one second, a newcomer arriving 0.4 s after the oldest was accepted
        // waits at most another 0.6 s for it. The shared pointer above keeps the Place alive
        // should its own thread finish during that wait.
        const auto due = oldest->accepted + HandshakeGrace();
        if (net::Clock::now() >= due) {
            beforeHandshake_.pop_front();
            // Marked, counted off and woken under one lock, so the displaced thread sees either
            // the whole change or none of it. Its later LeavePlace returns early because of the
            // mark.
            oldest->displaced = true;
            --placesHeld_;
            sessionsOpen_ = placesHeld_;
            oldest->wake.Wake();
            return true;
        }
        // Ends when a place is left, when the server stops, or when the grace runs out. The loop
        // then looks at everything afresh, since the oldest connection may have changed by then.
        placeFreed_.wait_until(lock, due);
    }
}

// The caller must hold placesMutex_. Not finding the place is normal: a session that got through
// its handshake was taken off the list then, and LeavePlace asks again.
void StandinServer::ForgetBeforeHandshake(const Place& place) {
    auto it = std::find_if(beforeHandshake_.begin(), beforeHandshake_.end(),
                           [&](const std::shared_ptr<Place>& p) { return p.get() == &place; });
    if (it != beforeHandshake_.end()) beforeHandshake_.erase(it);
}

// Settles the race between an arriving handshake and a newcomer that wants the place: whichever
// takes the lock first wins. False tells the session that its place is gone, even though its
// handshake was read.
bool StandinServer::HandshakeIn(Place& place) {
    std::lock_guard lock(placesMutex_);
    if (place.displaced) return false;
    ForgetBeforeHandshake(place);
    return true;
}

void StandinServer::LeavePlace(Place& place) {
    {
        std::lock_guard lock(placesMutex_);
        if (place.displaced) return;  // given up when it was taken
        ForgetBeforeHandshake(place);
        --placesHeld_;
        sessionsOpen_ = placesHeld_;
    }
    // Wakes the accept thread if it is waiting in WaitForPlace, so that it need not sit out the
    // rest of the grace.
    placeFreed_.notify_all();
}

void StandinServer::AcceptLoop() {
    std::int64_t next = 1;
    while (!stopping_) {
        bool woken = false;
        // There is no time limit, so a false without woken is not a stop, and the loop simply
        // tries again.
        if (!net::WaitReadable(listener_, std::nullopt, stop_->handle(), &woken)) {
            if (woken) return;
            continue;
        }
        // A connection is waiting: it is taken once there is a place for it.
        const std::optional<bool> place = WaitForPlace();
        if (!place) return;
        net::Endpoint peer;
        // The deadline is already reached when the call is made, so a client that gave up while a
        // place was being found does not hold up the loop.
        net::SocketHandle s = net::Accept(listener_, &peer, net::Clock::now());
        if (s == net::kInvalidSocket) {
            // The listener stays readable while accept keeps failing (no descriptors
            // left, say): pause a moment rather than spin, but still hear a stop.
            net::WaitReadable(stop_->handle(), net::After(std::chrono::milliseconds(50)));
            continue;
        }
        // Accepted even though there is no place, so that the client can be told why and need not
        // hang in the queue.
        if (!*place) {
            RefuseBusy(s, peer);
            continue;
        }
        // Shared between the session's thread and beforeHandshake_, since either may be the last
        // to let go of it.
        auto held = std::make_shared<Place>();
        held->accepted = net::Clock::now();
        {
            std::lock_guard lock(placesMutex_);
            ++placesHeld_;
            sessionsOpen_ = placesHeld_;
            beforeHandshake_.push_back(held);
        }
        std::lock_guard lock(mutex_);
        // Threads of sessions that have ended are joined as new ones come.
        for (auto it = workers_.begin(); it != workers_.end();) {
            // The flag is the last thing a worker sets, so this join has next to nothing to wait
            // for, although mutex_ is held.
            if (it->done->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // Held by both the thread and its entry in workers_, so the flag survives the vector
        // moving its elements or erasing them.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::int64_t id = next++;
        workers_.push_back({std::thread([this, s, peer, id, done, held] {
                                // Whatever goes wrong in one session ends that session only.
                                try {
                                    Serve(s, peer, id, *held);
                                } catch (const std::exception& e) {
                                    Log("session " + std::to_string(id) + " ended by an internal error: " + e.what());
                                }
                                // Stands after the catch so that a session ended by an exception
                                // gives its place back as well.
                                LeavePlace(*held);
                                done->store(true);
                            }),
                            done});
    }
}

// Runs on the accept thread, so its two limits, half a second to read and one second to send,
// bound how long it keeps other newcomers waiting.
void StandinServer::RefuseBusy(net::SocketHandle s, net::Endpoint peer) {
    const std::string most = std::to_string(options_.maxSessions);
    // Its handshake is taken first, briefly and within the handshake's bound, so
    // that closing does not reset the connection before the answer is read.
    WireReader in(s, stop_->handle(), false);
    Message m;
    try {
        in.Read(m, net::After(std::chrono::milliseconds(500)), kMaxHandshakeBytes);
    } catch (const MalformedMessage&) {
    }
    // Logged before the answer, so whoever reads the answer finds it in the log.
    Log("refused a connection from " + net::Dotted(peer.address) + ": sessions at their limit (" + most + ")");
    const std::string busy = "Too many sessions are open on the server (its limit is " + most + "). Try again later.";
    net::SendAll(s, BuildErrorReply(busy), net::After(std::chrono::seconds(1)));
    net::CloseSocket(s);
}

net::Deadline StandinServer::IdleDeadline() const {
    if (options_.idleLimit) return net::After(*options_.idleLimit);
    // At least one second, so that a scenario timeout of 0 does not end sessions before they can
    // send anything.
    return net::After(std::chrono::seconds(std::max(scenario_.timeoutSeconds, 1)));
}

// Where the call-back goes, and the address the client reached, which the
// call-back comes from.
struct StandinServer::CallBackTo {
    net::Endpoint client;
    std::uint32_t localAddress = 0;
};

// What the scenario's faults make of one call's reply.
struct StandinServer::CallFaults {
    std::string firstSegment;
    // Takes precedence over errorText when rules have set both.
    std::optional<std::string> replyData;
    std::optional<std::string> errorText;
    std::string note;  // for the log
    bool closeNow = false;
    bool partial = false;
};

namespace {

// A socket closed when it goes out of scope, on every path.
struct OwnedSocket {
    net::SocketHandle h;
    ~OwnedSocket() { net::CloseSocket(h); }
};

}  // namespace

// Takes a connection through its stages: handshake, answer, call-back, calls. A stage that fails
// has logged the reason itself, so this just returns and the owners close what is open.
void StandinServer::Serve(net::SocketHandle first, net::Endpoint peer, std::int64_t id, Place& place) {
    const std::string who = "session " + std::to_string(id);
    OwnedSocket firstOwned{first};
    std::optional<CallBackTo> to;
    {
        Message hello;
        if (!ReadHandshake(first, place, who, hello)) return;
        to = AnswerHandshake(first, peer, hello, who);
    }
    if (!to) return;
    OwnedSocket sessionOwned{ConnectBack(first, *to, who)};
    if (sessionOwned.h == net::kInvalidSocket) return;
    // The first connection has done its work once the session's is made.
    net::CloseSocket(first);
    // Without this the destructor would close the same handle again at the end of the session,
    // when the number might belong to another connection.
    firstOwned.h = net::kInvalidSocket;
    Session session = NewSession(id);
    ServeCalls(sessionOwned.h, session, who);
}

bool StandinServer::ReadHandshake(net::SocketHandle first, Place& place, const std::string& who, Message& m) {
    // Listens to the place's own waker, not stop_, because one connection may have to give way
    // while the server goes on. Stop therefore wakes these places one by one.
    WireReader hello(first, place.wake.handle());
    WireReader::Status st;
    try {
        // Nothing but the handshake may come first: nothing longer is read.
        st = hello.Read(m, place.accepted + options_.handshakeLimit, kMaxHandshakeBytes);
    } catch (const MalformedMessage& e) {
        SendReply(first, BuildErrorReply(std::string("Malformed handshake: ") + e.what()));
        Log(who + " malformed handshake: " + e.what());
        return false;
    }
    // A handshake that was read in full but lost the race for the place is handled as if the wait
    // had been interrupted, without an answer.
    if (st == WireReader::Status::Ok && !HandshakeIn(place)) st = WireReader::Status::Stopped;
    if (st == WireReader::Status::TimedOut) {
        Log(who + " dropped: no handshake within " + Span(options_.handshakeLimit));
        return false;
    }
    if (st == WireReader::Status::Stopped) {
        Log(who + (stopping_ ? " ended: server stopping" : " dropped before its handshake: a new connection took its place"));
        return false;
    }
    if (st != WireReader::Status::Ok) {
        Log(who + " ended before its handshake");
        return false;
    }
    return true;
}

// Gives the address to call back, or nullopt once the client has been answered and the reason
// logged. The "accept" goes out before the call-back is tried, so a failure there comes after the
// client was told yes.
std::optional<StandinServer::CallBackTo> StandinServer::AnswerHandshake(net::SocketHandle first, net::Endpoint peer,
                                                                         const Message& m, const std::string& who) {
    Keep(m.raw);
    if (m.kind != Message::Kind::Handshake) {
        SendReply(first, BuildErrorReply("Expected the connect handshake."));
        Log(who + " sent something other than the handshake");
        return std::nullopt;
    }
    // Counted before the checks that follow, so handshakes refused below are included.
    ++sessionsServed_;
    Log(who + " handshake from " + net::Dotted(peer.address) + " host \"" + std::string(m.clientHost) +
        "\" version " + std::string(m.version) + ", call-back port " + std::to_string(m.clientPort));
    // Calling back to any address a handshake names would let anyone aim this
    // server at a third machine: only the caller's own address is called.
    if (m.clientAddress != net::Dotted(peer.address)) {
        SendReply(first, BuildErrorReply("The call-back address is not the address of this connection."));
        Log(who + " refused: call-back address " + std::string(m.clientAddress) + " is not the caller's");
        return std::nullopt;
    }
    // Any other text in the scenario is sent as it stands and ends the connection, which is how a
    // refused handshake is simulated.
    if (scenario_.handshakeReply != "accept") {
        SendReply(first, BuildReply(scenario_.handshakeReply));
        Log(who + " answered the handshake \"" + scenario_.handshakeReply + "\" (fault)");
        return std::nullopt;
    }
    auto local = net::LocalEndpoint(first);
    if (!SendReply(first, BuildReply("accept")) || !local) {
        Log(who + " lost before the call-back");
        return std::nullopt;
    }
    return CallBackTo{{peer.address, static_cast<std::uint16_t>(m.clientPort)}, local->address};
}

// The returned socket belongs to the caller. kInvalidSocket means that no session follows, and the
// log already says why.
net::SocketHandle StandinServer::ConnectBack(net::SocketHandle first, const CallBackTo& to, const std::string& who) {
    if (scenario_.callBack == CallBack::Never) {
        // Keep the first connection until the client gives up on it, or it idles.
        char sink[256];
        // What arrives is thrown away. The idle limit starts anew with each pass, and the loop
        // ends on the limit, a stop, or the client closing.
        while (net::WaitReadable(first, IdleDeadline(), stop_->handle()) &&
               net::Receive(first, sink, sizeof sink, net::Clock::now()) > 0) {
        }
        Log(who + " never called back (fault)");
        return net::kInvalidSocket;
    }
    // This case adds a false caller ahead of the real one: whatever becomes of it, control goes on
    // to the genuine call-back below.
    if (scenario_.callBack == CallBack::Impostor) {
        OwnedSocket fake{net::CreateStreamSocket()};
        if (fake.h != net::kInvalidSocket && net::Bind(fake.h, {kImpostorAddress, 0}) && net::Connect(fake.h, to.client)) {
            Log(who + " called back first from 127.0.0.2 (fault)");
            // Wait, within reason, until the client has turned it away.
            char sink[16];
            // The read serves to notice the client closing the connection. Leaving at once would
            // close the false connection from this side before the client had dealt with it.
            if (net::WaitReadable(fake.h, net::After(std::chrono::seconds(5)), stop_->handle()))
                net::Receive(fake.h, sink, sizeof sink, net::Clock::now());
        } else if (platform::LastSocketError() == platform::kWsaEconnreset) {
            // Connected, and reset by the client before the connect had told us so.
            Log(who + " called back first from 127.0.0.2 (fault), turned away at once");
        } else {
            Log(who + " could not call back first from 127.0.0.2 (socket error " +
                std::to_string(platform::LastSocketError()) + ")");
        }
    }
    OwnedSocket s{net::CreateStreamSocket()};
    // The call-back comes from the address the client reached, which it checks.
    if (s.h == net::kInvalidSocket || !net::Bind(s.h, {to.localAddress, 0}) || !net::Connect(s.h, to.client)) {
        Log(who + " could not call back (socket error " + std::to_string(platform::LastSocketError()) + ")");
        return net::kInvalidSocket;
    }
    const net::SocketHandle session = s.h;
    // Gives up ownership so that the destructor does not close the socket being returned.
    s.h = net::kInvalidSocket;
    return session;
}

StandinServer::Session StandinServer::NewSession(std::int64_t id) {
    Session session;
    session.id = id;
    // When codes are not asked for, the session starts signed on as the scenario's automatic user.
    // If no user has that name, it starts without one, and calls that need a sign-on are refused.
    if (!scenario_.askCodes) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < scenario_.users.size(); ++i)
            if (scenario_.users[i].name == scenario_.autoUser) session.user = static_cast<int>(i);
        session.signedOn = session.user >= 0;
    }
    return session;
}

void StandinServer::ServeCalls(net::SocketHandle s, Session& session, const std::string& who) {
    WireReader in(s, stop_->handle(), options_.keepMessages);
    for (;;) {
        Message m;  // a new one each time: the last call's bytes are the reader's again
        // Two limits apply in turn: the idle limit until a message begins, then messageSeconds for
        // reading it. A client may thus pause between calls for long, but not in the middle of
        // one.
        WireReader::Status st = in.WaitForMessage(IdleDeadline());
        if (st == WireReader::Status::TimedOut) return Log(who + " ended: idle past its limit");
        if (st == WireReader::Status::Stopped) return Log(who + " ended: server stopping");
        if (st != WireReader::Status::Ok) return Log(who + " ended: the client closed the connection");
        try {
            st = in.Read(m, net::After(std::chrono::seconds(options_.messageSeconds)));
        } catch (const MalformedMessage& e) {
            // The stream is out of step after a broken message: answer, then end.
            SendReply(s, BuildErrorReply(std::string("Malformed request: ") + e.what()));
            return Log(who + " malformed request: " + e.what());
        }
        if (st != WireReader::Status::Ok) return Log(who + " ended in the middle of a message");
        Keep(m.raw);
        if (m.kind == Message::Kind::Goodbye) {
            // Logged before the reply, so whoever sees the reply finds it in the log.
            Log(who + " #BYE#");
            SendReply(s, BuildReply("#BYE#"));
            return;
        }
        if (m.kind == Message::Kind::Handshake) {
            SendReply(s, BuildErrorReply("The session is already connected."));
            Log(who + " sent a second handshake");
            // A complete message leaves the stream in step, so the session goes on. It does not
            // count as a call for the fault rules.
            continue;
        }
        if (!ServeCall(s, session, m, who)) return;
    }
}

// Runs one call and sends its reply; false ends the session. The handler runs before the faults
// are looked up, so a call whose reply is dropped or replaced has still changed the session and
// the record.
bool StandinServer::ServeCall(net::SocketHandle s, Session& session, const Message& m, const std::string& who) {
    // Numbers start at 1, which leaves 0 free to mean "any call" in the fault rules.
    const int callNumber = ++session.calls;
    const int procedureCall = ++session.callsByProcedure[std::string(m.procedure)];
    const auto started = std::chrono::steady_clock::now();
    Answer a;
    try {
        a = Call(session, m);
    } catch (const RecordError& e) {
        // A failure of the record becomes an error reply, and the session carries on.
        a = Answer::Error(std::string("The server could not record the call: ") + e.what());
    }
    CallFaults faults;
    if (!ApplyFaults(callNumber, m.procedure, procedureCall, faults)) {
        Log(who + " ended: server stopping");
        return false;
    }
    if (faults.errorText) a = Answer::Error(*faults.errorText);
    std::string userName;
    if (session.user >= 0) {
        std::lock_guard lock(mutex_);
        userName = scenario_.users[static_cast<std::size_t>(session.user)].name;
    }
    // Measured after the faults, so the time logged includes a delay fault.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::string line = who + " call " + std::to_string(callNumber) + " user " + (userName.empty() ? "-" : userName) +
                       " \"" + std::string(m.procedure) + "\" " + ParamSummary(m) + " -> " +
                       (a.note.empty() ? "ok" : a.note) + faults.note + " (" + std::to_string(ms.count()) + " ms)";
    if (faults.closeNow) {
        Log(line + " closed without replying (fault)");
        return false;
    }
    // A replaced reply wins over an error, and an error over the handler's lines. The first
    // segment goes with the two ordinary forms but not with an error reply.
    std::string reply = faults.replyData ? BuildReply(*faults.replyData, faults.firstSegment)
                        : a.error        ? BuildErrorReply(a.errorText)
                                         : BuildReply(JoinLines(a.lines), faults.firstSegment);
    if (faults.partial) {
        // Half is rounded down: of a reply of 101 bytes, 50 are sent. The session then ends, which
        // closes the connection on the unfinished reply.
        net::SendAll(s, std::string_view(reply).substr(0, reply.size() / 2), net::After(std::chrono::seconds(5)));
        Log(line + " sent part of the reply and closed (fault)");
        return false;
    }
    Log(line);
    if (!SendReply(s, reply)) {
        Log(who + " ended: the reply could not be sent");
        return false;
    }
    return true;
}

// Goes through the rules in order and gathers the effects of those that match; of two that set the
// same text, the later one stands. False means the server stopped during a delay.
bool StandinServer::ApplyFaults(int callNumber, std::string_view procedure, int procedureCall, CallFaults& out) {
    for (const auto& rule : scenario_.faults) {
        // A condition left at 0 or empty matches anything, and those that are set must hold
        // together. Procedure "KRT UPLOAD" with procedureCall 2 hits a session's second upload
        // call; without the name, it hits the second call of whichever procedure is called twice.
        if ((rule.callNumber && rule.callNumber != callNumber) ||
            (!rule.procedure.empty() && rule.procedure != procedure) ||
            (rule.procedureCall && rule.procedureCall != procedureCall))
            continue;
        switch (rule.fault.kind) {
        case FaultKind::Delay:
            out.note += " delay " + std::to_string(rule.fault.delayMs) + " ms";
            // The wait is on the stop handle, so true means a stop. Running out the delay or being
            // released early both give false and let the call go on.
            if (net::WaitReadable(stop_->handle(), net::After(std::chrono::milliseconds(rule.fault.delayMs)),
                                  release_->handle()))
                return false;
            break;
        case FaultKind::Close: out.closeNow = true; break;
        case FaultKind::Partial: out.partial = true; break;
        case FaultKind::Error: out.errorText = rule.fault.text; break;
        case FaultKind::FirstSegment: out.firstSegment = rule.fault.text; break;
        case FaultKind::Reply:
            out.replyData = rule.fault.text;
            out.note += " reply replaced";
            break;
        }
    }
    return true;
}

StandinServer::Answer StandinServer::Call(Session& s, const Message& m) {
    const std::string p(m.procedure);
    // A canned reply stands for any procedure, served or not.
    if (auto canned = options_.cannedReplies.find(p); canned != options_.cannedReplies.end()) {
        Answer a;
        a.lines = {canned->second};
        a.note = "canned reply";
        return a;
    }
    if (const Procedure procedure = FindProcedure(p)) return (this->*procedure)(s, m);
    return Answer::Error("Remote procedure '" + p + "' doesn't exist on the server.");
}

// Names must match exactly, capitals included. Null sends Call to its "doesn't exist" error, so a
// new procedure has to be entered in this table to be reachable.
StandinServer::Procedure StandinServer::FindProcedure(std::string_view name) {
    static constexpr std::pair<std::string_view, Procedure> kProcedures[] = {
        {"NQM IM HERE", &StandinServer::ImHere},
        {"NQM GET KAVRO INFO", &StandinServer::KavroInfo},
        {"NQM CREATE CONTEXT", &StandinServer::CreateContext},
        {"QLN SIGNON SETUP", &StandinServer::SignOnSetup},
        {"QLN INTRO MSG", &StandinServer::IntroMessage},
        {"QLN AV CODE", &StandinServer::SignOnCall},
        {"QLN AV HELP", &StandinServer::VerifyHelp},
        {"QLN CVC", &StandinServer::ChangeVerify},
        {"QLN DIVISION GET", &StandinServer::DivisionGet},
        {"QLN DIVISION SET", &StandinServer::DivisionSet},
        {"KRT UPLOAD", &StandinServer::Upload},
    };
    for (const auto& [procedureName, procedure] : kProcedures)
        if (procedureName == name) return procedure;
    return nullptr;
}

StandinServer::Answer StandinServer::ImHere(Session&, const Message&) { return Answer::Lines({"1"}); }

StandinServer::Answer StandinServer::KavroInfo(Session&, const Message&) {
    return Answer::Lines({std::to_string(scenario_.timeoutSeconds)});
}

StandinServer::Answer StandinServer::SignOnSetup(Session&, const Message&) {
    // The sign-on window shows this port: the one listened on unless the scenario names another.
    const std::string shownPort = scenario_.portText.empty() ? std::to_string(port_) : scenario_.portText;
    return Answer::Lines(
        {scenario_.serverName, scenario_.volume, scenario_.uci, shownPort, "", scenario_.askCodes ? "0" : "1"});
}

StandinServer::Answer StandinServer::IntroMessage(Session&, const Message&) { return Answer::Lines(scenario_.intro); }

StandinServer::Answer StandinServer::VerifyHelp(Session&, const Message&) {
    return Answer::Lines({scenario_.verifyRules});
}

// The first line is the count, then come lines numbered from 1, such as "1^name^code". A session
// without a user gets a count of 0 and not an error.
StandinServer::Answer StandinServer::DivisionGet(Session& s, const Message&) {
    if (s.user < 0) return Answer::Lines({"0"});
    std::lock_guard lock(mutex_);
    const auto& divs = scenario_.users[static_cast<std::size_t>(s.user)].divisions;
    std::vector<std::string> lines{std::to_string(divs.size())};
    for (std::size_t i = 0; i < divs.size(); ++i)
        lines.push_back(std::to_string(i + 1) + "^" + divs[i].name + "^" + divs[i].code);
    return Answer::Lines(std::move(lines));
}

StandinServer::Answer StandinServer::DivisionSet(Session& s, const Message& m) {
    const Parameter* code = Literal(m);
    if (s.user < 0 || !code) return Answer::Lines({"0"});
    std::lock_guard lock(mutex_);
    for (const auto& d : scenario_.users[static_cast<std::size_t>(s.user)].divisions)
        if (d.code == code->value) {
            s.division = d.code;
            return Answer::Lines({"1"}, "division " + d.code);
        }
    return Answer::Lines({"0"}, "no such division");
}

StandinServer::Answer StandinServer::CreateContext(Session& s, const Message& m) {
    if (!s.signedOn) return Answer::Error("You are not signed on.");
    const Parameter* name = Literal(m);
    // Both a missing parameter and an unscrambled one end up as nullopt and share one error.
    auto option = name ? Unscramble(pad_, name->value) : std::nullopt;
    if (!option) return Answer::Error("The context name is not in scrambled form.");
    // Markers with nothing between them are a valid request to leave the context, after which
    // Upload refuses until a context is created again.
    if (option->empty()) {
        s.context.clear();
        return Answer::Lines({"1"}, "context cleared");
    }
    for (const auto& o : scenario_.options)
        if (o == *option) {
            s.context = o;
            return Answer::Lines({"1"}, "context " + o);
        }
    return Answer::Error("The context '" + *option + "' does not exist on server.");
}

StandinServer::Answer StandinServer::SignOnCall(Session& s, const Message& m) {
    static const std::vector<std::string> notAccepted{"0", "0", "0", "Not a valid ACCESS CODE/VERIFY CODE pair.", "",
                                                      "0"};
    const Parameter* param = Literal(m);
    auto codes = param ? Unscramble(pad_, param->value) : std::nullopt;
    // The old sign-on is dropped before the codes are looked at, so a failed attempt leaves the
    // session signed off.
    s.signedOn = false;
    s.user = -1;
    if (!codes) return Answer::Lines(notAccepted, "codes not in scrambled form");
    const std::string accessPiece = Piece(*codes, ";", 1);
    // A first piece as long as the whole text means there was no separator. With "abc;d;e" the
    // piece is "abc", and the verify code becomes "D;E".
    if (accessPiece.size() == codes->size()) return Answer::Lines(notAccepted, "not accepted");  // no ";"
    // The verify code is all the rest: it may hold a ";" of its own. Codes are
    // compared in capitals by the code page's letter case, as the client types them.
    const std::string access = platform::UpperCase(accessPiece);
    const std::string verify = platform::UpperCase(codes->substr(accessPiece.size() + 1));

    std::unique_lock lock(mutex_);
    // The first user whose two codes both match is taken, so users later in the list with the same
    // pair are not reached.
    for (std::size_t i = 0; i < scenario_.users.size(); ++i) {
        const User& u = scenario_.users[i];
        if (platform::UpperCase(u.access) != access || platform::UpperCase(u.verify) != verify) continue;
        const std::string name = u.name;
        if (u.refused) {
            lock.unlock();
            record_->Event(s.id, name, "sign-on refused");
            return Answer::Lines({"0", "1", "0", u.refusedText, "", "0"}, "refused");
        }
        // Set even when the verify code has still to be changed, since ChangeVerify finds the user
        // through it.
        s.user = static_cast<int>(i);
        s.signedOn = !u.mustChange;
        // The first line is the user's position plus 100, so the third user gets "102" and an
        // accepted user cannot be mistaken for the "0" of a refusal. The last of the six counts
        // the message lines appended below.
        std::vector<std::string> lines{std::to_string(100 + i), "0", u.mustChange ? "1" : "0", "", "",
                                       std::to_string(scenario_.message.size())};
        lines.insert(lines.end(), scenario_.message.begin(), scenario_.message.end());
        bool mustChange = u.mustChange;
        // Released before the event is written, so that other sessions need not wait for the
        // database. The name and flag were copied for use after this point.
        lock.unlock();
        record_->Event(s.id, name, mustChange ? "codes accepted, verify code to be changed" : "signed on");
        return Answer::Lines(std::move(lines), mustChange ? "accepted, must change verify code" : "signed on");
    }
    lock.unlock();
    return Answer::Lines(notAccepted, "not accepted");
}

StandinServer::Answer StandinServer::ChangeVerify(Session& s, const Message& m) {
    // Asks for a user and not for signedOn, because a user who must change the code is not signed
    // on until this call succeeds.
    if (s.user < 0) return Answer::Error("You are not signed on.");
    const Parameter* param = Literal(m);
    if (!param) return Answer::Lines({"1", "The codes did not arrive."}, "not changed");
    // One scrambled code a piece, each taken from the front of the rest, so that
    // a text of many pieces is read once.
    std::vector<std::string> codes;
    for (std::string_view rest = param->value;;) {
        const std::string piece = Piece(rest, "^", 1);
        auto plain = Unscramble(pad_, piece);
        if (!plain) return Answer::Lines({"1", "The codes are not in scrambled form."}, "not changed");
        codes.push_back(platform::UpperCase(*plain));
        // A piece as long as the rest was the last one. A trailing "^" instead leaves an empty
        // rest, which the next pass refuses as not scrambled.
        if (piece.size() == rest.size()) break;
        rest.remove_prefix(piece.size() + 1);
    }
    if (codes.size() != 3) return Answer::Lines({"1", "Three codes are needed."}, "not changed");
    const std::string &oldCode = codes[0], &newCode = codes[1], &confirm = codes[2];

    std::unique_lock lock(mutex_);
    User& u = scenario_.users[static_cast<std::size_t>(s.user)];
    auto refuse = [&](const std::string& why) { return Answer::Lines({"1", why}, "not changed: " + why); };
    // Checked in this order so that the reply names the first thing wrong. Both sides are in
    // capitals, so letter case does not matter.
    if (platform::UpperCase(u.verify) != oldCode) return refuse("The current verify code is not correct.");
    if (newCode != confirm) return refuse("The new code and its confirmation differ.");
    if (newCode == oldCode) return refuse("The new code is the same as the current one.");
    bool letter = false, other = false;
    // Marks one flag or the other for each character: "ABC123" sets both and passes, "ABCDEF"
    // lacks a non-letter. Letters outside A to Z count as other.
    for (char c : newCode) (c >= 'A' && c <= 'Z' ? letter : other) = true;
    const int length = static_cast<int>(newCode.size());
    if (length < scenario_.minVerifyLength || length > kLongestVerifyCode || !letter || !other)
        return refuse(scenario_.verifyRules);
    // Changes the shared user under mutex_, so other sessions signing on from now on need the new
    // code, while those already signed on are not affected.
    u.verify = newCode;
    u.mustChange = false;
    const std::string name = u.name;
    lock.unlock();
    s.signedOn = true;
    record_->Event(s.id, name, "verify code changed");
    return Answer::Lines({"0"}, "verify code changed");
}

// The first entry decides what the call does: "KEY" under subscript 0 opens an upload, "******"
// there closes it, and anything else is a batch of lines for the open one.
StandinServer::Answer StandinServer::Upload(Session& s, const Message& m) {
    if (!s.signedOn) return Answer::Error("You are not signed on.");
    if (s.context != kUploadContext) return Answer::Error("Application context has not been created!");
    if (m.params.empty() || m.params[0].kind != '2') return Answer::Error("KRT UPLOAD expects a list parameter.");
    const auto& entries = m.params[0].entries;
    std::string userName;
    bool mayUpload = false;
    {
        std::lock_guard lock(mutex_);
        // The index is valid because signedOn is set only together with, or after, a user of 0 or
        // more.
        const User& u = scenario_.users[static_cast<std::size_t>(s.user)];
        userName = u.name;
        mayUpload = u.mayUpload;
    }
    const std::string_view first = entries.empty() ? std::string_view() : entries[0].second;
    if (!entries.empty() && entries[0].first == "0" && first == "KEY") {
        if (!mayUpload) return Answer::Lines({"0"}, "KEY 0 (may not upload)");
        s.upload = record_->OpenUpload(userName, s.id);
        return Answer::Lines({"1"}, "KEY 1, upload " + std::to_string(s.upload));
    }
    if (s.upload == 0) return Answer::Error("No upload is open.");
    if (!entries.empty() && entries[0].first == "0" && first == "******") {
        record_->CloseUpload(s.upload);
        // The note is built while the number is still there; the next line resets it, so further
        // lines are refused until another "KEY".
        std::string note = "upload " + std::to_string(s.upload) + " closed";
        s.upload = 0;
        return Answer::Lines({"1"}, note);
    }
    std::string_view bad;
    // The whole batch is parsed before anything is stored, so one bad entry means that none of its
    // lines reach the record.
    if (!s.batch.Read(pad_, entries, &bad))
        return Answer::Error("The entry under subscript " + std::string(bad) +
                             " is not a line number and a scrambled line.");
    const BatchLines::Lines& lines = s.batch.lines();
    // The lines are views into the session's batch buffer and hold until its next Read. The log
    // sets the count AddLines returns against the lines sent, as in "stored 3 of 5", while the
    // client gets "1" whatever that count is.
    int added = record_->AddLines(s.upload, lines);
    return Answer::Lines({"1"}, "stored " + std::to_string(added) + " of " + std::to_string(lines.size()) +
                                    " lines in upload " + std::to_string(s.upload));
}

}  // namespace standin
