/*
 * Looks up a host name through QHostInfo without blocking and hands the addresses on from the
 * event loop. Start numbers each look-up, and its completion carries that number with a weak
 * reference to the shared state. An answer is passed on only while the state exists and the number
 * is still current.
 */
#include "rpc/qt/HostLookup_qt.h"

#include "platform/codepage.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>

#include <utility>

namespace rpc {

namespace {

resolver_testing::HostLookup& StandIn() {
    static resolver_testing::HostLookup lookup;
    return lookup;
}

}  // namespace

HostAnswer FromQt(const QHostInfo& info) {
    HostAnswer answer;
    // A failed look-up still reaches the completion, as an answer with no addresses.
    if (info.error() != QHostInfo::NoError) return answer;
    for (const QHostAddress& address : info.addresses())
        answer.push_back({address.protocol() == QAbstractSocket::IPv4Protocol, address.toString().toStdString()});
    return answer;
}

QtHostLookup::QtHostLookup() : receiver_(std::make_unique<QObject>()) { receiver_->setObjectName("ResolverSlot"); }

QtHostLookup::~QtHostLookup() { Cancel(); }

bool QtHostLookup::Start(const std::string& name, Completion complete) {
    if (!QCoreApplication::instance()) return false;
    const int started = ++waiting_->started;
    const std::u16string wide = platform::WideText(name);
    const QString host = QString::fromUtf16(wide.data(), qsizetype(wide.size()));
    auto done = [waiting = std::weak_ptr<Waiting>(waiting_), started,
                 complete = std::move(complete)](const QHostInfo& info) {
        // An abandoned look-up's answer is not handed on.
        const auto current = waiting.lock();
        // If Start raises the count to 1 and Cancel to 2, an answer still carrying 1 is dropped
        // here.
        if (!current || current->started != started) return;
        // Cleared before the completion runs, so that a Start made inside it keeps its own id.
        current->platformLookup = -1;
        complete(FromQt(info));
    };
    if (StandIn()) return StandIn()(host, std::move(done));
    waiting_->platformLookup = QHostInfo::lookupHost(host, receiver_.get(), std::move(done));
    return waiting_->platformLookup != -1;
}

void QtHostLookup::Cancel() {
    if (waiting_->platformLookup != -1) QHostInfo::abortHostLookup(waiting_->platformLookup);
    waiting_->platformLookup = -1;
    ++waiting_->started;
}

void QtHostLookup::WaitForMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

namespace resolver_testing {
void SetHostLookup(HostLookup lookup) { StandIn() = std::move(lookup); }
}  // namespace resolver_testing

}  // namespace rpc
