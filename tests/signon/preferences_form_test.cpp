// The sign-on preferences against a fake view and a fake sign-on window: the
// stored values read and written with no window at all, the choices, OK,
// Defaults, Change Font and help.
#include "platform/exception.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "rpc/Nqmut1.h"
#include "shared/Names.h"
#include "signon/Sgnoncnf.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace signon;

using namespace rpc;

namespace {

using forms::FindPart;

std::string Stored(const char* name) { return ReadSetting(HKEY_LOCAL_MACHINE, kSignonKey, name); }
void Store(const char* name, const std::string& value) { WriteSetting(HKEY_LOCAL_MACHINE, kSignonKey, name, value); }

// Records what the form asks of its window. Nothing here calls back into the form, so a test plays
// the person by calling handlers such as OKBtnClick itself and then looks at these fields.
struct FakeView : TSignonConfigurationView {
    std::map<std::string, int> shown;
    // A test must queue one answer for each ChooseFont call, since front() on an empty vector is
    // undefined. An empty optional is a cancelled chooser.
    std::vector<std::optional<SignonFont>> fontChoices;  // answers, in order
    std::vector<SignonFont> chooserStarts;
    std::vector<std::string> help;  // "keep <file>", "put back", "topic <n>"
    std::string focus;
    int closed = 0;  // 1 OK, -1 cancel
    // Runs inside Close, after closed is set, so that a test can look at the store at the very
    // moment the form closes its window.
    std::function<void()> onClose;

    void ShowChoice(const std::string& part, int index) override { shown[part] = index; }
    std::optional<SignonFont> ChooseFont(const SignonFont& current) override {
        chooserStarts.push_back(current);
        auto answer = fontChoices.front();
        fontChoices.erase(fontChoices.begin());
        return answer;
    }
    void KeepHelpFile(const std::string& file) override { help.push_back("keep " + file); }
    void PutBackHelpFile() override { help.push_back("put back"); }
    void ShowHelpTopic(int topic) override { help.push_back("topic " + std::to_string(topic)); }
    void FocusPart(const std::string& part) override { focus = part; }
    bool ShowModal() override { return false; }
    void Close(bool ok) override {
        closed = ok ? 1 : -1;
        if (onClose) onClose();
    }
};

// Place and size differ in every number, so a stored value with its pieces swapped is noticed: at
// 120, 80 the position is expected as 80^120, top first.
struct FakeSignon : SignonWindowTarget {
    forms::Point at{120, 80};
    forms::Size outer{600, 400};
    std::vector<std::string> done;
    std::optional<int> colour;
    std::optional<SignonFont> font;

    forms::Point TopLeft() const override { return at; }
    forms::Size OuterSize() const override { return outer; }
    void SetOuterSize(forms::Size size) override {
        outer = size;
        done.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    void CentreOnScreen() override { done.push_back("centre"); }
    void SetIntroBackground(int index) override { colour = index; }
    void SetIntroFont(const SignonFont& f) override { font = f; }
};

class PreferencesForm : public ::testing::Test {
protected:
    // The platform's test state, such as the boxes shown, outlives a single test, so it is reset
    // on both sides of each one. root_ is a member and thus lives from before SetUp until after
    // TearDown.
    void SetUp() override { platform::testing::Reset(); }
    void TearDown() override { platform::testing::Reset(); }

    testing_support::TempRoot root_;
};

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : platform::testing::ShownBoxes()) texts.push_back(box.text);
    return texts;
}

