#include "signon/Sgnoncnf.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/Text.h"
#include "rpc/Nqmut1.h"
#include "shared/MFunStr.h"
#include "signon/Loginfrm.h"
#include "signon/PendixHelp.h"

#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QShortcut>

using namespace platform::ui;

namespace {

struct HeldCopies {
    std::string pos;
    std::string siz;
    std::string font;
};

HeldCopies& Held() {
    static HeldCopies held;
    return held;
}

void Store(const char* name, const std::string& value) { WriteSetting(HKEY_LOCAL_MACHINE, kSignonKey, name, value); }

// "mode^a^b" for Current or Remember; the geometry pieces 2 and 3 when both are
// whole numbers.
std::optional<std::pair<int, int>> GeometryPieces(const std::string& stored) {
    const auto a = platform::TryStrToInt(Piece(stored, "^", 2));
    const auto b = platform::TryStrToInt(Piece(stored, "^", 3));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

std::string Geometry(const char* mode, int a, int b) {
    return std::string(mode) + "^" + std::to_string(a) + "^" + std::to_string(b);
}

}  // namespace

void ReadSignonPrefs(TSignonConfiguration& window) {
    HeldCopies& held = Held();
    held.pos = ReadSettingDefault(HKEY_LOCAL_MACHINE, kSignonKey, "SignonPos", "0");
    window.WindowPosition().SetItemIndex(platform::TryStrToInt(Piece(held.pos, "^", 1)).value_or(0));
    held.siz = ReadSettingDefault(HKEY_LOCAL_MACHINE, kSignonKey, "SignonSiz", "0");
    window.WindowSize().SetItemIndex(platform::TryStrToInt(Piece(held.siz, "^", 1)).value_or(0));
    const std::string colour = ReadSettingDefault(HKEY_LOCAL_MACHINE, kSignonKey, "IntroBackClr", "0");
    window.IntroBackClr().SetItemIndex(platform::StrToInt(colour));
    held.font = ReadSettingDefault(HKEY_LOCAL_MACHINE, kSignonKey, "IntroTextFont", "System^14");
    QFont font = NamedFont(Text(Piece(held.font, "^", 1)));
    const int points = platform::StrToInt(Piece(held.font, "^", 2));
    if (points > 0) font.setPointSize(points);
    window.FontDialog().SetFont(font);
}

void WriteSignonPrefs(TSignonConfiguration& window) {
    // Current takes the sign-on window's geometry as it is now; without one there
    // is none to take, and the bare mode is stored.
    const TfrmSignon* signon = CurrentSignonWindow();
    HeldCopies& held = Held();

    const int position = window.WindowPosition().ItemIndex();
    held.pos = position == 1 && signon ? Geometry("1", signon->y(), signon->x()) : std::to_string(position);
    Store("SignonPos", held.pos);

    const int size = window.WindowSize().ItemIndex();
    const QSize outer = signon ? OuterSize(signon) : QSize();
    held.siz = size == 1 && signon ? Geometry("1", outer.width(), outer.height()) : std::to_string(size);
    Store("SignonSiz", held.siz);

    Store("IntroBackClr", std::to_string(window.IntroBackClr().ItemIndex()));

    const QFont& font = window.FontDialog().Font();
    held.font = Bytes(font.family()) + "^" + std::to_string(PointSize(font));
    Store("IntroTextFont", held.font);
}

SignonPlacement PlaceSignonWindow(int sizeChoice, int positionChoice) {
    SignonPlacement placement;
    if (sizeChoice != 0) {
        placement.centred = false;
        // A size that is not a whole number, or leaves nothing to see, is the
        // Normal one.
        if (auto size = GeometryPieces(Held().siz); size && size->first > 0 && size->second > 0)
            placement.outer = QSize(size->first, size->second);
    }
    if (positionChoice == 0) {
        placement.centred = true;
    } else if (auto place = GeometryPieces(Held().pos)) {
        placement.topLeft = QPoint(place->second, place->first);  // stored as top^left
    } else {
        placement.centred = true;
    }
    return placement;
}

void StoreRememberedGeometry(QPoint topLeft, QSize outer) {
    HeldCopies& held = Held();
    if (Piece(held.siz, "^", 1) == "2") {
        held.siz = Geometry("2", outer.width(), outer.height());
        Store("SignonSiz", held.siz);
    }
    if (Piece(held.pos, "^", 1) == "2") {
        held.pos = Geometry("2", topLeft.y(), topLeft.x());
        Store("SignonPos", held.pos);
    }
}

// ---- The preferences window --------------------------------------------------------

TSignonConfiguration::TSignonConfiguration(QWidget* owner)
    : QDialog(owner, kFixedDialogFlags) {
    setObjectName("SignonConfiguration");
    setWindowTitle("Sign-on Properties");
    setFont(PixelFont("MS Sans Serif", 11, true));
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 289, 249);

