// The Upload History window (FILE, Upload &History...): the runs recorded on this
// workstation, newest first, one a line as tolvane-history lists them, and the
// run picked in the list shown whole beneath. Close (Enter, Escape) closes it.
//
// The form holds every text, place and rule; a back end builds the window from
// DesignParts() (upload/qt for Qt).
#pragma once

#include "platform/forms/Parts.h"
#include "upload/UploadHistory.h"

#include <functional>
#include <string>
#include <vector>

namespace upload {

class THistoryFormView {
public:
    virtual ~THistoryFormView() = default;
    virtual void SetRuns(const std::vector<std::string>& lines) = 0;
    // Marks the row as picked (-1: none).
    virtual void PickRun(int row) = 0;
    virtual void SetDetails(const std::vector<std::string>& lines) = 0;
    virtual void Close() = 0;
};

class THistoryForm {
public:
    static constexpr const char* kName = "HistoryForm";
    static constexpr const char* kCaption = "Upload History";
    static constexpr forms::Size kClientSize{600, 390};
    static constexpr const char* kNone = "No upload has been recorded on this workstation yet.";

    // `read` gives the runs, newest first; it may throw history::HistoryError.
    using RunReader = std::function<std::vector<history::Run>()>;
    THistoryForm(THistoryFormView& view, RunReader read = [] { return history::ReadRuns(); })
        : view_(view), read_(std::move(read)) {}

    static forms::PartList DesignParts();

    void FormCreate();
    void lstRunsClick(int row);
    void btnCloseClick();

    const std::vector<history::Run>& Runs() const { return runs_; }

private:
    THistoryFormView& view_;
    RunReader read_;
    std::vector<history::Run> runs_;
};

}  // namespace upload
