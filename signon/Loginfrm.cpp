#include "signon/Loginfrm.h"

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/Text.h"
#include "rpc/Nqmut1.h"
#include "rpc/Trpck.h"
#include "shared/Hash.h"
#include "signon/PendixHelp.h"
#include "signon/Sgnoncnf.h"
#include "signon/SignonReplies.h"
#include "signon/VCEdit.h"
#include "signon/qt/frmSignonMessage_qt.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <memory>

using namespace platform::ui;

namespace {

TfrmSignon* signonWindow = nullptr;
TRPCKavro* signonComponent = nullptr;

constexpr int kLaidOutWidth = 500, kLaidOutHeight = 314;
constexpr int kPanel7Height = 120;
constexpr int kPanel8Width = 349;
constexpr int kStripHeight = 26;
constexpr int kPropertiesCommand = 1;
constexpr int kSignonHelpTopic = 1;

// The picture left of the code fields: a sealed capsule under a shield, drawn here.
QPixmap DrawSignonPicture() {
    QPixmap picture(117, 78);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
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
    QPainterPath half;
    half.addRoundedRect(capsule, 9, 9);
    QPainterPath left;
    left.addRect(QRectF(capsule.left(), capsule.top(), capsule.width() / 2, capsule.height()));
    p.drawPath(half.intersected(left));
    return picture;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    return label;
}

QFrame* NewBevel(QWidget* parent, const char* name, QFrame::Shadow shadow) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(name);
    bevel->setFrameStyle(QFrame::Panel | shadow);
    bevel->setLineWidth(1);
    return bevel;
}

}  // namespace

// ---- Process-wide state -------------------------------------------------------------

TfrmSignon& CreateSignonWindow() {
    if (signonWindow) throw platform::Exception("The sign-on window is already open.");
    signonWindow = new TfrmSignon();
    return *signonWindow;
}

void DisposeSignonWindow() {
    delete signonWindow;  // its destructor forgets it
    signonComponent = nullptr;
}

TfrmSignon* CurrentSignonWindow() { return signonWindow; }

void SetSignonComponent(TRPCKavro* component) { signonComponent = component; }

bool RunSignOn() {
    TfrmSignon* window = signonWindow;
    if (!window) throw platform::Exception("There is no sign-on window.");
    TRPCKavro& rpc = window->Component();
    rpc.SetRemoteProcedure("QLN SIGNON SETUP");
    try {
        rpc.RunProcedure();
    } catch (...) {
        window->MarkForDisposal(std::current_exception());
        return true;
    }
    const ReplyLines& setup = rpc.Results();
    window->SetStatus(ReplyLine(setup, 0), ReplyLine(setup, 1), ReplyLine(setup, 2), ReplyLine(setup, 3));
    return CodesAsked(setup);
}

// ---- The window ---------------------------------------------------------------------

