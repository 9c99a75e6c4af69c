/*
 * Fills and lays out an about box for one program file, showing its checksum, version, product
 * name and the time it was last written. parts_ holds the form's own state of the parts, and
 * SetText and Place change it together with the view. FormCreate drives the work in a fixed order,
 * texts before places, because sizes are measured from the captions held in parts_. Two free
 * functions make the window caption and the date text.
 */
#include "upload/frmTolvaneAbout.h"

#include "platform/version_info.h"
#include "shared/FileChecksum.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace upload {

using forms::Align;
using forms::FindPart;
using forms::PartKind;
using forms::Rect;

TfrmTolvaneAbout::TfrmTolvaneAbout(TfrmTolvaneAboutView& view, const AboutDesktop& desktop, std::string programFile)
    : view_(view), desktop_(desktop), programFile_(std::move(programFile)), parts_(DesignParts()) {}

forms::PartList TfrmTolvaneAbout::DesignParts() {
    auto part = [](const char* name, PartKind kind, const char* caption, Rect place, const char* parent,
                   Align align = Align::Left) {
        forms::Part p = forms::MakePart(name, kind, caption, place, parent);
        p.align = align;
        return p;
    };
    // Label sizes are those of their design texts; FormCreate sizes them to what
    // they show.
    forms::PartList parts{
        part("Panel1", PartKind::Panel, "", {8, 8, 337, 185}, ""),
        part("TolvaneLogo", PartKind::Picture, "", {8, 8, 153, 73}, "Panel1"),
        part("ProgramIcon", PartKind::Picture, "", {176, 8, 145, 73}, "Panel1"),
        part("lblProductName", PartKind::Label, "Product Name", {5, 80, 65, 13}, "Panel1", Align::Centre),
        part("lblGovStatement", PartKind::Label, "Developed by the Tolvane development team", {5, 96, 205, 13},
             "Panel1", Align::Centre),
        part("Memo1", PartKind::Memo,
             "WARNING: Unauthorised access to or use of this\n"
             "system or its data is a crime. All data must be\n"
             "used as the security and privacy policy requires.",
             {8, 112, 321, 49}, "Panel1"),
        part("lblVersion", PartKind::Label, "Version: 1.1.1.1", {8, 160, 80, 13}, "Panel1"),
        part("lblDate", PartKind::Label, "January 30, 2000", {97, 160, 83, 13}, "Panel1", Align::Centre),
        part("lblCRC", PartKind::Label, "CRC: DDDDDDDD", {232, 160, 76, 13}, "Panel1"),
        part("OKButton", PartKind::Button, "OK", {139, 204, 75, 25}, ""),
    };
    FindPart(parts, "TolvaneLogo").accessibleName = "Tolvane logo";
    FindPart(parts, "Memo1").accessibleName = "Warning";
    auto& ok = FindPart(parts, "OKButton");
    ok.tabOrder = 0;
    ok.isDefault = true;
    return parts;
}

// The caption goes into parts_ as well as to the view, since the layout steps measure the text
// they find there; a text given to the view alone would be placed by the size of the old one.
void TfrmTolvaneAbout::SetText(const char* part, const std::string& text) {
    FindPart(parts_, part).caption = text;
    view_.SetText(part, text);
}

void TfrmTolvaneAbout::Place(const char* part, const Rect& place) {
    FindPart(parts_, part).place = place;
    view_.PlacePart(part, place);
}

void TfrmTolvaneAbout::FormCreate() {
    SetText("lblCRC", "CRC: " + ChecksumText(FileChecksum(programFile_).checksum));
    caption_ = AboutCaption(programFile_);
    view_.SetCaption(caption_);

    std::string version, productName;
    ReadVersionInfo(version, productName);
    SetText("lblProductName", productName);
    SetText("lblVersion", "Version: " + version);

    // Full width, so the centred texts centre in the panel.
    const Rect panel = FindPart(parts_, "Panel1").place;
    for (const char* centred : {"lblProductName", "lblGovStatement"}) {
        const forms::Part& part = FindPart(parts_, centred);
        // Measured from the caption now held, so ReadVersionInfo has to come before. The width
        // leaves 5 on either side: 327 of the panel's 337.
        const int height = desktop_.measure.Measure(part.caption, forms::DialogFont()).height;
        Place(centred, {part.place.left, part.place.top, panel.width - 10, height});
    }
    // Needs the final captions of all three labels; the date's is set inside ReadVersionInfo.
    PlaceBottomLine();
    if (!programIconHasPicture_) {
        // With no program icon beside it the logo goes to the middle: (337 - 153) / 2 gives a left
        // of 92.
        Rect logo = FindPart(parts_, "TolvaneLogo").place;
        logo.left = (panel.width - logo.width) / 2;
        Place("TolvaneLogo", logo);
    }

    view_.PlaceWindow(forms::CentredIn(desktop_.screens.PrimaryWorkArea(), kClientSize));
}

