/*
 * Moves the sign-on preferences between the settings store, the form's choices and the sign-on
 * window. Reading fills both the form and a process-wide set of held texts; OK writes the form
 * back through the same texts and then applies to an open sign-on window what can take effect at
 * once. Placing and closing the sign-on window work from the held texts alone, so the preferences
 * have to be read or written before them. Without a view the form still reads, holds and writes,
 * and its window calls do nothing.
 */
#include "signon/Sgnoncnf.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "rpc/Nqmut1.h"
#include "shared/MFunStr.h"
#include "shared/Names.h"
#include "signon/PendixHelp.h"

#include <stdexcept>

namespace signon {

using forms::FindPart;
using forms::PartKind;

namespace {

// The texts in their stored form, mode and geometry together. They start empty, which yields no
// geometry.
struct HeldCopies {
    std::string pos;
    std::string siz;
    std::string font;
};

HeldCopies& Held() {
    static HeldCopies held;
    return held;
}

void Store(const char* name, const std::string& value) { rpc::WriteSetting(rpc::HKEY_LOCAL_MACHINE, kSignonKey, name, value); }

// "mode^a^b" for Current or Remember; the geometry pieces 2 and 3 when both are
// whole numbers.
std::optional<std::pair<int, int>> GeometryPieces(const std::string& stored) {
    const auto a = platform::TryStrToInt(Piece(stored, "^", 2));
    const auto b = platform::TryStrToInt(Piece(stored, "^", 3));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

std::string Geometry(const char* mode, int a, int b) {
    return std::string(mode) + "^" + std::to_string(a) + "^" + std::to_string(b);
}

// The pixel size becomes points only when written: "System" at 13 pixels is stored as "System^10".
const SignonFont kChooserStart{"System", 13, true};
// Matches the "System^14" that ReadSignonPrefs falls back on; keep the two alike.
const SignonFont kDefaultFont{"System", 14, false};

}  // namespace

void TChoiceGroup::SetItemIndex(int index) {
    if (index < 0)
        index_ = -1;
    else
        index_ = index < count_ ? index : count_ - 1;
}

int SignonFont::PointSize() const {
    // Adding 48, half the divisor, rounds before the integer division: 13 pixels give (936 + 48) /
    // 96 = 10 points.
    if (!inPixels) return size;
    // Rounded to the nearest, as the platform rounds a font's height.
    return (size * 72 + 48) / 96;
}

// ---- Reading and storing ---------------------------------------------------------

void ReadSignonPrefs(TSignonConfiguration& window) {
    // Each held text is replaced before its pieces are parsed, so an error further down leaves the
    // earlier ones already updated.
    HeldCopies& held = Held();
    held.pos = rpc::ReadSettingDefault(rpc::HKEY_LOCAL_MACHINE, kSignonKey, "SignonPos", "0");
    window.Choose("rgrWindowPosition", platform::TryStrToInt(Piece(held.pos, "^", 1)).value_or(0));
    held.siz = rpc::ReadSettingDefault(rpc::HKEY_LOCAL_MACHINE, kSignonKey, "SignonSiz", "0");
    window.Choose("rgrWindowSize", platform::TryStrToInt(Piece(held.siz, "^", 1)).value_or(0));
    const std::string colour = rpc::ReadSettingDefault(rpc::HKEY_LOCAL_MACHINE, kSignonKey, "IntroBackClr", "0");
    // Unlike the two modes above, which fall back to 0, a colour that is no whole number throws
    // here, and the font is left as it was.
    window.Choose("rgrIntroBackClr", platform::StrToInt(colour));
    held.font = rpc::ReadSettingDefault(rpc::HKEY_LOCAL_MACHINE, kSignonKey, "IntroTextFont", "System^14");
    const int points = platform::StrToInt(Piece(held.font, "^", 2));
    // A size of nothing to see keeps the chooser's size.
    SignonFont font{Piece(held.font, "^", 1), window.FontDialog().Font().size, window.FontDialog().Font().inPixels};
    // "Arial^12" becomes 12 points, while "Arial^0" in a new form becomes Arial at the chooser's
    // 13 pixels.
    if (points > 0) font = {font.name, points, false};
    window.FontDialog().SetFont(font);
}

void WriteSignonPrefs(TSignonConfiguration& window) {
    // Current takes the sign-on window's geometry as it is now; without one there
    // is none to take, and the bare mode is stored.
    const SignonWindowTarget* signon = window.SignonWindow();
    HeldCopies& held = Held();

    const int position = window.WindowPosition().ItemIndex();
    if (position == 1 && signon) {
        const forms::Point at = signon->TopLeft();
        // Top goes first: a window at x 60, y 40 is held as "1^40^60".
        held.pos = Geometry("1", at.y, at.x);
    } else {
        // The bare mode drops any geometry held before. After Remember is accepted the text is
        // just "2" until StoreRememberedGeometry adds the numbers at the sign-on window's close.
        held.pos = std::to_string(position);
    }
    Store("SignonPos", held.pos);

    const int size = window.WindowSize().ItemIndex();
    if (size == 1 && signon) {
        const forms::Size outer = signon->OuterSize();
        held.siz = Geometry("1", outer.width, outer.height);
    } else {
        held.siz = std::to_string(size);
    }
    Store("SignonSiz", held.siz);

    Store("IntroBackClr", std::to_string(window.IntroBackClr().ItemIndex()));

    const SignonFont& font = window.FontDialog().Font();
    held.font = font.name + "^" + std::to_string(font.PointSize());
    Store("IntroTextFont", held.font);
}

// The choices come from the caller but the numbers from the held texts. When those hold no
// geometry, the size stays 500 by 300 and the window is centred.
SignonWindowPlace PlaceSignonWindowFrom(int sizeChoice, int positionChoice) {
    SignonWindowPlace placement;
    if (sizeChoice != 0) {
        placement.centred = false;
        // A size that is not a whole number, or leaves nothing to see, is the
        // Normal one.
        if (auto size = GeometryPieces(Held().siz); size && size->first > 0 && size->second > 0)
            placement.outer = {size->first, size->second};
    }
    if (positionChoice == 0) {
        placement.centred = true;
    } else if (auto place = GeometryPieces(Held().pos)) {
        // Held "2^40^60" means top 40, left 60, so the pieces are swapped to give x 60, y 40.
        placement.topLeft = forms::Point{place->second, place->first};  // stored as top^left
    } else {
        placement.centred = true;
    }
    return placement;
}

// The mode is taken from the held text, not from a form, so this works with no preferences window.
// A held "2" closed at 500 by 300 becomes "2^500^300"; modes 0 and 1 are left untouched.
void StoreRememberedGeometry(forms::Point topLeft, forms::Size outer) {
    HeldCopies& held = Held();
    if (Piece(held.siz, "^", 1) == "2") {
        held.siz = Geometry("2", outer.width, outer.height);
        Store("SignonSiz", held.siz);
    }
    if (Piece(held.pos, "^", 1) == "2") {
        held.pos = Geometry("2", topLeft.y, topLeft.x);
        Store("SignonPos", held.pos);
    }
}

// ---- The preferences window --------------------------------------------------------

const std::vector<TSignonConfiguration::ChoiceGroupDesign>& TSignonConfiguration::ChoiceGroups() {
    // The order of the items is the stored index, so reordering them changes what existing
    // settings mean. Their number must agree with the counts given to `position_`, `size_` and
    // `colour_`, which limit the index.
    static const std::vector<ChoiceGroupDesign> groups{
        {"rgrWindowPosition", {"Center", "Current", "Remember"}, 1},
        {"rgrWindowSize", {"Normal", "Current", "Remember"}, 1},
        {"rgrIntroBackClr", {"Cream", "White"}, 2},
    };
    return groups;
}

forms::PartList TSignonConfiguration::DesignParts() {
    forms::PartList parts{
        forms::MakePart("Bevel1", PartKind::Panel, "", {8, 8, 289, 249}),
        forms::MakePart("rgrWindowPosition", PartKind::ChoiceGroup, "Window Position", {16, 16, 129, 97}),
        forms::MakePart("rgrWindowSize", PartKind::ChoiceGroup, "Window Size", {160, 16, 129, 97}),
        forms::MakePart("GroupBox1", PartKind::GroupBox, "Intro Text", {16, 120, 273, 129}),
        forms::MakePart("rgrIntroBackClr", PartKind::ChoiceGroup, "Background Color", {8, 22, 257, 53}, "GroupBox1"),
        forms::MakePart("Button1", PartKind::Button, "Change Font", {80, 88, 113, 27}, "GroupBox1"),
        forms::MakePart("OKBtn", PartKind::Button, "OK", {312, 8, 81, 27}),
        forms::MakePart("CancelBtn", PartKind::Button, "Cancel", {312, 40, 81, 27}),
        forms::MakePart("btnDefaults", PartKind::Button, "&Defaults", {312, 72, 81, 27}),
        forms::MakePart("HelpBtn", PartKind::Button, "&Help", {312, 104, 81, 27}),
    };
    // Tab order follows this list, not the order of the parts above; Bevel1 and GroupBox1 are
    // given none.
    int tab = 0;
    for (const char* name : {"rgrWindowPosition", "rgrWindowSize", "rgrIntroBackClr", "Button1", "OKBtn", "CancelBtn",
                             "btnDefaults", "HelpBtn"})
        FindPart(parts, name).tabOrder = tab++;
    auto& ok = FindPart(parts, "OKBtn");
    ok.buttonKind = forms::ButtonKind::Ok;
    ok.isDefault = true;
    auto& cancel = FindPart(parts, "CancelBtn");
    cancel.buttonKind = forms::ButtonKind::Cancel;
    cancel.isCancel = true;
    FindPart(parts, "btnDefaults").accessibleName = "Defaults";
    FindPart(parts, "HelpBtn").buttonKind = forms::ButtonKind::Help;
    return parts;
}

// The font needs a size from the start, because ReadSignonPrefs keeps the current one when the
// stored size is 0 or less.
TSignonConfiguration::TSignonConfiguration() { font_.SetFont(kChooserStart); }

TSignonConfiguration::TSignonConfiguration(TSignonConfigurationView& view, SignonWindowTarget* signon)
    : view_(&view), signon_(signon) {
    font_.SetFont(kChooserStart);
}

TChoiceGroup& TSignonConfiguration::Choices(const std::string& part) {
    if (part == "rgrWindowPosition") return position_;
    if (part == "rgrWindowSize") return size_;
    if (part == "rgrIntroBackClr") return colour_;
    throw std::out_of_range("no choice group named " + part);
}

void TSignonConfiguration::Choose(const std::string& part, int index) {
    TChoiceGroup& group = Choices(part);
    group.SetItemIndex(index);
    // Shows the index the group settled on, not the one asked for: 5 for the background colour
    // shows as 1.
    if (view_) view_->ShowChoice(part, group.ItemIndex());
}

// The view is not told, since the click came from it.
void TSignonConfiguration::ChoiceClick(const std::string& part, int index) { Choices(part).SetItemIndex(index); }

void TSignonConfiguration::FormCreate() {
    if (view_) view_->FocusPart("OKBtn");
}

// With no view the answer is false, the same as for a cancelled window.
bool TSignonConfiguration::ShowModal() { return view_ && view_->ShowModal(); }

// Reading at each show replaces choices that an earlier Cancel left in the form. The help file
// kept here is put back by FormClose.
void TSignonConfiguration::FormShow() {
    ReadSignonPrefs(*this);
    if (view_) view_->KeepHelpFile(PendixHelpFile());
}

void TSignonConfiguration::FormClose() {
    if (view_) view_->PutBackHelpFile();
}

void TSignonConfiguration::OKBtnClick() {
    // Storing comes before the sign-on window is resized or centred below, so Current records the
    // geometry the person saw. If storing throws, the window is not closed.
    WriteSignonPrefs(*this);
    if (view_) view_->Close(true);
    // Current and Remember change nothing until the sign-on window is created
    // or closed again.
    if (!signon_) return;
    if (size_.ItemIndex() == 0) signon_->SetOuterSize({kNormalWidth, kNormalHeight});
    if (position_.ItemIndex() == 0) signon_->CentreOnScreen();
    signon_->SetIntroBackground(colour_.ItemIndex());
    signon_->SetIntroFont(font_.Font());
}

void TSignonConfiguration::CancelBtnClick() {
    if (view_) view_->Close(false);
}

// Any answer but yes leaves the form as it is. The font has no view call of its own; the chooser
// receives it when Button1Click next opens it.
void TSignonConfiguration::btnDefaultsClick() {
    if (!platform::AskYesNo(platform::BoxKind::Warning, kResetQuestion)) return;
    // In the window only: nothing is stored until OK.
    Choose("rgrWindowPosition", 0);
    Choose("rgrWindowSize", 0);
    Choose("rgrIntroBackClr", 0);
    font_.SetFont(kDefaultFont);
}

void TSignonConfiguration::Button1Click() {
    if (!view_) return;
    // A cancelled chooser returns nothing, and the font held before stays.
    if (auto chosen = view_->ChooseFont(font_.Font())) font_.SetFont(std::move(*chosen));
}

void TSignonConfiguration::HelpBtnClick() {
    if (view_) view_->ShowHelpTopic(kHelpTopic);
}

void TSignonConfiguration::HelpKey(const std::string& focusedPart) {
    if (view_) view_->ShowHelpTopic(focusedPart == "btnDefaults" ? kDefaultsHelpTopic : kHelpTopic);
}

}  // namespace signon
