// The system's 8-point sans-serif dialog font, which forms use unless they name
// another.
#pragma once

#include <QFont>

namespace platform::ui {

QFont DialogFont();

// The default sans-serif font at a height in pixels: what a form gets that names
// a font this platform lacks ("System", "MS Sans Serif").
QFont SansSerifFont(int pixelSize);

}  // namespace platform::ui
