/*
 * Runs the whole generation while the window is being constructed, then turns its outcome into an
 * exit status. Success and a missing invoice queue the program's end without showing the window. A
 * failure is reported in a box first, and then either ends the program or leaves the window open.
 */
#include "crcgen/krt_crc32.h"

#include "platform/ui/Text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "crcgen/SecurityFileGenerator.h"
#include "platform/dialogs.h"
#include "platform/files.h"

TFRM_KRT_MAIN::TFRM_KRT_MAIN(bool unattended, QWidget* parent)
    : QWidget(parent), unattended_(unattended) {
    setObjectName("FRM_KRT_MAIN");
    setWindowTitle("DRUG ACCOUNTABILITY UPLOAD");
    move(186, 142);
    resize(624, 366);

    Button1 = new QPushButton("Button1", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(536, 0, 75, 25);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(16, 24, 569, 97);
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName("ListBox2");
    ListBox2->setGeometry(16, 200, 569, 97);
    ListBox3 = new QListWidget(this);
    ListBox3->setObjectName("ListBox3");
    ListBox3->setGeometry(16, 136, 561, 57);
    connect(Button1, &QPushButton::clicked, this, &TFRM_KRT_MAIN::Button1Click);

    // Stays last, since it uses the list boxes made above and may show the window.
    FormCreate();
}

void TFRM_KRT_MAIN::FormCreate() {
    // The invoice and scrambled lines stream through plain code: a list widget of a
    // million lines would cost seconds and hundreds of MB for a window no one sees.
    ListBox1->clear();
    ListBox2->clear();
    GenerationOutcome outcome = GenerateSecurityFiles();
    switch (outcome.status) {
    case GenerationStatus::Done:
        ListBox1->addItem(platform::ui::Text(outcome.securityLine));
        RequestEnd(kExitDone);
        return;
    case GenerationStatus::NoInvoice:
        RequestEnd(kExitNoInvoice);
        return;
    case GenerationStatus::Failed:
        // Stored here because the attended path never reaches RequestEnd; main returns it when the
        // message loop ends with 0.
        exitStatus_ = kExitFailed;
        platform::ShowBoxOk(platform::BoxKind::Error, outcome.message);
        if (unattended_) RequestEnd(kExitFailed);
        else show();
        return;
    }
}

void TFRM_KRT_MAIN::Button1Click() {
    // While the invoice still exists, a click leaves the window open.
    if (!platform::DriveFileExists(kInvoiceFile)) close();
}

bool TFRM_KRT_MAIN::event(QEvent* e) {
    // Coming back to the window after removing the invoice therefore closes it without a click.
    if (e->type() == QEvent::WindowActivate) Button1Click();
    return QWidget::event(e);
}

// FormCreate gets here before main starts the loop, when a direct exit() would have no effect.
void TFRM_KRT_MAIN::RequestEnd(int status) {
    exitStatus_ = status;
    // Queued, so it ends the message loop as soon as that runs.
    QTimer::singleShot(0, qApp, [status] { QCoreApplication::exit(status); });
}
