// The host look-up on Qt: QHostInfo's asynchronous look-up, answered through
// the event loop, which the wait keeps running.
#pragma once

#include "rpc/HostLookup.h"

#include <QObject>

#include <functional>
#include <memory>

class QHostInfo;
class QString;

namespace rpc {

class QtHostLookup final : public HostLookup {
public:
    QtHostLookup();
    ~QtHostLookup() override;

    // False also when there is no application object, whose loop would answer.
    bool Start(const std::string& name, Completion complete) override;
    void Cancel() override;
    void WaitForMessages() override;

private:
    struct Waiting {
        int platformLookup = -1;  // QHostInfo's id of the waiting look-up
        int started = 0;          // tells a late answer from the current one
    };
    // Held by every answer too, so that one arriving after the look-up is gone
    // finds it gone.
    std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
    std::unique_ptr<QObject> receiver_;  // QHostInfo answers to it; gone with the look-up
};

// What QHostInfo's answer holds, in its order.
HostAnswer FromQt(const QHostInfo& info);

namespace resolver_testing {
// Stands in for QHostInfo while set: it gets the name and the completion, calls
// the completion later from the message loop with what it found, and returns
// false when the look-up cannot be started. Empty: QHostInfo itself.
using HostLookup = std::function<bool(const QString& name, std::function<void(const QHostInfo&)> complete)>;
void SetHostLookup(HostLookup lookup);
}  // namespace resolver_testing

}  // namespace rpc
