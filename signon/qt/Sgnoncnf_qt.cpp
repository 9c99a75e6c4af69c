/*
 * Builds the preferences window from a list of design parts and carries calls between Qt and the
 * form that makes the decisions. Choices, button clicks and F1 go to methods of form_; the form
 * answers through the view calls, naming parts by string, and widgets_ turns those names into
 * widgets. The constructor has to finish the widgets before it calls FormCreate. FormShow then
 * follows at the first showing, and FormClose when the dialog ends.
 */
#include "signon/qt/Sgnoncnf_qt.h"

#include "platform/ui/Application.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/Text.h"

#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <algorithm>
#include <stdexcept>

namespace signon {

using platform::ui::Guarded;
using platform::ui::Text;

QFont ToQFont(const SignonFont& font) {
    QFont result = platform::ui::NamedFont(Text(font.name));
    // Qt keeps one size per font, in pixels or in points, and setting one replaces the other. A
    // size of 12 with inPixels gives 12 pixels, without it 12 points; a point size of 0 or less is
    // skipped, and the font keeps the size NamedFont gave it.
    if (font.inPixels)
        result.setPixelSize(font.size);
    else if (font.size > 0)
        result.setPointSize(font.size);
    return result;
}

SignonFont FromQFont(const QFont& font) {
    // inPixels is false whatever the font came from, so a font stored in pixels comes back as a
    // size in points and not as the same record.
    return {platform::ui::Bytes(font.family()), platform::ui::PointSize(font), false};
}

TSignonConfigurationQt::TSignonConfigurationQt(SignonWindowTarget* signon)
    : QDialog(nullptr, platform::ui::kFixedDialogFlags), form_(static_cast<TSignonConfigurationView&>(*this), signon) {
    setObjectName(TSignonConfiguration::kName);
    setWindowTitle(TSignonConfiguration::kCaption);
    setFont(platform::ui::PixelFont(TSignonConfiguration::kFontFamily, TSignonConfiguration::kFontPixels, true));
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);

    const forms::PartList parts = TSignonConfiguration::DesignParts();
    for (const forms::Part& part : parts) {
        // The parent is looked up among the widgets made so far, so a part must come after its
        // parent in the list.
        QWidget* parent = part.parent.empty() ? static_cast<QWidget*>(this) : widgets_(part.parent);
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Panel: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
            widget = frame;
            break;
        }
        case forms::PartKind::GroupBox: widget = new QGroupBox(Text(part.caption), parent); break;
        case forms::PartKind::ChoiceGroup: {
            const auto& groups = TSignonConfiguration::ChoiceGroups();
            const auto design = std::find_if(groups.begin(), groups.end(),
                                             [&](const auto& g) { return part.name == g.part; });
            if (design == groups.end()) throw std::logic_error("no choices for " + part.name);
            QStringList items;
            for (const std::string& item : design->items) items << Text(item);
            auto* group = new platform::ui::TRadioGroup(Text(part.caption), items, design->columns, parent);
            // A change of choice toggles two buttons, the old one off and the new one on. Passing
            // on just the `on` half gives the form one ChoiceClick: going from item 0 to item 2
            // reports 2 alone.
            for (int i = 0; i < group->Count(); ++i)
                connect(group->Item(i), &QRadioButton::toggled, this, [this, name = part.name, i](bool on) {
                    if (on) form_.ChoiceClick(name, i);
                });
            widget = group;
            break;
        }
        case forms::PartKind::Button: {
            QPushButton* button = forms::qt::NewPartButton(part, parent);
            button->setDefault(part.isDefault);
            widget = button;
            break;
        }
        default: throw std::logic_error("the preferences window has no part of this kind: " + part.name);
        }
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);

    FontDialog1 = new platform::ui::TFontDialog(this);
    FontDialog1->setObjectName("FontDialog1");

    const struct {
        const char* part;
        void (TSignonConfiguration::*handler)();
    } clicks[] = {
        {"OKBtn", &TSignonConfiguration::OKBtnClick},
        {"CancelBtn", &TSignonConfiguration::CancelBtnClick},
        {"btnDefaults", &TSignonConfiguration::btnDefaultsClick},
        {"Button1", &TSignonConfiguration::Button1Click},
        {"HelpBtn", &TSignonConfiguration::HelpBtnClick},
    };
    for (const auto& click : clicks)
        connect(static_cast<QPushButton*>(widgets_(click.part)), &QPushButton::clicked, this,
                Guarded([this, handler = click.handler] { (form_.*handler)(); }));
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The form is told the object name of the focused widget, or an empty string if nothing in the
    // window has the focus.
    connect(help, &QShortcut::activated, this, Guarded([this] {
                form_.HelpKey(focusWidget() ? platform::ui::Bytes(focusWidget()->objectName()) : std::string());
            }));

    setFixedSize(forms::qt::ToQt(TSignonConfiguration::kInnerSize));
    platform::ui::CentreOnScreen(this);
    form_.FormCreate();
}

TSignonConfigurationQt::~TSignonConfigurationQt() = default;

void TSignonConfigurationQt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event at each showing, so the flag holds FormShow to the first. It is set
    // before the call, so a show event arriving while FormShow runs does not start it again.
    if (shown_) return;
    shown_ = true;
    platform::ui::RunGuarded([this] { form_.FormShow(); });
}

// accept(), reject(), Esc and the close box all end up here. The form closes first, while the
// window is still up and exec() has not yet returned to ShowModal.
void TSignonConfigurationQt::done(int result) {
    form_.FormClose();
    QDialog::done(result);
}

void TSignonConfigurationQt::ShowChoice(const std::string& part, int index) {
    static_cast<platform::ui::TRadioGroup*>(widgets_(part))->SetItemIndex(index);
}

std::optional<SignonFont> TSignonConfigurationQt::ChooseFont(const SignonFont& current) {
    FontDialog1->SetFont(ToQFont(current));
    if (!FontDialog1->Execute(this)) return std::nullopt;
    return FromQFont(FontDialog1->Font());
}

void TSignonConfigurationQt::KeepHelpFile(const std::string& file) { helpFile_.Replace(file); }

void TSignonConfigurationQt::PutBackHelpFile() { helpFile_.PutBack(); }

void TSignonConfigurationQt::ShowHelpTopic(int topic) { platform::ui::ShowHelpTopic(topic); }

void TSignonConfigurationQt::FocusPart(const std::string& part) { widgets_(part)->setFocus(); }

bool TSignonConfigurationQt::ShowModal() { return exec() == QDialog::Accepted; }

void TSignonConfigurationQt::Close(bool ok) {
    if (ok)
        accept();
    else
        reject();
}

std::unique_ptr<TSignonConfigurationWindow> NewSignonConfigurationWindow(SignonWindowTarget* signon) {
    return std::make_unique<TSignonConfigurationQt>(signon);
}

}  // namespace signon
