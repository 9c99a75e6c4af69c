/*
 * Puts the verify code change on screen and lets the form drive it by part name. Typing, leaving
 * the new code field, OK, Help and closing are passed to form_; the form reads, empties, locks and
 * focuses fields through the view calls. Return and the cancel key are settled by the window's
 * FormKeys, which the form steers through SetDefaultButton. FormCreate comes last in the
 * constructor, when the widgets, their connections and the window's size are in place.
 */
#include "signon/qt/VCEdit_qt.h"

#include "platform/ui/Application.h"
#include "platform/ui/FormKeys.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"
#include "signon/PendixHelp.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <stdexcept>

namespace signon {

using platform::ui::Bytes;
using platform::ui::Guarded;
using platform::ui::Text;

TfrmVCEditQt::TfrmVCEditQt(QWidget* owner)
    : QDialog(owner, platform::ui::kFixedDialogFlags), form_(static_cast<TfrmVCEditView&>(*this)) {
    setObjectName(TfrmVCEdit::kName);
    setWindowTitle(TfrmVCEdit::kCaption);
    setFont(platform::ui::PixelFont(TfrmVCEdit::kFontFamily, TfrmVCEdit::kFontPixels));

    const forms::PartList parts = TfrmVCEdit::DesignParts();
    auto* keys = platform::ui::FormKeys::Of(this);
    for (const forms::Part& part : parts) {
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Label: widget = new QLabel(Text(part.caption), this); break;
        case forms::PartKind::CodeEdit: {
            auto* field = platform::ui::MakeCodeField(this, part.name.c_str(), Text(part.accessibleName), false);
            // textChanged fires for text set by code as well as for typing, and each code field is
            // wired to this one handler, so edtOldVCChange can run on behalf of any of them.
            connect(field, &QLineEdit::textChanged, this, Guarded([this] { form_.edtOldVCChange(); }));
            widget = field;
            break;
        }
        case forms::PartKind::Button: {
            QPushButton* button = forms::qt::NewPartButton(part, this);
            // The default button is the form's to choose, so no button takes
            // Return on its own: the form's keys decide (a focused button
            // still takes it).
            button->setAutoDefault(false);
            if (part.isCancel) keys->SetCancelButton(button);
            widget = button;
            break;
        }
        default: throw std::logic_error("the verify code change has no part of this kind: " + part.name);
        }
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);

    connect(static_cast<QPushButton*>(widgets_("btnOK")), &QPushButton::clicked, this,
            Guarded([this] { form_.btnOKClick(); }));
    connect(static_cast<QPushButton*>(widgets_("btnCancel")), &QPushButton::clicked, this, &QDialog::reject);
    connect(static_cast<QPushButton*>(widgets_("btnHelp")), &QPushButton::clicked, this,
            Guarded([this] { form_.btnHelpClick(); }));
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this,
            Guarded([] { platform::ui::ShowHelpTopicOf(PendixHelpFile(), TfrmVCEdit::kHelpTopic); }));
    Field("edtNewVC")->installEventFilter(this);

    platform::ui::SetOuterSize(this, TfrmVCEdit::kOuterSize.width, TfrmVCEdit::kOuterSize.height);
    // Freezes the size that SetOuterSize has just given the window, so the two calls must stay in
    // this order.
    setFixedSize(size());
    move(forms::qt::ToQt(TfrmVCEdit::kPlace));
    form_.FormCreate();
}

QLineEdit* TfrmVCEditQt::Field(const std::string& part) const {
    // The cast gives null for a widget of another kind, so a wrong part name ends in an exception
    // and not in a call on a button or label.
    auto* field = qobject_cast<QLineEdit*>(widgets_(part));
    if (!field) throw std::logic_error("not a code field: " + part);
    return field;
}

std::string TfrmVCEditQt::ReadCode(const std::string& part) const { return Bytes(Field(part)->text()); }

bool TfrmVCEditQt::CodeEmpty(const std::string& part) const { return Field(part)->text().isEmpty(); }

void TfrmVCEditQt::ForgetCode(const std::string& part) { platform::ui::ForgetCode(Field(part)); }

bool TfrmVCEditQt::TakeChanged(const std::string& part) {
    QLineEdit* field = Field(part);
    // Qt sets this mark when the person edits the field. Reading it here also clears it: after one
    // edit the first call gives true and the next gives false, until the field is edited again.
    const bool changed = field->isModified();
    field->setModified(false);
    return changed;
}

void TfrmVCEditQt::LockCode(const std::string& part, const std::string& code) {
    QLineEdit* field = Field(part);
    QPalette face = field->palette();
    // Setting the colour without naming a colour group covers the disabled state too, so the field
    // keeps the button colour once it is disabled below.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    field->setPalette(face);
    field->setEnabled(false);
    // setText raises textChanged if the text differs, so the form's change handler can run from
    // inside this call. It also clears the modified mark, so TakeChanged does not count a code put
    // in here as an edit.
    field->setText(Text(code));
}

void TfrmVCEditQt::FocusPart(const std::string& part) { widgets_(part)->setFocus(); }

void TfrmVCEditQt::SetDefaultButton(const std::string& part) {
    auto* ok = static_cast<QPushButton*>(widgets_("btnOK"));
    // An empty name means no default button: `chosen` is null, btnOK loses its default mark and
    // FormKeys is handed null. Naming btnCancel also takes the mark off btnOK, but FormKeys then
    // gets btnCancel.
    QPushButton* chosen = part.empty() ? nullptr : static_cast<QPushButton*>(widgets_(part));
    ok->setDefault(chosen == ok);
    platform::ui::FormKeys::Of(this)->SetDefaultButton(chosen);
}

bool TfrmVCEditQt::ShowModal() { return exec() == QDialog::Accepted; }

void TfrmVCEditQt::Close(bool ok) {
    if (ok)
        accept();
    else
        reject();
}

bool TfrmVCEditQt::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the field for another control of the window; another window taking
    // the focus for a moment (a message box) does not count.
    if (watched == widgets_("edtNewVC") && event->type() == QEvent::FocusOut) {
        // Moving on with Tab, for example, carries a Tab reason and runs edtNewVCExit, while
        // switching to another window carries ActiveWindowFocusReason and does not.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            platform::ui::RunGuarded([this] { form_.edtNewVCExit(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmVCEditQt::done(int result) {
    form_.FormClose();
    QDialog::done(result);
}

std::unique_ptr<TfrmVCEditWindow> NewVCEditWindow() { return std::make_unique<TfrmVCEditQt>(); }

}  // namespace signon
