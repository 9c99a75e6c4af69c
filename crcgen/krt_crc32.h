// The main window of krtcrc. Its creation does all the work (FormCreate) and then
// asks the program to end; the window is shown only when an error keeps it open.
// Exit statuses: crcgen/ExitStatus.h.
#pragma once

#include <QWidget>

#include "crcgen/ExitStatus.h"

class QListWidget;
class QPushButton;


class TFRM_KRT_MAIN : public QWidget {
    Q_OBJECT
public:
    // `unattended`: no one can see the window, so an error ends the program too.
    explicit TFRM_KRT_MAIN(bool unattended, QWidget* parent = nullptr);

    int ExitStatus() const { return exitStatus_; }

    void FormCreate();
    void Button1Click();

protected:
    bool event(QEvent* e) override;

private:
    void RequestEnd(int status);

    QPushButton* Button1;
    QListWidget* ListBox1;
    QListWidget* ListBox2;
    QListWidget* ListBox3;
    bool unattended_;
    int exitStatus_ = kExitDone;
};
