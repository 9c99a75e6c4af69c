// Buttons of the platform's kinds: OK, Cancel and Help, each with its caption
// and the style's standard glyph. What a button does is up to its form (FormKeys
// makes OK the default and Cancel the Escape button of a main window).
#pragma once

class QPushButton;
class QWidget;

namespace platform::ui {

enum class ButtonKind { Ok, Cancel, Help };

QPushButton* NewKindButton(ButtonKind kind, QWidget* parent);

}  // namespace platform::ui
