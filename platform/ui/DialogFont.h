// The system's 8-point sans-serif dialog font, which forms use unless they name
// another.
#pragma once

#include <QFont>

namespace platform::ui {

QFont DialogFont();

}  // namespace platform::ui
