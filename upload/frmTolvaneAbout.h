// The upload utility's about box: the program file's name, product name and
// version from its version block, its date and time, and its own CRC-32.
//
// The form holds every text, place and rule; a back end builds the window from
// Parts() and shows what the form tells its view (upload/qt for Qt).
#pragma once

#include "platform/forms/Parts.h"
#include "platform/forms/Seams.h"

#include <string>

namespace upload {

// What the about box's form asks of its window.
class TfrmTolvaneAboutView {
public:
    virtual ~TfrmTolvaneAboutView() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetText(const std::string& part, const std::string& text) = 0;
    virtual void PlacePart(const std::string& part, const forms::Rect& place) = 0;
    virtual void SetPartFont(const std::string& part, const forms::Font& font) = 0;
    // The window's outer corner on the desktop.
    virtual void PlaceWindow(forms::Point topLeft) = 0;
};

// What the form reads from the desktop.
struct AboutDesktop {
    const forms::TextMeasure& measure;
    const forms::Screens& screens;
    const forms::Calendar& calendar;
};

class TfrmTolvaneAbout {
public:
    static constexpr const char* kName = "frmTolvaneAbout";
    static constexpr const char* kDesignCaption = "About";
    // The inside of the window; fixed size, dialog border.
    static constexpr forms::Size kClientSize{353, 236};

    // `programFile`: the file described, the running program's in the program.
    // The view and desktop must outlive the form.
    TfrmTolvaneAbout(TfrmTolvaneAboutView& view, const AboutDesktop& desktop, std::string programFile);
    virtual ~TfrmTolvaneAbout() = default;

    // Reads the version block of the program file, and sets lblDate.
    virtual void ReadVersionInfo(std::string& version, std::string& productName);

    // On creation: fills the texts, places the parts, and centres the window on
    // the screen.
    void FormCreate();

    // The parts as designed; after FormCreate, as shown.
    static forms::PartList DesignParts();
    const forms::PartList& Parts() const { return parts_; }
    const std::string& Caption() const { return caption_; }
    const std::string& ProgramFile() const { return programFile_; }

private:
    void SetText(const char* part, const std::string& text);
    void Place(const char* part, const forms::Rect& place);
    void PlaceBottomLine();

    TfrmTolvaneAboutView& view_;
    AboutDesktop desktop_;
    std::string programFile_;
    std::string caption_ = kDesignCaption;
    forms::PartList parts_;
    // ProgramIcon holds no picture as designed, so the logo centres.
    bool programIconHasPicture_ = false;
};

// Creates the about box, shows it modally and frees it when it has closed, also
// when showing it failed. Each back end has its own.
void ShowAbout();

// "About " + the file's name without its folder, and without its extension when
// it has one ("...\KRT_VENDOR_UPLOAD.exe" and ".../KRT_VENDOR_UPLOAD" both give
// "About KRT_VENDOR_UPLOAD").
std::string AboutCaption(const std::string& programFile);

// A file time as the box shows it: "mmmm dd, yyyy hh:nn", the month's full name
// in the user's language, hours 00 to 23 ("March 05, 2001 14:07").
std::string AboutDateText(const forms::LocalTime& time, const std::string& monthName);

}  // namespace upload