// The values are read in the order position, size, colour, font, and the mode is the piece before
// the first ^, so 2^100^200 selects index 2. A mode above the last takes the last, thus 7 selects
// 2 and the colour 5 selects 1; a negative one selects none, shown as -1. A position or size mode
// that is no number counts as 0, while such a colour or font size raises an error.
TEST_F(PreferencesForm, ReadingTakesTheStoredValuesIntoTheChoicesWithNoWindow) {
    struct Case {
        const char* name;
        const char* pos;  // nullptr: not stored
        const char* siz;
        const char* colour;
        const char* font;
        int position, size, background;
        // The last member tells whether the size is in pixels. A stored size of 0 takes the name
        // but leaves the chooser's 13 pixels; a size that is no number leaves the name as well.
        SignonFont chosen;
        std::string error;  // the reading's error, "" when it read all four
    } cases[] = {
        {"first start", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, {"System", 14, false}, ""},
        {"empty values are missing ones", "", "", "", "", 0, 0, 0, {"System", 14, false}, ""},
        {"remembered", "2^100^200", "2^640^480", "1", "Serif^12", 2, 2, 1, {"Serif", 12, false}, ""},
        {"current", "1^100^200", "1", "0", "Courier New^9", 1, 1, 0, {"Courier New", 9, false}, ""},
        {"modes that are no number", "x^100^200", "y", "0", "System^14", 0, 0, 0, {"System", 14, false}, ""},
        {"a mode above the last", "7", "3^1^2", "5", "System^14", 2, 2, 1, {"System", 14, false}, ""},
        {"a negative mode", "-1", "-4", "-2", "System^14", -1, -1, -1, {"System", 14, false}, ""},
        {"a size of nothing keeps the chooser's", "0", "0", "0", "Serif^0", 0, 0, 0, {"Serif", 13, true}, ""},
        {"a name with its bytes", "0", "0", "0", "Caf\xE9 \x8A^10", 0, 0, 0, {"Caf\xE9 \x8A", 10, false}, ""},
        // The reading ends at the value that is no number: the font stays the chooser's.
        {"a colour that is no number", "2", "1", "blue", "Serif^12", 2, 1, -1, {"System", 13, true},
         "'blue' is not a valid integer value"},
        {"a font size that is no number", "0", "2", "1", "Serif^big", 0, 2, 1, {"System", 13, true},
         "'big' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        // A null pointer leaves the value out of the store, while an empty text is written as it
        // is; both are expected to end in the defaults.
        for (auto [name, value] : {std::pair{"SignonPos", c.pos}, std::pair{"SignonSiz", c.siz},
                                   std::pair{"IntroBackClr", c.colour}, std::pair{"IntroTextFont", c.font}})
            if (value) Store(name, value);
        TSignonConfiguration window;  // never shown
        std::string error;
        // What was read before a conversion error stays in the window: after 'blue' the position
        // and size are set, the colour group still holds -1 and the font is the one the chooser
        // began with.
        try {
            ReadSignonPrefs(window);
        } catch (const platform::EConvertError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(window.WindowPosition().ItemIndex(), c.position);
        EXPECT_EQ(window.WindowSize().ItemIndex(), c.size);
        EXPECT_EQ(window.IntroBackClr().ItemIndex(), c.background);
        EXPECT_EQ(window.FontDialog().Font(), c.chosen);
        // In these cases all four values are missing or empty, and reading them also writes the
        // defaults into the store.
        if (!c.pos || !*c.pos) {
            EXPECT_EQ((std::vector<std::string>{Stored("SignonPos"), Stored("SignonSiz"), Stored("IntroBackClr"),
                                                Stored("IntroTextFont")}),
                      (std::vector<std::string>{"0", "0", "0", "System^14"}));
        }
        if (!c.error.empty()) {
            EXPECT_EQ(Stored("IntroBackClr"), c.colour);  // nothing lost
        }
    }
}

// If a damaged store were taken as an empty one, the defaults would be written back as on a first
// start, and whatever could still be saved from the file would be lost.
TEST_F(PreferencesForm, AStoreThatCannotBeReadIsAnErrorAndNeverTheDefaults) {
    Store("SignonPos", "2^40^60");
    const auto store = platform::RegistryStorePath();
    {
        // The inner block closes the stream, so the damaged bytes are in the file before it is
        // read back for the comparison.
        std::ofstream damaged(store, std::ios::binary | std::ios::trunc);
        damaged << "this is no settings store, and it is long enough to look like a file header";
    }
    const std::string bytes = testing_support::TempRoot::readFile(store);
    TSignonConfiguration window;
    EXPECT_THROW(ReadSignonPrefs(window), platform::RegistryStoreError);
    EXPECT_EQ(window.WindowPosition().ItemIndex(), -1);  // nothing taken for a default
    EXPECT_EQ(testing_support::TempRoot::readFile(store), bytes);  // nothing written over it
}

// PlaceSignonWindowFrom is given only the two modes, so the geometry must come from the copies
// that ReadSignonPrefs holds outside the window object. The pieces are top then left, and width
// then height: 2^100^200 becomes the point 200, 100. A piece that is no number, or a width of 0,
// drops that geometry, and the size falls back to 500 by 300.
TEST_F(PreferencesForm, PlacingTheSignonWindowFollowsTheHeldCopies) {
    struct Case {
        const char* pos;
        const char* siz;
        // Not simply the opposite of having a point: position 1^100^200 with size 0 gives a point,
        // yet the window is centred. It stays uncentred in these cases only where both modes are
        // other than 0 and the point is readable.
        bool centred;
        forms::Size outer;
        std::optional<forms::Point> at;
    } cases[] = {
        {"0", "0", true, {500, 300}, std::nullopt},
        {"2^100^200", "2^640^480", false, {640, 480}, forms::Point{200, 100}},
        {"1^100^200", "0", true, {500, 300}, forms::Point{200, 100}},  // Normal: still centred
        {"2", "2", true, {500, 300}, std::nullopt},
        {"0", "1^640^480", true, {640, 480}, std::nullopt},
        {"2^a^200", "2^640^b", true, {500, 300}, std::nullopt},
        {"1^100^200", "1^0^480", false, {500, 300}, forms::Point{200, 100}},  // a size with nothing to see
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pos) + " " + c.siz);
        Store("SignonPos", c.pos);
        Store("SignonSiz", c.siz);
        TSignonConfiguration window;
        ReadSignonPrefs(window);
        const SignonWindowPlace place =
            PlaceSignonWindowFrom(window.WindowSize().ItemIndex(), window.WindowPosition().ItemIndex());
        EXPECT_EQ(place.centred, c.centred);
        EXPECT_EQ(place.outer, c.outer);
        EXPECT_EQ(place.topLeft, c.at);
    }
}

