// The upload run's window when a test or a benchmark looks only at the server and
// the files: it shows nothing, and pumps the messages of the thread's event loop,
// or none at all for a figure of the run alone.
#pragma once

#include "upload/UploadRun.h"

#include "platform/messages.h"

namespace testing_support {

class QuietRunWindow : public upload::UploadRunWindow {
public:
    explicit QuietRunWindow(bool pumps = true) : pumps_(pumps) {}

    void HideButtons() override {}
    void HideReport() override {}
    void ShowReportLine(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
    void HideStatus() override {}
    void StartAnimation() override {}
    void StopAnimation() override {}
    void HideAnimation() override {}
    void Repaint() override {}
    void ProcessMessages() override {
        if (pumps_) platform::ProcessMessages();
    }
    bool EndAsked() override { return false; }
    void EndProgram() override {}

private:
    bool pumps_;
};

}  // namespace testing_support
