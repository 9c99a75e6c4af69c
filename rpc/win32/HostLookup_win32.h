// The host look-up on Win32: the name is looked up on a worker thread of its
// own, and the answer is posted to a message-only window of the thread that
// started it, so it arrives when that thread handles its messages.
#pragma once

#include "rpc/HostLookup.h"

#include <memory>

namespace rpc {

class Win32HostLookup final : public HostLookup {
public:
    // On the window thread: the answers come to it.
    Win32HostLookup();
    ~Win32HostLookup() override;
    Win32HostLookup(const Win32HostLookup&) = delete;
    Win32HostLookup& operator=(const Win32HostLookup&) = delete;

    // False when the thread has no window to answer to or no worker could start.
    bool Start(const std::string& name, Completion complete) override;
    void Cancel() override;
    void WaitForMessages() override;

    struct Shared;  // what the workers and the window hold

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace rpc
