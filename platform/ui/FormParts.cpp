/*
 * Gives windows their common measures and widgets, and swaps the application's help file for a
 * while. Sizes pass through one pair of frame constants, so OuterSize and SetOuterSize undo each
 * other and the placing functions reckon with the same caption height. A bevelled panel is made
 * first and laid out afterwards, with the inset worked out at making carried along in BevelPanel.
 * Text entering or leaving the boxes is converted between Qt strings and byte strings by Text and
 * Bytes.
 */
#include "platform/ui/FormParts.h"

#include "platform/forms/Codes.h"

#include "platform/textcase.h"
#include "platform/ui/Application.h"
#include "platform/ui/Text.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QValidator>
#include <QWidget>

#include <algorithm>

namespace platform::ui {
namespace {

// Keeps out what the code page cannot hold, and turns letters to upper case as
// they are typed when asked to.
class CodeValidator : public QValidator {
public:
    CodeValidator(bool upperCase, QObject* owner) : QValidator(owner), upperCase_(upperCase) {}
    // The input goes to bytes and back; a character the code page lacks does not return as itself,
    // so the edit is refused. The upper-case form is written into the input only after that check,
    // which must see what was really typed.
    State validate(QString& input, int&) const override {
        const std::string bytes = Bytes(input);
        if (Text(bytes) != input) return Invalid;
        if (upperCase_) input = Text(platform::UpperCase(bytes));
        return Acceptable;
    }

private:
    bool upperCase_;
};

// Bevel::None would come out as Sunken too, so callers rule it out before asking.
QFrame::Shadow ShadowOf(Bevel bevel) { return bevel == Bevel::Raised ? QFrame::Raised : QFrame::Sunken; }

}  // namespace

QFont NamedFont(const QString& family) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont PixelFont(const QString& family, int pixelSize, bool bold) {
    QFont font = NamedFont(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Qt reports -1 points for a font sized in pixels; QFontInfo then gives the points of the font
// actually resolved.
int PointSize(const QFont& font) { return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize(); }

// An inside of 400 by 300 gives 408 by 327: a border of 4 on each side, plus the caption of 19 in
// the height.
QSize OuterSize(const QWidget* window) {
    return {window->width() + 2 * kFrameBorder, window->height() + 2 * kFrameBorder + kFrameCaption};
}

// The inverse of OuterSize: 408 by 327 gives back 400 by 300. An outer size smaller than the frame
// ends at 0 instead of going negative, and then no longer reads back the same.
void SetOuterSize(QWidget* window, int width, int height) {
    window->resize(std::max(0, width - 2 * kFrameBorder), std::max(0, height - 2 * kFrameBorder - kFrameCaption));
}

// Centres the outer size, not the inside, within the work area. A window larger than that area
// gets a negative offset and sticks out on both sides; without a screen it stays where it is.
void CentreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize outer = OuterSize(window);
    window->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

// The caption strip is 4 + 19 = 23 pixels high, so 11 rows must show. For an outer width of 400 on
// a screen starting at 0, a left edge of -300 leaves 100 pixels and passes, while -320 leaves 80
// and fails. Each screen is judged alone: pieces on two screens are not added together.
bool CaptionOnSomeScreen(QPoint topLeft, QSize outer, const std::vector<QRect>& screens) {
    const QRect caption(topLeft, QSize(outer.width(), kFrameBorder + kFrameCaption));
    const int wide = std::min(100, outer.width());
    for (const QRect& screen : screens) {
        const QRect seen = caption.intersected(screen);
        if (seen.width() >= wide && seen.height() >= caption.height() / 2) return true;
    }
    return false;
}

std::vector<QRect> ScreenAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    return areas;
}

void FitLabelText(QLabel* label, const QString& text, const QFont& font, int room) {
    QFont fitted = font;
    // Shrinking needs a font sized in pixels. One sized in points reports a pixel size of -1, so
    // the loop stops at once and the text is only elided.
    while (QFontMetrics(fitted).horizontalAdvance(text) > room && fitted.pixelSize() > 10)
        fitted.setPixelSize(fitted.pixelSize() - 1);
    label->setFont(fitted);
    label->setText(QFontMetrics(fitted).elidedText(text, Qt::ElideRight, room));
    // The tip is cleared when the text fits, so a reused label does not keep the tip of an
    // earlier, longer text.
    label->setToolTip(label->text() == text ? QString() : text);
}

BevelPanel MakeBevelPanel(QWidget* parent, const char* name, Bevel outer, Bevel inner, int borderWidth) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    if (outer != Bevel::None) {
        panel->setFrameStyle(QFrame::Panel | ShadowOf(outer));
        panel->setLineWidth(1);
    }
    auto* inside = new QFrame(panel);
    inside->setObjectName(QString(name) + "Inside");
    // An outer bevel takes one pixel on top of the border: with a border of 2 the inset is 3, and
    // a panel 100 wide leaves 94 for the inside.
    int inset = (outer != Bevel::None ? 1 : 0) + borderWidth;
    if (inner != Bevel::None) {
        inside->setFrameStyle(QFrame::Panel | ShadowOf(inner));
        inside->setLineWidth(1);
        inside->setContentsMargins(1, 1, 1, 1);
    }
    return {panel, inside, inset};
}

void PlaceBevelPanel(const BevelPanel& p, const QRect& geometry) {
    p.panel->setGeometry(geometry);
    p.inside->setGeometry(p.inset, p.inset, std::max(0, geometry.width() - 2 * p.inset),
                          std::max(0, geometry.height() - 2 * p.inset));
}

QLineEdit* MakeCodeField(QWidget* parent, const char* name, const QString& accessibleName, bool upperCase) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(accessibleName);
    // Password mode makes it a protected field to a screen reader and turns off
    // copy, cut and dragging; the style shows "*" for each character.
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet("lineedit-password-character: 42");
    field->setDragEnabled(false);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    field->setValidator(new CodeValidator(upperCase, field));
    return field;
}

