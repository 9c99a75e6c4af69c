// The sign-on message window's form against a fake view: no toolkit.
#include "signon/frmSignonMessage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace signon;

namespace {

using forms::FindPart;

// Records the form's calls: lines are appended, a part's latest place replaces the earlier one,
// and closes are counted so that a second one would show.
struct FakeView : TfrmSignonMsgView {
    std::vector<std::string> shown;
    std::map<std::string, forms::Rect> places;
    int closed = 0;

    void AddLines(const std::vector<std::string>& lines) override {
        shown.insert(shown.end(), lines.begin(), lines.end());
    }
    void PlacePart(const std::string& part, const forms::Rect& place) override { places[part] = place; }
    void Close() override { ++closed; }
};

TEST(MessageForm, KeepsTheLinesInOrderAndShowsThem) {
    FakeView view;
    TfrmSignonMsg form(view);
    EXPECT_TRUE(form.Lines().empty());
    form.AddLines({"Line one", "Line two"});
    form.AddLines({"", "Line \x8A"});  // an empty line and a Windows-1252 byte stay as they are
    const std::vector<std::string> all{"Line one", "Line two", "", "Line \x8A"};
    EXPECT_EQ(form.Lines(), all);
    // The view appends what it gets, so equality also shows that each AddLines call passes on just
    // its new lines.
    EXPECT_EQ(view.shown, all);
}

TEST(MessageForm, CloseStaysCentredUnderTheTextAtEverySize) {
    FakeView view;
    TfrmSignonMsg form(view);
    // Below 75 the window is narrower than the button, which then starts left of the edge.
    for (int width : {427, 600, 200, 76, 40, 0}) {
        SCOPED_TRACE(width);
        form.FormResize({width, 273});
        EXPECT_EQ(view.places.at("Panel1"), (forms::Rect{0, 0, width, 273 - 41}));
        EXPECT_EQ(view.places.at("Panel2"), (forms::Rect{0, 273 - 41, width, 41}));
        // Integer division drops the fraction towards zero: width 600 gives 262, 76 gives 0, 40
        // gives -17 and 0 gives -37. Rounding down instead would give -18 and -38 for the last
        // two.
        EXPECT_EQ(view.places.at("BitBtn1"), (forms::Rect{(width - 75) / 2, 8, 75, 25}));
    }
    // Lower than the button row: the text takes no room, the row keeps its height.
    form.FormResize({300, 20});
    // 20 - 41 is -21: the text height stops at 0, while the row starts at -21 so that its lower
    // edge still meets the window's at 20.
    EXPECT_EQ(view.places.at("Panel1"), (forms::Rect{0, 0, 300, 0}));
    EXPECT_EQ(view.places.at("Panel2"), (forms::Rect{0, -21, 300, 41}));
}

TEST(MessageForm, CloseEndsTheWindow) {
    FakeView view;
    TfrmSignonMsg form(view);
    form.BitBtn1Click();
    EXPECT_EQ(view.closed, 1);
}

TEST(MessageForm, PartsAreTheDesignedOnes) {
    const auto parts = TfrmSignonMsg::DesignParts();
    std::set<std::string> names;
    // Catches a name used twice, which the comparison of sets below could not see.
    for (const auto& part : parts) EXPECT_TRUE(names.insert(part.name).second) << part.name;
    EXPECT_EQ(names, (std::set<std::string>{"Panel1", "mmoMsg", "Panel2", "BitBtn1"}));
    const auto& close = FindPart(parts, "BitBtn1");
    EXPECT_EQ(close.caption, "&Close");
    // The ampersand in the caption marks the shortcut key and must not reach the accessible name.
    EXPECT_EQ(close.accessibleName, "Close");
    EXPECT_TRUE(close.isDefault);
    // The button sits inside Panel2, so its top of 8 counts from that row: 8 above, 25 of button
    // and 8 below fill the 41.
    EXPECT_EQ(close.parent, "Panel2");
    EXPECT_EQ(FindPart(parts, "mmoMsg").parent, "Panel1");
    EXPECT_EQ(FindPart(parts, "mmoMsg").accessibleName, "Signon Message");
    EXPECT_STREQ(TfrmSignonMsg::kCaption, "Signon Message");
    EXPECT_EQ(TfrmSignonMsg::kOuterSize, (forms::Size{435, 300}));
}

}  // namespace
