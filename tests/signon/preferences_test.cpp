// The sign-on preferences: stored values applied when the sign-on window is
// created, the preferences window reached from the window's menu, Current and
// Remember, Defaults, and stored values that are not what they should be.
#include "SignonFixture.h"

#include "platform/settings.h"
#include "platform/ui/FontDialog.h"
#include "rpc/Nqmut1.h"
#include "platform/ui/FormParts.h"
#include "signon/Loginfrm.h"
#include "platform/ui/RadioGroup.h"
#include "signon/qt/Sgnoncnf_qt.h"
#include "shared/MFunStr.h"

#include <QMenu>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace signon;

using namespace rpc;


namespace {

using namespace signon_test;
using platform::ui::OuterSize;
using platform::ui::TRadioGroup;

std::string Stored(const char* name) { return ReadSetting(HKEY_LOCAL_MACHINE, kSignonKey, name); }
void Store(const char* name, const char* value) { WriteSetting(HKEY_LOCAL_MACHINE, kSignonKey, name, value); }

// A text box paints its background in the palette's Base colour, so this is the colour a person
// sees behind the intro text.
QColor IntroColour(QWidget* signon) {
    return Part<QPlainTextEdit>(signon, "introText")->palette().color(QPalette::Base);
}

class Preferences : public SignonTest {
protected:
    // Some tests leave a window made by CreateSignonWindow, so it goes first, while the base
    // fixture is still set up. Font choices are dropped so that the next test does not get them.
    void TearDown() override {
        DisposeSignonWindow();
        platform::ui::testing::ResetFontChoices();
        SignonTest::TearDown();
    }
    // Opens the preferences from the sign-on window's menu, as a person does.
    void OpenPreferences(QWidget* signon, std::function<void(QWidget*)> act) {
        // The timer and the expected window are both in place before the keys that open the menu,
        // so this works even if the key press does not return until the menu is closed. A tick
        // that finds no menu does nothing and tries again 10 ms later.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // deleteLater, because the timer is still inside its own timeout signal. It is
                // stopped before P is sent, since events handled during that key could otherwise
                // fire another tick and a second P.
                poll->deleteLater();
                poll->stop();
                QTest::keyClick(menu, Qt::Key_P);
            }
        });
        poll->start();
        Expect("SignonConfiguration", std::move(act));
        Press(Qt::Key_F10, Qt::ShiftModifier);
        // Callers go on with Press, which names no widget, so the sign-on window has to be the
        // active one again before they do.
        signon->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([signon] { return QApplication::activeWindow() == signon; }));
    }
    // findChild goes by the radio button's object name. The search stays inside the given group,
    // because Current and Remember exist in two of them.
    static void Choose(QWidget* preferences, const char* group, const char* choice) {
        QTest::mouseClick(Part<TRadioGroup>(preferences, group)->findChild<QRadioButton*>(choice), Qt::LeftButton);
    }
};

