// Host look-ups answered from a script, with no toolkit. Each answer is a
// message that the next wait for messages handles, as a real one is; a held
// name's answer waits until the test releases it. Every name asked for is
// recorded.
#pragma once

#include "rpc/HostLookup.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// Addresses as a look-up gives them: those without a colon are IPv4.
inline rpc::HostAnswer Addresses(const std::vector<std::string>& texts) {
    rpc::HostAnswer answer;
    for (const std::string& text : texts) answer.push_back({text.find(':') == std::string::npos, text});
    return answer;
}

class FakeHostLookup final : public rpc::HostLookup {
public:
    // The name's addresses; a name without an answer is not found.
    void Answer(const std::string& name, const std::vector<std::string>& addresses) {
        answers_[name] = Addresses(addresses);
    }
    // The name's answer waits for Release.
    void Hold(const std::string& name) { held_.insert(name); }
    // Sends the held answer (as the next message); false when none waits.
    bool Release(const std::string& name) {
        const auto found = waiting_.find(name);
        if (found == waiting_.end()) return false;
        Post(found->second);
        waiting_.erase(found);
        return true;
    }
    // Every look-up fails to start.
    void RefuseStart() { refuseStart_ = true; }
    const std::vector<std::string>& Asked() const { return asked_; }
    int Cancelled() const { return cancelled_; }
    // A message for the window thread, handled by the next wait.
    void Post(std::function<void()> message) { messages_.push_back(std::move(message)); }

    bool Start(const std::string& name, Completion complete) override {
        asked_.push_back(name);
        if (refuseStart_) return false;
        const auto found = answers_.find(name);
        const rpc::HostAnswer answer = found == answers_.end() ? rpc::HostAnswer{} : found->second;
        auto send = [complete, answer] { complete(answer); };
        if (held_.count(name)) waiting_[name] = send;
        else Post(send);
        return true;
    }
    // Held answers stay releasable, so a test can send one late.
    void Cancel() override { ++cancelled_; }
    void WaitForMessages() override {
        // A wait that no message will ever end would hang the test: fail instead.
        if (messages_.empty()) throw std::logic_error("waiting for a message that no one will send");
        auto message = std::move(messages_.front());
        messages_.pop_front();
        message();
    }

private:
    std::map<std::string, rpc::HostAnswer> answers_;
    std::set<std::string> held_;
    std::map<std::string, std::function<void()>> waiting_;
    std::deque<std::function<void()>> messages_;
    std::vector<std::string> asked_;
    bool refuseStart_ = false;
    int cancelled_ = 0;
};

}  // namespace testing_support
