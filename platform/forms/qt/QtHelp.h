// The forms' help on Qt: our application object's help file and topics. Without
// an application object there is no help file and nothing opens.
#pragma once

#include "platform/forms/Help.h"
#include "platform/ui/Application.h"

namespace forms::qt {

class QtHelp final : public Help {
public:
    std::string HelpFile() const override {
        const auto* app = platform::ui::App();
        return app ? app->HelpFile() : std::string();
    }
    void SetHelpFile(const std::string& file) override {
        if (auto* app = platform::ui::App()) app->SetHelpFile(file);
    }
    void HelpContext(int topic) override {
        if (auto* app = platform::ui::App()) app->HelpContext(topic);
    }
};

}  // namespace forms::qt
