#include "rpc/Trpck.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/textcase.h"
#include "rpc/Nqmut1.h"
#include "rpc/Rpckerr.h"
#include "rpc/SignonInterface.h"
#include "shared/Hash.h"
#include "shared/ReplyLines.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace rpc {

// ---- TRPCKavro -----------------------------------------------------------------

namespace {

std::string Cut(std::string_view text, std::size_t most) { return std::string(text.substr(0, most)); }

// A stored number read as a decimal integer; a text that is not one fails the
// creation, naming the setting so site staff can mend it.
int StoredNumber(SettingDefaults& settings, std::string_view name, std::string_view defaultValue) {
    const std::string text = settings.Read(name, defaultValue);
    if (auto value = platform::TryStrToInt(text)) return *value;
    throw platform::EConvertError("The setting \"" + std::string(name) + "\" under HKEY_LOCAL_MACHINE\\" +
                                  std::string(kKavroKey) + ": '" + text + "' is not a valid integer value");
}

// Only the lowest 8 bits of a stored flag decide, as a boolean byte does.
bool StoredFlag(SettingDefaults& settings, std::string_view name) {
    return (StoredNumber(settings, name, "1") & 0xFF) != 0;
}

}  // namespace

bool IsConnectionLost(const EKavroError& e) {
    return (e.ErrorCode() >= 10050 && e.ErrorCode() <= 10058) || e.ActionText() == "connection lost";
}

TRPCKavro::StoredDefaults TRPCKavro::ReadStoredDefaults() {
    // The four settings with one opening of the store and one read of it.
    SettingDefaults settings(HKEY_LOCAL_MACHINE, kKavroKey,
                             {"ClearParameters", "ClearResults", "Server", "ListenerPort"});
    StoredDefaults stored;
    stored.clearParameters = StoredFlag(settings, "ClearParameters");
    stored.clearResults = StoredFlag(settings, "ClearResults");
    stored.server = Cut(settings.Read("Server", kDefaultServerHost), kMaxServer);
    stored.listenerPort = StoredNumber(settings, "ListenerPort", std::to_string(kDefaultListenerPort));
    return stored;
}

TRPCKavro::TRPCKavro(platform::TComponent* owner) : TRPCKavro(owner, ReadStoredDefaults()) {}

TRPCKavro::TRPCKavro(platform::TComponent* owner, const StoredDefaults& defaults)
    : TComponent(owner), stored_(defaults) {
    clearParameters_ = stored_.clearParameters;
    clearResults_ = stored_.clearResults;
    params_ = new TParams(this);
    params_->SetName("Params");
    server_ = stored_.server;
    keepAliveTimer_ = new platform::TTimer(this);
    keepAliveTimer_->SetName("KeepAliveTimer");
    listenerPort_ = stored_.listenerPort;
    keepAliveTimer_->SetEnabled(false);
    keepAliveTimer_->SetInterval(kKeepAliveStartInterval);
    keepAliveTimer_->SetOnTimer([this] { KeepAlive(*this); });
    platform::ProcessMessages();
}

TRPCKavro::~TRPCKavro() {
    try {
        // Also while being set up from a stored form: a session nobody holds any
        // more must still be closed.
        if (connected_) Disconnect();
    } catch (...) {
        // Closing lets no error out; a destructor must not either.
    }
    // Never left listed once gone, whatever state a failed sequence left behind.
    RemoveFromConnections(*this);
}

void TRPCKavro::SetClearParameters(bool value) {
    if (value) params_->Clear();
    clearParameters_ = value;
}

void TRPCKavro::SetClearResults(bool value) {
    if (value) results_.clear();
    clearResults_ = value;
}

void TRPCKavro::SetRemoteProcedure(std::string_view name) { remoteProcedure_ = Cut(name, kMaxRemoteProcedure); }

void TRPCKavro::SetRpcVersion(std::string_view version) { rpcVersion_ = Cut(version, kMaxRpcVersion); }

