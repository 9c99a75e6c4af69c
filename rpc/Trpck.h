// Remote procedure parameters: the ordered parameter list of one call, each
// parameter a literal, a reference or a subscripted list in the manner of an M
// local array. The client component owns one TParams and offers it as Param;
// callers fill it, the request builder reads it.
//
// Ownership follows the component rule of QObject: a TParams owns its records,
// each record owns its Mult, and freeing an owner frees what it owns.
// Texts are 8-bit strings, one byte a character.
#pragma once

#include <QObject>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum TParamKind : std::uint8_t { pkLiteral = 0, pkReference = 1, pkList = 2, pkUndefined = 3 };

// The subscripted values of one list parameter. Entries keep the order in which
// their subscripts were first added (never sorted); subscripts are unique without
// regard to letter case, and an entry keeps the case of its first use.
//
// A batch of the upload fills a list of 1003 decimal subscripts, overwrites most
// of them and empties it, a thousand times over: decimal subscripts are found by
// their number, others by a hash of their folded text, and emptying keeps the
// memory of the entries for the next filling.
class TMult : public QObject {
    Q_OBJECT
public:
    explicit TMult(QObject* owner = nullptr);
    ~TMult() override;

    // Replaces the value of a present subscript, or appends a new entry.
    void SetValue(std::string_view subscript, std::string_view value);
    // The same with the value given in pieces, joined in the entry's own memory.
    void SetValue(std::string_view subscript, std::initializer_list<std::string_view> pieces);
    // Throws platform::Exception "<name>[<subscript>]\r\nis undefined" (with the
    // component and parameter index in front when this list belongs to one) when
    // the subscript is absent.
    const std::string& GetValue(std::string_view subscript) const;

    std::uint16_t Count() const { return static_cast<std::uint16_t>(s_.count); }
    std::string FirstSubscript() const;
    std::string LastSubscript() const;
    // The neighbour of `start` in entry order: direction > 0 the next, < 0 the
    // previous. An empty start gives the first (direction > 0) or the last
    // subscript; an absent start, the end of the list or direction 0 give "".
    std::string NextSubscript(std::string_view start, int direction) const;
    // Position from 0, or -1.
    int IndexOfSubscript(std::string_view subscript) const;

    // Calls visit(subscript, value) for the entries a walk from FirstSubscript by
    // NextSubscript(..., 1) reaches, in the same order, without looking each
    // subscript up again: it ends before the first entry whose subscript is
    // empty. The visitor may change the value in place but must not add entries.
    template <typename Visit>
    void WalkEntries(Visit&& visit) {
        for (std::size_t i = 0; i < s_.count; ++i) {
            Entry& entry = s_.entries[i];
            if (entry.subscript.empty()) return;
            visit(static_cast<const std::string&>(entry.subscript), entry.value);
        }
    }

    void Clear();
    // Copies the source's entries in its order.
    void Assign(const TMult& source);
    // Line i becomes subscript "i" (decimal, from 0).
    void Assign(const std::vector<std::string>& lines);
    // For callers holding any component: a TMult is copied; anything else clears
    // this list and throws platform::EConvertError.
    void Assign(const QObject* source);

private:
    friend class TParams;  // keeps the memory of freed records' lists for the next ones

    struct Entry {
        std::string subscript;
        std::string value;
    };
    // The entries and their two indexes. Entries past `count` are free: their
    // texts keep their memory for the next entries.
    struct Storage {
        std::vector<Entry> entries;
        std::size_t count = 0;
        // A decimal subscript without leading zeros below kNumbered -> position + 1.
        std::vector<std::uint32_t> byNumber;
        // Any other subscript, by the hash of its folded text: open addressing,
        // a power of two of slots holding position + 1 (0: free).
        std::vector<std::uint32_t> byHash;
        std::size_t hashed = 0;

        void Empty();
    };
    static constexpr std::uint32_t kNumbered = 65536;

    // How a subscript is looked up: by its number (>= 0), else by its hash.
    struct Key {
        long number;
        std::uint64_t hash;
    };
    static Key KeyOf(std::string_view subscript);
    // Position of the subscript, or -1.
    long Find(std::string_view subscript, const Key& key) const;
    long Find(std::string_view subscript) const;
    // Appends an entry for a subscript known to be absent. Whole or not at all:
    // a failure leaves the list as it was.
    void Append(std::string_view subscript, std::string_view value, const Key& key);
    void IndexHashed(std::uint32_t position, std::uint64_t hash);
    static void AssignValue(std::string& held, std::string_view value);
    std::string UndefinedMessage(std::string_view subscript) const;

