// The division choice on Qt: widgets built from the form's parts, which the
// form fills (signon/seldiv).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "signon/seldiv.h"

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

namespace signon {

class TSelDivFormQt : public QDialog, private TSelDivFormView {
    Q_OBJECT
public:
    explicit TSelDivFormQt(DivisionState& state, QWidget* owner = nullptr);

    const TSelDivForm& Form() const { return form_; }
    // The entries as the list shows them, in order.
    std::vector<std::string> Entries() const;

private:
    void SetEntries(const std::vector<std::string>& entries) override;
    int SelectedEntry() const override;
    void Close(bool chosen) override;

    QListWidget* DivListBox = nullptr;
    forms::qt::PartWidgets widgets_;
    TSelDivForm form_;
};

// The selection window on Qt, owned by the application while it shows.
class QtDivisionWindow final : public DivisionWindow {
public:
    void ShowModal(DivisionState& state) override;
};

}  // namespace signon
