// The about box on Qt: widgets built from the form's parts, which the form fills
// and places (upload/frmTolvaneAbout).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "upload/frmTolvaneAbout.h"

#include <QDateTime>
#include <QDialog>
#include <QLocale>
#include <QString>

#include <memory>
#include <string>

namespace upload {

class TfrmTolvaneAboutQt : public QDialog, private TfrmTolvaneAboutView {
    Q_OBJECT
public:
    // `programFile` is the file described; empty: the running program's file.
    explicit TfrmTolvaneAboutQt(QWidget* owner = nullptr, const QString& programFile = {});
    ~TfrmTolvaneAboutQt() override;

    const TfrmTolvaneAbout& Form() const { return *form_; }

private:
    void SetCaption(const std::string& caption) override;
    void SetText(const std::string& part, const std::string& text) override;
    void PlacePart(const std::string& part, const forms::Rect& place) override;
    void SetPartFont(const std::string& part, const forms::Font& font) override;
    void PlaceWindow(forms::Point topLeft) override;

    forms::qt::QtTextMeasure measure_;
    forms::qt::QtScreens screens_;
    forms::qt::QtCalendar calendar_;
    forms::qt::PartWidgets widgets_;
    std::unique_ptr<TfrmTolvaneAbout> form_;
};

// The date text with Qt's calendar: the day's month name in `locale`.
QString AboutDateText(const QDateTime& localTime, const QLocale& locale);

}  // namespace upload