    Storage s_;
};

// One parameter. Created only by TParams::Item, which starts it as pkUndefined.
class TParamRecord : public QObject {
    Q_OBJECT
public:
    explicit TParamRecord(QObject* owner);

    TMult& Mult() { return *mult_; }
    const TMult& Mult() const { return *mult_; }
    const std::string& Value() const { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }
    TParamKind Kind() const { return kind_; }
    void SetKind(TParamKind kind) { kind_ = kind; }

private:
    TMult* mult_;  // owned as a child, named "Mult"
    std::string value_;
    TParamKind kind_ = pkUndefined;
};

// The parameter list of one call: a list of slots, each empty until first used.
class TParams : public QObject {
    Q_OBJECT
public:
    explicit TParams(QObject* owner = nullptr);
    ~TParams() override;

    std::uint16_t Count() const { return static_cast<std::uint16_t>(slots_.size()); }
    // The record at `index`, created as pkUndefined on first access; the slot list
    // grows to reach it. A negative index throws platform::EListError.
    TParamRecord& Item(int index);
    TParamRecord& operator[](int index) { return Item(index); }

    // Frees every record (and its list) and empties the slot list; the memory of
    // the lists' entries is kept for the records made next.
    void Clear();
    // Copies every slot of the source (creating undefined records in the source's
    // empty slots, as Item does).
    void Assign(TParams& source);
    // A TParams is copied; anything else clears this list and throws
    // platform::EConvertError.
    void Assign(QObject* source);

    // Position of a record among the existing slots, or -1.
    int IndexOfRecord(const TParamRecord* record) const;

private:
    void FreeRecords(bool keepListMemory);

    std::vector<TParamRecord*> slots_;  // nullptr for a slot not yet used; records are children
    // The entries' memory of the lists of records freed by Clear, taken up by the
    // records made next, so a list emptied after every call is refilled in place.
    std::vector<TMult::Storage> spareLists_;
};

// ---------------------------------------------------------------------------
// The client component: the server and port, the remote procedure, its
// parameters and the reply lines, and the session it uses. Every call first sets
// Connected to true, which the first time runs the connect sequence (client
// agent, session, sign-on, keep-alive, shared-connection list, empty context).
// Window thread only.

#include "platform/timer.h"
#include "rpc/Nqmut1.h"  // kDefaultServerHost
#include "rpc/WSockc.h"
#include "shared/Names.h"

class EKavroError;

inline constexpr std::size_t kMaxRemoteProcedure = 100;
inline constexpr std::size_t kMaxRpcVersion = 255;
inline constexpr std::size_t kMaxServer = 255;
inline constexpr int kMinCallTimeLimit = 30;
inline constexpr int kKeepAliveStartInterval = 81000;  // ms; what a server time-out of 180 s gives
inline constexpr int kKeepAliveThreshold = 14;         // s; a server time-out up to this leaves the interval
inline constexpr int kKeepAliveFactor = 45;            // interval = time-out x 10 x 45 ms
inline constexpr const char* kAgentProgram = "Pendix.Exe";
inline constexpr int kAgentShowMode = 4;               // shown without being activated

class TRPCKavro : public QObject {
    Q_OBJECT
public:
    // Reads its defaults from the settings store ("ClearParameters", "ClearResults",
    // "Server", "ListenerPort" under Software\Tolvane\Kavro, writing back those
    // missing). A stored number that is not a decimal integer throws
    // platform::EConvertError naming the value.
    explicit TRPCKavro(QObject* owner = nullptr);
    // Disconnects first.
    ~TRPCKavro() override;

