// In place of the sign-on preferences window where the build has none for
// Win32: its box says it was opened from the sign-on window's menu, and it
// turns the introduction white, as choosing White there would.
#include "platform/forms/win32/Win32Forms.h"
#include "platform/win32_text.h"
#include "signon/Sgnoncnf.h"

#include <memory>

namespace signon {
namespace {

class StandinView final : public TSignonConfigurationView {
public:
    explicit StandinView(SignonWindowTarget* signon) : signon_(signon) {}
    void ShowChoice(const std::string&, int) override {}
    std::optional<SignonFont> ChooseFont(const SignonFont&) override { return std::nullopt; }
    void KeepHelpFile(const std::string&) override {}
    void PutBackHelpFile() override {}
    void ShowHelpTopic(int) override {}
    void FocusPart(const std::string&) override {}
    bool ShowModal() override {
        if (signon_) signon_->SetIntroBackground(1);
        MessageBoxW(GetActiveWindow(), L"The sign-on preferences were opened; the introduction is white.",
                    platform::win32::Wide(TSignonConfiguration::kCaption).c_str(), MB_OK);
        return false;
    }
    void Close(bool) override {}

private:
    SignonWindowTarget* signon_;
};

class StandinWindow final : public TSignonConfigurationWindow {
public:
    explicit StandinWindow(SignonWindowTarget* signon) : view_(signon), form_(view_, signon) {}
    TSignonConfiguration& Form() override { return form_; }

private:
    StandinView view_;
    TSignonConfiguration form_;
};

}  // namespace

std::unique_ptr<TSignonConfigurationWindow> NewSignonConfigurationWindow(SignonWindowTarget* signon) {
    return std::make_unique<StandinWindow>(signon);
}

}  // namespace signon
