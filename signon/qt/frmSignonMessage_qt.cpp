/*
 * Shows a list of text lines in a resizable window with a button to close it. The constructor
 * makes the widgets and gives the window its size; from then on each resize goes to form_ as the
 * inside size, and PlacePart carries out the places the form gives back. Text arrives through
 * AddLines and can be read again with Lines.
 */
#include "signon/qt/frmSignonMessage_qt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Text.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <stdexcept>

namespace signon {

using platform::ui::Text;

TfrmSignonMsgQt::TfrmSignonMsgQt(QWidget* owner) : QDialog(owner), form_(static_cast<TfrmSignonMsgView&>(*this)) {
    setObjectName(TfrmSignonMsg::kName);
    setWindowTitle(TfrmSignonMsg::kCaption);
    setFont(platform::ui::PixelFont("MS Sans Serif", 11));
    setSizeGripEnabled(true);

    QWidget* focus = nullptr;
    const forms::PartList parts = TfrmSignonMsg::DesignParts();
    for (const forms::Part& part : parts) {
        QWidget* parent = part.parent.empty() ? static_cast<QWidget*>(this) : widgets_(part.parent);
        if (part.name == "Panel1") {
            Panel1 = platform::ui::MakeBevelPanel(parent, "Panel1", platform::ui::Bevel::None,
                                                  platform::ui::Bevel::Lowered, TfrmSignonMsg::kPanel1BorderWidth);
            // Panel1's parts stand in what its border leaves.
            widgets_.Add(part.name, Panel1.inside);
            continue;
        }
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Panel: widget = new QWidget(parent); break;
        case forms::PartKind::Memo:
            mmoMsg = platform::ui::MakeTextBox(parent, part.name.c_str(), Text(part.accessibleName));
            widget = mmoMsg;
            break;
        case forms::PartKind::Button: {
            auto* button = new QPushButton(Text(part.caption), parent);
            button->setDefault(part.isDefault);
            connect(button, &QPushButton::clicked, this, platform::ui::Guarded([this] { form_.BitBtn1Click(); }));
            // Remembered so that the focus can be set after WireFocus and the sizing. With several
            // buttons the last one in the list would get it.
            focus = button;
            widget = button;
            break;
        }
        default: throw std::logic_error("the message window has no part of this kind: " + part.name);
        }
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);

    const forms::Size outer = TfrmSignonMsg::kOuterSize;
    platform::ui::SetOuterSize(this, outer.width, outer.height);
    platform::ui::CentreOnScreen(this);
    if (focus) focus->setFocus();
}

void TfrmSignonMsgQt::AddLines(const std::vector<std::string>& lines) {
    // Each line is added below what is already there, so a second call extends the text: A and B
    // followed by a call with C shows A, B, C.
    for (const std::string& line : lines) mmoMsg->appendPlainText(Text(line));
    // Appending can leave the box scrolled to its end; moving the cursor to the start brings the
    // first line back into view.
    mmoMsg->moveCursor(QTextCursor::Start);
}

std::vector<std::string> TfrmSignonMsgQt::Lines() const { return platform::ui::TextBoxLines(mmoMsg); }

void TfrmSignonMsgQt::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    form_.FormResize({width(), height()});
}

void TfrmSignonMsgQt::PlacePart(const std::string& part, const forms::Rect& place) {
    // Under this name widgets_ holds the inside of the panel, not its frame, so the general path
    // below would move the wrong widget. The panel is placed first because the memo then fills the
    // room left inside it.
    if (part == "Panel1") {
        platform::ui::PlaceBevelPanel(Panel1, forms::qt::ToQt(place));
        mmoMsg->setGeometry(Panel1.inside->contentsRect());
        return;
    }
    widgets_(part)->setGeometry(forms::qt::ToQt(place));
}

void TfrmSignonMsgQt::Close() { accept(); }

}  // namespace signon
