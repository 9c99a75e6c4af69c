// Division choice after the sign-on: CheckDivision asks the server for the
// user's divisions, lets the user pick one in TSelDivForm when there are any, and
// tells the server which one was picked.
//
// Process-wide: the count and lines of the last "QLN DIVISION GET" reply, and the
// entry the user chose with the code that entry stands for (set only by the
// window's OK; kept after the call, forgotten when the next one starts).
#pragma once

#include "signon/SignonReplies.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class TRPCKavro;

// True when the division step is satisfied: the server lists no divisions, or
// the user has chosen one (which is then sent). `text`, when not empty, is the
// only parameter of "QLN DIVISION GET".
bool CheckDivision(const std::string& text, TRPCKavro& component);
// "QLN DIVISION SET" with the code; returns reply line 0, empty when the reply
// has no lines.
std::string SetDivision(const std::string& divisionCode, TRPCKavro& component);

int DivisionCount();
const std::vector<std::string>& DivisionLines();
const std::string& SelectedDivision();
const std::string& SelectedDivisionCode();

class TSelDivForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelDivForm(QWidget* owner = nullptr);

    // The entries as the list shows them, in order.
    std::vector<std::string> Entries() const;

    // Handlers, as the form names them.
    void FormCreate();
    void btnOKClick();
    void btnCancelClick();
    void btnHelpClick();

private:
    QLabel* DivLabel1;
    QListWidget* DivListBox;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
};