void TRPCKavro::SetResults(const std::vector<std::string>& lines) {
    if (&lines != &results_) results_.assign(lines.begin(), lines.end());
}

void TRPCKavro::SetServer(std::string_view server) {
    // Compared as it will be stored: a text past the maximum that keeps the
    // stored one is the same server.
    std::string cut = Cut(server, kMaxServer);
    if (cut != server_ && connected_) SetConnected(false);
    server_ = std::move(cut);
}

void TRPCKavro::SetCallTimeLimit(int seconds) { callTimeLimit_ = std::max(seconds, kMinCallTimeLimit); }

void TRPCKavro::SetConnected(bool value) {
    if (value == connected_ || loading_) return;
    if (value) Connect();
    else Disconnect();
}

void TRPCKavro::Connect() {
    const TSocket shared = FindSharedSession(*this);
    socket_ = shared;
    sessionPort_ = listenerPort_;
    connected_ = true;  // calls made during the sequence do not start it again
    if (shared == 0) {
        OpenNewSession();
        return;
    }
    try {
        AddToConnections(*this);
    } catch (...) {
        socket_ = 0;
        connected_ = false;
        throw;
    }
}

void TRPCKavro::OpenNewSession() {
    bool opened = false;
    connecting_ = true;
    signedOnAs_ = {};
    try {
        const std::string folder = ReadSetting(HKEY_LOCAL_MACHINE, kKavroKey, "KavroDr");
        StartAgent(folder.empty() ? std::string(kAgentProgram) : folder + "\\" + kAgentProgram, kAgentShowMode);
        socket_ = OpenSession(debugMode_, server_, listenerPort_, callTimeLimit_);
        opened = true;
        SignOn(*this);
        keepAliveTimer_->SetEnabled(true);
        AddToConnections(*this);
        EstablishContext("");
        connecting_ = false;
    } catch (...) {
        connecting_ = false;
        // Whatever failed, no session is left open that no listed component holds,
        // and no component stays listed with a session it does not have.
        const bool stillShared = RemoveFromConnections(*this);
        keepAliveTimer_->SetEnabled(false);
        if (opened && !stillShared) CloseSession(socket_);
        socket_ = 0;
        connected_ = false;
        throw;
    }
}

void TRPCKavro::Disconnect() {
    const bool stillShared = RemoveFromConnections(*this);
    keepAliveTimer_->SetEnabled(false);
    // A component leaving a session others still use only gives up its handle;
    // the last one to leave says goodbye.
    if (!stillShared) CloseSession(socket_);
    socket_ = 0;
    connected_ = false;
}

