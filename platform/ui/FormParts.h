// What the windows share: the fonts they name, their outer sizes and places, the
// bevelled panels, the code and text boxes, and a help file kept while a window
// shows its own. (Their texts go through platform/ui/Text.h.)
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace platform::ui {

// The cream of the introduction and message boxes (red FF, green FB, blue F0),
// and plain white.
inline const QColor kCream{0xFF, 0xFB, 0xF0};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};

// A font by the name the windows give it. "System", "MS Sans Serif" and any
// other name this desktop lacks fall back to its default sans-serif font; the
// font still carries the name, so it is stored back as it was read.
QFont NamedFont(const QString& family);
QFont PixelFont(const QString& family, int pixelSize, bool bold = false);
// The size in points, also of a font sized in pixels.
int PointSize(const QFont& font);

// A dialog of a fixed size whose caption holds only the close box.
inline constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Window sizes are outer sizes, frame and caption included, as the layouts give
// them; Qt sizes the inside. The classic frame is taken off and put back the same
// way, so a stored size reads back as the same size.
inline constexpr int kFrameBorder = 4;
inline constexpr int kFrameCaption = 19;
QSize OuterSize(const QWidget* window);
void SetOuterSize(QWidget* window, int width, int height);
// Centred on the primary screen's work area.
void CentreOnScreen(QWidget* window);
// Whether a window placed with its outer top-left at `topLeft` would show enough
// of its caption on some screen to be seen and dragged: at least 100 pixels of it
// (or its whole width, when narrower) and half its height.
bool CaptionOnSomeScreen(QPoint topLeft, QSize outer, const std::vector<QRect>& screens);
std::vector<QRect> ScreenAreas();

// A label's text in the room it has: a smaller size of its font when the text
// would not fit, and at the smallest, the text cut with an ellipsis (the whole
// text then stays in its tip).
void FitLabelText(QLabel* label, const QString& text, const QFont& font, int room);

// A panel with a raised outer bevel, a border and an inner bevel; the returned
// frame is the inside, where the panel's content goes.
enum class Bevel { None, Raised, Lowered };
struct BevelPanel {
    QFrame* panel;
    QFrame* inside;
    int inset;
};
BevelPanel MakeBevelPanel(QWidget* parent, const char* name, Bevel outer, Bevel inner, int borderWidth);
// Lays the panel and its inside out again at `geometry`.
void PlaceBevelPanel(const BevelPanel& p, const QRect& geometry);

// A one-line field for an access or verify code: every character shown as "*",
// a password field to the accessibility layer, nothing copied or dragged out of
// it, no menu of its own (the window's menu opens there instead); letters turned
// to upper case as they are typed when `upperCase` is set.
QLineEdit* MakeCodeField(QWidget* parent, const char* name, const QString& accessibleName, bool upperCase);
// A read-only text box with a vertical scroll bar on a cream background, for
// texts from the server.
QPlainTextEdit* MakeTextBox(QWidget* parent, const char* name, const QString& accessibleName);
void SetBoxColour(QPlainTextEdit* box, const QColor& colour);
// The lines a text box shows, as the workstation's texts; none when it is empty.
std::vector<std::string> TextBoxLines(const QPlainTextEdit* box);

// Empties a code field so that nothing of the code stays behind, its undo history
// included.
void ForgetCode(QLineEdit* field);
// Overwrites and empties a text that held a code.
void Wipe(std::string& code);

// The application's help-file setting, kept while a window shows its own and put
// back when it closes; nothing is put back when nothing was kept.
class KeptHelpFile {
public:
    void Replace(const std::string& file);
    void PutBack();

private:
    bool kept_ = false;
    std::string file_;
};

// Opens a topic of the application's help file.
void ShowHelpTopic(int topic);
// Opens a topic of `file` as the help file, the application's own kept meanwhile.
void ShowHelpTopicOf(const std::string& file, int topic);

}  // namespace platform::ui
