// The Connect To window on Qt: widgets built from the form's parts, which the
// form fills and reads (rpc/Rpcconf1).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "platform/forms/qt/QtHelp.h"
#include "rpc/Rpcconf1.h"
#include "rpc/qt/HostLookup_qt.h"

#include <QDialog>
#include <QFont>

#include <string>
#include <vector>

class QComboBox;

namespace rpc {

class TrpcConfigQt : public QDialog, public TrpcConfigWindow, private TrpcConfigView {
    Q_OBJECT
public:
    explicit TrpcConfigQt(QWidget* owner = nullptr);

    TrpcConfig& Form() override { return form_; }
    HostLookup& Lookup() override { return lookup_; }

    // Every way of closing runs FormClose; Esc and the window manager's close
    // (QDialog's reject) press Cancel.
    void done(int result) override;
    void reject() override;

private:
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

    QFont ValueFont(int fontPixels) const;

    QComboBox* cboServer = nullptr;
    forms::qt::PartWidgets widgets_;
    forms::qt::QtHelp help_;
    QtHostLookup lookup_;
    TrpcConfig form_;
};

}  // namespace rpc
