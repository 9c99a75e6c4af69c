#include "signon/SignonWindows.h"

#include "rpc/SignonInterface.h"
#include "signon/Loginfrm.h"
#include "signon/qt/seldiv_qt.h"

namespace signon {

namespace {

class SignonWindows final : public rpc::SignonInterface {
public:
    void CreateWindow() override { CreateSignonWindow(); }
    void SetSignonComponent(rpc::TRPCKavro* component) override { signon::SetSignonComponent(component); }
    bool RunSignOn() override { return signon::RunSignOn(); }
    std::exception_ptr SetupFailure() const override {
        const TfrmSignon* window = CurrentSignonWindow();
        return window ? window->SetupFailure() : nullptr;
    }
    int ShowModal() override {
        TfrmSignon* window = CurrentSignonWindow();
        return window ? window->ShowModal() : 0;
    }
    bool CheckDivision(const std::string& text, rpc::TRPCKavro* component) override {
        return signon::CheckDivision(text, *component, divisions_);
    }
    void DisposeWindow() override { DisposeSignonWindow(); }

private:
    QtDivisionWindow divisions_;
};

}  // namespace

void InstallSignonWindows() {
    static SignonWindows windows;
    rpc::SetSignonInterface(&windows);
}

}  // namespace signon