    rgrWindowPosition = new TRadioGroup("Window Position", {"Center", "Current", "Remember"}, 1, this);
    rgrWindowPosition->setObjectName("rgrWindowPosition");
    rgrWindowPosition->setGeometry(16, 16, 129, 97);
    rgrWindowSize = new TRadioGroup("Window Size", {"Normal", "Current", "Remember"}, 1, this);
    rgrWindowSize->setObjectName("rgrWindowSize");
    rgrWindowSize->setGeometry(160, 16, 129, 97);

    GroupBox1 = new QGroupBox("Intro Text", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(16, 120, 273, 129);
    rgrIntroBackClr = new TRadioGroup("Background Color", {"Cream", "White"}, 2, GroupBox1);
    rgrIntroBackClr->setObjectName("rgrIntroBackClr");
    rgrIntroBackClr->setGeometry(8, 22, 257, 53);
    Button1 = new QPushButton("Change Font", GroupBox1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(80, 88, 113, 27);

    FontDialog1 = new platform::ui::TFontDialog(this);
    FontDialog1->setObjectName("FontDialog1");
    FontDialog1->SetFont(PixelFont("System", 13));

    using platform::ui::ButtonKind;
    OKBtn = platform::ui::NewKindButton(ButtonKind::Ok, this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(312, 8, 81, 27);
    OKBtn->setDefault(true);
    CancelBtn = platform::ui::NewKindButton(ButtonKind::Cancel, this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(312, 40, 81, 27);
    btnDefaults = new QPushButton("&Defaults", this);
    btnDefaults->setObjectName("btnDefaults");
    btnDefaults->setAccessibleName("Defaults");
    btnDefaults->setGeometry(312, 72, 81, 27);
    HelpBtn = platform::ui::NewKindButton(ButtonKind::Help, this);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setGeometry(312, 104, 81, 27);

    setTabOrder(rgrWindowPosition, rgrWindowSize);
    setTabOrder(rgrWindowSize, rgrIntroBackClr);
    setTabOrder(rgrIntroBackClr, Button1);
    setTabOrder(Button1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, btnDefaults);
    setTabOrder(btnDefaults, HelpBtn);

    using platform::ui::Guarded;
    connect(OKBtn, &QPushButton::clicked, this, Guarded([this] { OKBtnClick(); }));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDefaults, &QPushButton::clicked, this, Guarded([this] { btnDefaultsClick(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(HelpBtn, &QPushButton::clicked, this, Guarded([] { ShowHelpTopic(2); }));
    // F1: the window's help topic, or the Defaults button's own.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this,
            Guarded([this] { ShowHelpTopic(focusWidget() == btnDefaults ? 4 : 2); }));

    setFixedSize(401, 265);
    CentreOnScreen(this);
    OKBtn->setFocus();
}

void TSignonConfiguration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    platform::ui::RunGuarded([this] { FormShow(); });
}

void TSignonConfiguration::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TSignonConfiguration::FormShow() {
    ReadSignonPrefs(*this);
    helpFile_.Replace(PendixHelpFile());
}

void TSignonConfiguration::FormClose() { helpFile_.PutBack(); }

void TSignonConfiguration::OKBtnClick() {
    WriteSignonPrefs(*this);
    accept();
    if (TfrmSignon* signon = CurrentSignonWindow()) {
        if (rgrWindowSize->ItemIndex() == 0) SetOuterSize(signon, kNormalWidth, kNormalHeight);
        if (rgrWindowPosition->ItemIndex() == 0) CentreOnScreen(signon);
        signon->SetIntroBackground(rgrIntroBackClr->ItemIndex());
        signon->SetIntroFont(FontDialog1->Font());
    }
}

void TSignonConfiguration::btnDefaultsClick() {
    if (!platform::AskYesNo(platform::BoxKind::Warning, "Are you sure you want to reset all settings to their defaults?"))
        return;
    rgrWindowPosition->SetItemIndex(0);
    rgrWindowSize->SetItemIndex(0);
    rgrIntroBackClr->SetItemIndex(0);
    QFont font = NamedFont("System");
    font.setPointSize(14);
    FontDialog1->SetFont(font);
}

void TSignonConfiguration::Button1Click() { FontDialog1->Execute(this); }