// A value that raises an error keeps the others from being applied too: with the colour x the
// readable place and size are passed over, and the window keeps its own 500 by 314 and its own
// font. Where a value is merely unusable, only that part falls back; a place on no screen is
// centred but keeps its 640 by 480.
TEST_F(Preferences, StoredValuesPlaceSizeAndColourTheSignonWindowWhenItIsCreated) {
    struct Case {
        const char* name;
        const char* pos;  // nullptr: not stored
        const char* siz;
        const char* colour;
        const char* font;
        QSize outer;
        std::optional<QPoint> at;  // none: centred when shown
        QColor background;
        std::vector<std::string> boxes;
    } cases[] = {
        {"first start", nullptr, nullptr, nullptr, nullptr, {500, 300}, std::nullopt, platform::ui::kCream, {}},
        {"remembered", "2^100^200", "2^640^480", "1", "Serif^12", {640, 480}, QPoint(200, 100), platform::ui::kWhite, {}},
        {"current place with the normal size", "1^100^200", "0", "0", "System^14", {500, 300}, std::nullopt,
         platform::ui::kCream, {}},
        {"remember held as the bare mode", "2", "2", "0", "System^14", {500, 300}, std::nullopt, platform::ui::kCream, {}},
        {"a mode that is no number", "x^100^200", "y^640^480", "0", "System^14", {500, 300}, std::nullopt,
         platform::ui::kCream, {}},
        {"geometry pieces that are no number", "2^a^200", "2^640^b", "0", "System^14", {500, 300}, std::nullopt,
         platform::ui::kCream, {}},
        {"a place on a screen no longer there", "2^-4000^9000", "2^640^480", "0", "System^14", {640, 480},
         std::nullopt, platform::ui::kCream, {}},
        {"a colour index above the last", "0", "0", "5", "System^14", {500, 300}, std::nullopt, platform::ui::kWhite, {}},
        {"a colour that is no number", "2^100^200", "2^640^480", "x", "System^14", {500, 314}, std::nullopt,
         platform::ui::kCream, {"'x' is not a valid integer value"}},
        {"a font size that is no number", "2^100^200", "2^640^480", "0", "Serif^big", {500, 314}, std::nullopt,
         platform::ui::kCream, {"'big' is not a valid integer value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        platform::testing::Reset();
        for (auto [name, value] : {std::pair{"SignonPos", c.pos}, std::pair{"SignonSiz", c.siz},
                                   std::pair{"IntroBackClr", c.colour}, std::pair{"IntroTextFont", c.font}})
            if (value) Store(name, value);
        // CreateSignonWindow shows the error box before it returns, so each answer has to be
        // waiting already.
        for (std::size_t i = 0; i < c.boxes.size(); ++i) Answer();

        TfrmSignon& form = CreateSignonWindow();
        TfrmSignonQt& signon = *WindowOf(&form);
        EXPECT_EQ(OuterSize(&signon), c.outer);
        EXPECT_EQ(form.CentredWhenShown(), !c.at.has_value());
        // A centred window gets its place only when shown, which does not happen here, so its
        // position tells nothing yet.
        if (c.at) {
            EXPECT_EQ(signon.pos(), *c.at);
        }
        EXPECT_EQ(IntroColour(&signon), c.background);
        EXPECT_EQ(BoxTexts(), c.boxes);
        if (!c.pos) {
            // Defaults written back, and the font named as stored.
            EXPECT_EQ(Stored("SignonPos"), "0");
            EXPECT_EQ(Stored("SignonSiz"), "0");
            EXPECT_EQ(Stored("IntroBackClr"), "0");
            EXPECT_EQ(Stored("IntroTextFont"), "System^14");
            const QFont font = Part<QPlainTextEdit>(&signon, "introText")->font();
            // family gives the name that was asked for and not the font Qt found for it, so this
            // holds on a machine without such a font.
            EXPECT_EQ(font.family(), "System");
            EXPECT_EQ(font.pointSize(), 14);
        }
        if (!c.boxes.empty()) {
            // pixelSize is -1 for a font set in points, so 18 also shows that no stored size was
            // applied.
            EXPECT_EQ(Part<QPlainTextEdit>(&signon, "introText")->font().pixelSize(), 18);  // its own
        }
        DisposeSignonWindow();
    }
}

// The geometry is taken at the moment of OK: at 120, 80 with 600 by 400 the store gets 1^80^120,
// top first, and 1^600^400. The later move to 300, 200 must leave no trace, which is what sets
// Current apart from Remember.
TEST_F(Preferences, CurrentStoresTheGeometryOnceWhenAccepted) {
    Serve(false);
    Expect("frmSignon", [this](QWidget* w) {
        w->move(120, 80);
        platform::ui::SetOuterSize(w, 600, 400);
        OpenPreferences(w, [](QWidget* p) {
            Choose(p, "rgrWindowPosition", "Current");
            Choose(p, "rgrWindowSize", "Current");
            Choose(p, "rgrIntroBackClr", "White");
            Press(Qt::Key_Return);  // OK
        });
        EXPECT_EQ(Stored("SignonPos"), "1^80^120");
        EXPECT_EQ(Stored("SignonSiz"), "1^600^400");
        EXPECT_EQ(Stored("IntroBackClr"), "1");
        EXPECT_EQ(IntroColour(w), platform::ui::kWhite);  // applied at once
        w->move(300, 200);
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
    // Closing stored nothing, and the next window opens where Current said.
    EXPECT_EQ(Stored("SignonPos"), "1^80^120");
    // Created directly and not shown, so its place and size can only come from the stored values;
    // TearDown disposes of it.
    TfrmSignon& nextForm = CreateSignonWindow();
    TfrmSignonQt& next = *WindowOf(&nextForm);
    EXPECT_EQ(next.pos(), QPoint(120, 80));
    EXPECT_EQ(OuterSize(&next), QSize(600, 400));
    EXPECT_FALSE(nextForm.CentredWhenShown());
}

// OK stores the bare 2, and the geometry joins it when the window closes: at 60, 40 the position
// becomes 2^40^60. The second window is moved without opening the preferences, which shows that
// the mode outlasts the first close and stores again, as 2^50^70.
TEST_F(Preferences, RememberStoresTheGeometryAtEveryClose) {
    Serve(false);
    Expect("frmSignon", [this](QWidget* w) {
        OpenPreferences(w, [](QWidget* p) {
            Choose(p, "rgrWindowPosition", "Remember");
            Choose(p, "rgrWindowSize", "Remember");
            Press(Qt::Key_Return);
        });
        EXPECT_EQ(Stored("SignonPos"), "2");
        EXPECT_EQ(Stored("SignonSiz"), "2");
        w->move(60, 40);
        platform::ui::SetOuterSize(w, 520, 330);
        Press(Qt::Key_Escape);
    });
    TRPCKavro first;
    EXPECT_TRUE(Connect(first));
    EXPECT_EQ(Stored("SignonPos"), "2^40^60");
    EXPECT_EQ(Stored("SignonSiz"), "2^520^330");

    Expect("frmSignon", [](QWidget* w) {
        EXPECT_EQ(w->pos(), QPoint(60, 40));
        EXPECT_EQ(OuterSize(w), QSize(520, 330));
        w->move(70, 50);
        Press(Qt::Key_Escape);
    });
    TRPCKavro second;
    EXPECT_TRUE(Connect(second));
    EXPECT_EQ(Stored("SignonPos"), "2^50^70");
}

// A member of the pharmacy users' group may not write the machine's settings:
// the choices made in the preferences window and the geometry Remember keeps are
// dropped without a word, and every sign-on window opens as site staff set it up.
TEST_F(Preferences, AUserWhoMayNotWriteTheSettingsIsToldNothingAndKeepsThoseOfSiteStaff) {
    Serve(false);
    // Stored while writing is still possible; these are the values that must survive.
    Store("SignonPos", "2^40^60");
    Store("SignonSiz", "2^520^330");
    platform::testing::ForceReadOnlyStore(true);
    // The destructor lifts the read-only state even when the test body ends early, so the tests
    // after it can write again.
    struct Writable {
        ~Writable() { platform::testing::ForceReadOnlyStore(false); }
    } writable;
    Expect("frmSignon", [this](QWidget* w) {
        EXPECT_EQ(w->pos(), QPoint(60, 40));
        OpenPreferences(w, [](QWidget* p) {
            Choose(p, "rgrWindowPosition", "Current");
            Choose(p, "rgrIntroBackClr", "White");
            Press(Qt::Key_Return);  // OK
        });
        // Neither the OK above nor this move may reach the store: the next window has to open at
        // 60, 40 like this one.
        w->move(200, 150);
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(Stored("SignonPos"), "2^40^60");
    EXPECT_EQ(Stored("SignonSiz"), "2^520^330");
    // Not stored by this test, so it reads as empty; had the OK been written, White would have
    // made it 1.
    EXPECT_EQ(Stored("IntroBackClr"), "");
    TfrmSignonQt& next = *WindowOf(&CreateSignonWindow());
    EXPECT_EQ(next.pos(), QPoint(60, 40));
}

// Yes resets what the preferences window holds, and the store and the open sign-on window follow
// only with OK. Then the modes become 0 and the window goes to 500 by 300, while after Cancel it
// keeps 520 by 330 and the 20 point font.
TEST_F(Preferences, DefaultsResetTheChoicesInTheWindowOnlyUntilOk) {
    struct Case {
        const char* name;
        Qt::Key close;
        // Only the first piece of the position and size is compared, so 2^40^60 counts as 2.
        std::vector<std::string> stored;  // IntroBackClr, IntroTextFont, and the two modes
        QColor background;
    } cases[] = {
        {"then Cancel", Qt::Key_Escape, {"1", "Serif^20", "2", "2"}, platform::ui::kWhite},
        {"then OK", Qt::Key_Return, {"0", "System^14", "0", "0"}, platform::ui::kCream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(false);
        for (auto [name, value] : {std::pair{"SignonPos", "2^40^60"}, std::pair{"SignonSiz", "2^520^330"},
                                   std::pair{"IntroBackClr", "1"}, std::pair{"IntroTextFont", "Serif^20"}})
            Store(name, value);
        platform::testing::Reset();
        QSize outerAfter;
        QFont fontAfter;
        Expect("frmSignon", [&](QWidget* w) {
            OpenPreferences(w, [&](QWidget* p) {
                TSignonConfiguration& window = qobject_cast<TSignonConfigurationQt*>(p)->Form();
                EXPECT_EQ(window.WindowPosition().ItemIndex(), 2);
                EXPECT_EQ(window.IntroBackClr().ItemIndex(), 1);
                Answer(platform::BoxAnswer::Yes);
                Press(Qt::Key_D, Qt::AltModifier);  // the button shows itself pressed, then acts
                // The button acts a moment after the key, so the choices are looked at only once
                // the question has come up; before that they could still be the old ones.
                EXPECT_TRUE(QTest::qWaitFor([] { return !platform::testing::ShownBoxes().empty(); }));
                EXPECT_EQ(window.WindowPosition().ItemIndex(), 0);
                EXPECT_EQ(window.WindowSize().ItemIndex(), 0);
                EXPECT_EQ(window.IntroBackClr().ItemIndex(), 0);
                EXPECT_EQ(window.FontDialog().Font().name, "System");
                EXPECT_EQ(window.FontDialog().Font().PointSize(), 14);
                // The window shows what the form holds.
                for (const char* group : {"rgrWindowPosition", "rgrWindowSize", "rgrIntroBackClr"})
                    EXPECT_EQ(Part<TRadioGroup>(p, group)->ItemIndex(), 0) << group;
                Press(c.close);
            });
            outerAfter = OuterSize(w);
            fontAfter = Part<QPlainTextEdit>(w, "introText")->font();
            EXPECT_EQ(IntroColour(w), c.background);
            Press(Qt::Key_Escape);
        });
        TRPCKavro rpc;
        EXPECT_TRUE(Connect(rpc));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Are you sure you want to reset all settings to their defaults?"});
        EXPECT_EQ(platform::testing::ShownBoxes().front().kind, platform::BoxKind::Warning);
        EXPECT_EQ(platform::testing::ShownBoxes().front().buttons, platform::BoxButtons::YesNo);
        if (c.close == Qt::Key_Return) {
            EXPECT_EQ(outerAfter, QSize(500, 300));
            EXPECT_EQ(fontAfter.family(), "System");
        } else {
            EXPECT_EQ(outerAfter, QSize(520, 330));
            EXPECT_EQ(fontAfter.family(), "Serif");
            EXPECT_EQ(fontAfter.pointSize(), 20);
        }
        // Remember's geometry, stored again when the sign-on window closed, is kept
        // only by Cancel.
        EXPECT_EQ((std::vector<std::string>{Stored("IntroBackClr"), Stored("IntroTextFont"),
                                            Piece(Stored("SignonPos"), "^", 1), Piece(Stored("SignonSiz"), "^", 1)}),
                  c.stored);
    }
}

TEST_F(Preferences, TheFontChosenIsStoredByNameAndSizeAndApplied) {
    Serve(false);
    QFont chosen("DejaVu Serif");
    chosen.setPointSize(16);
    // The chooser takes its answer from this queue, so it has to be filled before Button1 is
    // clicked.
    platform::ui::testing::QueueFontChoice(chosen);
    Expect("frmSignon", [this](QWidget* w) {
        OpenPreferences(w, [](QWidget* p) {
            QTest::mouseClick(Part(p, "Button1"), Qt::LeftButton);
            // The click can leave the focus on Button1, where Return could ask for a font again
            // instead of accepting.
            Part(p, "OKBtn")->setFocus();
            Press(Qt::Key_Return);
        });
        const QFont font = Part<QPlainTextEdit>(w, "introText")->font();
        EXPECT_EQ(font.family(), "DejaVu Serif");
        EXPECT_EQ(font.pointSize(), 16);
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
    EXPECT_EQ(Stored("IntroTextFont"), "DejaVu Serif^16");
}

// The focus starts on OKBtn, with topic 2. Two Tabs pass CancelBtn and reach btnDefaults, with
// topic 4, and the Help button asks for 2 again.
TEST_F(Preferences, HelpOpensTheTopicOfThePartWithTheFocusFromTheProgramsHelpFile) {
    Serve(false);
    RecordedHelp help(standin().root());
    Expect("frmSignon", [&](QWidget* w) {
        OpenPreferences(w, [&](QWidget* p) {
            Press(Qt::Key_F1);  // on OK, where the focus starts
            Press(Qt::Key_Tab);
            Press(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), Part(p, "btnDefaults"));
            Press(Qt::Key_F1);
            Press(Qt::Key_H, Qt::AltModifier);  // the Help button shows itself pressed, then acts
            // Waits for the third topic before Escape, as the window could otherwise close before
            // the Help button has acted.
            EXPECT_TRUE(QTest::qWaitFor([&] { return help.opened.size() == 3; }));
            Press(Qt::Key_Escape);
        });
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
    EXPECT_EQ(help.opened, (std::vector<std::pair<std::string, int>>{{help.file, 2}, {help.file, 4}, {help.file, 2}}));
    EXPECT_EQ(platform::ui::App()->HelpFile(), "before.hlp");  // put back when the windows closed
}

// The widget must settle on the same index as TChoiceGroup does for the same number, or the window
// would show another choice than the one the form holds.
TEST_F(Preferences, ChoiceGroupsTakeAnIndexOutsideTheirChoices) {
    TRadioGroup group("Window Size", {"Normal", "Current", "Remember"}, 1, nullptr);
    const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {3, 2}, {99, 2}, {-1, -1}, {1, 1}, {-7, -1}};
    for (auto [given, chosen] : cases) {
        group.SetItemIndex(given);
        EXPECT_EQ(group.ItemIndex(), chosen) << given;
    }
    // The arrow keys move through the choices and choose, round from the last.
    group.show();
    group.SetItemIndex(0);
    std::vector<int> chosen;
    // From 0 the keys give 1, 2, then round to 0, with Up back round to 2 and Left to 1, the index
    // the tab check below expects. Each key goes to the button chosen by then, so the group must
    // have a choice throughout.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left}) {
        QTest::keyClick(group.Item(group.ItemIndex()), key);
        chosen.push_back(group.ItemIndex());
    }
    EXPECT_EQ(chosen, (std::vector<int>{1, 2, 0, 2, 1}));
    // Tab stops at the chosen one only.
    for (int i = 0; i < group.Count(); ++i) EXPECT_EQ(bool(group.Item(i)->focusPolicy() & Qt::TabFocus), i == 1) << i;
}

// The bad colour is met twice, once when the sign-on window is created and once when the
// preferences window reads the store for itself, so two answers are needed and the same text
// appears twice. Neither reading may replace the value by a default.
TEST_F(Preferences, AnUnreadableStoredValueInThePreferencesWindowIsReported) {
    Serve(false);
    Store("IntroBackClr", "blue");
    Answer();  // the error when the sign-on window is created
    Expect("frmSignon", [this](QWidget* w) {
        Answer();  // the error when the preferences window reads the values
        OpenPreferences(w, [](QWidget*) { Press(Qt::Key_Escape); });
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>(2, "'blue' is not a valid integer value")));
    EXPECT_EQ(Stored("IntroBackClr"), "blue");  // nothing lost
}

}  // namespace
