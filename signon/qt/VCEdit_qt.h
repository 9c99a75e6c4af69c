// The verify code change on Qt: widgets built from the form's parts, which the
// form reads, empties and focuses (signon/VCEdit).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "signon/VCEdit.h"

#include <QDialog>

#include <string>

class QLineEdit;

namespace signon {

// One object is both window and view: form_ calls back into the private overrides, and the window
// passes its events on to form_.
class TfrmVCEditQt : public QDialog, public TfrmVCEditWindow, private TfrmVCEditView {
    Q_OBJECT
public:
    explicit TfrmVCEditQt(QWidget* owner = nullptr);

    TfrmVCEdit& Form() override { return form_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    std::string ReadCode(const std::string& part) const override;
    bool CodeEmpty(const std::string& part) const override;
    void ForgetCode(const std::string& part) override;
    // Reading the mark also clears it, so asking twice gives true at most once per edit.
    bool TakeChanged(const std::string& part) override;
    void LockCode(const std::string& part, const std::string& code) override;
    void FocusPart(const std::string& part) override;
    void SetDefaultButton(const std::string& part) override;
    bool ShowModal() override;
    void Close(bool ok) override;

    QLineEdit* Field(const std::string& part) const;

    forms::qt::PartWidgets widgets_;
    // Declared after widgets_, so the part lookup exists before the form is built and outlives it.
    TfrmVCEdit form_;
};

}  // namespace signon