void TRPCKavro::RunProcedure() {
    if (clearResults_) results_.clear();
    std::vector<std::string> lines;
    RunProcedureToList(lines);
    results_.insert(results_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

void TRPCKavro::RunProcedureToList(std::vector<std::string>& list) { list = SplitReplyLines(TransmitCall()); }

std::string TRPCKavro::RunProcedureToText() { return TransmitCall(); }

std::string TRPCKavro::TransmitCall() {
    SetConnected(true);
    bool restartTimer = false;
    if (keepAliveTimer_->Enabled()) {
        keepAliveTimer_->SetEnabled(false);
        restartTimer = true;
    }
    std::string reply;
    std::optional<EKavroError> kept;
    try {
        std::string firstSegment;
        reply = SendRequest(socket_, remoteProcedure_, rpcVersion_, callTimeLimit_, params_, &firstSegment);
        if (!firstSegment.empty()) platform::ShowMessage(firstSegment);
    } catch (const EKavroError& e) {
        kept = e;
        reply.clear();
        if (IsConnectionLost(e)) {
            restartTimer = false;
            // During this component's own connect sequence the sequence closes the
            // session when its step fails; disconnecting here would let the
            // sequence's next call start a second sequence inside the first.
            if (!connecting_) {
                try {
                    SetConnected(false);
                } catch (...) {
                    // The call's own error is the one to report.
                }
            }
        }
    } catch (...) {
        if (clearParameters_) params_->Clear();
        throw;  // the timer stays still
    }
    if (clearParameters_) params_->Clear();
    if (restartTimer) keepAliveTimer_->SetEnabled(true);
    if (kept) throw *kept;
    return reply;
}

bool TRPCKavro::EstablishContext(const std::string& optionName) {
    SetConnected(true);
    // Owned by this component and freed on every path; it finds this session in
    // the shared-connection list, so no second session is opened.
    // It gets the defaults this component read from the store at its creation.
    std::unique_ptr<TRPCKavro> context(new TRPCKavro(this, stored_));
    context->SetServer(server_);
    // The port the session was found under: a ListenerPort changed since has no
    // effect on the open session, and must not lead the context elsewhere.
    context->SetListenerPort(sessionPort_);
    context->SetDebugMode(debugMode_);
    context->SetRemoteProcedure("NQM CREATE CONTEXT");
    TParamRecord& option = context->Param(0);
    option.SetKind(pkLiteral);
    option.SetValue(Scramble(optionName));
    return context->RunProcedureToText() == "1";
}

// ---- The connect sequence --------------------------------------------------------

namespace {

struct Connection {
    std::string folded;  // the key, as compared
    TRPCKavro* component;
};

// KavroConnections: sorted by key, equal keys allowed; absent while empty.
std::unique_ptr<std::vector<Connection>>& KavroConnections() {
    static std::unique_ptr<std::vector<Connection>> list;
    return list;
}

}  // namespace

std::string ConnectionKey(const TRPCKavro& component) {
    return component.Server() + ":" + std::to_string(component.ListenerPort());
}

TSocket FindSharedSession(const TRPCKavro& component) {
    const auto& list = KavroConnections();
    if (!list) return 0;
    const std::string folded = platform::FoldCase(ConnectionKey(component));
    for (const Connection& c : *list)
        if (c.folded == folded) return c.component->socket_;
    return 0;
}

void AddToConnections(TRPCKavro& component) {
    auto& list = KavroConnections();
    std::string folded = platform::FoldCase(ConnectionKey(component));
    try {
        if (!list) list = std::make_unique<std::vector<Connection>>();
        const auto at = std::upper_bound(list->begin(), list->end(), folded,
                                         [](const std::string& f, const Connection& c) { return f < c.folded; });
        list->insert(at, Connection{std::move(folded), &component});
    } catch (const std::bad_alloc&) {
        RaiseNetError("store connection", kErrConnectionList);
    }
}

bool RemoveFromConnections(TRPCKavro& component) {
    auto& list = KavroConnections();
    if (!list) return false;
    const auto it = std::find_if(list->begin(), list->end(),
                                 [&](const Connection& c) { return c.component == &component; });
    // The key the entry was made under: the component's ListenerPort may have
    // changed since, which leaves its session where it was.
    std::string folded = it != list->end() ? it->folded : platform::FoldCase(ConnectionKey(component));
    if (it != list->end()) list->erase(it);  // one not listed changes nothing
    const bool stillListed = std::any_of(list->begin(), list->end(),
                                         [&](const Connection& c) { return c.folded == folded; });
    if (list->empty()) list.reset();
    return stillListed;
}

int ConnectionCount() {
    const auto& list = KavroConnections();
    return list ? static_cast<int>(list->size()) : 0;
}

// ---- Sign-on, server information, keep-alive ---------------------------------------

namespace {
SignonInterface*& InstalledSignon() {
    static SignonInterface* signon = nullptr;
    return signon;
}
}  // namespace

void SetSignonInterface(SignonInterface* signon) { InstalledSignon() = signon; }
SignonInterface* GetSignonInterface() { return InstalledSignon(); }

namespace {

// A component's call state: what the sign-on and the keep-alive put back when
// they end, on every path. The reply lines are put back only when kept.
class SavedCallState {
public:
    SavedCallState(TRPCKavro& component, bool withResults)
        : component_(component),
          procedure_(component.RemoteProcedure()),
          version_(component.RpcVersion()),
          results_(withResults ? std::optional(component.Results()) : std::nullopt),
          clearParameters_(component.ClearParameters()),
          clearResults_(component.ClearResults()) {
        params_.Assign(component.Params());
    }
    SavedCallState(const SavedCallState&) = delete;
    SavedCallState& operator=(const SavedCallState&) = delete;

    ~SavedCallState() {
        try {
            Restore();
        } catch (...) {
        }
    }

private:
    // In this order: the two flags (a restored true empties its list again), the
    // parameters, the procedure and version, and the reply lines when kept.
    void Restore() {
        component_.SetClearParameters(clearParameters_);
        if (results_) component_.SetClearResults(clearResults_);
        component_.Params().Assign(params_);
        component_.SetRemoteProcedure(procedure_);
        component_.SetRpcVersion(version_);
        if (results_) component_.SetResults(*results_);
    }

    TRPCKavro& component_;
    TParams params_;
    std::string procedure_;
    std::string version_;
    std::optional<std::vector<std::string>> results_;
    bool clearParameters_;
    bool clearResults_;
};

}  // namespace

void SignOn(TRPCKavro& component) {
    // After a failed sign-on too the caller's parameters are its own again.
    const SavedCallState saved(component, true);

    // Every sign-on call starts empty and leaves only its own reply in Results.
    component.SetClearParameters(true);
    component.SetClearResults(true);
    bool signedOn = false;

    if (SignonInterface* signon = GetSignonInterface()) {
        struct DisposeGuard {
            SignonInterface* signon;
            ~DisposeGuard() {
                try {
                    signon->DisposeWindow();
                } catch (...) {
                }
            }
        };
        signon->CreateWindow();
        DisposeGuard dispose{signon};
        signon->SetSignonComponent(&component);
        if (signon->RunSignOn()) {
            // Its own set-up call failed: the window is given up, and the connect
            // fails with that call's error rather than show a window that knows
            // nothing of the server.
            if (std::exception_ptr failure = signon->SetupFailure()) std::rethrow_exception(failure);
            signedOn = signon->ShowModal() == 1;
        } else {
            signedOn = true;  // the server asks for no codes
        }
        if (signedOn) GetKavroInfo(component);
        if (!signon->CheckDivision("", &component)) signedOn = false;
    }
    if (!signedOn) {
        // The window goes first, then the state is put back, then the error.
        RaiseNetError("", kErrSignonIncomplete);
    }
}

void GetKavroInfo(TRPCKavro& component) {
    component.SetRemoteProcedure("NQM GET KAVRO INFO");
    try {
        component.RunProcedure();
    } catch (const EKavroError&) {
        platform::ShowMessage("A problem was encountered getting Kavro information.");
        return;
    }
    if (component.Results().empty()) return;
    const int timeout = platform::StrToInt(component.Results().front());
    if (timeout <= kKeepAliveThreshold) return;
    // A time-out of days would pass the timer's range: the longest interval it has.
    const long long interval = static_cast<long long>(timeout) * 10 * kKeepAliveFactor;
    component.KeepAliveTimer().SetInterval(static_cast<int>(std::min<long long>(interval, INT_MAX)));
}

void KeepAlive(TRPCKavro& component) {
    const SavedCallState saved(component, false);  // Results is not touched by this call
    component.SetRemoteProcedure("NQM IM HERE");
    component.SetClearParameters(true);
    component.SetRpcVersion("1.106");
    component.RunProcedureToText();
}

int StartAgent(const std::string& programPath, int showMode) {
    return platform::StartProgram(programPath, showMode);
}

}  // namespace rpc