// Current takes the geometry from the open sign-on window and stores it behind the mode, leaving
// the window as it is. Center and Normal store 0 and act on the window at once. Remember stores
// the bare 2, since its geometry is taken when the sign-on window closes, and Current without a
// window has none to take and stores the bare 1.
TEST_F(PreferencesForm, OkStoresAllFourAndAppliesWhatActsAtOnce) {
    struct Case {
        const char* name;
        int position, size, colour;
        bool signonOpen;
        std::vector<std::string> stored;  // SignonPos, SignonSiz, IntroBackClr, IntroTextFont
        // Calls in order: the size is set before the centring, because a window centred first and
        // resized afterwards would no longer sit in the middle.
        std::vector<std::string> applied;
    } cases[] = {
        {"current geometry", 1, 1, 1, true, {"1^80^120", "1^600^400", "1", "Serif^12"}, {}},
        {"center and normal", 0, 0, 0, true, {"0", "0", "0", "Serif^12"}, {"size 500x300", "centre"}},
        {"remember holds the bare mode", 2, 2, 0, true, {"2", "2", "0", "Serif^12"}, {}},
        {"current with no sign-on window", 1, 1, 0, false, {"1", "1", "0", "Serif^12"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        FakeSignon signon;
        TSignonConfiguration form(view, c.signonOpen ? &signon : nullptr);
        form.Choose("rgrWindowPosition", c.position);
        form.Choose("rgrWindowSize", c.size);
        form.ChoiceClick("rgrIntroBackClr", c.colour);  // as the person clicks it
        form.FontDialog().SetFont({"Serif", 12, false});
        std::vector<std::string> storedAtClose;
        // Reading the store in the callback proves the order; a look after OKBtnClick would pass
        // whichever came first. The capture is by reference, so storedAtClose must be declared
        // before it.
        view.onClose = [&] { storedAtClose = {Stored("SignonPos"), Stored("SignonSiz")}; };
        form.OKBtnClick();
        EXPECT_EQ(view.closed, 1);
        EXPECT_EQ(storedAtClose, (std::vector<std::string>{c.stored[0], c.stored[1]}));  // stored, then closed
        EXPECT_EQ((std::vector<std::string>{Stored("SignonPos"), Stored("SignonSiz"), Stored("IntroBackClr"),
                                            Stored("IntroTextFont")}),
                  c.stored);
        if (c.signonOpen) {
            EXPECT_EQ(signon.done, c.applied);
            EXPECT_EQ(signon.colour, c.colour);
            EXPECT_EQ(signon.font, (SignonFont{"Serif", 12, false}));
        }
        // The held copies are those stored: the next sign-on window goes by them.
        const SignonWindowPlace place = PlaceSignonWindowFrom(c.size, c.position);
        // A point exists only where Current was accepted with a window open, as the bare modes
        // carry no geometry. If OK wrote the store but not the held copies, this would go by older
        // values.
        EXPECT_EQ(place.topLeft.has_value(), c.signonOpen && c.position == 1);
    }
}

// The chooser starts on 13 pixels and the store holds a size without a unit, so it has to be
// turned into points first. The pairs fit three quarters of the pixels, rounded: 13 gives 9.75 and
// so 10, 11 gives 8.25 and so 8, 18 gives 13.5 and so 14.
TEST_F(PreferencesForm, TheChooserStartingInPixelsIsStoredInPoints) {
    FakeView view;
    TSignonConfiguration form(view);
    EXPECT_EQ(form.FontDialog().Font(), (SignonFont{"System", 13, true}));
    form.OKBtnClick();
    EXPECT_EQ(Stored("IntroTextFont"), "System^10");
    const std::pair<int, int> cases[] = {{13, 10}, {11, 8}, {16, 12}, {18, 14}, {1, 1}, {0, 0}};
    for (auto [pixels, points] : cases) EXPECT_EQ((SignonFont{"System", pixels, true}.PointSize()), points) << pixels;
}

// Each value is judged by its own mode: only one that begins with 2 gets new geometry, which
// replaces what stood behind the mode. With the place 60, 40 the value 2^1^2 becomes 2^40^60,
// while 1^80^120 stays.
TEST_F(PreferencesForm, RememberStoresTheGeometryAtCloseAndCurrentDoesNot) {
    struct Case {
        const char* pos;
        const char* siz;
        const char* posAfter;
        const char* sizAfter;
    } cases[] = {
        {"2", "2", "2^40^60", "2^520^330"},
        {"2^1^2", "1^600^400", "2^40^60", "1^600^400"},
        {"1^80^120", "2^3^4", "1^80^120", "2^520^330"},
        {"0", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pos) + " " + c.siz);
        Store("SignonPos", c.pos);
        Store("SignonSiz", c.siz);
        TSignonConfiguration window;
        ReadSignonPrefs(window);
        // Takes neither a form nor the modes, so it goes by the copies that ReadSignonPrefs has
        // just filled.
        StoreRememberedGeometry(forms::Point{60, 40}, forms::Size{520, 330});
        EXPECT_EQ(Stored("SignonPos"), c.posAfter);
        EXPECT_EQ(Stored("SignonSiz"), c.sizAfter);
    }
}

TEST_F(PreferencesForm, DefaultsResetTheChoicesInTheWindowOnlyWhenTheAnswerIsYes) {
    for (auto answer : {platform::BoxAnswer::No, platform::BoxAnswer::Yes}) {
        const bool yes = answer == platform::BoxAnswer::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Clears the boxes of the earlier answer; the comparison with a single text and the calls
        // of front() below rely on it.
        platform::testing::Reset();
        Store("SignonPos", "2^40^60");
        Store("SignonSiz", "1^520^330");
        Store("IntroBackClr", "1");
        Store("IntroTextFont", "Serif^20");
        FakeView view;
        TSignonConfiguration form(view);
        form.FormShow();
        platform::testing::QueueAnswer(answer);
        form.btnDefaultsClick();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{TSignonConfiguration::kResetQuestion});
        EXPECT_EQ(platform::testing::ShownBoxes().front().kind, platform::BoxKind::Warning);
        EXPECT_EQ(platform::testing::ShownBoxes().front().buttons, platform::BoxButtons::YesNo);
        // After No the view still has what FormShow put there, the stored modes 2, 1 and 1; after
        // Yes each group was shown again with 0.
        const std::map<std::string, int> shown = yes ? std::map<std::string, int>{{"rgrWindowPosition", 0},
                                                                                    {"rgrWindowSize", 0},
                                                                                    {"rgrIntroBackClr", 0}}
                                                     : std::map<std::string, int>{{"rgrWindowPosition", 2},
                                                                                    {"rgrWindowSize", 1},
                                                                                    {"rgrIntroBackClr", 1}};
        EXPECT_EQ(view.shown, shown);
        EXPECT_EQ(form.WindowPosition().ItemIndex(), yes ? 0 : 2);
        EXPECT_EQ(form.FontDialog().Font(), (yes ? SignonFont{"System", 14, false} : SignonFont{"Serif", 20, false}));
        // Nothing is stored until OK.
        EXPECT_EQ(Stored("SignonPos"), "2^40^60");
        EXPECT_EQ(Stored("IntroTextFont"), "Serif^20");
        form.CancelBtnClick();
        EXPECT_EQ(view.closed, -1);
        EXPECT_EQ(Stored("IntroBackClr"), "1");
    }
}

