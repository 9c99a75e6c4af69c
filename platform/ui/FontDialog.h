// The platform's font chooser: holds a font, and Execute() lets the user pick
// another. True when a font was chosen (it then replaces Font()); false when the
// chooser was cancelled, and the font stays.
//
// Test seam: a queued choice answers the next Execute() instead of showing the
// chooser (a font, or none for Cancel).
#pragma once

#include <QFont>
#include <QObject>

#include <optional>

class QWidget;

namespace platform::ui {

class TFontDialog : public QObject {
    Q_OBJECT
public:
    explicit TFontDialog(QObject* owner = nullptr) : QObject(owner) {}

    const QFont& Font() const { return font_; }
    void SetFont(const QFont& font) { font_ = font; }

    // Shows the chooser modally over `parent`, starting on Font().
    bool Execute(QWidget* parent = nullptr);

private:
    QFont font_;
};

namespace testing {
void QueueFontChoice(std::optional<QFont> choice);
void ResetFontChoices();
}  // namespace testing

}  // namespace platform::ui
