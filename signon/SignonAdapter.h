// The sign-on windows behind the connect sequence's sign-on interface, whatever
// the platform: the process-wide sign-on window of signon/Loginfrm and the
// division choice of signon/seldiv in the platform's window.
#pragma once

#include "rpc/SignonInterface.h"
#include "signon/seldiv.h"

namespace signon {

class SignonWindowsAdapter final : public rpc::SignonInterface {
public:
    // `divisions` must outlive the adapter.
    explicit SignonWindowsAdapter(DivisionWindow& divisions) : divisions_(divisions) {}

    void CreateWindow() override;
    void SetSignonComponent(rpc::TRPCKavro* component) override;
    bool RunSignOn() override;
    std::exception_ptr SetupFailure() const override;
    int ShowModal() override;
    bool CheckDivision(const std::string& text, rpc::TRPCKavro* component) override;
    void DisposeWindow() override;

private:
    DivisionWindow& divisions_;
};

}  // namespace signon
