#include "rpc/Rpcconf1.h"

#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/Text.h"
#include "rpc/Nqmut1.h"
#include "rpc/RpcNet.h"
#include "shared/MFunStr.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace {

constexpr int kHelpTopic = 4;
// The form names "System", which this platform lacks, at the font's own size.
constexpr int kFontPixels = 13;

// Kept between the window's handlers and ChooseServer.
std::string chosenServer;
std::string chosenPort;
int resultCode = 0;
int resolverSlot = 0;

std::string NamePart(const std::string& entry) { return Piece(entry, ",", 1); }
std::string PortPart(const std::string& entry) { return Piece(entry, ",", 2); }

// A raised panel with a caption.
QLabel* NewPanel(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                 const QString& accessibleName, Qt::Alignment alignment) {
    auto* panel = new QLabel(caption, parent);
    panel->setObjectName(name);
    panel->setGeometry(place);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setIndent(4);
    panel->setAccessibleName(accessibleName);
    return panel;
}

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

// A value panel's text, in bold, smaller where this platform's font would run
// past the panel ("255.255.255.255", "Call in Progress"). A screen reader is told
// it beside the panel's name.
void ShowIn(QLabel* panel, const std::string& text) {
    const QString shown = platform::ui::Text(text);
    QFont font = Bold(panel->parentWidget()->font());
    const int room = panel->contentsRect().width() - 2;
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(shown) > room)
        font.setPixelSize(font.pixelSize() - 1);
    panel->setFont(font);
    panel->setText(shown);
    panel->setAccessibleDescription(shown);
}

}  // namespace

TrpcConfig::TrpcConfig(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("rpcConfig");
    setWindowTitle("Connect To");
    setFont(platform::ui::SansSerifFont(kFontPixels));
    setFixedSize(304, 161);
    setModal(true);

    cboServer = new QComboBox(this);
    cboServer->setObjectName("cboServer");
    cboServer->setEditable(false);
    cboServer->setGeometry(8, 16, 281, cboServer->sizeHint().height());
    cboServer->setMaxVisibleItems(6);
    cboServer->setToolTip("Choose a Server Name");
    cboServer->setAccessibleName("Server");
    cboServer->setAccessibleDescription("Choose a Server Name");

    // The status line: the address part, with its value on the right, then the
    // port part likewise. Captions keep left of the values they name.
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(0, 161 - 24, 304, 24);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    Panel2->setAccessibleName("Selected server");
    Panel1 = NewPanel(Panel2, "Panel1", "Address:", QRect(1, 1, 184, 22), "Address:", Qt::AlignLeft);
    Panel4 = NewPanel(Panel1, "Panel4", {}, QRect(184 - 1 - 118, 1, 118, 20), "Address",
                      Qt::AlignHCenter);
    ShowIn(Panel4, "255.255.255.255");
    Panel3 = NewPanel(Panel2, "Panel3", "Port:", QRect(1 + 184, 1, 95, 22), "Port:", Qt::AlignLeft);
    pnlPort = NewPanel(Panel3, "pnlPort", {}, QRect(95 - 1 - 59, 1, 59, 20), "Port", Qt::AlignHCenter);
    ShowIn(pnlPort, "99999");

    using platform::ui::ButtonKind;
    btnOk = platform::ui::NewKindButton(ButtonKind::Ok, this);
    btnOk->setObjectName("btnOk");
    btnOk->setText("&OK");
    btnOk->setGeometry(5, 104, 89, 25);
    btnOk->setDefault(true);
    btnOk->setFont(Bold(font()));

    btnCancel = platform::ui::NewKindButton(ButtonKind::Cancel, this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setText("&Cancel");
    btnCancel->setGeometry(109, 104, 89, 25);
    btnCancel->setFont(Bold(font()));

    btnHelp = platform::ui::NewKindButton(ButtonKind::Help, this);
    btnHelp->setObjectName("btnHelp");
    btnHelp->setGeometry(208, 104, 89, 25);

    using platform::ui::Guarded;
    connect(cboServer, &QComboBox::activated, this, Guarded([this] { cboServerClick(); }));
    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { butOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { butCancelClick(); }));
    const auto help = Guarded([] {
        if (auto* app = platform::ui::App()) app->HelpContext(kHelpTopic);
    });
    connect(btnHelp, &QPushButton::clicked, this, help);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, help);

    FormCreate();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TrpcConfig::~TrpcConfig() {
    // Released without having been closed: what FormClose would have put back.
    auto* app = platform::ui::App();
    if (!closed_ && app) app->SetHelpFile(SavedHelpFile);
}

