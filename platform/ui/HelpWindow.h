// The help window on Qt: widgets placed from the form's parts, which the form
// fills (platform/forms/HelpWindow).
#pragma once

#include "platform/forms/HelpWindow.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace platform::ui {

class THelpFormQt : public QDialog, private THelpFormView {
    Q_OBJECT
public:
    THelpFormQt(std::vector<forms::HelpTopic> topics, std::string file, int context, QWidget* owner = nullptr);
    const THelpForm& Form() const { return form_; }

private:
    void SetCaption(const std::string& caption) override;
    void SetTopics(const std::vector<std::string>& titles) override;
    void PickTopic(int row) override;
    void SetTopic(const std::string& title, const std::vector<std::string>& paragraphs) override;
    void Close() override { accept(); }

    QListWidget* lstTopics = nullptr;
    QLabel* lblTitle = nullptr;
    QPlainTextEdit* mmoTopic = nullptr;
    THelpForm form_;
};

// Reads the help file and shows it modally at the topic; a file that cannot be
// used is said in an error box. False when no window was shown.
bool ShowHelpWindow(const std::string& file, int context);

}  // namespace platform::ui
