// Host look-ups answered from a script instead of the network, for as long as
// the object lives. Each answer arrives through the message loop, as a real one
// does; a held name's answer waits until the test releases it. Every name asked
// for is recorded.
#pragma once

#include "rpc/qt/HostLookup_qt.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace testing_support {

class ScriptedLookup {
public:
    ScriptedLookup() {
        rpc::resolver_testing::SetHostLookup([state = state_](const QString& name, auto complete) {
            state->asked << name;
            if (state->refuseStart) return false;
            QHostInfo info;
            const auto found = state->answers.find(name);
            if (found == state->answers.end()) {
                info.setError(QHostInfo::HostNotFound);
            } else {
                QList<QHostAddress> addresses;
                for (const QString& a : *found) addresses << QHostAddress(a);
                info.setAddresses(addresses);
            }
            if (state->held.contains(name)) {
                state->waiting[name] = [complete, info] { complete(info); };
            } else {
                QTimer::singleShot(0, [complete, info] { complete(info); });
            }
            return true;
        });
    }
    ~ScriptedLookup() { rpc::resolver_testing::SetHostLookup({}); }
    ScriptedLookup(const ScriptedLookup&) = delete;
    ScriptedLookup& operator=(const ScriptedLookup&) = delete;

    // The name's addresses; a name without an answer is not found.
    void Answer(const QString& name, const QStringList& addresses) { state_->answers[name] = addresses; }
    // The name's answer waits for Release.
    void Hold(const QString& name) { state_->held << name; }
    // Sends the held answer (through the message loop); false when none waits.
    bool Release(const QString& name) {
        auto send = state_->waiting.take(name);
        if (!send) return false;
        QTimer::singleShot(0, send);
        return true;
    }
    bool Waiting(const QString& name) const { return state_->waiting.contains(name); }
    // Every look-up fails to start.
    void RefuseStart() { state_->refuseStart = true; }
    const QStringList& Asked() const { return state_->asked; }

private:
    struct State {
        QMap<QString, QStringList> answers;
        QSet<QString> held;
        QMap<QString, std::function<void()>> waiting;
        QStringList asked;
        bool refuseStart = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testing_support
