// The about box's form against a fake view and desktop: no toolkit.
#include "support/TempRoot.h"
#include "upload/frmTolvaneAbout.h"
#include "ElfFixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>

using namespace upload;

namespace {

using elf_fixture::Block;
using forms::FindPart;

// Records the last value the form sent for each part. A part the form never mentioned has no
// entry, so tests can tell "not told" from "told an empty text", and at() throws for it.
struct FakeView : TfrmTolvaneAboutView {
    std::string caption;
    std::map<std::string, std::string> texts;
    std::map<std::string, forms::Rect> places;
    std::map<std::string, forms::Font> fonts;
    std::optional<forms::Point> window;

    void SetCaption(const std::string& c) override { caption = c; }
    void SetText(const std::string& part, const std::string& text) override { texts[part] = text; }
    void PlacePart(const std::string& part, const forms::Rect& place) override { places[part] = place; }
    void SetPartFont(const std::string& part, const forms::Font& font) override { fonts[part] = font; }
    void PlaceWindow(forms::Point topLeft) override { window = topLeft; }
};

// Every character as wide as the font's points, so a size is easy to foresee.
struct FakeMeasure : forms::TextMeasure {
    // Raising this widens every text without touching its point size, which forces the form to
    // shrink the font.
    int extraWidth = 0;  // per character, to make a desktop's font wider
    forms::Size Measure(const std::string& text, const forms::Font& font) const override {
        return {int(text.size()) * (font.pointSize + extraWidth) / 2, font.pointSize + 5};
    }
};

struct FakeScreens : forms::Screens {
    // The area starts at 100 rather than 0, so centring that forgets the work area's corner gives
    // a wrong position.
    forms::Rect PrimaryWorkArea() const override { return {100, 0, 1024, 740}; }
};

struct FakeCalendar : forms::Calendar {
    // Mutable because ToLocal is const but has to note the moment it was asked about.
    mutable std::chrono::system_clock::time_point asked{};
    forms::LocalTime ToLocal(std::chrono::system_clock::time_point moment) const override {
        asked = moment;
        // The answer is fixed whatever the moment, so the expected date text depends on neither
        // the file's real time nor the machine's zone.
        return {2001, 3, 5, 14, 7};
    }
    std::string MonthName(int month) const override {
        static const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
        // Months count from 1, so the valid range is 1 to 12.
        return names[month - 1];
    }
};

// Works on the bytes in memory, so a match shows that the form read back from disk exactly what
// the test wrote.
std::string Crc(const std::string& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

// Holds the fakes and the form under test. A test calls Create first, since Text and Place read
// the parts of the form it makes. The form is declared last and is therefore destroyed before the
// fakes and the temporary folder.
class AboutFormTest : public ::testing::Test {
protected:
    // Creates the form on a program file of these bytes, as the window does.
    TfrmTolvaneAbout& Create(const std::string& bytes, const char* name = "KRT_VENDOR_UPLOAD.exe") {
        file_ = root_.path() / name;
        // The file has to exist before FormCreate, which fills the version, checksum and date from
        // it.
        elf_fixture::Write(file_, bytes);
        // A second Create in one test replaces the form, so a reference returned by the first is
        // then no longer valid. The fakes are kept, along with what they recorded.
        form_ = std::make_unique<TfrmTolvaneAbout>(view_, AboutDesktop{measure_, screens_, calendar_}, file_.string());
        form_->FormCreate();
        return *form_;
    }
    const std::string& Text(const char* part) { return FindPart(form_->Parts(), part).caption; }
    const forms::Rect& Place(const char* part) { return FindPart(form_->Parts(), part).place; }

    testing_support::TempRoot root_;
    std::filesystem::path file_;
    FakeView view_;
    FakeMeasure measure_;
    FakeScreens screens_;
    FakeCalendar calendar_;
    std::unique_ptr<TfrmTolvaneAbout> form_;
};

// A well-formed program file: its translation entry names the table 040904E4, under which both the
// version and the product name are found.
const std::string kProgram = elf_fixture::ElfWithSection(
    ".tolvane_version", Block({{"\\VarFileInfo\\Translation", "040904E4"},
                               {"\\StringFileInfo\\040904E4\\FileVersion", "1.0.0.5"},
                               {"\\StringFileInfo\\040904E4\\ProductName", "Tolvane Drug Accountability Upload"}}));

TEST_F(AboutFormTest, FillsTheTextsFromTheProgramFileAndTellsTheView) {
    auto& form = Create(kProgram);
    EXPECT_EQ(form.Caption(), "About KRT_VENDOR_UPLOAD");
    EXPECT_EQ(view_.caption, "About KRT_VENDOR_UPLOAD");
    EXPECT_EQ(Text("lblVersion"), "Version: 1.0.0.5");
    EXPECT_EQ(Text("lblProductName"), "Tolvane Drug Accountability Upload");
    EXPECT_EQ(Text("lblCRC"), "CRC: " + Crc(kProgram));
    // The file's own time goes to the calendar; the month by its name.
    EXPECT_NE(calendar_.asked.time_since_epoch().count(), 0);
    EXPECT_EQ(Text("lblDate"), "March 05, 2001 14:07");
    // Each text and place is held twice, in the form's own parts and in what the view was told;
    // the two must agree or the window would show something else than the form believes.
    for (const char* part : {"lblVersion", "lblProductName", "lblCRC", "lblDate"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(view_.texts.at(part), Text(part));
        EXPECT_EQ(view_.places.at(part), Place(part));
    }
    // The design texts that nothing replaces stay.
    EXPECT_EQ(Text("lblGovStatement"), "Developed by the Tolvane development team");
    // The form does not send texts it leaves alone, so a view has to start out with the design
    // captions itself.
    EXPECT_EQ(view_.texts.count("lblGovStatement"), 0u);
}

TEST_F(AboutFormTest, ChecksumFollowsEveryByteOfTheFile) {
    Create(kProgram);
    // Taken as a copy, because the second Create below replaces the form it comes from.
    const std::string before = Text("lblCRC");
    std::string changed = kProgram;
    // Flips one bit in the middle and keeps the length, so only a checksum over the contents can
    // notice the change.
    changed[changed.size() / 2] ^= 0x01;
    Create(changed);
    EXPECT_EQ(Text("lblCRC"), "CRC: " + Crc(changed));
    EXPECT_NE(Text("lblCRC"), before);
}

TEST_F(AboutFormTest, NoVersionBlockShowsTheFallbacks) {
    Create("not a program\n");
    EXPECT_EQ(Text("lblVersion"), "Version: Not in File");
    EXPECT_EQ(Text("lblProductName"), "Not Identified In File");
    // A missing version block does not stop the checksum, which is taken over whatever bytes the
    // file has.
    EXPECT_EQ(Text("lblCRC"), "CRC: " + Crc("not a program\n"));
}

TEST_F(AboutFormTest, LogoAndCentredTextsCentreInThePanelAndTheWindowOnTheScreen) {
    Create(kProgram);
    const forms::Rect panel = Place("Panel1");
    EXPECT_EQ(panel, (forms::Rect{8, 8, 337, 185}));
    EXPECT_EQ(Place("TolvaneLogo"), (forms::Rect{(337 - 153) / 2, 8, 153, 73}));
    // The centred texts keep 5 pixels free on each side of the panel: 337 - 2 * 5 = 327.
    EXPECT_EQ(Place("lblProductName"), (forms::Rect{5, 80, 327, 13}));
    EXPECT_EQ(Place("lblGovStatement"), (forms::Rect{5, 96, 327, 13}));
    // (1024 - 353) / 2 and (740 - 236) / 2 from the work area's corner.
    EXPECT_EQ(view_.window, (forms::Point{100 + 335, 252}));
}

// The three labels share the 321 pixels from 8 to 329, with 12 kept for gaps. In the wider case
// each character takes (8 + 5) / 2, so the widths are 104, 130 and 84, and 318 + 12 = 330 is too
// much. At 7 points they are 96, 120 and 78, and 294 + 12 = 306 fits.
TEST_F(AboutFormTest, BottomLineShrinksItsFontUntilTheThreeFitAndStaysApart) {
    struct Case {
        const char* name;
        int extraWidth;
        int pointSize;
    } cases[] = {
        {"the font drawn for", 0, 8},    // 64 + 80 + 52 + 12 fits in 321
        {"a wider desktop font", 5, 7},  // at 8 points 330 does not, at 7 points 306 does
        {"far too wide", 30, 6},         // never fits: stops at 6 points
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Create, because the form measures its texts while it is being created.
        measure_.extraWidth = c.extraWidth;
        Create(kProgram);
        const int right = 337 - 8;
        const forms::Rect version = Place("lblVersion"), date = Place("lblDate"), crc = Place("lblCRC");
        for (const char* part : {"lblVersion", "lblDate", "lblCRC"}) {
            EXPECT_EQ(view_.fonts.at(part).pointSize, c.pointSize) << part;
        }
        EXPECT_EQ(version.left, 8);
        // The checksum stays at its designed 232 unless it would run past the right edge. At 52
        // wide the limit is 329 - 52 = 277, so 232 holds; at 234 wide it is 95, and the label
        // moves left.
        EXPECT_EQ(crc.left, std::min(232, right - crc.width));
        // The date centres in the room between the other two.
        const int from = version.Right() + 1;
        EXPECT_EQ(date.left, from + (crc.left - from - date.width) / 2);
        // At the smallest size the texts may still be too wide, so keeping apart is only required
        // above 6 points.
        if (c.pointSize > 6) {
            EXPECT_LT(version.Right(), date.left);
            EXPECT_LT(date.Right(), crc.left);
            EXPECT_LE(crc.Right(), right);
        }
    }
}

TEST(AboutFormPartsTest, PartsAreTheDesignedOnesEachNamedOnce) {
    const auto parts = TfrmTolvaneAbout::DesignParts();
    std::set<std::string> names;
    // insert reports false for a name already in the set, so a duplicate is named in the failure;
    // the set alone would hide it.
    for (const auto& part : parts) EXPECT_TRUE(names.insert(part.name).second) << part.name;
    EXPECT_EQ(names, (std::set<std::string>{"Panel1", "TolvaneLogo", "ProgramIcon", "lblProductName",
                                            "lblGovStatement", "Memo1", "lblVersion", "lblDate", "lblCRC",
                                            "OKButton"}));
    const auto& ok = FindPart(parts, "OKButton");
    EXPECT_EQ(ok.caption, "OK");
    EXPECT_TRUE(ok.isDefault);
    // An empty parent means that the button sits on the window itself, beside the panel rather
    // than in it.
    EXPECT_TRUE(ok.parent.empty());
    EXPECT_EQ(ok.place, (forms::Rect{139, 204, 75, 25}));
    for (const auto& part : parts) {
        if (part.name != "OKButton" && part.name != "Panel1") {
            EXPECT_EQ(part.parent, "Panel1") << part.name;
        }
    }
    // These are the captions as designed, before any program file is read; FormCreate replaces all
    // three in a created form.
    EXPECT_EQ(FindPart(parts, "lblDate").caption, "January 30, 2000");
    EXPECT_EQ(FindPart(parts, "lblCRC").caption, "CRC: DDDDDDDD");
    EXPECT_EQ(FindPart(parts, "lblVersion").caption, "Version: 1.1.1.1");
    // A misspelt part name throws, so a typing error in a test or in the form cannot pass
    // unnoticed.
    EXPECT_THROW(FindPart(parts, "OKButon"), std::out_of_range);
}

TEST(AboutFormPartsTest, DateTextIsMonthDayYearHoursAndMinutes) {
    EXPECT_EQ(AboutDateText({2001, 3, 5, 14, 7}, "March"), "March 05, 2001 14:07");
    // Midnight is written 00:00, and the month name is used just as it is passed in, whatever its
    // language.
    EXPECT_EQ(AboutDateText({1999, 12, 31, 0, 0}, "Dezember"), "Dezember 31, 1999 00:00");
}

}  // namespace