TEST_F(PreferencesForm, ChangeFontStartsOnTheCurrentFontAndKeepsItWhenCancelled) {
    FakeView view;
    TSignonConfiguration form(view);
    // One answer for each of the three clicks. The first cancel must keep the pixel font the form
    // began with, the last one the font chosen just before it.
    view.fontChoices = {std::nullopt, SignonFont{"DejaVu Serif", 16, false}, std::nullopt};
    form.Button1Click();
    EXPECT_EQ(form.FontDialog().Font(), (SignonFont{"System", 13, true}));
    form.Button1Click();
    EXPECT_EQ(form.FontDialog().Font(), (SignonFont{"DejaVu Serif", 16, false}));
    form.Button1Click();
    EXPECT_EQ(view.chooserStarts, (std::vector<SignonFont>{{"System", 13, true},
                                                           {"System", 13, true},
                                                           {"DejaVu Serif", 16, false}}));
    form.OKBtnClick();
    EXPECT_EQ(Stored("IntroTextFont"), "DejaVu Serif^16");
}

TEST_F(PreferencesForm, ShowingKeepsTheHelpFileAndHelpOpensTheTopicOfThePart) {
    WriteSetting(HKEY_LOCAL_MACHINE, kKavroKey, "KavroDr", "C:\\KAVRO");
    FakeView view;
    TSignonConfiguration form(view);
    form.FormCreate();
    EXPECT_EQ(view.focus, "OKBtn");
    form.FormShow();
    form.HelpBtnClick();
    // Topics go by the part's name: btnDefaults has 4, while rgrWindowSize and an empty name get
    // 2, the same as the Help button.
    form.HelpKey("btnDefaults");
    form.HelpKey("rgrWindowSize");
    form.HelpKey("");
    form.FormClose();
    EXPECT_EQ(view.help, (std::vector<std::string>{"keep C:\\KAVRO\\pendix.hlp", "topic 2", "topic 4", "topic 2",
                                                   "topic 2", "put back"}));
    // Showing reads the values into the window.
    EXPECT_EQ(view.shown, (std::map<std::string, int>{{"rgrWindowPosition", 0}, {"rgrWindowSize", 0},
                                                        {"rgrIntroBackClr", 0}}));
}

