// The server choice: which server and port the upload utility connects to.
//
// The servers a user may choose are the value names of the server list key
// (kServerListKey), each "name,port"; a text behind a second comma is ignored. An empty
// list gets the default entry written and used; a single entry is taken without a
// window; among several the "Connect To" window lets the user pick one, showing
// its port and network address.
//
// The form holds the list, texts, places and rules; a back end builds the window
// from DesignParts() and does what the form tells its view (rpc/qt for Qt).
#pragma once

#include "platform/forms/Help.h"
#include "platform/forms/Parts.h"
#include "rpc/HostLookup.h"
#include "shared/Names.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rpc {

class TrpcConfigWindow;
// Creates a Connect To window and its form; FormCreate has run.
using ConnectToWindows = std::function<std::unique_ptr<TrpcConfigWindow>()>;

// Returns 1 when a server was taken (the only entry, or OK) and sets `server` and
// `port` to its name and port texts; 2 when the window was left with Cancel (or
// Esc), leaving both texts as they were. While it runs, the application's help
// file is the client agent's; it is put back on every path. Throws
// ESettingUnreadable when the server list cannot be read.
//
// ChooseServerWith makes the window with `newWindow`, even when it is not shown,
// since the window holds the list; each back end defines ChooseServer over its
// own window.
int ChooseServer(std::string& server, std::string& port);
int ChooseServerWith(std::string& server, std::string& port, const ConnectToWindows& newWindow);

// What the Connect To form asks of its window. Parts are named as in
// TrpcConfig::DesignParts().
class TrpcConfigView {
public:
    virtual ~TrpcConfigView() = default;
    // Fills cboServer with the names, in order; none: empties it.
    virtual void SetServers(const std::vector<std::string>& names) = 0;
    virtual void SelectServer(int index) = 0;
    // cboServer's item index, -1 when none is selected; and its text.
    virtual int ServerIndex() const = 0;
    virtual std::string ServerText() const = 0;
    // A value panel's text, in the bold of the window's font at `fontPixels`; a
    // screen reader is told it beside the panel's name.
    virtual void SetValue(const std::string& part, const std::string& text, int fontPixels) = 0;
    // A panel's caption: what the window shows there.
    virtual std::string Caption(const std::string& part) const = 0;
    // How wide `text` comes out in the bold of the window's font at `fontPixels`.
    virtual int TextWidth(const std::string& text, int fontPixels) const = 0;
    virtual void EnablePart(const std::string& part, bool enabled) = 0;
    virtual void FocusPart(const std::string& part) = 0;
    // Shows the window modally, until a handler closes it.
    virtual void ShowModal() = 0;
    virtual void Close(bool ok) = 0;
};

class TrpcConfig {
public:
    static constexpr const char* kName = "rpcConfig";
    static constexpr const char* kCaption = "Connect To";
    // The inside; a fixed dialog without border icons, centred on the screen.
    static constexpr forms::Size kClientSize{304, 161};
    static constexpr int kHelpTopic = 4;
    // The form names "System", which this platform lacks: the default sans-serif
    // font at the font's own size.
    static constexpr int kFontPixels = 13;
    // cboServer's rows when dropped, and its hint.
    static constexpr int kDroppedRows = 6;
    static constexpr const char* kServerHint = "Choose a Server Name";
    // The parts drawn in the bold of the window's font.
    static constexpr const char* kBoldParts[] = {"Panel4", "pnlPort", "btnOk", "btnCancel"};
    // A value panel's text fits inside its bevel with a pixel to spare each side,
    // in a smaller font where this platform's would run past it, down to this size.
    static constexpr int kValueInset = 2;
    static constexpr int kSmallestValuePixels = 8;
    // The size a value panel of `width` shows `text` at.
    static int ValueFontPixels(const TrpcConfigView& view, const std::string& text, int width);

    // The view and help must outlive the form.
    TrpcConfig(TrpcConfigView& view, forms::Help& help) : view_(view), help_(help) {}
    // Released without having been closed: what FormClose would have put back.
    ~TrpcConfig();
    TrpcConfig(const TrpcConfig&) = delete;
    TrpcConfig& operator=(const TrpcConfig&) = delete;

    // Handlers, as the form names them; cboServerClick for a click or a double
    // click in cboServer, or a key that picks another entry. FormCreate shows
    // the value panels' design texts.
    void FormCreate();
    void cboServerClick();
    void butOkClick();
    void butCancelClick();
    // Every way of closing runs it, once.
    void FormClose();
    // btnHelp and F1.
    void btnHelpClick();

    const std::vector<std::string>& ServerList() const { return ServerList_; }
    bool Closed() const { return closed_; }

    static forms::PartList DesignParts();

private:
    friend int ChooseServerWith(std::string& server, std::string& port, const ConnectToWindows& newWindow);

    // Resolves the name into Panel4.
    void ShowAddress(std::string name);
    // In Panel4 or pnlPort.
    void ShowValue(const std::string& part, const std::string& text);

    TrpcConfigView& view_;
    forms::Help& help_;
    std::vector<std::string> ServerList_;
    std::string SavedHelpFile;
    bool closed_ = false;
    // Kept between the handlers and ChooseServer.
    std::string chosenServer_;
    std::string chosenPort_;
    int resultCode_ = 0;
    int resolverSlot_ = 0;
};

// A Connect To window with its form, and the look-up its resolver slot answers
// through.
class TrpcConfigWindow {
public:
    virtual ~TrpcConfigWindow() = default;
    virtual TrpcConfig& Form() = 0;
    virtual HostLookup& Lookup() = 0;
};

}  // namespace rpc
