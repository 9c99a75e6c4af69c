// The upload utility's about box: the program file's name, product name and
// version from its version block, its date and time, and its own CRC-32.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QLocale>
#include <QString>

#include <string>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmTolvaneAbout : public QDialog {
    Q_OBJECT
public:
    // `programFile` is the file described; empty: the running program's file.
    explicit TfrmTolvaneAbout(QWidget* owner = nullptr, const QString& programFile = {});

    void FormCreate();
    // Reads the version block of the program file, and sets lblDate.
    virtual void ReadVersionInfo(std::string& version, std::string& productName);

    const QString& ProgramFile() const { return programFile_; }

private:
    void PlaceBottomLine();

    QString programFile_;

    QFrame* Panel1;
    QLabel* TolvaneLogo;
    QLabel* ProgramIcon;
    QLabel* lblProductName;
    QLabel* lblGovStatement;
    QPlainTextEdit* Memo1;
    QLabel* lblVersion;
    QLabel* lblDate;
    QLabel* lblCRC;
    QPushButton* OKButton;
};

// Creates the about box, shows it modally and frees it when it has closed, also
// when showing it failed.
void ShowAbout();

// "About " + the file's name without its folder, and without its extension when
// it has one ("...\KRT_VENDOR_UPLOAD.exe" and ".../KRT_VENDOR_UPLOAD" both give
// "About KRT_VENDOR_UPLOAD").
QString AboutCaption(const QString& programFile);

// A file time as the box shows it: "mmmm dd, yyyy hh:nn", the month's full name
// in the locale's language, hours 00 to 23 ("March 05, 2001 14:07").
QString AboutDateText(const QDateTime& localTime, const QLocale& locale);