// A group begins with nothing selected. An index above the last takes the last, so 3 and 99 give 2
// of three choices, and one below 0 goes back to none.
TEST(PreferencesChoices, AnIndexOutsideTheChoicesSelectsTheLastOrNone) {
    TChoiceGroup group(3);
    EXPECT_EQ(group.ItemIndex(), -1);
    const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {3, 2}, {99, 2}, {-1, -1}, {1, 1}, {-7, -1}};
    for (auto [given, chosen] : cases) {
        group.SetItemIndex(given);
        EXPECT_EQ(group.ItemIndex(), chosen) << given;
    }
}

TEST(PreferencesParts, AreTheDesignedOnes) {
    const auto parts = TSignonConfiguration::DesignParts();
    std::map<int, std::string> tabs;
    std::set<std::string> names;
    for (const auto& part : parts) {
        EXPECT_TRUE(names.insert(part.name).second) << part.name;
        // A negative tab order marks a part outside the Tab sequence; of the ten parts these are
        // Bevel1 and GroupBox1.
        if (part.tabOrder >= 0) {
            EXPECT_TRUE(tabs.emplace(part.tabOrder, part.name).second) << part.name;
        }
    }
    std::vector<std::string> order;
    for (const auto& [tab, name] : tabs) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"rgrWindowPosition", "rgrWindowSize", "rgrIntroBackClr", "Button1",
                                               "OKBtn", "CancelBtn", "btnDefaults", "HelpBtn"}));
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(FindPart(parts, "Bevel1").place, (forms::Rect{8, 8, 289, 249}));
    EXPECT_EQ(FindPart(parts, "rgrIntroBackClr").parent, "GroupBox1");
    EXPECT_EQ(FindPart(parts, "Button1").parent, "GroupBox1");
    EXPECT_EQ(FindPart(parts, "Button1").caption, "Change Font");
    EXPECT_EQ(FindPart(parts, "GroupBox1").caption, "Intro Text");
    EXPECT_EQ(FindPart(parts, "btnDefaults").caption, "&Defaults");
    EXPECT_TRUE(FindPart(parts, "OKBtn").isDefault);
    EXPECT_TRUE(FindPart(parts, "CancelBtn").isCancel);
    for (const auto& group : TSignonConfiguration::ChoiceGroups())
        EXPECT_EQ(FindPart(parts, group.part).kind, forms::PartKind::ChoiceGroup) << group.part;
    // An item's place in its list is the number that gets stored, so Remember is 2 and White is 1.
    // Putting an item in between would change the meaning of values stored already.
    const auto& groups = TSignonConfiguration::ChoiceGroups();
    EXPECT_EQ(groups[0].items, (std::vector<std::string>{"Center", "Current", "Remember"}));
    EXPECT_EQ(groups[1].items, (std::vector<std::string>{"Normal", "Current", "Remember"}));
    EXPECT_EQ(groups[2].items, (std::vector<std::string>{"Cream", "White"}));
    EXPECT_EQ(groups[2].columns, 2);
    EXPECT_STREQ(TSignonConfiguration::kCaption, "Sign-on Properties");
    EXPECT_EQ(TSignonConfiguration::kInnerSize, (forms::Size{401, 265}));
}

}  // namespace
