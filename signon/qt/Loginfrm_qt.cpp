/*
 * Builds the Qt sign-on dialog from the form's part list and does in Qt what the form asks of its
 * view. Clicks, resizing, showing and closing go from Qt to form_, and the form's requests come
 * back through the view methods, which find their widgets by name in widgets_. The constructor
 * therefore creates and registers the parts before it calls WireFocus, LayOut and FormCreate. The
 * pop-up menu also keeps track of the focus, through an event filter on the native window, so that
 * it can be given back afterwards.
 */
#include "signon/qt/Loginfrm_qt.h"

#include "platform/exception.h"

#include "platform/ui/Application.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/Text.h"
#include "signon/qt/Sgnoncnf_qt.h"
#include "signon/qt/frmSignonMessage_qt.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QWindow>

#include <memory>
#include <stdexcept>
#include <vector>

namespace signon {

using namespace platform::ui;

namespace {

// The picture left of the code fields: a sealed capsule under a shield, drawn here.
QPixmap DrawSignonPicture() {
    QPixmap picture(117, 78);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is mirrored about x = 58.5, the middle of the 117 pixel width: its shoulders at
    // 21 and 96 are each 37.5 away. The capsule, from 36 to 81, has the same centre.
    QPainterPath shield;
    shield.moveTo(58.5, 4);
    shield.cubicTo(74, 12, 88, 12, 96, 12);
    shield.cubicTo(96, 44, 82, 64, 58.5, 74);
    shield.cubicTo(35, 64, 21, 44, 21, 12);
    shield.cubicTo(29, 12, 43, 12, 58.5, 4);
    p.setPen(QPen(QColor(20, 50, 110), 2));
    p.setBrush(QColor(40, 90, 170));
    p.drawPath(shield);
    const QRectF capsule(36, 30, 45, 18);
    p.setPen(QPen(QColor(20, 50, 110), 1.5));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(capsule, 9, 9);
    p.setBrush(QColor(214, 60, 60));
    // Cutting the rounded outline with a rectangle over its left half, 36 to 58.5, keeps the round
    // end and gives the red part a straight edge in the middle.
    QPainterPath half;
    half.addRoundedRect(capsule, 9, 9);
    QPainterPath left;
    left.addRect(QRectF(capsule.left(), capsule.top(), capsule.width() / 2, capsule.height()));
    p.drawPath(half.intersected(left));
    return picture;
}

QFont StatusFont(bool bold) {
    return PixelFont(TfrmSignon::kStatusFontFamily, TfrmSignon::kStatusFontPixels, bold);
}

// Tells the value labels of the status strip from its other parts. Values are shown in bold and
// fitted to their width in PlacePart.
bool IsStatusValue(const std::string& part) {
    for (const auto& b : TfrmSignon::kStatusBoxes)
        if (part == b.value) return true;
    return false;
}

}  // namespace

TfrmSignonQt::TfrmSignonQt(QWidget* owner) : QDialog(owner), form_(static_cast<TfrmSignonView&>(*this)) {
    setObjectName(TfrmSignon::kName);
    setWindowTitle(TfrmSignon::kCaption);
    const QFont formFont = PixelFont(TfrmSignon::kFontFamily, TfrmSignon::kFontPixels);
    setFont(formFont);

    const forms::PartList parts = TfrmSignon::DesignParts();
    // A part's parent is the window, a panel, or a bevel box of the status strip.
    auto parentOf = [this](const forms::Part& part) -> QWidget* {
        if (part.parent.empty()) return this;
        if (part.parent == "Panel1") return Panel1.inside;
        return widgets_(part.parent);
    };
    // A parent has to come before its children in the list, because parentOf can find only widgets
    // that have already been made.
    for (const forms::Part& part : parts) {
        QWidget* parent = parentOf(part);
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Panel:
            if (part.name == "Panel1") {
                Panel1 = MakeBevelPanel(this, "Panel1", Bevel::Raised, Bevel::Lowered, TfrmSignon::kIntroBorder);
                widgets_.Add(part.name, Panel1.panel);
                // Panel1 has been registered by its outer panel just above, so it skips the common
                // Add at the end of the loop. Its children go into Panel1.inside instead.
                continue;
            }
            if (part.name.rfind("Bevel", 0) == 0) {
                auto* bevel = new QFrame(parent);
                // The strip is raised; its boxes are sunken into it.
                bevel->setFrameStyle(QFrame::Panel | (part.name == "Bevel1" ? QFrame::Raised : QFrame::Sunken));
                bevel->setLineWidth(1);
                widget = bevel;
            } else {
                widget = new QWidget(parent);
            }
            break;
        case forms::PartKind::Memo:
            introText = MakeTextBox(parent, part.name.c_str(), Text(part.accessibleName));
            // With this policy Qt leaves the context menu to the parent widgets, so a right click
            // on the introduction can reach contextMenuEvent and open the window's menu.
            introText->setContextMenuPolicy(Qt::NoContextMenu);
            widget = introText;
            break;
        case forms::PartKind::Picture: {
            auto* picture = new QLabel(parent);
            // The drawing has a fixed size of 117 by 78; scaling lets it fill whatever place the
            // layout gives the label.
            picture->setScaledContents(true);
            picture->setPixmap(DrawSignonPicture());
            widget = picture;
            break;
        }
        case forms::PartKind::Label: {
            auto* label = new QLabel(Text(part.caption), parent);
            // Labels inside a bevel box belong to the status strip and take its font, bold for the
            // values; the others use the form's font.
            if (part.parent.rfind("Bevel", 0) == 0) label->setFont(StatusFont(IsStatusValue(part.name)));
            else label->setFont(formFont);
            widget = label;
            break;
        }
        case forms::PartKind::CodeEdit:
            widget = MakeCodeField(parent, part.name.c_str(), Text(part.accessibleName), true);
            break;
        case forms::PartKind::Button: {
            auto* button = new QPushButton(Text(part.caption), parent);
            button->setDefault(part.isDefault);
            widget = button;
            break;
        }
        // A new kind of part in the design needs its own case here, or the window cannot be
        // constructed.
        default: throw std::logic_error("the sign-on window has no part of this kind: " + part.name);
        }
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);

