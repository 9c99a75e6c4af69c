/*
 * Shows the server choice as a modal dialog and connects its widgets to form_, which holds the
 * window's logic. The constructor builds a widget for each entry of DesignParts, files it in
 * widgets_ under the part's name, and then runs FormCreate. Clicks and F1 go to form_'s handlers;
 * form_ reads and changes the window through the view methods, which find panels and buttons by
 * part name. Closing passes through done, which tells form_ first.
 */
#include "rpc/qt/Rpcconf1_qt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/Text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

namespace rpc {

using platform::ui::Guarded;
using platform::ui::Text;

namespace {

bool IsBold(const std::string& part) {
    return std::find(std::begin(TrpcConfig::kBoldParts), std::end(TrpcConfig::kBoldParts), part) !=
           std::end(TrpcConfig::kBoldParts);
}

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

// A raised panel with a caption.
QLabel* NewPanel(QWidget* parent, const forms::Part& part) {
    auto* panel = new QLabel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAlignment((part.align == forms::Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    panel->setIndent(4);
    return panel;
}

// Keyed by part name: a button in DesignParts that has no entry here makes at() throw
// std::out_of_range while the window is being built.
const std::map<std::string, void (TrpcConfig::*)()> kButtonHandlers{
    {"btnOk", &TrpcConfig::butOkClick},
    {"btnCancel", &TrpcConfig::butCancelClick},
    {"btnHelp", &TrpcConfig::btnHelpClick},
};

platform::ui::ButtonKind KindOf(forms::ButtonKind kind) {
    switch (kind) {
    case forms::ButtonKind::Cancel: return platform::ui::ButtonKind::Cancel;
    case forms::ButtonKind::Help: return platform::ui::ButtonKind::Help;
    default: return platform::ui::ButtonKind::Ok;
    }
}

}  // namespace

// form_ receives this view before any widget exists, so its handlers must not run until the parts
// are built. CustomizeWindowHint limits the title bar to the hints listed, which leaves out a
// close button.
TrpcConfigQt::TrpcConfigQt(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      form_(static_cast<TrpcConfigView&>(*this), help_) {
    setObjectName(TrpcConfig::kName);
    setWindowTitle(TrpcConfig::kCaption);
    setFont(platform::ui::SansSerifFont(TrpcConfig::kFontPixels));
    setFixedSize(forms::qt::ToQt(TrpcConfig::kClientSize));
    setModal(true);

    const forms::PartList parts = TrpcConfig::DesignParts();
    for (const forms::Part& part : parts) {
        // A parent must come before its children in the list, since widgets_ holds just the parts
        // added so far.
        QWidget* parent = part.parent.empty() ? static_cast<QWidget*>(this) : widgets_(part.parent);
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::DropDown:
            cboServer = new QComboBox(this);
            cboServer->setEditable(false);
            cboServer->setMaxVisibleItems(TrpcConfig::kDroppedRows);
            cboServer->setToolTip(Text(TrpcConfig::kServerHint));
            // QComboBox emits activated for a user's choice, not for a change made in code, so
            // SetServers and SelectServer do not set off cboServerClick.
            connect(cboServer, &QComboBox::activated, this, Guarded([this] { form_.cboServerClick(); }));
            widget = cboServer;
            break;
        case forms::PartKind::Panel:
            // A panel without a caption becomes a plain QFrame, not a QLabel, so SetValue and
            // Caption throw std::logic_error for it.
            if (part.caption.empty()) {
                auto* frame = new QFrame(parent);
                frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
                frame->setLineWidth(1);
                widget = frame;
            } else {
                widget = NewPanel(parent, part);
            }
            break;
        case forms::PartKind::Button: {
            auto* button = platform::ui::NewKindButton(KindOf(part.buttonKind), this);
            if (part.buttonKind != forms::ButtonKind::Help) button->setText(Text(part.caption));
            button->setDefault(part.isDefault);
            const auto handler = kButtonHandlers.at(part.name);
            connect(button, &QPushButton::clicked, this, Guarded([this, handler] { (form_.*handler)(); }));
            widget = button;
            break;
        }
        default: throw std::logic_error("the Connect To window has no part of this kind: " + part.name);
        }
        widgets_.Add(part, widget);
        if (IsBold(part.name)) widget->setFont(Bold(font()));
        // The form shows the values' texts.
        if (auto* panel = qobject_cast<QLabel*>(widget); panel && !IsBold(part.name)) {
            if (part.accessibleName.empty()) panel->setAccessibleName(Text(part.caption));
            panel->setText(Text(part.caption));
        }
    }
    forms::qt::WireFocus(parts, widgets_);
    // The drop-down keeps the height this toolkit gives it.
    cboServer->resize(cboServer->width(), cboServer->sizeHint().height());
    const auto help = Guarded([this] { form_.btnHelpClick(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, help);

    // Runs after the loop because the view methods open to form_ need cboServer and widgets_
    // filled.
    form_.FormCreate();

    // Centres on the area left free by task bars. With 1920 by 1040 free at the origin and a 400
    // by 300 window, (959, 519) less (199, 149) puts the corner at (760, 370).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TrpcConfigQt::SetServers(const std::vector<std::string>& names) {
    // The first name added to the emptied list becomes the current one, so ServerIndex then gives
    // 0, or -1 when there are no names.
    cboServer->clear();
    for (const std::string& name : names) cboServer->addItem(Text(name));
}

void TrpcConfigQt::SelectServer(int index) { cboServer->setCurrentIndex(index); }

int TrpcConfigQt::ServerIndex() const { return cboServer->currentIndex(); }

std::string TrpcConfigQt::ServerText() const { return platform::ui::Bytes(cboServer->currentText()); }

// Shared by SetValue and TextWidth, so that a text is measured in the very font it is shown in.
QFont TrpcConfigQt::ValueFont(int fontPixels) const {
    QFont value = Bold(font());
    value.setPixelSize(fontPixels);
    return value;
}

void TrpcConfigQt::SetValue(const std::string& part, const std::string& text, int fontPixels) {
    auto* panel = qobject_cast<QLabel*>(widgets_(part));
    if (!panel) throw std::logic_error("not a panel with a caption: " + part);
    panel->setFont(ValueFont(fontPixels));
    panel->setText(Text(text));
    panel->setAccessibleDescription(Text(text));
}

int TrpcConfigQt::TextWidth(const std::string& text, int fontPixels) const {
    return QFontMetrics(ValueFont(fontPixels)).horizontalAdvance(Text(text));
}

std::string TrpcConfigQt::Caption(const std::string& part) const {
    auto* panel = qobject_cast<QLabel*>(widgets_(part));
    if (!panel) throw std::logic_error("not a panel with a caption: " + part);
    return platform::ui::Bytes(panel->text());
}

void TrpcConfigQt::EnablePart(const std::string& part, bool enabled) { widgets_(part)->setEnabled(enabled); }

void TrpcConfigQt::FocusPart(const std::string& part) { widgets_(part)->setFocus(); }

void TrpcConfigQt::ShowModal() { exec(); }

// Goes straight to done: reject would click the Cancel button again.
void TrpcConfigQt::Close(bool ok) { done(ok ? QDialog::Accepted : QDialog::Rejected); }

// FormClose runs while the dialog is still open and its widgets can still be read; QDialog::done
// then hides it and ends exec.
void TrpcConfigQt::done(int result) {
    form_.FormClose();
    QDialog::done(result);
}

// Escape arrives here and is turned into a click on Cancel, so both take the same path through
// butCancelClick. A disabled Cancel button ignores the click, and the window then stays open.
void TrpcConfigQt::reject() { static_cast<QPushButton*>(widgets_("btnCancel"))->click(); }

// Passes a factory instead of a window, which leaves it to ChooseServerWith when to build the
// dialog.
int ChooseServer(std::string& server, std::string& port) {
    return ChooseServerWith(server, port, [] { return std::make_unique<TrpcConfigQt>(); });
}

}  // namespace rpc
