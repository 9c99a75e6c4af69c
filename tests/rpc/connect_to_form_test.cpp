// The Connect To form and ChooseServer against a fake window and a scripted
// look-up: no toolkit. What a person does is a pick in the list, OK or Cancel.
#include "FakeHostLookup.h"
#include "ServerList.h"
#include "platform/settings.h"
#include "rpc/Nqmut1.h"
#include "rpc/Rpcconf1.h"
#include "shared/Names.h"
#include "support/BrokenStore.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace rpc;

namespace {

using Entries = std::vector<std::string>;
using forms::FindPart;

// Stands for whatever help file was in force before the form. Tests compare against it afterwards
// to see that the form put the old value back.
constexpr const char* kHelpBefore = "C:\\BEFORE\\before.hlp";

struct FakeHelp : forms::Help {
    std::string file = kHelpBefore;
    std::vector<std::pair<std::string, int>> opened;
    std::string HelpFile() const override { return file; }
    void SetHelpFile(const std::string& f) override { file = f; }
    void HelpContext(int topic) override { opened.emplace_back(file, topic); }
};

struct FakeWindow;
// What the person does while the window shows.
using Person = std::function<void(FakeWindow&)>;

// Plays both sides the form talks to: the window that ChooseServer opens and the view that the
// form writes its values to. form_ is declared last, so the lists and maps it fills through the
// view are built before it and destroyed after it.
struct FakeWindow : TrpcConfigWindow, TrpcConfigView {
    FakeWindow(FakeHelp& help, testing_support::FakeHostLookup& lookup, Person person)
        : lookup_(lookup), person_(std::move(person)), form_(*this, help) {
        // The captions must be filled before FormCreate runs, because SetValue looks its part up
        // with at(), which throws for a name that is not there.
        for (const forms::Part& part : TrpcConfig::DesignParts()) captions[part.name] = part.caption;
        form_.FormCreate();
    }
    TrpcConfig& Form() override { return form_; }
    HostLookup& Lookup() override { return lookup_; }

    // A pick in cboServer, by mouse or by key.
    void Pick(int i) {
        index = i;
        form_.cboServerClick();
    }

    // As a drop-down list does: the first name added is selected.
    void SetServers(const std::vector<std::string>& names) override {
        servers = names;
        index = names.empty() ? -1 : 0;
    }
    void SelectServer(int i) override { index = i; }
    int ServerIndex() const override { return index; }
    std::string ServerText() const override { return index < 0 ? std::string() : servers[std::size_t(index)]; }
    void SetValue(const std::string& part, const std::string& text, int fontPixels) override {
        captions.at(part) = text;
        valuePixels[part] = fontPixels;
    }
    std::string Caption(const std::string& part) const override { return captions.at(part); }
    int TextWidth(const std::string& text, int fontPixels) const override { return FakeWidth(text, fontPixels); }
    // A font whose characters are three fifths of its size wide.
    static int FakeWidth(const std::string& text, int fontPixels) { return int(text.size()) * fontPixels * 3 / 5; }
    void EnablePart(const std::string& part, bool enabled) override { this->enabled[part] = enabled; }
    void FocusPart(const std::string& part) override { focus = part; }
    void ShowModal() override {
        ++shown;
        person_(*this);
    }
    // Every way of closing runs FormClose, as the window's does.
    void Close(bool ok) override {
        // The result is recorded first and FormClose runs inside this call, so when butOkClick
        // returns to the person's script the form has already dropped its list.
        closed = ok;
        form_.FormClose();
    }

    std::vector<std::string> servers;
    int index = -1;
    std::map<std::string, std::string> captions;
    std::map<std::string, int> valuePixels;
    std::map<std::string, bool> enabled;
    std::string focus;
    int shown = 0;
    std::optional<bool> closed;  // true: OK

private:
    testing_support::FakeHostLookup& lookup_;
    Person person_;
    TrpcConfig form_;
};

// The window ChooseServer opens, and what it was left with.
struct Opened {
    // windows counts creations and shown counts ShowModal calls; they differ when ChooseServer
    // decides without asking. The copies below are needed because the window is handed over as a
    // unique_ptr and is not the test's to read afterwards.
    int windows = 0;
    int shown = 0;
    std::map<std::string, std::string> captions;  // as the window closed
    std::vector<std::string> servers;
};
// Goes through ChooseServerWith, handing it newWindow as the factory for windows. A test stores a
// server list, may replace the script through Shows, and then calls Choose; the script and the
// checks in it run inside that call.
class ConnectToForm : public ::testing::Test {
protected:
    void SetUp() override {
        lookup.Answer("alpha", {"10.0.0.1"});
        lookup.Answer("beta", {"10.0.0.2"});
        lookup.Answer("gamma", {"10.0.0.3"});
        Shows([](FakeWindow& w) { w.Form().butOkClick(); });
    }
    int Choose(std::string& server, std::string& port) { return ChooseServerWith(server, port, newWindow); }

