// Host name resolution for the Connect To window: a server's dotted network
// address, found without freezing the window.
//
// Open a slot once, resolve through it as often as needed, close it once. A name
// that inet_addr reads ("10.1.2.3", also "10.1" or "0x7f.1") is its own address
// and comes back at once, without a look-up. Any other name is looked up through
// the slot's HostLookup while the window thread goes on handling its messages, so
// the user can keep working in the window; a handler that resolves again in that
// time is refused with "Call in Progress", and the waiting look-up goes on.
//
// Window thread only. Nothing is thrown; the caller shows the result text as it is.
#pragma once

#include "platform/forms/Geometry.h"
#include "rpc/HostLookup.h"

#include <string>

namespace rpc {

// A form with no controls and no handlers. OpenResolverSlot creates one and
// releases it at once; it is never shown and takes no part in a look-up.
class TRPCFRM1 {
public:
    static constexpr const char* kName = "RPCFRM1";
    static constexpr const char* kCaption = "DLL";
    // The inside; borderless.
    static constexpr forms::Size kClientSize{239, 101};
};

// Opens the resolver's slot over `lookup`, the window system's side of it, which
// must outlive the slot; returns the slot's number, always 1: one slot is all
// this system uses. A slot already open keeps the look-up it was opened with.
int OpenResolverSlot(HostLookup& lookup);

// Resolves `name` through an open slot into `result`, and returns the status:
//   0  done: `result` is the dotted address (the first IPv4 address of the name),
//      or "Unknown!" when the name has none, the look-up failed or could not start;
//  -1  refused: "No Name to Resolve!" for an empty name, "Call in Progress" while
//      an earlier call's look-up still waits.
// The hourglass shows meanwhile; the cursor found is put back on every path.
int ResolveHostAddress(int slot, const std::string& name, std::string& result);

// Frees the slot. A look-up still waiting is abandoned and ends as "Unknown!".
void CloseResolverSlot(int slot);

// The outcome of an answered look-up: the first IPv4 address, else "Unknown!".
std::string ResolvedText(const HostAnswer& answer);

}  // namespace rpc
