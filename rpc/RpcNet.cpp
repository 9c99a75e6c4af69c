#include "rpc/RpcNet.h"

#include "platform/cursor.h"
#include "platform/codepage.h"
#include "platform/net.h"

#include <QApplication>
#include <QHostAddress>
#include <QHostInfo>

#include <memory>
#include <utility>

namespace {

constexpr int kSlotNumber = 1;
constexpr const char* kUnknown = "Unknown!";

// One resolver slot.
struct WinTaskRec {
    bool inUse = false;
    std::string result;         // the outcome of the last look-up
    int taskHandle = 0;         // which look-up the slot waits for
    int platformLookup = -1;    // the platform's id of it, to abandon it
    std::unique_ptr<QObject> window;  // receives the completion; gone with the slot
    bool busy = false;
};

WinTaskRec slot;
int lastTask = 0;

resolver_testing::HostLookup& StandIn() {
    static resolver_testing::HostLookup lookup;
    return lookup;
}

void LookupDone(int task, const QHostInfo& info) {
    // A completion of a look-up the slot no longer waits for (abandoned when the
    // slot closed) changes nothing.
    if (!slot.busy || task != slot.taskHandle) return;
    slot.busy = false;
    slot.platformLookup = -1;
    slot.result = kUnknown;
    if (info.error() != QHostInfo::NoError) return;
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            slot.result = address.toString().toStdString();
            return;
        }
    }
}

// Starts the look-up the slot now waits for; false when it cannot start.
bool StartLookup(const std::string& name) {
    if (!slot.inUse || !QCoreApplication::instance()) return false;
    const int task = ++lastTask;
    slot.taskHandle = task;
    slot.busy = true;
    const std::u16string wide = platform::WideText(name);
    const QString host = QString::fromUtf16(wide.data(), qsizetype(wide.size()));
    if (StandIn()) return StandIn()(host, [task](const QHostInfo& info) { LookupDone(task, info); });
    slot.platformLookup =
        QHostInfo::lookupHost(host, slot.window.get(), [task](const QHostInfo& info) { LookupDone(task, info); });
    return slot.platformLookup != -1;
}

}  // namespace

TRPCFRM1::TRPCFRM1(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("RPCFRM1");
    setWindowTitle("DLL");
    resize(239, 101);
}

int OpenResolverSlot() {
    // A form can only exist beside the window system's application object.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        TRPCFRM1 form;
    }
    if (!slot.inUse) {
        slot.window = std::make_unique<QObject>();
        slot.window->setObjectName("ResolverSlot");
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
    // Not a bare spin: the loop sleeps until the next message, which the
    // look-up's completion is.
    while (slot.busy) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    result = slot.result;
    return 0;
}

void CloseResolverSlot(int slotNumber) {
    if (slotNumber != kSlotNumber || !slot.inUse) return;
    if (slot.busy) {
        // The call that waits ends with what an unanswered look-up gives.
        if (slot.platformLookup != -1) QHostInfo::abortHostLookup(slot.platformLookup);
        slot.busy = false;
        slot.result = kUnknown;
    }
    slot.platformLookup = -1;
    slot.inUse = false;
    slot.window.reset();
}

namespace resolver_testing {
void SetHostLookup(HostLookup lookup) { StandIn() = std::move(lookup); }
}  // namespace resolver_testing