TfrmSignon::TfrmSignon(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSignon");
    setWindowTitle("TOLVANE Sign-on");
    const QFont formFont = PixelFont("System", 18);
    setFont(formFont);

    RpckiKavro_ = std::make_unique<TRPCKavro>();
    RpckiKavro_->SetName("RpckiKavro");
    RpckiKavro_->SetClearParameters(true);
    RpckiKavro_->SetClearResults(true);
    RpckiKavro_->SetListenerPort(kDefaultListenerPort);
    RpckiKavro_->SetRpcVersion("0");
    RpckiKavro_->SetServer(kDefaultServerHost);

    Panel1 = MakeBevelPanel(this, "Panel1", Bevel::Raised, Bevel::Lowered, 4);
    introText = MakeTextBox(Panel1.inside, "introText", "Introduction");
    introText->setContextMenuPolicy(Qt::NoContextMenu);

    Panel7 = new QWidget(this);
    Panel7->setObjectName("Panel7");
    Image1 = new QLabel(Panel7);
    Image1->setObjectName("Image1");
    Image1->setGeometry(8, 8, 117, 78);
    Image1->setScaledContents(true);
    Image1->setPixmap(DrawSignonPicture());
    Image1->setAccessibleName("Tolvane sign-on");

    Bevel1 = NewBevel(Panel7, "Bevel1", QFrame::Raised);
    Bevel2 = NewBevel(Panel7, "Bevel2", QFrame::Sunken);
    Bevel3 = NewBevel(Panel7, "Bevel3", QFrame::Sunken);
    Bevel4 = NewBevel(Panel7, "Bevel4", QFrame::Sunken);
    Bevel5 = NewBevel(Panel7, "Bevel5", QFrame::Sunken);
    const QFont statusFont = PixelFont("MS Sans Serif", 15);
    const QFont valueFont = PixelFont("MS Sans Serif", 15, true);
    Label3 = NewLabel(Bevel2, "Label3", "Server:", statusFont);
    Label4 = NewLabel(Bevel3, "Label4", "Volume:", statusFont);
    Label5 = NewLabel(Bevel4, "Label5", "UCI:", statusFont);
    Label6 = NewLabel(Bevel5, "Label6", "Port:", statusFont);
    lblServer = NewLabel(Bevel2, "lblServer", "", valueFont);
    lblVolume = NewLabel(Bevel3, "lblVolume", "", valueFont);
    lblUCI = NewLabel(Bevel4, "lblUCI", "", valueFont);
    lblPort = NewLabel(Bevel5, "lblPort", "", valueFont);

    Panel8 = new QWidget(Panel7);
    Panel8->setObjectName("Panel8");
    accessCode = MakeCodeField(Panel8, "accessCode", "Access Code", true);
    verifyCode = MakeCodeField(Panel8, "verifyCode", "Verify Code", true);
    Label1 = NewLabel(Panel8, "Label1", "Access Code:", formFont);
    Label1->setBuddy(accessCode);
    Label2 = NewLabel(Panel8, "Label2", "Verify Code:", formFont);
    Label2->setBuddy(verifyCode);
    // The two fields line up after the wider caption; the buttons keep the right.
    const int captions = std::max(Label1->sizeHint().width(), Label2->sizeHint().width());
    const int fieldLeft = 8 + captions + 8;
    const int fieldWidth = std::max(90, 262 - 8 - fieldLeft);
    accessCode->setGeometry(fieldLeft, 9, fieldWidth, 30);
    verifyCode->setGeometry(fieldLeft, 49, fieldWidth, 30);
    Label1->setGeometry(8, 9, captions, 30);
    Label2->setGeometry(8, 49, captions, 30);

    btnOk = new QPushButton("&OK", Panel8);
    btnOk->setObjectName("btnOk");
    btnOk->setAccessibleName("OK");
    btnOk->setGeometry(262, 9, 80, 30);
    btnOk->setDefault(true);
    btnCancel = new QPushButton("&Cancel", Panel8);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAccessibleName("Cancel");
    btnCancel->setGeometry(262, 49, 80, 30);

    setTabOrder(accessCode, verifyCode);
    setTabOrder(verifyCode, btnOk);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, introText);

    SystemMenu = new QMenu(this);
    SystemMenu->setObjectName("SystemMenu");

    using platform::ui::Guarded;
    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, Guarded([] { ShowHelpTopic(kSignonHelpTopic); }));
    // The keyboard's ways to the window's menu.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* menuKey = new QShortcut(keys, this);
        connect(menuKey, &QShortcut::activated, this, Guarded([this] {
                    QWidget* at = focusWidget() ? focusWidget() : this;
                    ShowSystemMenu(at->mapToGlobal(QPoint(at->width() / 2, at->height() / 2)), focusWidget());
                }));
    }

    SetOuterSize(this, kLaidOutWidth, kLaidOutHeight);
    accessCode->setFocus();
    FormCreate();
}

TfrmSignon::~TfrmSignon() {
    if (signonWindow == this) signonWindow = nullptr;
}

TRPCKavro& TfrmSignon::Component() { return signonComponent ? *signonComponent : *RpckiKavro_; }