// A file without version information gets fixed wording, while one whose information lists no
// translation gets empty texts. Otherwise the first translation alone is asked, and a string it
// lacks becomes empty. The file's date does not depend on which case applied.
void TfrmTolvaneAbout::ReadVersionInfo(std::string& version, std::string& productName) {
    const auto info = platform::ReadVersionInfo(programFile_);
    if (!info) {
        version = "Not in File";
        productName = "Not Identified In File";
    } else if (info->Translations().empty()) {
        version.clear();
        productName.clear();
    } else {
        const auto translation = info->Translations().front();
        version = info->StringValue(translation, "FileVersion").value_or("");
        productName = info->StringValue(translation, "ProductName").value_or("");
    }

    std::error_code error;
    // This overload reports failure through `error` instead of throwing; lblDate then keeps its
    // design text.
    const auto written = std::filesystem::last_write_time(programFile_, error);
    if (!error) {
        // File times count on a clock of their own, so the time is moved to the system clock and
        // cut to that clock's tick before the calendar makes it local.
        const auto local = desktop_.calendar.ToLocal(
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(written)));
        SetText("lblDate", AboutDateText(local, desktop_.calendar.MonthName(local.month)));
    }
}

void TfrmTolvaneAbout::PlaceBottomLine() {
    // Version, date and checksum share one line. This desktop's font is wider than
    // the one the places were drawn for, so the line takes a smaller size when the
    // three would run into each other, the checksum keeps to the panel, and the
    // date centres in the room between the other two.
    constexpr int kGap = 6;
    constexpr const char* kLine[] = {"lblVersion", "lblDate", "lblCRC"};
    const int right = FindPart(parts_, "Panel1").place.width - 8;
    forms::Font font = forms::DialogFont();
    Rect places[3];
    // Each pass measures all three texts in the current font and goes one point smaller until they
    // fit or 6 points is reached. From a left of 8 to a right of 329 there are 321 units; the two
    // gaps take 12, so the texts may use 309 together.
    for (;;) {
        int needed = 2 * kGap;
        for (int i = 0; i < 3; ++i) {
            const forms::Part& part = FindPart(parts_, kLine[i]);
            const forms::Size size = desktop_.measure.Measure(part.caption, font);
            places[i] = {part.place.left, part.place.top, size.width, size.height};
            needed += size.width;
        }
        if (needed <= right - places[0].left || font.pointSize <= 6) break;
        --font.pointSize;
    }
    Rect& version = places[0];
    Rect& date = places[1];
    Rect& crc = places[2];
    // Moves left only when the text is wider than its design place allows: a width of 97 still
    // starts at 232, one of 110 starts at 219.
    crc.left = std::min(crc.left, right - crc.width);
    const int from = version.Right() + 1;
    const int room = crc.left - from;
    // If the free room starts at 100 and the checksum at 232, a date 83 wide gets half of the 49
    // left over, rounded down, and starts at 124.
    date.left = from + (room - date.width) / 2;
    // The font has to be the one the last pass measured with, or the sizes in `places` would not
    // match the texts shown.
    for (int i = 0; i < 3; ++i) {
        view_.SetPartFont(kLine[i], font);
        Place(kLine[i], places[i]);
    }
}

std::string AboutCaption(const std::string& programFile) {
    // Either slash ends a folder, and only the last extension is dropped: "C:\APP\TOOL.EXE" gives
    // "About TOOL", and "a.b.exe" gives "About a.b".
    std::string name = programFile;
    const auto folderEnd = name.find_last_of("\\/");
    if (folderEnd != std::string::npos) name.erase(0, folderEnd + 1);
    // A dot that begins the name starts no extension.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return "About " + name;
}

std::string AboutDateText(const forms::LocalTime& time, const std::string& monthName) {
    // Day, hour and minute are padded to two digits, so day 5 at 9 hours 7 reads "05" and "09:07".
    char rest[32];
    std::snprintf(rest, sizeof rest, " %02d, %04d %02d:%02d", time.day, time.year, time.hour, time.minute);
    return monthName + rest;
}

}  // namespace upload
