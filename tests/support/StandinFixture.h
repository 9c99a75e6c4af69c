// The stand-in server inside the test process, on a free loopback port, with its
// record in the test's own machine root; stopped and joined on scope exit.
#pragma once

#include "support/TempRoot.h"
#include "server/StandinServer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class RunningStandin {
public:
    // `prepare` runs in the new machine root before the server starts (settings it reads).
    explicit RunningStandin(standin::Scenario scenario, standin::ServerOptions options = {},
                            const std::function<void()>& prepare = {}) {
        if (prepare) prepare();
        options.database = root_.path() / "standin.db";
        options.keepMessages = true;
        options.log = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line);
        };
        server_ = std::make_unique<standin::StandinServer>(std::move(scenario), std::move(options));
        server_->Start();
    }
    ~RunningStandin() { server_->Stop(); }

    int port() const { return server_->port(); }
    standin::StandinServer& server() { return *server_; }
    const TempRoot& root() const { return root_; }
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    bool logHas(const std::string& part) {
        for (const auto& l : log())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    TempRoot root_;
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::unique_ptr<standin::StandinServer> server_;
};

inline standin::FaultRule FaultOnCall(int call, standin::FaultKind kind, int delayMs = 0, std::string text = {}) {
    standin::FaultRule r;
    r.callNumber = call;
    r.fault.kind = kind;
    r.fault.delayMs = delayMs;
    r.fault.text = std::move(text);
    return r;
}

}  // namespace testing_support
