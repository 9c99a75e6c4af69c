#include "rpc/RpcNet.h"

#include "platform/cursor.h"
#include "platform/net.h"

namespace rpc {

namespace {

constexpr int kSlotNumber = 1;
constexpr const char* kUnknown = "Unknown!";

// One resolver slot.
struct WinTaskRec {
    bool inUse = false;
    std::string result;            // the outcome of the last look-up
    int taskHandle = 0;            // which look-up the slot waits for
    HostLookup* window = nullptr;  // receives the completion; not owned
    bool busy = false;
};

WinTaskRec slot;
int lastTask = 0;

void LookupDone(int task, const HostAnswer& answer) {
    // A completion of a look-up the slot no longer waits for (abandoned when the
    // slot closed) changes nothing.
    if (!slot.busy || task != slot.taskHandle) return;
    slot.busy = false;
    slot.result = ResolvedText(answer);
}

// Starts the look-up the slot now waits for; false when it cannot start.
bool StartLookup(const std::string& name) {
    if (!slot.inUse || !slot.window) return false;
    const int task = ++lastTask;
    slot.taskHandle = task;
    slot.busy = true;
    return slot.window->Start(name, [task](const HostAnswer& answer) { LookupDone(task, answer); });
}

}  // namespace

std::string ResolvedText(const HostAnswer& answer) {
    for (const HostAddress& address : answer)
        if (address.ipv4) return address.text;
    return kUnknown;
}

int OpenResolverSlot(HostLookup& lookup) {
    // Created and released at once, as the unit's form always was.
    { [[maybe_unused]] TRPCFRM1 form; }
    if (!slot.inUse) {
        slot.window = &lookup;
        slot.inUse = true;
    }
    return kSlotNumber;
}

int ResolveHostAddress(int slotNumber, const std::string& name, std::string& result) {
    result.clear();
    platform::HourglassScope busy;
    if (name.empty()) {
        result = "No Name to Resolve!";
        return -1;
    }
    if (slot.busy) {
        result = "Call in Progress";
        return -1;
    }
    if (platform::net::InetAddr(name)) {
        result = name;
        return 0;
    }
    if (slotNumber != kSlotNumber || !StartLookup(name)) {
        // No completion will come for a look-up that never started.
        slot.busy = false;
        result = kUnknown;
        return 0;
    }
    // Not a bare spin: the wait sleeps until the next message, which the
    // look-up's completion is.
    while (slot.busy && slot.window) slot.window->WaitForMessages();
    result = slot.result;
    return 0;
}

void CloseResolverSlot(int slotNumber) {
    if (slotNumber != kSlotNumber || !slot.inUse) return;
    if (slot.busy) {
        // The call that waits ends with what an unanswered look-up gives.
        slot.window->Cancel();
        slot.busy = false;
        slot.result = kUnknown;
    }
    slot.inUse = false;
    slot.window = nullptr;
}

}  // namespace rpc