    // The component's Tag, free for its owner's use.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    bool ClearParameters() const { return clearParameters_; }
    void SetClearParameters(bool value);  // true empties Param at once
    bool ClearResults() const { return clearResults_; }
    void SetClearResults(bool value);  // true empties Results at once
    bool Connected() const { return connected_; }
    void SetConnected(bool value);  // the connect or disconnect sequence
    bool DebugMode() const { return debugMode_; }
    void SetDebugMode(bool value) { debugMode_ = value; }
    int ListenerPort() const { return listenerPort_; }
    void SetListenerPort(int port) { listenerPort_ = port; }  // no effect on an open session
    const std::vector<std::string>& Results() const { return results_; }
    std::vector<std::string>& Results() { return results_; }
    void SetResults(const std::vector<std::string>& lines);  // copied in; the list itself stays
    const std::string& RemoteProcedure() const { return remoteProcedure_; }
    void SetRemoteProcedure(std::string_view name);  // cut to 100 characters
    const std::string& RpcVersion() const { return rpcVersion_; }
    void SetRpcVersion(std::string_view version);  // cut to 255 characters
    const std::string& Server() const { return server_; }
    // Cut to 255 characters; a different text (compared exactly) while connected
    // disconnects first.
    void SetServer(std::string_view server);

    TParamRecord& Param(int index) { return params_->Item(index); }
    TParams& Params() { return *params_; }
    int CallTimeLimit() const { return callTimeLimit_; }
    void SetCallTimeLimit(int seconds);  // never below 30
    TSocket Socket() const { return socket_; }
    platform::TTimer& KeepAliveTimer() { return *keepAliveTimer_; }

    // While the component is being set up from a stored form, setting Connected
    // does nothing.
    void SetLoading(bool loading) { loading_ = loading; }
    bool Loading() const { return loading_; }

    // Runs RemoteProcedure with Param and adds the reply lines to Results (emptied
    // first when ClearResults is true).
    virtual void RunProcedure();
    // Runs RemoteProcedure and replaces `list` with the reply lines; Results untouched.
    void RunProcedureToList(std::vector<std::string>& list);
    // Runs RemoteProcedure and returns the reply as one text; Results untouched.
    std::string RunProcedureToText();
    // Asks the server to make the named option this session's context, through a
    // temporary component sharing this one's session; true when it answers "1".
    // Leaves RemoteProcedure, Param and Results as they were.
    bool EstablishContext(const std::string& optionName);
    // The call step the three run operations share.
    std::string TransmitCall();

private:
    friend TSocket FindSharedSession(const TRPCKavro& component);
    void Connect();
    void Disconnect();
    void OpenNewSession();

    bool clearParameters_ = true;
    bool clearResults_ = true;
    bool connected_ = false;
    bool debugMode_ = false;
    bool loading_ = false;
    bool connecting_ = false;  // the connect sequence of a new session is under way
    int listenerPort_ = kDefaultListenerPort;
    int sessionPort_ = 0;      // the port the session in use was found under
    TParams* params_ = nullptr;  // owned as a child
    std::vector<std::string> results_;
    std::string remoteProcedure_;
    std::string rpcVersion_ = "0";
    std::string server_;
    TSocket socket_ = 0;
    int callTimeLimit_ = kMinCallTimeLimit;
    platform::TTimer* keepAliveTimer_ = nullptr;  // owned as a child
    int tag_ = 0;
};

// ---- The connect sequence's parts, process-wide -------------------------------

// The key a component is listed under: Server + ":" + ListenerPort in decimal.
std::string ConnectionKey(const TRPCKavro& component);
// The Socket of a listed component under the same key (letter case aside), or 0.
TSocket FindSharedSession(const TRPCKavro& component);
// Enters the component under its key; the list is created by the first entry.
void AddToConnections(TRPCKavro& component);
// Takes the component's entry out (the list goes with its last entry); true when
// another component is still listed under the same key.
bool RemoveFromConnections(TRPCKavro& component);
// How many entries the list holds; 0 when it does not exist.
int ConnectionCount();

// Whether a failed call means the connection is gone (codes 10050 to 10058, or
// the action "connection lost"): the component then disconnects. A time-out or
// an error reply leaves the session as it is.
bool IsConnectionLost(const EKavroError& error);

// Starts the client agent program, detached; 0 or the system's error code.
int StartAgent(const std::string& programPath, int showMode);

// The sign-on step of a new session: the caller's call state saved, the sign-on
// windows run through the installed sign-on interface, the state restored; throws
// EKavroError 20004 when the user is not signed on.
void SignOn(TRPCKavro& component);
// Asks the server's time-out and paces the keep-alive from it.
void GetKavroInfo(TRPCKavro& component);
// The keep-alive call; leaves the caller's call state as it was.
void KeepAlive(TRPCKavro& component);
