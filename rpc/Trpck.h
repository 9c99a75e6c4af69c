// The client component: the server and port, the remote procedure, its
// parameters and the reply lines, and the session it uses. Every call first sets
// Connected to true, which the first time runs the connect sequence (client
// agent, session, sign-on, keep-alive, shared-connection list, empty context).
// Window thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/timer.h"
#include "rpc/Nqmut1.h"  // kDefaultServerHost
#include "rpc/Params.h"
#include "rpc/WSockc.h"
#include "shared/Names.h"

namespace rpc {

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

class TRPCKavro : public platform::TComponent {
public:
    // Reads its defaults from the settings store ("ClearParameters", "ClearResults",
    // "Server", "ListenerPort" under Software\Tolvane\Kavro, writing back those
    // missing). A stored number that is not a decimal integer throws
    // platform::EConvertError naming the value.
    explicit TRPCKavro(platform::TComponent* owner = nullptr);
    // Disconnects first.
    ~TRPCKavro() override;

    std::string_view ClassName() const override { return "TRPCKavro"; }
    bool InheritsFrom(std::string_view className) const override {
        return className == "TRPCKavro" || TComponent::InheritsFrom(className);
    }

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

    // Who the server took this session's user for, as far as the sign-on said:
    // the user number of the accepted sign-on reply and the division picked.
    // Facts for the workstation's record, never a code; emptied when a new
    // session opens.
    struct SignedOnUser {
        std::string userNumber;
        std::string division;
    };
    const SignedOnUser& SignedOnAs() const { return signedOnAs_; }
    SignedOnUser& SignedOnAs() { return signedOnAs_; }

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
    // The four settings as the store gave them at a creation.
    struct StoredDefaults {
        bool clearParameters = true;
        bool clearResults = true;
        std::string server;
        int listenerPort = kDefaultListenerPort;
    };
    static StoredDefaults ReadStoredDefaults();
    // A component made with what its owner read from the store: the context call's
    // component, one for every batch of an upload, reads the defaults without
    // opening the store again.
    TRPCKavro(platform::TComponent* owner, const StoredDefaults& defaults);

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
    SignedOnUser signedOnAs_;
    TSocket socket_ = 0;
    int callTimeLimit_ = kMinCallTimeLimit;
    platform::TTimer* keepAliveTimer_ = nullptr;  // owned as a child
    int tag_ = 0;
    StoredDefaults stored_;  // what the store held at this component's creation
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

}  // namespace rpc
