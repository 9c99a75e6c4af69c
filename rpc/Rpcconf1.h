// The server choice: which server and port the upload utility connects to.
//
// The servers a user may choose are the value names of the server list key
// (kServerListKey), each "name,port"; a text behind a second comma is ignored. An empty
// list gets the default entry written and used; a single entry is taken without a
// window; among several the "Connect To" window lets the user pick one, showing
// its port and network address.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "shared/Names.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

// Returns 1 when a server was taken (the only entry, or OK) and sets `server` and
// `port` to its name and port texts; 2 when the window was left with Cancel (or
// Esc), leaving both texts as they were. While it runs, the application's help
// file is the client agent's; it is put back on every path.
int ChooseServer(std::string& server, std::string& port);

// "Connect To". Created by ChooseServer and released by it, shown or not.
class TrpcConfig : public QDialog {
    Q_OBJECT
public:
    explicit TrpcConfig(QWidget* owner = nullptr);
    ~TrpcConfig() override;

    // Handlers, as the form names them.
    void FormCreate();
    void cboServerClick();
    void butOkClick();
    void butCancelClick();
    void FormClose();

    // Every way of closing runs FormClose; Esc and the window manager's close
    // (QDialog's reject) press Cancel.
    void done(int result) override;
    void reject() override;

private:
    friend int ChooseServer(std::string& server, std::string& port);

    // Resolves the name into Panel4.
    void ShowAddress(std::string name);

    std::vector<std::string> ServerList;
    std::string SavedHelpFile;
    bool closed_ = false;

    QComboBox* cboServer;
    QFrame* Panel2;
    QLabel* Panel1;
    QLabel* Panel4;
    QLabel* Panel3;
    QLabel* pnlPort;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
};
