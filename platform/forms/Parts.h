// A form's parts as every back end builds them and every test finds them: what
// the form file of the platform says about each control.
#pragma once

#include "platform/forms/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace forms {

enum class PartKind {
    Panel,      // a frame holding other parts
    Picture,
    Label,
    Memo,       // multi-line text
    Button,
    ListBox,
    Animation,
    Menu,       // an entry of the main menu
    MenuItem,
    CodeEdit,   // a one-line edit that shows every character as "*"
    GroupBox,   // a frame with a caption, holding other parts
    ChoiceGroup,  // exclusive choices under a caption; the form names them
    DropDown,   // a drop-down list without text entry
};

enum class Align { Left, Centre };

// A button of a kind the platform draws with its own glyph and caption.
enum class ButtonKind { Plain, Ok, Cancel, Help };

struct Part {
    std::string name;
    PartKind kind = PartKind::Label;
    std::string caption;         // text, or a menu's title with its & key
    Rect place;                  // in `parent`, or in the window's inside
    std::string parent;          // empty: the window itself
    int tabOrder = -1;           // -1: takes no focus by Tab
    std::string accessibleName;  // empty: the caption speaks for it
    std::string accessibleDescription;
    bool visible = true;
    Align align = Align::Left;
    bool isDefault = false;      // a button that Enter presses
    bool isCancel = false;       // a button that Escape presses
    ButtonKind buttonKind = ButtonKind::Plain;
    std::string shortcut;        // a menu item's key, "F1"
    std::string focusTarget;     // a label whose access key focuses this part
};

using PartList = std::vector<Part>;

// A part with what every part states; the rest is set on it after.
Part MakePart(std::string name, PartKind kind, std::string caption, Rect place, std::string parent = {});

// The part named `name`; throws std::out_of_range when the list has none, since
// a name that is not there is a fault of the form, never of its user.
const Part& FindPart(const PartList& parts, std::string_view name);
Part& FindPart(PartList& parts, std::string_view name);

}  // namespace forms
