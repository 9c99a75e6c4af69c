// The sign-on message window: the server's message after a successful sign-on,
// in a resizable window whose Close button stays centred under the text.
#pragma once

#include "platform/ui/FormParts.h"

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

class TfrmSignonMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSignonMsg(QWidget* owner = nullptr);

    // Appends the lines, in order, to mmoMsg.
    void AddLines(const std::vector<std::string>& lines);
    std::vector<std::string> Lines() const;

    // Handlers, as the form names them.
    void Panel2Resize();
    void BitBtn1Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::ui::BevelPanel Panel1;
    QPlainTextEdit* mmoMsg;
    QWidget* Panel2;
    QPushButton* BitBtn1;
};
