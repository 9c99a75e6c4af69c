/*
 * Forwards each step of the connect sequence to the process-wide sign-on window, answering with
 * neutral values while there is none.
 */
#include "signon/SignonAdapter.h"

#include "signon/Loginfrm.h"

namespace signon {

void SignonWindowsAdapter::CreateWindow() { CreateSignonWindow(); }

// The qualifier is needed: unqualified, the name would find this method and call itself.
void SignonWindowsAdapter::SetSignonComponent(rpc::TRPCKavro* component) { signon::SetSignonComponent(component); }

bool SignonWindowsAdapter::RunSignOn() { return signon::RunSignOn(); }

std::exception_ptr SignonWindowsAdapter::SetupFailure() const {
    const TfrmSignon* window = CurrentSignonWindow();
    return window ? window->SetupFailure() : nullptr;
}

int SignonWindowsAdapter::ShowModal() {
    TfrmSignon* window = CurrentSignonWindow();
    return window ? window->ShowModal() : 0;
}

bool SignonWindowsAdapter::CheckDivision(const std::string& text, rpc::TRPCKavro* component) {
    // `component` is dereferenced here, so it must not be null.
    return signon::CheckDivision(text, *component, divisions_);
}

void SignonWindowsAdapter::DisposeWindow() { DisposeSignonWindow(); }

}  // namespace signon