QPlainTextEdit* MakeTextBox(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    box->setReadOnly(true);
    // Tab moves on to the next control instead of being kept by the box.
    box->setTabChangesFocus(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetBoxColour(box, kCream);
    return box;
}

std::vector<std::string> TextBoxLines(const QPlainTextEdit* box) {
    std::vector<std::string> lines;
    // An empty document still holds one block, which would otherwise come back as one empty line.
    if (box->document()->isEmpty()) return lines;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
        lines.push_back(Bytes(block.text()));
    return lines;
}

void SetBoxColour(QPlainTextEdit* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    box->setPalette(palette);
}

void ForgetCode(QLineEdit* field) {
    // setText starts a new undo history; clear() would keep the code to undo.
    field->setText(QString());
    field->setModified(false);
}

void Wipe(std::string& code) { forms::WipeCode(code); }

// Only the first call saves the application's file; later ones just change the current setting.
// After Replace with B and then C, PutBack therefore restores the file from before B.
void KeptHelpFile::Replace(const std::string& file) {
    auto* app = App();
    if (!app) return;
    if (!kept_) {
        file_ = app->HelpFile();
        kept_ = true;
    }
    app->SetHelpFile(file);
}

void KeptHelpFile::PutBack() {
    auto* app = App();
    // Without an application kept_ stays set, so the saved name is not lost to a later call.
    if (!kept_ || !app) return;
    app->SetHelpFile(file_);
    kept_ = false;
}

void ShowHelpTopic(int topic) {
    if (auto* app = App()) app->HelpContext(topic);
}

void ShowHelpTopicOf(const std::string& file, int topic) {
    KeptHelpFile kept;
    kept.Replace(file);
    // The destructor puts the file back even when showing the topic throws.
    struct PutBack {
        KeptHelpFile& kept;
        ~PutBack() { kept.PutBack(); }
    } putBack{kept};
    ShowHelpTopic(topic);
}

}  // namespace platform::ui
