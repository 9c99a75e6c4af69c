// Opens the sign-on preferences window for the window tests, over a stand-in for
// the sign-on window that stands at left 30, top 40, 520 x 330, and says on
// standard output what OK did to that window and how the window closed:
//   tolvane-prefs-tryout
// Lines "size W H", "centred", "background N", "font NAME POINTS" for what OK
// applied, then "closed 1" for OK or "closed 0".
#include "platform/forms/win32/Win32Forms.h"
#include "platform/system_boxes_win32.h"
#include "signon/Sgnoncnf.h"

#include <cstdio>
#include <exception>

namespace {

class StandInSignonWindow final : public signon::SignonWindowTarget {
public:
    forms::Point TopLeft() const override { return {30, 40}; }
    forms::Size OuterSize() const override { return {520, 330}; }
    void SetOuterSize(forms::Size outer) override { std::printf("size %d %d\n", outer.width, outer.height); }
    void CentreOnScreen() override { std::printf("centred\n"); }
    void SetIntroBackground(int colourIndex) override { std::printf("background %d\n", colourIndex); }
    void SetIntroFont(const signon::SignonFont& font) override {
        std::printf("font %s %d\n", font.name.c_str(), font.PointSize());
    }
};

}  // namespace

int main() {
    forms::win32::SetApplicationTitle("DRUG ACCOUNTABILITY UPLOAD");
    platform::UseSystemMessageBoxes();
    try {
        StandInSignonWindow signonWindow;
        const auto window = signon::NewSignonConfigurationWindow(&signonWindow);
        const bool ok = window->Form().ShowModal();
        std::printf("closed %d\n", ok ? 1 : 0);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tolvane-prefs-tryout: %s\n", error.what());
        return 1;
    }
}
