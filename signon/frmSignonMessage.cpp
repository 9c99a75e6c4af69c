/*
 * Describes the sign-on message window and lays it out again at each new size. FormResize stores
 * the inside size, places both panels and then calls Panel2Resize, which centres the button from
 * that stored size. Lines are kept in the form as well as passed to the view.
 */
#include "signon/frmSignonMessage.h"

#include <algorithm>

namespace signon {

using forms::FindPart;
using forms::PartKind;

forms::PartList TfrmSignonMsg::DesignParts() {
    // The places are those of the window as designed; FormResize lays them out
    // again for the size it opens at and every size after.
    forms::PartList parts{
        forms::MakePart("Panel1", PartKind::Panel, "", {0, 0, 427, 232}),
        forms::MakePart("mmoMsg", PartKind::Memo, "", {4, 4, 419, 224}, "Panel1"),
        forms::MakePart("Panel2", PartKind::Panel, "", {0, 232, 427, kPanel2Height}),
        forms::MakePart("BitBtn1", PartKind::Button, "&Close", {176, 8, kButtonSize.width, kButtonSize.height},
                        "Panel2"),
    };
    auto& memo = FindPart(parts, "mmoMsg");
    memo.accessibleName = "Signon Message";
    memo.tabOrder = 0;
    auto& close = FindPart(parts, "BitBtn1");
    close.accessibleName = "Close";
    close.tabOrder = 1;
    close.isDefault = true;
    return parts;
}

void TfrmSignonMsg::AddLines(const std::vector<std::string>& lines) {
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    view_.AddLines(lines);
}

// An inside of 427 by 273 gives Panel1 a height of 232 and puts Panel2 at 232. Below 41 Panel1
// stays at height 0, and Panel2's top turns negative.
void TfrmSignonMsg::FormResize(forms::Size inside) {
    inside_ = inside;
    view_.PlacePart("Panel1", {0, 0, inside.width, std::max(0, inside.height - kPanel2Height)});
    view_.PlacePart("Panel2", {0, inside.height - kPanel2Height, inside.width, kPanel2Height});
    Panel2Resize();
}

// Relies on the size FormResize stored. At a width of 427 the button lands at (427 - 75) / 2 = 176
// and (41 - 25) / 2 = 8, its designed place.
void TfrmSignonMsg::Panel2Resize() {
    view_.PlacePart("BitBtn1", {(inside_.width - kButtonSize.width) / 2, (kPanel2Height - kButtonSize.height) / 2,
                                kButtonSize.width, kButtonSize.height});
}

void TfrmSignonMsg::BitBtn1Click() { view_.Close(); }

}  // namespace signon
