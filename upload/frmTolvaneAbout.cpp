#include "upload/frmTolvaneAbout.h"

#include "platform/ui/DialogFont.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"
#include "platform/version_info.h"
#include "shared/FileChecksum.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace {

// The system's logo, drawn here: a capsule over the name.
QPixmap DrawLogo() {
    QPixmap logo(153, 73);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF capsule(46, 6, 60, 24);
    QPainterPath left, right;
    left.addRoundedRect(capsule, 12, 12);
    right.addRect(QRectF(capsule.center().x(), capsule.top(), capsule.width() / 2, capsule.height()));
    p.setPen(QPen(QColor(20, 50, 110), 1.5));
    p.setBrush(QColor(40, 90, 170));
    p.drawPath(left);
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(left.intersected(right));
    p.setBrush(Qt::NoBrush);
    p.drawPath(left);

    QFont name(QStringLiteral("Sans Serif"), 16, QFont::Bold);
    name.setStyleHint(QFont::SansSerif);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(name);
    p.setPen(QColor(20, 50, 110));
    p.drawText(QRectF(0, 34, 153, 30), Qt::AlignCenter, QStringLiteral("TOLVANE"));
    return logo;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

TfrmTolvaneAbout::TfrmTolvaneAbout(QWidget* owner, const QString& programFile)
    : QDialog(owner, platform::ui::kFixedDialogFlags),
      programFile_(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile) {
    setObjectName("frmTolvaneAbout");
    setWindowTitle("About");
    setFont(platform::ui::DialogFont());
    setFixedSize(353, 236);
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 337, 185);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    auto* bevel = new QFrame(Panel1);  // the raised inner edge
    bevel->setGeometry(1, 1, 335, 183);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);

    TolvaneLogo = new QLabel(Panel1);
    TolvaneLogo->setObjectName("TolvaneLogo");
    TolvaneLogo->setGeometry(8, 8, 153, 73);
    TolvaneLogo->setScaledContents(true);
    TolvaneLogo->setPixmap(DrawLogo());
    TolvaneLogo->setAccessibleName("Tolvane logo");

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(176, 8, 145, 73);

    lblProductName = Label(Panel1, "lblProductName", "Product Name", 5, 80);
    lblProductName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblGovStatement = Label(Panel1, "lblGovStatement", "Developed by the Tolvane development team", 5, 96);
    lblGovStatement->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(8, 112, 321, 49);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->document()->setDocumentMargin(0);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText("WARNING: Unauthorised access to or use of this\n"
                        "system or its data is a crime. All data must be\n"
                        "used as the security and privacy policy requires.");
    Memo1->setAccessibleName("Warning");

    lblVersion = Label(Panel1, "lblVersion", "Version: 1.1.1.1", 8, 160);
    lblDate = Label(Panel1, "lblDate", "January 30, 2000", 97, 160);
    lblDate->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblCRC = Label(Panel1, "lblCRC", "CRC: DDDDDDDD", 232, 160);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(139, 204, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmTolvaneAbout::FormCreate() {
    lblCRC->setText("CRC: " + platform::ui::Text(ChecksumText(FileChecksum(programFile_.toStdString()).checksum)));
    setWindowTitle(AboutCaption(programFile_));

    std::string version, productName;
    ReadVersionInfo(version, productName);
    lblProductName->setText(platform::ui::Text(productName));
    lblVersion->setText("Version: " + platform::ui::Text(version));

    // Full width, so the centred texts centre in the panel.
    for (QLabel* centred : {lblProductName, lblGovStatement})
        centred->setGeometry(centred->x(), centred->y(), Panel1->width() - 10, centred->sizeHint().height());
    PlaceBottomLine();
    if (ProgramIcon->pixmap().isNull())
        TolvaneLogo->move((Panel1->width() - TolvaneLogo->width()) / 2, TolvaneLogo->y());
}

void TfrmTolvaneAbout::ReadVersionInfo(std::string& version, std::string& productName) {
    const auto info = platform::ReadVersionInfo(programFile_.toStdString());
    if (!info) {
        version = "Not in File";
        productName = "Not Identified In File";
    } else if (info->Translations().empty()) {
        version.clear();
        productName.clear();
    } else {
        const auto translation = info->Translations().front();
        version = info->StringValue(translation, "FileVersion").value_or("");
        productName = info->StringValue(translation, "ProductName").value_or("");
    }

    const QFileInfo file(programFile_);
    if (file.exists()) {
        // The default locale is the user's, unless the program chose another.
        lblDate->setText(AboutDateText(file.lastModified(), QLocale()));
    }
}

void TfrmTolvaneAbout::PlaceBottomLine() {
    // Version, date and checksum share one line. This desktop's font is wider than
    // the one the places were drawn for, so the line takes a smaller size when the
    // three would run into each other, the checksum keeps to the panel, and the
    // date centres in the room between the other two.
    constexpr int kGap = 6;
    const int right = Panel1->width() - 8;
    QFont font = lblVersion->font();
    for (;;) {
        for (QLabel* label : {lblVersion, lblDate, lblCRC}) {
            label->setFont(font);
            label->adjustSize();
        }
        const int needed = lblVersion->width() + lblDate->width() + lblCRC->width() + 2 * kGap;
        if (needed <= right - lblVersion->x() || font.pointSize() <= 6) break;
        font.setPointSize(font.pointSize() - 1);
    }
    lblCRC->move(std::min(lblCRC->x(), right - lblCRC->width()), lblCRC->y());
    const int from = lblVersion->geometry().right() + 1;
    const int room = lblCRC->x() - from;
    lblDate->move(from + (room - lblDate->width()) / 2, lblDate->y());
}

void ShowAbout() {
    auto about = std::make_unique<TfrmTolvaneAbout>();
    about->exec();
}

QString AboutCaption(const QString& programFile) {
    QString name = programFile;
    const auto folderEnd = std::max(name.lastIndexOf('\\'), name.lastIndexOf('/'));
    name = name.mid(folderEnd + 1);
    // A dot that begins the name starts no extension.
    const auto dot = name.lastIndexOf('.');
    if (dot > 0) name.truncate(dot);
    return "About " + name;
}

QString AboutDateText(const QDateTime& localTime, const QLocale& locale) {
    return locale.toString(localTime, QStringLiteral("MMMM dd, yyyy HH:mm"));
}