void TrpcConfig::FormCreate() {
    auto* app = platform::ui::App();
    if (app) SavedHelpFile = app->HelpFile();
    const std::string agentFolder = ReadSetting(HKEY_LOCAL_MACHINE, kKavroKey, "KavroDr");
    if (app) app->SetHelpFile(agentFolder + "\\pendix.hlp");
    ServerList.clear();
}

void TrpcConfig::cboServerClick() {
    const int index = cboServer->currentIndex();
    if (closed_ || index < 0 || index >= int(ServerList.size())) return;
    const std::string& entry = ServerList[std::size_t(index)];
    chosenPort = PortPart(entry);
    ShowIn(pnlPort, chosenPort);
    chosenServer = NamePart(entry);
    btnOk->setEnabled(true);
    ShowAddress(chosenServer);
}

void TrpcConfig::ShowAddress(std::string name) {
    for (;;) {
        const int index = cboServer->currentIndex();
        std::string address;
        const int status = ResolveHostAddress(resolverSlot, name, address);
        // A pick made while this look-up waited was refused ("Call in Progress");
        // the entry now selected is looked up in its place, so the panel never
        // ends showing the address of a server other than the one selected.
        const int now = cboServer->currentIndex();
        if (status == 0 && !closed_ && now != index && now >= 0 && now < int(ServerList.size())) {
            name = NamePart(ServerList[std::size_t(now)]);
            continue;
        }
        ShowIn(Panel4, address);
        return;
    }
}

void TrpcConfig::butOkClick() {
    resultCode = 1;
    chosenServer = platform::ui::Bytes(cboServer->currentText());
    chosenPort = platform::ui::Bytes(pnlPort->text());
    done(QDialog::Accepted);
}

void TrpcConfig::butCancelClick() {
    resultCode = 2;
    chosenServer = platform::ui::Bytes(cboServer->currentText());
    chosenPort = platform::ui::Bytes(pnlPort->text());
    done(QDialog::Rejected);
}

void TrpcConfig::FormClose() {
    cboServer->clear();
    ShowIn(pnlPort, "");
    ServerList.clear();
    ServerList.shrink_to_fit();
    if (auto* app = platform::ui::App()) app->SetHelpFile(SavedHelpFile);
    closed_ = true;
}

void TrpcConfig::done(int result) {
    if (!closed_) FormClose();
    QDialog::done(result);
}

void TrpcConfig::reject() { btnCancel->click(); }

int ChooseServer(std::string& server, std::string& port) {
    TrpcConfig window;
    resolverSlot = OpenResolverSlot();
    struct SlotCloser {
        ~SlotCloser() { CloseResolverSlot(resolverSlot); }
    } closeSlot;

    std::vector<std::string> names;
    ReadSettingNames(HKEY_LOCAL_MACHINE, kServerListKey, names);
    window.ServerList = names;
    resultCode = 1;

    if (window.ServerList.empty()) {
        const std::string entry = std::string(kDefaultServerHost) + "," + std::to_string(kDefaultListenerPort);
        WriteSetting(HKEY_LOCAL_MACHINE, kServerListKey, entry, "");
        window.ServerList.push_back(entry);
    }

    if (window.ServerList.size() == 1) {
        chosenServer = NamePart(window.ServerList.front());
        chosenPort = PortPart(window.ServerList.front());
    } else {
        for (const std::string& entry : window.ServerList) window.cboServer->addItem(platform::ui::Text(NamePart(entry)));
        window.cboServer->setCurrentIndex(0);
        chosenServer = NamePart(window.ServerList.front());
        chosenPort = PortPart(window.ServerList.front());
        ShowIn(window.pnlPort, chosenPort);
        window.ShowAddress(chosenServer);
        window.cboServer->setFocus();
        window.exec();
    }

    if (resultCode == 1) {
        server = chosenServer;
        port = chosenPort;
    }
    return resultCode;
}
