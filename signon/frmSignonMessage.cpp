#include "signon/frmSignonMessage.h"

#include "platform/ui/Application.h"
#include "platform/ui/Text.h"

#include <QEvent>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

using namespace platform::ui;

namespace {
constexpr int kPanel2Height = 41;
}

TfrmSignonMsg::TfrmSignonMsg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSignonMsg");
    setWindowTitle("Signon Message");
    setFont(PixelFont("MS Sans Serif", 11));
    setSizeGripEnabled(true);

    Panel1 = MakeBevelPanel(this, "Panel1", Bevel::None, Bevel::Lowered, 3);
    mmoMsg = MakeTextBox(Panel1.inside, "mmoMsg", "Signon Message");

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->installEventFilter(this);
    BitBtn1 = new QPushButton("&Close", Panel2);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAccessibleName("Close");
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, platform::ui::Guarded([this] { BitBtn1Click(); }));

    SetOuterSize(this, 435, 300);
    CentreOnScreen(this);
    BitBtn1->setFocus();
}

void TfrmSignonMsg::AddLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) mmoMsg->appendPlainText(Text(line));
    mmoMsg->moveCursor(QTextCursor::Start);
}

std::vector<std::string> TfrmSignonMsg::Lines() const {
    std::vector<std::string> lines;
    if (mmoMsg->document()->isEmpty()) return lines;
    for (QTextBlock block = mmoMsg->document()->begin(); block.isValid(); block = block.next())
        lines.push_back(Bytes(block.text()));
    return lines;
}

void TfrmSignonMsg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceBevelPanel(Panel1, QRect(0, 0, width(), std::max(0, height() - kPanel2Height)));
    mmoMsg->setGeometry(Panel1.inside->contentsRect());
    Panel2->setGeometry(0, height() - kPanel2Height, width(), kPanel2Height);
}

bool TfrmSignonMsg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel2 && event->type() == QEvent::Resize) Panel2Resize();
    return QDialog::eventFilter(watched, event);
}

void TfrmSignonMsg::Panel2Resize() {
    BitBtn1->setGeometry((Panel2->width() - 75) / 2, (kPanel2Height - 25) / 2, 75, 25);
}

void TfrmSignonMsg::BitBtn1Click() { accept(); }
