// The sign-on message window on Qt: widgets built from the form's parts, which
// the form fills and places (signon/frmSignonMessage).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "platform/ui/FormParts.h"
#include "signon/frmSignonMessage.h"

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

namespace signon {

class TfrmSignonMsgQt : public QDialog, private TfrmSignonMsgView {
    Q_OBJECT
public:
    explicit TfrmSignonMsgQt(QWidget* owner = nullptr);

    TfrmSignonMsg& Form() { return form_; }
    // The lines as mmoMsg shows them.
    std::vector<std::string> Lines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddLines(const std::vector<std::string>& lines) override;
    void PlacePart(const std::string& part, const forms::Rect& place) override;
    void Close() override;

    platform::ui::BevelPanel Panel1;
    QPlainTextEdit* mmoMsg = nullptr;
    forms::qt::PartWidgets widgets_;
    TfrmSignonMsg form_;
};

}  // namespace signon