    SystemMenu = new QMenu(this);
    SystemMenu->setObjectName("SystemMenu");

    connect(static_cast<QPushButton*>(widgets_("btnOk")), &QPushButton::clicked, this,
            Guarded([this] { form_.btnOkClick(); }));
    connect(static_cast<QPushButton*>(widgets_("btnCancel")), &QPushButton::clicked, this,
            Guarded([this] { form_.btnCancelClick(); }));
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, Guarded([] { ShowHelpTopic(TfrmSignon::kHelpTopic); }));
    // The keyboard's ways to the window's menu.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* menuKey = new QShortcut(keys, this);
        connect(menuKey, &QShortcut::activated, this, Guarded([this] {
                    // The menu opens over the middle of the focused part, or of the window when
                    // nothing has the focus. In that second case there is no widget to return the
                    // focus to.
                    QWidget* at = focusWidget() ? focusWidget() : this;
                    ShowSystemMenu(at->mapToGlobal(QPoint(at->width() / 2, at->height() / 2)), focusWidget());
                }));
    }

    platform::ui::SetOuterSize(this, TfrmSignon::kLaidOut.width, TfrmSignon::kLaidOut.height);
    widgets_("accessCode")->setFocus();
    // Qt holds back the resize event of a window that is not yet shown, so the first layout is
    // asked for directly, after the size is set.
    form_.LayOut();
    form_.FormCreate();
}

// The cast gives null for a widget that is not a line edit, so a wrong part name throws here
// rather than failing later in a caller.
QLineEdit* TfrmSignonQt::Field(const std::string& part) const {
    auto* field = qobject_cast<QLineEdit*>(widgets_(part));
    if (!field) throw std::logic_error("not a code field: " + part);
    return field;
}

// Only stores the full text; the label itself is filled when PlacePart next fits it to its width.
// A new text therefore needs a layout pass to appear, while the accessible name changes at once.
void TfrmSignonQt::SetStatusText(const std::string& part, const std::string& text, const std::string& spoken) {
    QWidget* label = widgets_(part);
    label->setProperty("fullText", Text(text));
    label->setAccessibleName(Text(spoken));
}

// Replaces the whole introduction; an empty list leaves the box empty.
void TfrmSignonQt::SetIntroLines(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << Text(line);
    introText->setPlainText(text.join('\n'));
}

void TfrmSignonQt::SetIntroFont(const SignonFont& font) { introText->setFont(ToQFont(font)); }

void TfrmSignonQt::SetIntroColour(const forms::Colour& colour) { SetBoxColour(introText, forms::qt::ToQt(colour)); }

std::string TfrmSignonQt::ReadCode(const std::string& part) const { return Bytes(Field(part)->text()); }

void TfrmSignonQt::ForgetCode(const std::string& part) { platform::ui::ForgetCode(Field(part)); }

void TfrmSignonQt::FocusPart(const std::string& part) { widgets_(part)->setFocus(); }

// Panel1 is placed by its own helper, and the introduction is then sized to the panel's new
// inside, which has to be settled first.
void TfrmSignonQt::PlacePart(const std::string& part, const forms::Rect& place) {
    if (part == "Panel1") {
        PlaceBevelPanel(Panel1, forms::qt::ToQt(place));
        introText->setGeometry(Panel1.inside->contentsRect());
        return;
    }
    QWidget* widget = widgets_(part);
    widget->setGeometry(forms::qt::ToQt(place));
    // The strip's boxes lie over the strip.
    if (part.rfind("Bevel", 0) == 0 && part != "Bevel1") widget->raise();
    // Fitting starts from the stored full text and not from what the label shows, so a value
    // shortened for a narrow place can be shown whole again when there is room.
    if (IsStatusValue(part))
        FitLabelText(static_cast<QLabel*>(widget), widget->property("fullText").toString(), StatusFont(true),
                     place.width);
}