    // What the person does in the window ChooseServer opens.
    void Shows(Person person) {
        // person is copied into both lambdas, but a script that captures a test's locals by
        // reference still needs them alive when Choose runs.
        newWindow = [this, person] {
            ++opened.windows;
            return std::make_unique<FakeWindow>(help, lookup, [this, person](FakeWindow& w) {
                ++opened.shown;
                // While the window shows, the help file is the one in the folder that Servers
                // stored under KavroDr.
                EXPECT_EQ(help.file, "C:\\Kavro\\pendix.hlp");
                person(w);
                opened.captions = w.captions;
                opened.servers = w.servers;
            });
        };
    }
    // The server list, beside the client agent's folder.
    static void Servers(const Entries& entries) {
        WriteSetting(HKEY_LOCAL_MACHINE, kKavroKey, "KavroDr", "C:\\Kavro");
        testing_support::StoreServers(entries);
    }
    static Entries Stored() { return testing_support::StoredServers(); }

    testing_support::TempRoot root;
    testing_support::FakeHostLookup lookup;
    FakeHelp help;
    Opened opened;
    ConnectToWindows newWindow;
};

// With fewer than two entries there is nothing to choose, so the result is 1, as for OK. The name
// ends at the first comma and the port at the second: srv,9300,spare gives srv and 9300, and the
// stored text stays as it was.
TEST_F(ConnectToForm, NoneOrOneEntryIsTakenWithoutAWindowOrALookUp) {
    const struct {
        const char* name;
        Entries entries;
        const char* server;
        const char* port;
        Entries stored;
        bool readOnlyStore = false;
    } cases[] = {
        {"empty key: the default is written", {}, "localhost", "9200", {"localhost,9200"}},
        {"store cannot be written: the default still used", {}, "localhost", "9200", {}, true},
        {"one entry", {"tolvane.example,9300"}, "tolvane.example", "9300", {"tolvane.example,9300"}},
        {"a second comma", {"srv,9300,spare"}, "srv", "9300", {"srv,9300,spare"}},
        {"no comma: no port", {"srv"}, "srv", "", {"srv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot fresh;
        Servers(c.entries);
        // The list has to be stored before the store turns read-only. The switch goes back right
        // after Choose, because no object undoes it at the end of the case.
        platform::testing::ForceReadOnlyStore(c.readOnlyStore);
        opened = {};
        std::string server = "caller", port = "1";

        EXPECT_EQ(Choose(server, port), 1);
        platform::testing::ForceReadOnlyStore(false);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(Stored(), c.stored);
        // Created, since it holds the list, but never shown.
        EXPECT_EQ(opened.windows, 1);
        EXPECT_EQ(opened.shown, 0);
        EXPECT_TRUE(lookup.Asked().empty());
        EXPECT_EQ(help.file, kHelpBefore);
    }
}

TEST_F(ConnectToForm, SeveralEntriesShowTheFirstSelectedAndTheWindowForgetsTheListOnClosing) {
    Servers({"alpha,9200", "beta,9300"});
    std::string server = "caller", port = "1";
    Shows([&](FakeWindow& w) {
        EXPECT_EQ(w.servers, (Entries{"alpha", "beta"}));
        EXPECT_EQ(w.index, 0);
        EXPECT_EQ(w.focus, "cboServer");
        EXPECT_EQ(w.captions["pnlPort"], "9200");
        EXPECT_EQ(w.captions["Panel4"], "10.0.0.1");
        EXPECT_EQ(w.Form().ServerList(), (Entries{"alpha,9200", "beta,9300"}));
        w.Form().btnHelpClick();
        w.Form().butOkClick();
        // The window object still exists here, so the effect of OK on the form can be checked
        // inside the script. Choose still returns alpha and 9200, so the choice has to be taken
        // before the list is cleared.
        EXPECT_TRUE(w.Form().Closed());
        EXPECT_TRUE(w.Form().ServerList().empty());
        EXPECT_EQ(w.closed, std::optional<bool>(true));
    });

    EXPECT_EQ(Choose(server, port), 1);
    EXPECT_EQ(opened.shown, 1);
    EXPECT_EQ(server, "alpha");
    EXPECT_EQ(port, "9200");
    EXPECT_EQ(lookup.Asked(), Entries{"alpha"});
    EXPECT_TRUE(opened.servers.empty());
    EXPECT_EQ(opened.captions["pnlPort"], "");
    EXPECT_EQ(help.opened, (std::vector<std::pair<std::string, int>>{{"C:\\Kavro\\pendix.hlp", 4}}));
    EXPECT_EQ(help.file, kHelpBefore);
    EXPECT_EQ(Stored(), (Entries{"alpha,9200", "beta,9300"}));
}

// The picks are indexes into the five entries stored below, from 0 for alpha to 4 for 10.1.2.3.
// Cancel gives 2 and leaves caller and 1 in place, although the panel already shows the picked
// server's 10.0.0.2. delta has no scripted answer, which the form shows as Unknown!
TEST_F(ConnectToForm, APickShowsItsPortAndAddressAndOkTakesItCancelTakesNothing) {
    const struct {
        const char* name;
        std::vector<int> picks;
        bool ok;
        int result;
        const char* server;
        const char* port;
        const char* address;  // shown when the window closes
    } cases[] = {
        {"the second", {1}, true, 1, "beta", "9300", "10.0.0.2"},
        {"there and back", {2, 0}, true, 1, "alpha", "9200", "10.0.0.1"},
        {"a second comma is ignored", {2}, true, 1, "gamma", "9400", "10.0.0.3"},
        {"no comma: no port", {3}, true, 1, "delta", "", "Unknown!"},
        {"a dotted address is its own", {4}, true, 1, "10.1.2.3", "9500", "10.1.2.3"},
        {"Cancel after a pick", {1}, false, 2, "caller", "1", "10.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot fresh;
        Servers({"alpha,9200", "beta,9300", "gamma,9400,spare", "delta", "10.1.2.3,9500"});
        std::string server = "caller", port = "1", address;
        Shows([&](FakeWindow& w) {
            for (int pick : c.picks) w.Pick(pick);
            // enabled starts out empty and operator[] adds false for a missing name, so this
            // passes only if the form itself switched the button on.
            EXPECT_TRUE(w.enabled["btnOk"]);
            address = w.captions["Panel4"];
            if (c.ok) w.Form().butOkClick();
            else w.Form().butCancelClick();
        });

        EXPECT_EQ(Choose(server, port), c.result);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(help.file, kHelpBefore);
    }
}

TEST_F(ConnectToForm, APickWhileALookUpWaitsShowsCallInProgressThenTheSelectedAddress) {
    Servers({"alpha,1", "beta,2", "gamma,3"});
    std::string server, port;
    std::string whileWaiting;
    Shows([&](FakeWindow& w) {
        // Hold and Post have to come before Pick(1), which does not return until the look-up it
        // starts has ended.
        lookup.Hold("beta");
        // Handled while the look-up of beta waits.
        lookup.Post([&] {
            w.Pick(2);
            whileWaiting = w.captions["Panel4"];
            EXPECT_TRUE(lookup.Release("beta"));
        });
        w.Pick(1);
        EXPECT_EQ(w.ServerText(), "gamma");
        EXPECT_EQ(w.captions["pnlPort"], "3");
        EXPECT_EQ(w.captions["Panel4"], "10.0.0.3");
        w.Form().butOkClick();
    });

    EXPECT_EQ(Choose(server, port), 1);
    EXPECT_EQ(whileWaiting, "Call in Progress");
    EXPECT_EQ(lookup.Asked(), (Entries{"alpha", "beta", "gamma"}));
    EXPECT_EQ(server, "gamma");
    EXPECT_EQ(port, "3");
}

// Unlike an empty list, an unreadable one must not be replaced by the default localhost,9200, or
// the entries in the store would be lost. The caller gets ESettingUnreadable, with both variables
// untouched and the help file restored.
TEST_F(ConnectToForm, AStoreThatCannotBeReadIsAnErrorAndNothingIsWrittenOverIt) {
    for (const auto& [name, breakStore] : {std::pair{"cut short", &testing_support::TruncateStore},
                                           std::pair{"no database", &testing_support::WriteGarbageStore}}) {
        SCOPED_TRACE(name);
        testing_support::TempRoot fresh;
        Servers({"alpha,9200"});
        breakStore();
        // Read after the damage is done, so that a write by Choose which alters the file shows as
        // a difference.
        const std::string before = testing_support::TempRoot::readFile(fresh.path() / "registry.db");
        std::string server = "caller", port = "1";
        opened = {};

        EXPECT_THROW(Choose(server, port), ESettingUnreadable);
        EXPECT_EQ(server, "caller");
        EXPECT_EQ(port, "1");
        EXPECT_EQ(opened.shown, 0);
        EXPECT_EQ(testing_support::TempRoot::readFile(fresh.path() / "registry.db"), before);
        EXPECT_EQ(help.file, kHelpBefore);
    }
}

TEST_F(ConnectToForm, AValueTooWideForItsPanelIsShownSmallerDownToTheSmallestSize) {
    const struct {
        const char* text;
        int width;
        int pixels;
    } cases[] = {
        {"99999", 59, 13},
        {"255.255.255.255", 118, 12},
        {"Call in Progress", 118, 11},
        {"a text that no size of the font lets fit", 118, 8},
        {"", 59, 13},
    };
    FakeWindow w(help, lookup, [](FakeWindow&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int pixels = TrpcConfig::ValueFontPixels(w, c.text, c.width);
        EXPECT_EQ(pixels, c.pixels);
        // At the smallest size a text may still be too wide: the 40 characters of the fourth case
        // need 192 at 8 pixels and have 114.
        if (pixels > TrpcConfig::kSmallestValuePixels) {
            EXPECT_LE(FakeWindow::FakeWidth(c.text, pixels), c.width - 4);
        }
    }
    // The design texts as the window comes up.
    EXPECT_EQ(w.captions["Panel4"], "255.255.255.255");
    EXPECT_EQ(w.valuePixels["Panel4"], 12);
    EXPECT_EQ(w.valuePixels["pnlPort"], 13);
}

// Places are left, top, width and height within the container, so each part is held against its
// own parent: Panel4 ends at 65 + 118 = 183 inside Panel1's 184. An empty parent means the form
// itself.
TEST(ConnectToDesign, PartsStandWhereTheFormPutsThemInTabOrder) {
    const forms::PartList parts = TrpcConfig::DesignParts();
    const struct {
        const char* name;
        forms::Rect place;  // in the part's container
        const char* parent;
    } places[] = {
        {"cboServer", {8, 16, 281, 21}, ""},       {"Panel2", {0, 137, 304, 24}, ""},
        {"Panel1", {1, 1, 184, 22}, "Panel2"},     {"Panel4", {65, 1, 118, 20}, "Panel1"},
        {"Panel3", {185, 1, 95, 22}, "Panel2"},    {"pnlPort", {35, 1, 59, 20}, "Panel3"},
        {"btnOk", {5, 104, 89, 25}, ""},           {"btnCancel", {109, 104, 89, 25}, ""},
        {"btnHelp", {208, 104, 89, 25}, ""},
    };
    ASSERT_EQ(parts.size(), std::size(places));
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        const forms::Part& part = FindPart(parts, p.name);
        EXPECT_EQ(part.place, p.place);
        EXPECT_EQ(part.parent, p.parent);
        // Inside its container.
        const forms::Size room = part.parent.empty() ? TrpcConfig::kClientSize
                                                     : FindPart(parts, part.parent).place.Extent();
        EXPECT_LE(part.place.left + part.place.width, room.width);
        EXPECT_LE(part.place.top + part.place.height, room.height);
    }
    // A negative tab order leaves a part out. An order above 3 throws from at(), and if two of the
    // four parts shared a number, another position would stay blank and fail the comparison.
    std::vector<std::string> tabbed(4);
    for (const forms::Part& part : parts)
        if (part.tabOrder >= 0) tabbed.at(std::size_t(part.tabOrder)) = part.name;
    EXPECT_EQ(tabbed, (std::vector<std::string>{"cboServer", "btnOk", "btnCancel", "btnHelp"}));
    EXPECT_TRUE(FindPart(parts, "btnOk").isDefault);
    EXPECT_TRUE(FindPart(parts, "btnCancel").isCancel);
    EXPECT_EQ(FindPart(parts, "Panel4").caption, "255.255.255.255");
    EXPECT_EQ(FindPart(parts, "pnlPort").caption, "99999");
}

}  // namespace