void TfrmSignon::SetStatus(const std::string& server, const std::string& volume, const std::string& uci,
                           const std::string& port) {
    const struct {
        QLabel* label;
        const char* caption;
        const std::string& text;
    } values[] = {{lblServer, "Server: ", server}, {lblVolume, "Volume: ", volume}, {lblUCI, "UCI: ", uci},
                  {lblPort, "Port: ", port}};
    for (const auto& v : values) {
        v.label->setProperty("fullText", Text(v.text));
        v.label->setAccessibleName(v.caption + Text(v.text));
    }
    LayOut();
}

void TfrmSignon::SetIntroBackground(int colourIndex) {
    SetBoxColour(introText, colourIndex == 0 ? kCream : kWhite);
}

void TfrmSignon::SetIntroFont(const QFont& font) { introText->setFont(font); }

void TfrmSignon::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut();
}

void TfrmSignon::LayOut() {
    const int w = width(), h = height();
    const int introHeight = std::max(0, h - kPanel7Height);
    PlaceBevelPanel(Panel1, QRect(0, 0, w, introHeight));
    introText->setGeometry(Panel1.inside->contentsRect());
    Panel7->setGeometry(0, introHeight, w, kPanel7Height);
    Panel8->setGeometry(w - kPanel8Width, 0, kPanel8Width, kPanel7Height - kStripHeight);

    // The status strip: a raised strip along the bottom with four sunken boxes.
    const int stripTop = kPanel7Height - kStripHeight;
    Bevel1->setGeometry(0, stripTop, w, kStripHeight);
    const struct {
        QFrame* box;
        QLabel* caption;
        QLabel* value;
        int width;
    } boxes[] = {{Bevel2, Label3, lblServer, 165},
                 {Bevel3, Label4, lblVolume, 109},
                 {Bevel4, Label5, lblUCI, 85},
                 {Bevel5, Label6, lblPort, 117}};
    int left = 4;
    for (const auto& b : boxes) {
        b.box->setGeometry(left, stripTop + 3, b.width, kStripHeight - 6);
        b.box->raise();
        const int textHeight = b.box->height() - 2;
        b.caption->setGeometry(4, 1, b.caption->sizeHint().width(), textHeight);
        const int valueLeft = b.caption->geometry().right() + 5;
        const int room = std::max(0, b.width - valueLeft - 4);
        b.value->setGeometry(valueLeft, 1, room, textHeight);
        FitLabelText(b.value, b.value->property("fullText").toString(), PixelFont("MS Sans Serif", 15, true), room);
        left += b.width + 2;
    }
}

void TfrmSignon::FormCreate() {
    // An unreadable preference leaves the window as it is laid out: centred,
    // cream, its own font.
    platform::ui::RunGuarded([this] {
        auto preferences = std::make_unique<TSignonConfiguration>();
        ReadSignonPrefs(*preferences);
        const SignonPlacement placement =
            PlaceSignonWindow(preferences->WindowSize().ItemIndex(), preferences->WindowPosition().ItemIndex());
        SetOuterSize(this, placement.outer.width(), placement.outer.height());
        centreWhenShown_ = placement.centred;
        if (placement.topLeft) {
            // A place on a screen that is no longer there would hide the window.
            if (CaptionOnSomeScreen(*placement.topLeft, placement.outer, ScreenAreas())) {
                move(*placement.topLeft);
            } else {
                centreWhenShown_ = true;
            }
        }
        SetIntroBackground(preferences->IntroBackClr().ItemIndex());
        SetIntroFont(preferences->FontDialog().Font());
    });
}

void TfrmSignon::showEvent(QShowEvent* event) {
    if (!shown_ && centreWhenShown_) CentreOnScreen(this);
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // A press reaches the window before the part under it takes the focus.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    platform::ui::RunGuarded([this] { FormShow(); });
}

void TfrmSignon::FormShow() {
    auto* properties = SystemMenu->addAction("&Properties...");
    properties->setData(kPropertiesCommand);

    TRPCKavro& rpc = Component();
    rpc.SetRemoteProcedure("QLN INTRO MSG");
    std::vector<std::string> lines;
    rpc.RunProcedureToList(lines);
    QStringList text;
    for (const std::string& line : lines) text << Text(line);
    introText->setPlainText(text.join('\n'));

    helpFile_.Replace(PendixHelpFile());
}