int TfrmSignonQt::CaptionWidth(const std::string& part) const { return widgets_(part)->sizeHint().width(); }

forms::Size TfrmSignonQt::InsideSize() const { return {width(), height()}; }

forms::Size TfrmSignonQt::OuterSize() const {
    const QSize outer = platform::ui::OuterSize(this);
    return {outer.width(), outer.height()};
}

void TfrmSignonQt::SetOuterSize(const forms::Size& outer) { platform::ui::SetOuterSize(this, outer.width, outer.height); }

forms::Point TfrmSignonQt::OuterPlace() const { return {pos().x(), pos().y()}; }

void TfrmSignonQt::MoveTo(const forms::Point& topLeft) { move(forms::qt::ToQt(topLeft)); }

void TfrmSignonQt::CentreOnScreen() { platform::ui::CentreOnScreen(this); }

bool TfrmSignonQt::CaptionOnSomeScreen(const forms::Point& topLeft, const forms::Size& outer) const {
    return platform::ui::CaptionOnSomeScreen(forms::qt::ToQt(topLeft), forms::qt::ToQt(outer), ScreenAreas());
}

void TfrmSignonQt::AddMenuItem(const std::string& caption, int command) {
    // The command number travels in the action's data, and ShowSystemMenu reads it back to pass it
    // to the form.
    SystemMenu->addAction(Text(caption))->setData(command);
}

void TfrmSignonQt::SetHelpFile(const std::string& file) { helpFile_.Replace(file); }

void TfrmSignonQt::PutBackHelpFile() { helpFile_.PutBack(); }

// Blocks until the user closes the message. The lines are added before exec, as nothing after it
// runs while the window is open.
void TfrmSignonQt::ShowSignonMessage(const std::vector<std::string>& lines) {
    auto message = std::make_unique<TfrmSignonMsgQt>(this);
    message->Form().AddLines(lines);
    message->exec();
}

void TfrmSignonQt::ShowModal() { exec(); }

// reject ends in done, so closing from the form also passes through FormClose.
void TfrmSignonQt::Close() { reject(); }

void TfrmSignonQt::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    form_.LayOut();
}

void TfrmSignonQt::showEvent(QShowEvent* event) {
    // Centring comes before the base handler and only at the first showing, so a window shown
    // again later stays where it was.
    if (!shown_ && form_.CentredWhenShown()) platform::ui::CentreOnScreen(this);
    QDialog::showEvent(event);
    if (shown_) return;
    // Set before FormShow runs, so that another show event arriving in the meantime does not start
    // it a second time.
    shown_ = true;
    // A press reaches the window before the part under it takes the focus.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    RunGuarded([this] { form_.FormShow(); });
}

// QDialog's accept and reject both end here. FormClose is called before the base class hides the
// window, so the form still finds the dialog open with its widgets in place.
void TfrmSignonQt::done(int result) {
    RunGuarded([this] { form_.FormClose(); });
    QDialog::done(result);
}

// Only notes which widget had the focus at a right button press; the event is then passed on as
// usual.
bool TfrmSignonQt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        focusBeforeMenuPress_ = focusWidget();
    return QDialog::eventFilter(watched, event);
}

// A mouse press may already have moved the focus, so the widget noted by eventFilter is used. A
// request from the keyboard leaves the focus alone, and the current widget is right.
void TfrmSignonQt::contextMenuEvent(QContextMenuEvent* event) {
    ShowSystemMenu(event->globalPos(),
                   event->reason() == QContextMenuEvent::Mouse ? focusBeforeMenuPress_.data() : focusWidget());
}

void TfrmSignonQt::ShowSystemMenu(const QPoint& globalPos, QWidget* returnTo) {
    if (SystemMenu->isEmpty()) return;
    // The guarded pointer turns null if the widget is deleted while the menu or the chosen command
    // runs. Dismissing the menu makes exec return null, so no command runs, but the focus is still
    // given back.
    const QPointer<QWidget> back = returnTo;
    if (QAction* chosen = SystemMenu->exec(globalPos)) form_.WMSysCommand(chosen->data().toInt());
    // The person goes on where they were: the right button's press on the
    // introduction or a button does not keep the focus, and the preferences
    // window, which has no owner, does not hand it back by itself.
    if (!back || !isVisible()) return;
    activateWindow();
    back->setFocus(Qt::OtherFocusReason);
}

// The dialog is made without an owner, and the caller owns the result.
std::unique_ptr<TfrmSignonWindow> NewSignonWindow() { return std::make_unique<TfrmSignonQt>(); }

}  // namespace signon
