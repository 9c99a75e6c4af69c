/*
 * Builds the about box on Qt from the parts TfrmTolvaneAbout designs, and draws the logo in code.
 * The constructor makes the widgets without placing them; FormCreate then calls back through the
 * view methods to fill in texts, set places and position the window. The form reads text sizes,
 * screens and calendar through objects this window owns. A further function turns Qt's date and
 * locale into the plain values the form's date text is made from.
 */
#include "upload/qt/frmTolvaneAbout_qt.h"

#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"
#include "platform/ui/DialogFont.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

#include <stdexcept>

namespace upload {

namespace {

// The system's logo, drawn here: a capsule over the name.
QPixmap DrawLogo() {
    QPixmap logo(153, 73);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);

    // The capsule spans x 46 to 106 and y 6 to 30. The corner radius 12 is half its height of 24,
    // which makes both ends full half circles.
    const QRectF capsule(46, 6, 60, 24);
    QPainterPath left, right;
    left.addRoundedRect(capsule, 12, 12);
    // A plain rectangle over the right half, x 76 to 106. Intersected with the capsule below, it
    // keeps a straight edge in the middle and the round end on the right.
    right.addRect(QRectF(capsule.center().x(), capsule.top(), capsule.width() / 2, capsule.height()));
    p.setPen(QPen(QColor(20, 50, 110), 1.5));
    p.setBrush(QColor(40, 90, 170));
    p.drawPath(left);
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(left.intersected(right));
    // The white half was painted over part of the blue one, so the whole outline is drawn once
    // more on top, without a fill.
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


}  // namespace

TfrmTolvaneAboutQt::TfrmTolvaneAboutQt(QWidget* owner, const QString& programFile)
    : QDialog(owner, platform::ui::kFixedDialogFlags) {
    setObjectName(TfrmTolvaneAbout::kName);
    setWindowTitle(TfrmTolvaneAbout::kDesignCaption);
    setFont(platform::ui::DialogFont());
    setFixedSize(forms::qt::ToQt(TfrmTolvaneAbout::kClientSize));
    setModal(true);

    const forms::PartList parts = TfrmTolvaneAbout::DesignParts();
    for (const forms::Part& part : parts) {
        // A parent is looked up among the widgets already added, so a part must come after its
        // parent in the design list.
        QWidget* parent = part.parent.empty() ? static_cast<QWidget*>(this) : widgets_(part.parent);
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Panel: {
            auto* panel = new QFrame(parent);
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            panel->setLineWidth(1);
            auto* bevel = new QFrame(panel);  // the raised inner edge
            // One pixel in from each side: a panel 100 wide and 50 high gets a bevel of 98 by 48
            // at (1, 1). Made before the panel's other children, the bevel lies beneath them.
            bevel->setGeometry(1, 1, part.place.width - 2, part.place.height - 2);
            bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget = panel;
            break;
        }
        case forms::PartKind::Picture: {
            auto* picture = new QLabel(parent);
            // Only the logo gets a picture; another Picture part stays an empty label. Scaled
            // contents make the drawing fill whatever place the form gives it.
            if (part.name == "TolvaneLogo") {
                picture->setScaledContents(true);
                picture->setPixmap(DrawLogo());
            }
            widget = picture;
            break;
        }
        case forms::PartKind::Label: {
            auto* label = new QLabel(platform::ui::Text(part.caption), parent);
            if (part.align == forms::Align::Centre) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            widget = label;
            break;
        }
        case forms::PartKind::Memo: {
            // A read-only memo dressed as plain text: no frame, scroll bars, margin or own
            // background. With wrapping off, the lines break only where the caption breaks them,
            // and one wider than the memo is cut off.
            auto* memo = new QPlainTextEdit(parent);
            memo->setFrameShape(QFrame::NoFrame);
            memo->setReadOnly(true);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->viewport()->setAutoFillBackground(false);
            memo->document()->setDocumentMargin(0);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setPlainText(platform::ui::Text(part.caption));
            widget = memo;
            break;
        }
        case forms::PartKind::Button: {
            auto* button = new QPushButton(platform::ui::Text(part.caption), parent);
            button->setDefault(part.isDefault);
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
            widget = button;
            break;
        }
        default:
            throw std::logic_error("the about box has no part of this kind: " + part.name);
        }
        // A negative tab order keeps the part from taking the focus, by Tab or by click.
        if (part.tabOrder < 0) widget->setFocusPolicy(Qt::NoFocus);
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);

    const QString file = programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile;
    // The view is a private base, so it is converted here, where the class has access, and not
    // within make_unique.
    TfrmTolvaneAboutView& view = *this;
    // AboutDesktop holds references only. measure_, screens_ and calendar_ are declared before
    // form_ and so outlive it; moving form_ above them would break that.
    form_ = std::make_unique<TfrmTolvaneAbout>(view, AboutDesktop{measure_, screens_, calendar_},
                                               file.toStdString());
    // Must follow the loop, since SetText, PlacePart and SetPartFont look up the finished widgets.
    form_->FormCreate();
}

TfrmTolvaneAboutQt::~TfrmTolvaneAboutQt() = default;

void TfrmTolvaneAboutQt::SetCaption(const std::string& caption) { setWindowTitle(platform::ui::Text(caption)); }

void TfrmTolvaneAboutQt::SetText(const std::string& part, const std::string& text) {
    // Anything but a QLabel, such as the memo or a button, gives null here and is refused.
    auto* label = qobject_cast<QLabel*>(widgets_(part));
    if (!label) throw std::logic_error("the about box sets texts on its labels only: " + part);
    label->setText(platform::ui::Text(text));
}

void TfrmTolvaneAboutQt::PlacePart(const std::string& part, const forms::Rect& place) {
    widgets_(part)->setGeometry(forms::qt::ToQt(place));
}

void TfrmTolvaneAboutQt::SetPartFont(const std::string& part, const forms::Font& font) {
    widgets_(part)->setFont(forms::qt::ToQt(font));
}

void TfrmTolvaneAboutQt::PlaceWindow(forms::Point topLeft) { move(forms::qt::ToQt(topLeft)); }

void ShowAbout() {
    // Made without an owner or a file name, so the box describes the running program. The
    // unique_ptr frees it after exec() returns or throws.
    auto about = std::make_unique<TfrmTolvaneAboutQt>();
    about->exec();
}

// Not a recursion: the inner call takes a LocalTime and a std::string and so picks the form's own
// overload. With an English locale, 5 March 2001 14:07:30 gives "March 05, 2001 14:07"; the
// seconds are not passed on.
QString AboutDateText(const QDateTime& localTime, const QLocale& locale) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const std::string text =
        AboutDateText(forms::LocalTime{date.year(), date.month(), date.day(), time.hour(), time.minute()},
                      platform::ui::Bytes(locale.monthName(date.month(), QLocale::LongFormat)));
    return platform::ui::Text(text);
}

}  // namespace upload
