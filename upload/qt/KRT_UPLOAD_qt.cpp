/*
 * Builds the main window on Qt from the part list that TForm1 designs, and leaves the behaviour to
 * a TForm1 held behind it. Clicks, menu choices and the close request go to form_, and form_
 * answers through the TForm1View methods, which look up their widget by part name in widgets_. The
 * window also hands the form its desktop services, among them the run of krtcrc as a child
 * process. Component, widgets and form are made in that order, because the form works on the other
 * two.
 */
#include "upload/qt/KRT_UPLOAD_qt.h"

#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"
#include "platform/ui/Animate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/FormKeys.h"
#include "platform/ui/MenuBarKeys.h"
#include "platform/ui/MenuKeys.h"
#include "rpc/Rpcconf1.h"
#include "rpc/Trpck.h"
#include "upload/frmTolvaneAbout.h"
#include "upload/qt/frmHistory_qt.h"

#include <QAction>
#include <QMenu>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include <stdexcept>

namespace upload {

namespace {

// krtcrc beside this program, as the package installs them together; never
// looked for through the current folder or the search path.
KrtcrcRun RunKrtcrcBeside() {
    const QString program = QCoreApplication::applicationDirPath() + "/krtcrc";
    KrtcrcRun run;
    if (!QFileInfo(program).isFile()) {
        run.said = "krtcrc was not found at " + platform::ui::Bytes(program) + ".";
        return run;
    }
    QProcess process;
    // With the null device as its input the child meets end of file at once if it reads, instead
    // of waiting for input that nobody writes.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, {});
    if (!process.waitForStarted()) {
        run.said = platform::ui::Bytes(program) + ": " + platform::ui::Bytes(process.errorString());
        return run;
    }
    // -1 lifts QProcess's default limit of 30 seconds, which would end the wait before the minute
    // krtcrc may take. The call blocks this thread until the child ends.
    process.waitForFinished(-1);  // krtcrc waits for drive C a minute at most
    run.said = process.readAllStandardError().toStdString();
    // exitCode() has a meaning after a normal exit only, so a crashed run is reported as -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

}  // namespace

TForm1Qt::TForm1Qt(QWidget* parent, StartupCheckFiles& files, UploadRunFiles& runFiles) : QMainWindow(parent) {
    setObjectName(TForm1::kName);

    // The component first, as the form file holds it.
    RPCKavro1 = std::make_unique<rpc::TRPCKavro>();
    RPCKavro1->SetName("RPCKavro1");

    setWindowTitle(TForm1::kCaption);
    setFont(platform::ui::DialogFont());

    auto* menu = menuBar();
    menu->setObjectName("MainMenu1");
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    setCentralWidget(client);

    auto* keys = platform::ui::FormKeys::Of(this);
    // Menus by part name, for the items that follow. An item finds its menu with at(), so a Menu
    // part must stand before its items in DesignParts; otherwise at() throws std::out_of_range.
    std::map<std::string, QMenu*> menus;
    const forms::PartList parts = TForm1::DesignParts();
    for (const forms::Part& part : parts) {
        const QString name = platform::ui::Text(part.name);
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Menu: {
            QMenu* added = menu->addMenu(platform::ui::Text(part.caption));
            added->setObjectName(name);
            menus[part.name] = added;
            // Menus and their items leave the loop here and are not entered in widgets_, so
            // ShowPart and the other view methods work on the widgets in the client area, not on
            // menu entries.
            continue;
        }
        case forms::PartKind::MenuItem: {
            QAction* action = menus.at(part.parent)->addAction(platform::ui::Text(part.caption));
            action->setObjectName(name);
            if (!part.shortcut.empty()) {
                action->setShortcut(QKeySequence(platform::ui::Text(part.shortcut)));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            actions_[part.name] = action;
            // An item's & key (Alt+X) within the open menu.
            QMenu* menuOfItem = menus.at(part.parent);
            // One MenuKeys serves a whole menu: the first item with an & in its caption makes it,
            // and later items find it among the menu's children.
            if (part.caption.find('&') != std::string::npos && !menuOfItem->findChild<platform::ui::MenuKeys*>())
                new platform::ui::MenuKeys(menuOfItem);
            continue;
        }
        case forms::PartKind::Memo:
            Memo1 = new QPlainTextEdit(client);
            Memo1->setReadOnly(true);  // the report is read, never typed into
            widget = Memo1;
            break;
        case forms::PartKind::Button: {
            using platform::ui::ButtonKind;
            // Only a button of neither special kind takes its caption from the part; for Ok and
            // Cancel the kind alone is passed on.
            QPushButton* button = part.buttonKind == forms::ButtonKind::Ok ? NewKindButton(ButtonKind::Ok, client)
                                  : part.buttonKind == forms::ButtonKind::Cancel
                                      ? NewKindButton(ButtonKind::Cancel, client)
                                      : new QPushButton(platform::ui::Text(part.caption), client);
            button->setDefault(part.isDefault);
            if (part.isDefault) keys->SetDefaultButton(button);
            if (part.isCancel) keys->SetCancelButton(button);
            widget = button;
            break;
        }
        case forms::PartKind::ListBox:
            widget = new QListWidget(client);
            break;
        case forms::PartKind::Label:
            widget = new QLabel(platform::ui::Text(part.caption), client);
            break;
        case forms::PartKind::Animation: {
            auto* animate = new platform::ui::TAnimate(client);
            animate->SetStopFrame(TForm1::kAnimationStopFrame);
            widget = animate;
            break;
        }
        default:
            throw std::logic_error("the main window has no part of this kind: " + part.name);
        }
        // The window is not shown yet, so a visible part appears together with it, while a part
        // hidden here stays hidden until ShowPart shows it.
        widget->setVisible(part.visible);
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);
    new platform::ui::MenuBarKeys(menu);  // Alt+F, Alt+H, F10

    // move() places the outer corner, frame included, while resize() sets the size inside the
    // frame; hence the outer place for one and the client size for the other.
    const forms::Rect outer = TForm1::kOuterPlace;
    move(outer.left, outer.top);
    resize(forms::qt::ToQt(TForm1::ClientSize()));

    // TForm1View is a private base, so the conversion has to happen inside this class; make_unique
    // could not do it from *this.
    TForm1View& view = *this;
    form_ = std::make_unique<TForm1>(
        view, *RPCKavro1,
        TForm1Desktop{application_, rpc::ChooseServer, [] { ShowAbout(); }, [this] { ShowHistory(this); }, RunKrtcrcBeside,
                      [](int topic) { platform::ui::ShowHelpTopic(topic); }},
        files, runFiles);

    using platform::ui::Guarded;
    // The handlers capture the TForm1 that form_ owns, not a local variable, so they stay valid
    // after the constructor returns.
    TForm1& form = *form_;
    // These casts are unchecked: BitBtn1 and BitBtn2 must be Button parts in the design. The
    // actions below are looked up with at(), so an item missing from the design stops the
    // construction with an exception.
    auto* ok = static_cast<QPushButton*>(widgets_("BitBtn1"));
    auto* cancel = static_cast<QPushButton*>(widgets_("BitBtn2"));
    connect(ok, &QPushButton::clicked, this, Guarded([&form] { form.RunFromOk(); }));
    connect(cancel, &QPushButton::clicked, this, Guarded([&form] { form.BitBtn2Click(); }));
    connect(actions_.at("EXIT2"), &QAction::triggered, this, Guarded([&form] { form.EXIT2Click(); }));
    connect(actions_.at("ABOUT1"), &QAction::triggered, this, Guarded([&form] { form.ABOUT1Click(); }));
    connect(actions_.at("HELPTOPICS1"), &QAction::triggered, this, Guarded([&form] { form.HELPTOPICS1Click(); }));
    connect(actions_.at("HISTORY1"), &QAction::triggered, this, Guarded([&form] { form.HISTORY1Click(); }));
    connect(actions_.at("PREPARE1"), &QAction::triggered, this, Guarded([&form] { form.PREPARE1Click(); }));

    // Comes last, so that whatever it calls on the view finds the widgets and Memo1 in place.
    form_->FormCreate();
}

// Defined here because the header only declares TRPCKavro, and destroying the unique_ptr needs the
// full type. Members go in reverse order of declaration, so form_ is gone before the component and
// the widget table it uses.
TForm1Qt::~TForm1Qt() = default;

std::vector<std::string> TForm1Qt::ReportLines() const { return platform::ui::TextBoxLines(Memo1); }

// The form decides whether the window may close: when CloseQuery gives false the event is ignored
// and the window stays open.
void TForm1Qt::closeEvent(QCloseEvent* event) {
    if (!form_->CloseQuery()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1Qt::SetCaption(const std::string& caption) { setWindowTitle(platform::ui::Text(caption)); }

void TForm1Qt::ShowPart(const std::string& part, bool shown) { widgets_(part)->setVisible(shown); }

void TForm1Qt::SetText(const std::string& part, const std::string& text) {
    // qobject_cast gives null for a widget of another class, so a text meant for a button or a
    // list ends in the exception rather than in a bad cast.
    auto* label = qobject_cast<QLabel*>(widgets_(part));
    if (!label) throw std::logic_error("the main window sets texts on its labels only: " + part);
    label->setText(platform::ui::Text(text));
}

void TForm1Qt::ClearReport() { Memo1->clear(); }

// appendPlainText starts a new paragraph for each call, which is what lets ReportLines give the
// lines back one by one.
void TForm1Qt::AddReportLine(const std::string& line) { Memo1->appendPlainText(platform::ui::Text(line)); }

void TForm1Qt::PlayAnimation(const std::string& part, bool playing) {
    auto* animate = qobject_cast<platform::ui::TAnimate*>(widgets_(part));
    if (!animate) throw std::logic_error("not an animation: " + part);
    if (playing)
        animate->Start();
    else
        animate->Stop();
}

// repaint() paints before it returns, unlike update(), which waits for the event loop; changes
// thus show even while the form is still busy in a handler.
void TForm1Qt::Repaint() { repaint(); }

}  // namespace upload
