// The upload run's window when a test looks only at the server and the files:
// it shows nothing, and pumps the messages of the thread's event loop.
#pragma once

#include "upload/UploadRun.h"

#include "platform/messages.h"

namespace testing_support {

class QuietRunWindow : public upload::UploadRunWindow {
public:
    void HideButtons() override {}
    void HideReport() override {}
    void ShowReportLine(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
    void HideStatus() override {}
    void StartAnimation() override {}
    void StopAnimation() override {}
    void HideAnimation() override {}
    void Repaint() override {}
    void ProcessMessages() override { platform::ProcessMessages(); }
    bool EndAsked() override { return false; }
    void EndProgram() override {}
};

}  // namespace testing_support
