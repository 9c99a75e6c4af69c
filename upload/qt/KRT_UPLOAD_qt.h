// The main window on Qt: widgets and menus built from the form's parts, which
// the form shows, hides and fills (upload/KRT_UPLOAD).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "upload/KRT_UPLOAD.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QPlainTextEdit;
namespace rpc { class TRPCKavro; }

namespace upload {

class TForm1Qt : public QMainWindow, private TForm1View {
    Q_OBJECT
public:
    // As TForm1's: `files` is where the start-up check reads and `runFiles` what
    // the upload run deletes (the drive folder's unless a test steps in); both
    // must outlive the window. Throws what the client component's creation throws
    // (a stored port that is not a number).
    explicit TForm1Qt(QWidget* parent = nullptr, StartupCheckFiles& files = DriveCheckFiles(),
                      UploadRunFiles& runFiles = DriveRunFiles());
    ~TForm1Qt() override;

    TForm1& Form() { return *form_; }
    // The client component the window owns, RPCKavro1.
    rpc::TRPCKavro& Component() { return *RPCKavro1; }
    const TForm1& Form() const { return *form_; }

    // The report as the window shows it, one line a paragraph.
    std::vector<std::string> ReportLines() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetCaption(const std::string& caption) override;
    void ShowPart(const std::string& part, bool shown) override;
    void SetText(const std::string& part, const std::string& text) override;
    void ClearReport() override;
    void AddReportLine(const std::string& line) override;
    void PlayAnimation(const std::string& part, bool playing) override;
    void Repaint() override;

    forms::qt::QtApplication application_;
    std::unique_ptr<rpc::TRPCKavro> RPCKavro1;
    forms::qt::PartWidgets widgets_;
    std::map<std::string, QAction*> actions_;
    QPlainTextEdit* Memo1 = nullptr;
    std::unique_ptr<TForm1> form_;
};

}  // namespace upload
