// The main window of krtcrc. Its creation does all the work (FormCreate) and then
// asks the program to end; the window is shown only when an error keeps it open.
//
// Exit statuses, for a vendor's unattended job as much as for a person:
//   0  the scrambled invoice file and the security file were written
//   1  a file or the settings store could not be read or written, or another
//      run was at work (message in a box, or on standard error when there is no
//      display)
//   2  there was no "C:\INVOICE.DAT"; nothing was written, an old security file
//      was deleted
//   3  wrong arguments (it takes none but --help and --version); nothing was done
#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNoInvoice = 2;
inline constexpr int kExitWrongArguments = 3;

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
