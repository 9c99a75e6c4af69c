// What a form asks of the desktop it stands on, answered by each back end (and
// by a test): how large a text comes out, and where the screens' work areas are.
#pragma once

#include "platform/forms/Geometry.h"

#include <chrono>
#include <string>

namespace forms {

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The size of one line of `text` in `font`, as a label of that text takes it.
    virtual Size Measure(const std::string& text, const Font& font) const = 0;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The primary screen's area without the task bar, in desktop pixels.
    virtual Rect PrimaryWorkArea() const = 0;
};

// The application object: its message loop.
class Application {
public:
    virtual ~Application() = default;
    // Handles the window messages that wait, then returns.
    virtual void ProcessMessages() = 0;
    // Tells the message loop to end; the program ends when it has.
    virtual void Terminate() = 0;
};

// A moment as the user's clock and language tell it.
struct LocalTime {
    int year = 0;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;   // 0 to 23
    int minute = 0;
};

class Calendar {
public:
    virtual ~Calendar() = default;
    virtual LocalTime ToLocal(std::chrono::system_clock::time_point moment) const = 0;
    // The month's full name (1 to 12) in the user's language.
    virtual std::string MonthName(int month) const = 0;
};

}  // namespace forms