void TfrmSignon::done(int result) {
    platform::ui::RunGuarded([this] { FormClose(); });
    QDialog::done(result);
}

void TfrmSignon::FormClose() {
    ForgetCode(accessCode);
    ForgetCode(verifyCode);
    struct PutBack {
        KeptHelpFile& help;
        ~PutBack() { help.PutBack(); }
    } putBack{helpFile_};
    StoreRememberedGeometry(pos(), OuterSize(this));
}

void TfrmSignon::btnCancelClick() { reject(); }

void TfrmSignon::btnOkClick() {
    // An error ends the action as Cancel does; Tag stays as it stood.
    try {
        OkAction();
    } catch (...) {
        platform::ShowErrorBox(std::current_exception());
        reject();
    }
}

void TfrmSignon::OkAction() {
    SetTag(0);
    TRPCKavro& rpc = Component();
    std::string access = Bytes(accessCode->text());
    std::string verify = Bytes(verifyCode->text());
    std::string codes = access + ";" + verify;
    struct WipeOnExit {
        std::string* codes[3];
        ~WipeOnExit() {
            for (std::string* code : codes) Wipe(*code);
        }
    } wipe{{&access, &verify, &codes}};
    // Once sent, the codes do not stay in the window.
    ForgetCode(accessCode);
    ForgetCode(verifyCode);

    TParamRecord& param = rpc.Param(0);
    param.SetValue(Scramble(codes));
    param.SetKind(pkLiteral);
    Wipe(codes);
    rpc.SetRemoteProcedure("QLN AV CODE");
    rpc.RunProcedure();

    // Read whole before anything is acted on: a reply that cannot be read fails
    // the sign-on with its own error, and the window says nothing of its own.
    SignonReply reply;
    try {
        reply = ReadSignonReply(rpc.Results());
    } catch (...) {
        signonFailure_ = std::current_exception();
        reject();
        return;
    }

    switch (reply.verdict) {
    case SignonVerdict::Refused:
        platform::ShowMessage(reply.text);
        reject();
        return;
    case SignonVerdict::ChangeVerifyCode: {
        platform::ShowBoxOk(platform::BoxKind::Warning, "You must change your VERIFY CODE at this time.");
        auto editor = std::make_unique<TVCEdit>();
        editor->SetRPCKavro(&rpc);
        if (editor->ChangeVCFrom(verify)) SetTag(1);
        reject();
        return;
    }
    case SignonVerdict::NotAccepted:
        ForgetCode(accessCode);
        ForgetCode(verifyCode);
        platform::ShowBoxOk(platform::BoxKind::Warning, reply.text);
        accessCode->setFocus();
        return;
    case SignonVerdict::SignedOn: break;
    }

    SetTag(1);
    if (reply.message) {
        auto message = std::make_unique<TfrmSignonMsgQt>(this);
        message->Form().AddLines(*reply.message);
        message->exec();
    }
    reject();
}

bool TfrmSignon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        focusBeforeMenuPress_ = focusWidget();
    return QDialog::eventFilter(watched, event);
}

void TfrmSignon::contextMenuEvent(QContextMenuEvent* event) {
    ShowSystemMenu(event->globalPos(),
                   event->reason() == QContextMenuEvent::Mouse ? focusBeforeMenuPress_.data() : focusWidget());
}

void TfrmSignon::ShowSystemMenu(const QPoint& globalPos, QWidget* returnTo) {
    if (SystemMenu->isEmpty()) return;
    const QPointer<QWidget> back = returnTo;
    if (QAction* chosen = SystemMenu->exec(globalPos)) WMSysCommand(chosen->data().toInt());
    // The person goes on where they were: the right button's press on the
    // introduction or a button does not keep the focus, and the preferences
    // window, which has no owner, does not hand it back by itself.
    if (!back || !isVisible()) return;
    activateWindow();
    back->setFocus(Qt::OtherFocusReason);
}

void TfrmSignon::WMSysCommand(int command) {
    if (command != kPropertiesCommand) return;
    auto preferences = std::make_unique<TSignonConfiguration>();
    preferences->exec();
}
