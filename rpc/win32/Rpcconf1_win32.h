// The Connect To window on Win32: a fixed dialog built from the form's parts,
// which the form fills and reads (rpc/Rpcconf1). The form speaks to it before
// the window is shown, so what it sets is kept and shown when the window is made.
#pragma once

#include "platform/forms/win32/HelpWindow_win32.h"
#include "platform/forms/win32/Win32Forms.h"
#include "rpc/Rpcconf1.h"
#include "rpc/win32/HostLookup_win32.h"

#include <map>
#include <string>
#include <vector>

namespace rpc {

class TrpcConfigWin32 final : public forms::win32::PartDialog, public TrpcConfigWindow, private TrpcConfigView {
public:
    TrpcConfigWin32();

    TrpcConfig& Form() override { return form_; }
    HostLookup& Lookup() override { return lookup_; }

private:
    void Created() override;
    void Clicked(const std::string& part) override;
    void Picked(const std::string& part) override;
    bool HelpPressed() override;
    UINT PanelEdge(const std::string& part) override;

    void SetServers(const std::vector<std::string>& names) override;
    void SelectServer(int index) override;
    int ServerIndex() const override;
    std::string ServerText() const override;
    void SetValue(const std::string& part, const std::string& text, int fontPixels) override;
    std::string Caption(const std::string& part) const override;
    int TextWidth(const std::string& text, int fontPixels) const override;
    void EnablePart(const std::string& part, bool enabled) override;
    void FocusPart(const std::string& part) override;
    void ShowModal() override;
    void Close(bool ok) override;

    void ShowServers();
    void ShowValue(const std::string& part);

    struct Value {
        std::string text;
        int fontPixels = 0;
    };
    // What the form set; shown while the window is up.
    std::vector<std::string> servers_;
    int selected_ = -1;
    std::map<std::string, Value> values_;
    std::map<std::string, bool> enabled_;
    std::string focus_;
    bool shown_ = false;

    // The program's help at this window's topic; where the workstation has no
    // help file, a plain word that there is none.
    forms::win32::Win32Help help_;
    Win32HostLookup lookup_;
    TrpcConfig form_;
};

}  // namespace rpc
