// What the host name resolver asks of the window system: a name looked up
// without freezing the window, its answer handed back later on the window
// thread, and the wait in between spent handling the window's messages.
//
// Each back end has its own (rpc/qt for Qt); tests script one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rpc {

// One address a look-up found, as text ("10.1.2.3", "::1").
struct HostAddress {
    bool ipv4 = false;
    std::string text;
    friend bool operator==(const HostAddress&, const HostAddress&) = default;
};
// The addresses in the order the look-up gave them; none when the name has
// none or the look-up failed.
using HostAnswer = std::vector<HostAddress>;

class HostLookup {
public:
    using Completion = std::function<void(const HostAnswer& answer)>;
    virtual ~HostLookup() = default;

    // Starts looking `name` (the workstation's text) up; `complete` is called
    // once, later, from WaitForMessages. False when the look-up cannot start:
    // then no completion comes.
    virtual bool Start(const std::string& name, Completion complete) = 0;
    // Abandons the look-up that waits, if any: its completion does not come.
    virtual void Cancel() = 0;
    // Handles the window thread's messages, waiting for the next one when none
    // waits.
    virtual void WaitForMessages() = 0;
};

}  // namespace rpc
