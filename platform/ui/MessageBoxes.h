// The real message boxes behind platform/dialogs.h: modal, over the active
// window, titled with the application title when the request names none.
// Plain code and windows alike call platform::ShowBox and friends; this is only
// the backend that Application installs.
#pragma once

#include "platform/dialogs.h"

#include <QString>

#include <string>

namespace platform::ui {

BoxAnswer ShowQtBox(const BoxRequest& box);

// The title a box gets: its own, else the application title.
QString BoxTitle(const BoxRequest& box);
// The text as the box shows it.
QString BoxText(const std::string& text);

}  // namespace platform::ui
