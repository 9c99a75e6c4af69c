/*
 * Takes the user's server choice from the stored list and hands back a name and port.
 * ChooseServerWith drives it: it opens the resolver slot, loads the list into the form, and fills
 * and shows the window when there is more than one entry. The handlers keep the choice in the
 * form's own members, which outlast the closing of the window, and ChooseServerWith copies them
 * out at the end. Address look-ups handle window messages while they wait, so a handler can run
 * inside another one's call.
 */
#include "rpc/Rpcconf1.h"

#include "rpc/Nqmut1.h"
#include "rpc/RpcNet.h"
#include "shared/MFunStr.h"
#include "shared/Names.h"

namespace rpc {

using forms::FindPart;
using forms::PartKind;

namespace {

// The entry "alpha,9200,old" gives "alpha" here and "9200" from PortPart.
std::string NamePart(const std::string& entry) { return Piece(entry, ",", 1); }
std::string PortPart(const std::string& entry) { return Piece(entry, ",", 2); }

}  // namespace

// A part that names a parent is placed inside it. The values sit one pixel from their panel's
// right edge: 184 - 1 - 118 puts Panel4 at 65 in Panel1, and 95 - 1 - 59 puts pnlPort at 35 in
// Panel3.
forms::PartList TrpcConfig::DesignParts() {
    forms::PartList parts{
        // The drop-down keeps the height its toolkit gives it.
        forms::MakePart("cboServer", PartKind::DropDown, "", {8, 16, 281, 21}),
        // The status line along the bottom: the address part, with its value on
        // the right, then the port part likewise. Captions keep left of the
        // values they name.
        forms::MakePart("Panel2", PartKind::Panel, "", {0, kClientSize.height - 24, kClientSize.width, 24}),
        forms::MakePart("Panel1", PartKind::Panel, "Address:", {1, 1, 184, 22}, "Panel2"),
        forms::MakePart("Panel4", PartKind::Panel, "255.255.255.255", {184 - 1 - 118, 1, 118, 20}, "Panel1"),
        forms::MakePart("Panel3", PartKind::Panel, "Port:", {1 + 184, 1, 95, 22}, "Panel2"),
        forms::MakePart("pnlPort", PartKind::Panel, "99999", {95 - 1 - 59, 1, 59, 20}, "Panel3"),
        forms::MakePart("btnOk", PartKind::Button, "&OK", {5, 104, 89, 25}),
        forms::MakePart("btnCancel", PartKind::Button, "&Cancel", {109, 104, 89, 25}),
        forms::MakePart("btnHelp", PartKind::Button, "&Help", {208, 104, 89, 25}),
    };
    auto& server = FindPart(parts, "cboServer");
    server.tabOrder = 0;
    server.accessibleName = "Server";
    server.accessibleDescription = kServerHint;
    FindPart(parts, "Panel2").accessibleName = "Selected server";
    FindPart(parts, "Panel4").accessibleName = "Address";
    FindPart(parts, "Panel4").align = forms::Align::Centre;
    FindPart(parts, "pnlPort").accessibleName = "Port";
    FindPart(parts, "pnlPort").align = forms::Align::Centre;
    auto& ok = FindPart(parts, "btnOk");
    ok.tabOrder = 1;
    ok.isDefault = true;
    ok.buttonKind = forms::ButtonKind::Ok;
    auto& cancel = FindPart(parts, "btnCancel");
    cancel.tabOrder = 2;
    cancel.isCancel = true;
    cancel.buttonKind = forms::ButtonKind::Cancel;
    auto& help = FindPart(parts, "btnHelp");
    help.tabOrder = 3;
    help.buttonKind = forms::ButtonKind::Help;
    return parts;
}

TrpcConfig::~TrpcConfig() {
    if (!closed_) help_.SetHelpFile(SavedHelpFile);
}

void TrpcConfig::FormCreate() {
    // Must be read before the next call replaces it; FormClose or the destructor puts this one
    // back.
    SavedHelpFile = help_.HelpFile();
    // The client agent's help file.
    help_.SetHelpFile(ReadSetting(HKEY_LOCAL_MACHINE, kKavroKey, "KavroDr") + "\\pendix.hlp");
    ServerList_.clear();
    const forms::PartList parts = DesignParts();
    for (const char* value : {"Panel4", "pnlPort"}) ShowValue(value, FindPart(parts, value).caption);
}

// Steps down one pixel at a time until the text fits. A panel 118 wide leaves 114: a text
// measuring 126 at 13, 117 at 12 and 108 at 11 is shown at 11. At the smallest size the text is
// accepted even if it is still too wide.
int TrpcConfig::ValueFontPixels(const TrpcConfigView& view, const std::string& text, int width) {
    const int room = width - 2 * kValueInset;
    int pixels = kFontPixels;
    while (pixels > kSmallestValuePixels && view.TextWidth(text, pixels) > room) --pixels;
    return pixels;
}

void TrpcConfig::ShowValue(const std::string& part, const std::string& text) {
    view_.SetValue(part, text, ValueFontPixels(view_, text, FindPart(DesignParts(), part).place.width));
}

void TrpcConfig::cboServerClick() {
    const int index = view_.ServerIndex();
    // The list is empty once the form has closed, and the index is -1 with nothing selected.
    if (closed_ || index < 0 || index >= int(ServerList_.size())) return;
    const std::string& entry = ServerList_[std::size_t(index)];
    chosenPort_ = PortPart(entry);
    ShowValue("pnlPort", chosenPort_);
    chosenServer_ = NamePart(entry);
    // The port panel is already up to date here, since butOkClick reads it. The address comes last
    // because its look-up may wait, and OK can be used meanwhile.
    view_.EnablePart("btnOk", true);
    ShowAddress(chosenServer_);
}

// The name is taken by value because a click during the wait assigns chosenServer_. If entry 0 is
// being looked up and the user picks entry 2, the inner call gets -1 and shows the refusal; the
// outer one then finds 2 instead of 0 and goes round again with entry 2's name.
void TrpcConfig::ShowAddress(std::string name) {
    for (;;) {
        const int index = view_.ServerIndex();
        std::string address;
        const int status = ResolveHostAddress(resolverSlot_, name, address);
        // A pick made while this look-up waited was refused ("Call in Progress");
        // the entry now selected is looked up in its place, so the panel never
        // ends showing the address of a server other than the one selected.
        const int now = view_.ServerIndex();
        if (status == 0 && !closed_ && now != index && now >= 0 && now < int(ServerList_.size())) {
            name = NamePart(ServerList_[std::size_t(now)]);
            continue;
        }
        ShowValue("Panel4", address);
        return;
    }
}

void TrpcConfig::butOkClick() {
    resultCode_ = 1;
    // Both texts are read before Close, because FormClose empties the list and the port panel.
    chosenServer_ = view_.ServerText();
    chosenPort_ = view_.Caption("pnlPort");
    view_.Close(true);
}

void TrpcConfig::butCancelClick() {
    // With 2, ChooseServerWith leaves the caller's texts alone.
    resultCode_ = 2;
    chosenServer_ = view_.ServerText();
    chosenPort_ = view_.Caption("pnlPort");
    view_.Close(false);
}

void TrpcConfig::FormClose() {
    if (closed_) return;
    view_.SetServers({});
    ShowValue("pnlPort", "");
    ServerList_.clear();
    ServerList_.shrink_to_fit();
    help_.SetHelpFile(SavedHelpFile);
    // Makes a second call do nothing and tells the destructor that the help file is already back.
    closed_ = true;
}

void TrpcConfig::btnHelpClick() { help_.HelpContext(kHelpTopic); }

int ChooseServerWith(std::string& server, std::string& port, const ConnectToWindows& newWindow) {
    const std::unique_ptr<TrpcConfigWindow> window = newWindow();
    TrpcConfig& form = window->Form();
    form.resolverSlot_ = OpenResolverSlot(window->Lookup());
    // Closed before the window, whose look-up the slot answers through, goes.
    struct SlotCloser {
        int slot;
        // As a destructor it also runs when reading the list throws.
        ~SlotCloser() { CloseResolverSlot(slot); }
    } closeSlot{form.resolverSlot_};

    std::vector<std::string> names;
    ReadSettingNames(HKEY_LOCAL_MACHINE, kServerListKey, names);
    form.ServerList_ = names;
    // Stands for the single entry, where no handler runs; Cancel changes it to 2.
    form.resultCode_ = 1;

    if (form.ServerList_.empty()) {
        const std::string entry = std::string(kDefaultServerHost) + "," + std::to_string(kDefaultListenerPort);
        // The entry is stored as the value's name with empty data, the form ReadSettingNames reads
        // back next time.
        WriteSetting(HKEY_LOCAL_MACHINE, kServerListKey, entry, "");
        form.ServerList_.push_back(entry);
    }

    if (form.ServerList_.size() == 1) {
        form.chosenServer_ = NamePart(form.ServerList_.front());
        form.chosenPort_ = PortPart(form.ServerList_.front());
    } else {
        std::vector<std::string> shown;
        // Kept in ServerList_ order, since cboServerClick uses the selected index to find the
        // entry.
        for (const std::string& entry : form.ServerList_) shown.push_back(NamePart(entry));
        form.view_.SetServers(shown);
        form.view_.SelectServer(0);
        form.chosenServer_ = NamePart(form.ServerList_.front());
        form.chosenPort_ = PortPart(form.ServerList_.front());
        form.ShowValue("pnlPort", form.chosenPort_);
        form.ShowAddress(form.chosenServer_);
        form.view_.FocusPart("cboServer");
        form.view_.ShowModal();
    }

    if (form.resultCode_ == 1) {
        server = form.chosenServer_;
        port = form.chosenPort_;
    }
    return form.resultCode_;
}

}  // namespace rpc
