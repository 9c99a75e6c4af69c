// What the connect sequence needs of the sign-on windows, declared here so the
// RPC client does not depend on the window library: the sign-on library installs
// its windows behind this at program start, and tests and command-line tools
// install an implementation of their own.
//
// The calling order, as the connect sequence uses it: CreateWindow ->
// SetSignonComponent -> RunSignOn -> (when it answered true) ShowModal -> the
// sequence's further steps, among them CheckDivision -> DisposeWindow, the last
// also when a step before it failed.
#pragma once

#include <exception>
#include <string>

namespace rpc {

class TRPCKavro;

class SignonInterface {
public:
    virtual ~SignonInterface() = default;

    // Creates the process-wide sign-on window (no owner); its creation applies the
    // stored preferences.
    virtual void CreateWindow() = 0;
    // Names the component through which the sign-on calls go.
    virtual void SetSignonComponent(TRPCKavro* component) = 0;
    // Asks the server for its sign-on set-up and fills the window's status strip;
    // true when the access and verify codes are to be asked. An error it lets out
    // fails the connect as it is, like one it reports through SetupFailure.
    virtual bool RunSignOn() = 0;
    // When RunSignOn's own set-up call failed, the error it caught (the window is
    // then marked for disposal and never shown); null otherwise.
    virtual std::exception_ptr SetupFailure() const = 0;
    // Shows the window modally until it closes; returns its Tag (1: signed on).
    // An error it lets out (a reply to the codes that could not be read) fails
    // the connect as it is.
    virtual int ShowModal() = 0;
    // Asks the server for the user's divisions and lets the user pick one; false
    // when the sign-on is not completed.
    virtual bool CheckDivision(const std::string& text, TRPCKavro* component) = 0;
    // Disposes of the window (nothing when none exists).
    virtual void DisposeWindow() = 0;
};

// Installs the implementation the connect sequence uses (not owned; null removes
// it). Without one, a new session's sign-on fails with EKavroError 20004.
void SetSignonInterface(SignonInterface* signon);
SignonInterface* GetSignonInterface();

}  // namespace rpc
