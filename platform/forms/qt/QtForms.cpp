/*
 * Carries the forms' plain parts, fonts, sizes and times over to Qt widgets and values, and back.
 * A view first adds its widgets under their part names; WireFocus then looks them up by those
 * names, so it has to run after they are all added. The remaining classes answer the forms' seams
 * by asking Qt or the platform's own application object.
 */
#include "platform/forms/qt/QtForms.h"

#include "platform/ui/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DialogFont.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace forms::qt {

void PartWidgets::Add(const Part& part, QWidget* widget) {
    widget->setObjectName(platform::ui::Text(part.name));
    widget->setGeometry(ToQt(part.place));
    if (!part.accessibleName.empty()) widget->setAccessibleName(platform::ui::Text(part.accessibleName));
    if (!part.accessibleDescription.empty())
        widget->setAccessibleDescription(platform::ui::Text(part.accessibleDescription));
    // Adding a second widget under the same name replaces the first in the map. The map holds
    // plain pointers and deletes nothing.
    widgets_[part.name] = widget;
}

QWidget* PartWidgets::operator()(const std::string& part) const {
    const auto found = widgets_.find(part);
    if (found == widgets_.end()) throw std::out_of_range("no part named " + part);
    return found->second;
}

void WireFocus(const PartList& parts, const PartWidgets& widgets) {
    std::vector<const Part*> tabbed;
    for (const Part& part : parts) {
        if (part.tabOrder >= 0) tabbed.push_back(&part);
        if (part.focusTarget.empty()) continue;
        auto* label = qobject_cast<QLabel*>(widgets(part.name));
        if (!label) throw std::logic_error("only a label hands on the focus: " + part.name);
        // The buddy is what makes the access key in the label's caption move the focus to the
        // target.
        label->setBuddy(widgets(part.focusTarget));
    }
    // Stable, so parts with an equal tabOrder keep their order in the list.
    std::stable_sort(tabbed.begin(), tabbed.end(),
                     [](const Part* a, const Part* b) { return a->tabOrder < b->tabOrder; });
    // Qt takes the order in pairs, each placing the second widget after the first, so the pairs
    // must run front to back: for A, B, C first (A, B), then (B, C).
    for (std::size_t i = 1; i < tabbed.size(); ++i)
        QWidget::setTabOrder(widgets(tabbed[i - 1]->name), widgets(tabbed[i]->name));
}

QPushButton* NewPartButton(const Part& part, QWidget* parent) {
    using platform::ui::NewKindButton;
    // The three special kinds do not use part.caption; only a plain button shows it.
    switch (part.buttonKind) {
    case ButtonKind::Ok: return NewKindButton(platform::ui::ButtonKind::Ok, parent);
    case ButtonKind::Cancel: return NewKindButton(platform::ui::ButtonKind::Cancel, parent);
    case ButtonKind::Help: return NewKindButton(platform::ui::ButtonKind::Help, parent);
    case ButtonKind::Plain: break;
    }
    return new QPushButton(platform::ui::Text(part.caption), parent);
}

QFont ToQt(const Font& font) {
    QFont result = platform::ui::DialogFont();
    const QString family = platform::ui::Text(font.family);
    // The result starts as the dialog font, so a family that is empty or not installed keeps that
    // font's family, while size and weight below still come from the form.
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) result.setFamily(family);
    result.setPointSize(font.pointSize);
    result.setBold(font.bold);
    return result;
}

Size QtTextMeasure::Measure(const std::string& text, const Font& font) const {
    const QFontMetrics metrics(ToQt(font));
    const QSize size = metrics.size(0, platform::ui::Text(text));
    return {size.width(), size.height()};
}

Rect QtScreens::PrimaryWorkArea() const {
    // availableGeometry leaves out task bars and docks, and its origin need not be 0, 0: a bar
    // along the top moves it down.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return FromQt(screen->availableGeometry());
    return {};
}

void QtApplication::ProcessMessages() { platform::ui::Application::ProcessMessages(); }

void QtApplication::Terminate() { platform::ui::Application::Terminate(); }

LocalTime QtCalendar::ToLocal(std::chrono::system_clock::time_point moment) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    // The offset is the one in force at that moment, and the date moves with it: 23:30 UTC on 31
    // December is 01:30 on 1 January in a zone two hours ahead.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return {local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
            local.time().minute()};
}

std::string QtCalendar::MonthName(int month) const {
    // monthName gives the form used inside a date, which in some languages differs from the
    // month's name standing alone.
    return platform::ui::Bytes(QLocale().monthName(month, QLocale::LongFormat));
}

}  // namespace forms::qt
