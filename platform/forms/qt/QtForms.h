// The Qt side of the forms' plain values and seams.
#pragma once

#include "platform/forms/Geometry.h"
#include "platform/forms/Parts.h"
#include "platform/forms/Seams.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <map>
#include <string>

class QPushButton;
class QWidget;

namespace forms::qt {

inline QRect ToQt(const Rect& r) { return {r.left, r.top, r.width, r.height}; }
inline QPoint ToQt(Point p) { return {p.x, p.y}; }
inline QSize ToQt(Size s) { return {s.width, s.height}; }
inline QColor ToQt(const Colour& c) { return {c.red, c.green, c.blue}; }
inline Rect FromQt(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
// The dialog font's family and any this desktop lacks become its sans-serif font.
QFont ToQt(const Font& font);

// A view's widgets by their parts' names.
class PartWidgets {
public:
    // Gives `widget` what every part states (its name, place, accessible name and
    // description) and keeps it under the part's name.
    void Add(const Part& part, QWidget* widget);
    // Keeps `widget` under `part` as it is, for a widget that stands for a part it does not place.
    void Add(const std::string& part, QWidget* widget) { widgets_[part] = widget; }
    // Throws std::out_of_range for a name the view did not build: a fault of the form.
    QWidget* operator()(const std::string& part) const;

private:
    std::map<std::string, QWidget*> widgets_;
};

// The focus as the parts give it: each label with a focus target hands its access
// key's focus to that part, and Tab goes through the parts in their tab order.
void WireFocus(const PartList& parts, const PartWidgets& widgets);

// A button part: one of the kinds the platform draws with its own glyph and
// caption, or a plain one with the part's caption.
QPushButton* NewPartButton(const Part& part, QWidget* parent);

// Labels' sizes as Qt lays them out.
class QtTextMeasure : public TextMeasure {
public:
    Size Measure(const std::string& text, const Font& font) const override;
};

class QtScreens : public Screens {
public:
    // With no screen at all (never on a desktop), an empty area at the origin.
    Rect PrimaryWorkArea() const override;
};

// Our application object on Qt (platform/ui/Application).
class QtApplication : public Application {
public:
    void ProcessMessages() override;
    void Terminate() override;
};

// The local zone and the default locale: the user's, unless the program chose
// another.
class QtCalendar : public Calendar {
public:
    LocalTime ToLocal(std::chrono::system_clock::time_point moment) const override;
    std::string MonthName(int month) const override;
};

}  // namespace forms::qt
