// The sign-on message window on Win32: a resizable dialog built from the form's
// parts.
#pragma once

#include "platform/forms/win32/Win32Forms.h"
#include "signon/frmSignonMessage.h"

namespace signon {

class TfrmSignonMsgWin32 final : public forms::win32::PartDialog, private TfrmSignonMsgView {
public:
    TfrmSignonMsgWin32();
    // Before ShowModal, or while it shows.
    void Add(const std::vector<std::string>& lines);

private:
    void Created() override;
    void Clicked(const std::string& part) override;
    void Resized(forms::Size inside) override;
    std::optional<COLORREF> TextBackground(const std::string& part) override;
    // Panel1: a lowered inner bevel only; Panel2: none.
    UINT PanelEdge(const std::string& part) override { return part == "Panel1" ? BDR_SUNKENINNER : 0; }

    void AddLines(const std::vector<std::string>& lines) override;
    void PlacePart(const std::string& part, const forms::Rect& place) override;
    void Close() override { End(IDOK); }

    TfrmSignonMsg form_;
    std::vector<std::string> waiting_;
};

}  // namespace signon
