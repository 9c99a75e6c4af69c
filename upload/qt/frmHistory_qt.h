// The Upload History window on Qt: widgets built from the form's parts, which
// the form fills (upload/frmHistory).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "upload/frmHistory.h"

#include <QDialog>

class QListWidget;
class QPlainTextEdit;

namespace upload {

class THistoryFormQt : public QDialog, private THistoryFormView {
    Q_OBJECT
public:
    explicit THistoryFormQt(QWidget* owner = nullptr);
    const THistoryForm& Form() const { return form_; }

private:
    void SetRuns(const std::vector<std::string>& lines) override;
    void PickRun(int row) override;
    void SetDetails(const std::vector<std::string>& lines) override;
    void Close() override { accept(); }

    QListWidget* lstRuns = nullptr;
    QPlainTextEdit* mmoRun = nullptr;
    forms::qt::PartWidgets widgets_;
    THistoryForm form_;
};

// Shows the window modally over `owner`.
void ShowHistory(QWidget* owner);

}  // namespace upload
