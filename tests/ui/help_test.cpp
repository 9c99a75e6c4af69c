// The program's help: the help file's own format and what a damaged one is told,
// where the file is found, the help window's form against a fake view, and the
// window itself opened as F1 opens it.
#include "platform/dialogs.h"
#include "platform/forms/HelpBook.h"
#include "platform/forms/HelpWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/HelpWindow.h"
#include "support/ModalWatch.h"
#include "support/ProgramHelp.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using forms::HelpTopic;
namespace fs = std::filesystem;

TEST(HelpBook, TopicsKeepTheirOrderAndParagraphs) {
    // Wrapped lines are joined by one space and lose their indent, so "Pick a" and "  server."
    // give "Pick a server."; a run of blank lines makes a single paragraph break. Lines starting
    // with "#" are dropped even within a topic, a tab may follow the mark, and both line endings
    // are accepted in one file.
    const auto topics = forms::ParseHelpBook(
        "# a note\r\n\r\n@topic 4 Connect To\r\nPick a\r\n  server.\r\n\r\n\r\nThen OK.\r\n"
        "# a note inside\n@topic\t1 TOLVANE Sign-on \nCodes.\n@topic 2 Empty\n");
    ASSERT_EQ(topics.size(), 3u);
    // The context is the number written in the file, not the position, so the first topic here is
    // number 4.
    EXPECT_EQ(topics[0].context, 4);
    EXPECT_EQ(topics[0].title, "Connect To");
    EXPECT_EQ(topics[0].text, "Pick a server.\n\nThen OK.");
    EXPECT_EQ(topics[1].context, 1);
    EXPECT_EQ(topics[1].title, "TOLVANE Sign-on");
    EXPECT_EQ(topics[1].text, "Codes.");
    EXPECT_EQ(topics[2].text, "");
}

TEST(HelpBook, ADamagedFileIsRefusedWithItsLine) {
    // Each row gives a file's bytes and the whole message expected. Line numbers count from 1 and
    // name the offending line, so a repeated topic is reported at its second appearance. A number
    // too large for an int is refused like zero or a word, not wrapped. The last row passes its
    // length, 15, because a plain literal would end at the zero byte.
    const struct {
        std::string bytes;
        const char* said;
    } cases[] = {
        {"", "it holds no topic"},
        {"# only notes\n\n", "it holds no topic"},
        {"text first\n@topic 1 A\n", "line 1: text before the first topic line"},
        {"@topic 1 A\n@topic one B\n", "line 2: a topic line needs a whole number above 0"},
        {"@topic 0 A\n", "line 1: a topic line needs a whole number above 0"},
        {"@topic -3 A\n", "line 1: a topic line needs a whole number above 0"},
        {"@topic 99999999999 A\n", "line 1: a topic line needs a whole number above 0"},
        {"@topic\n", "line 1: a topic line needs a whole number above 0"},
        {"@topic 7\n", "line 1: topic 7 has no title"},
        {"@topic 1 A\nx\n@topic 1 B\n", "line 3: topic 1 comes twice"},
        {std::string("@topic 1 A\nx\0y\n", 15), "it holds a zero byte: it is not a text file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        try {
            forms::ParseHelpBook(c.bytes);
            // Reached only if the parser accepted the bytes without throwing.
            ADD_FAILURE() << "taken";
        } catch (const forms::HelpBookError& e) {
            EXPECT_STREQ(e.what(), c.said);
        }
    }
    // A word that merely begins like the mark is text.
    EXPECT_EQ(forms::ParseHelpBook("@topic 1 A\n@topics are listed\n")[0].text, "@topics are listed");
}

TEST(HelpBook, FoundByNameInTheProgramsFoldersOnly) {
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    const fs::path program = base / "bin", data = base / "share" / "tolvane";
    fs::create_directories(program / "pendix.hlp");  // a folder of the name is no file
    fs::create_directories(data);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the search.
    std::ofstream(data / "PENDIX.HLP") << "@topic 1 A\n";
    const auto folders = forms::HelpFolders(program);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1], data);
    // The name is matched without regard to letter case, but the path returned has the spelling
    // found on disk.
    EXPECT_EQ(forms::FindHelpFile(folders, "pendix.hlp"), data / "PENDIX.HLP");
    EXPECT_EQ(forms::FindHelpFile(folders, "other.hlp"), std::nullopt);
    // Now both folders hold a matching file and the program's own folder wins. The directory and
    // this file differ only in case, so the test needs a file system that tells them apart.
    std::ofstream(program / "Pendix.Hlp") << "@topic 1 B\n";
    fs::remove(program / "pendix.hlp");
    EXPECT_EQ(forms::FindHelpFile(folders, "pendix.hlp"), program / "Pendix.Hlp");
}

// The file the programs ship has a topic for every window, and each names the
// window's messages as the window shows them.
TEST(HelpBook, TheShippedFileHasATopicForEveryWindowAndNamesItsMessages) {
    // Keyed by the help context a window asks for, with texts that must appear word for word in
    // that topic. When a window's message changes, the help file and this table have to follow.
    const std::map<int, std::vector<std::string>> expected{
        {1, {"TOLVANE Sign-on", "Not a valid ACCESS CODE/VERIFY CODE pair.",
             "You must change your VERIFY CODE at this time."}},
        {2, {"Sign-on Properties", "Defaults"}},
        {4, {"Connect To"}},
        {5, {"Select Division", "A Division was not selected!"}},
        {6, {"Change TOLVANE Verify Code", "Your VERIFY code was not changed.",
             "The confirmation code does not match.", "The new code is the same as the current one."}},
        {10, {"DRUG ACCOUNTABILITY UPLOAD UTILITY", "The Security file is not on the computer",
              "The Invoice file is not on the computer.", "The Invoice file did not pass the security check.",
              "Please have the vendor re-transmit the invoice data.", "Prepare invoice for upload",
              "Press the OK button to proceed with the upload.", "INVOICE DATA HAS BEEN TRANSFERRED TO TOLVANE",
              "Sorry, there was an error with the sign-on. Nothing uploaded", "KAVRO ERROR:"}},
    };
    const auto topics = forms::ReadHelpBook(testing_support::ProgramHelpFile());
    for (const auto& [context, texts] : expected) {
        SCOPED_TRACE(context);
        auto topic = std::find_if(topics.begin(), topics.end(), [&](const HelpTopic& t) { return t.context == context; });
        // Must stop here if the topic is absent, since the iterator is dereferenced next.
        ASSERT_NE(topic, topics.end());
        // Title and text are searched together because some expected entries are titles. The
        // parser has already joined wrapped lines, so a message broken over two lines in the file
        // is still found.
        const std::string whole = topic->title + "\n" + topic->text;
        for (const auto& text : texts) EXPECT_NE(whole.find(text), std::string::npos) << text;
    }
}

// Keeps the last value the form passed to each call, so the form's logic can be checked without
// any Qt window.
class FakeHelpView : public THelpFormView {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    void SetTopics(const std::vector<std::string>& titles) override { topics = titles; }
    void PickTopic(int row) override { picked = row; }
    void SetTopic(const std::string& t, const std::vector<std::string>& p) override {
        title = t;
        paragraphs = p;
    }
    void Close() override { closed = true; }
    std::string caption, title;
    std::vector<std::string> topics, paragraphs;
    // Starts at -2 because -1 is a value the form really passes, for "no topic picked"; a call
    // that never came can thus be told from that one.
    int picked = -2;
    bool closed = false;
};

TEST(HelpForm, ShowsTheTopicAskedForAndAnyOtherPicked) {
    const std::vector<HelpTopic> book{{1, "TOLVANE Sign-on", "Type.\n\nPress OK."}, {4, "Connect To", "Pick."}};
    FakeHelpView view;
    // The last argument is a help context, not a row: context 4 is the second topic in the book,
    // so row 1 gets picked.
    THelpForm form(view, book, "/opt/pendix.hlp", 4);
    form.FormCreate();
    EXPECT_EQ(view.topics, (std::vector<std::string>{"TOLVANE Sign-on", "Connect To"}));
    EXPECT_EQ(view.picked, 1);
    EXPECT_EQ(view.caption, "Help - Connect To");
    EXPECT_EQ(view.title, "Connect To");
    EXPECT_EQ(view.paragraphs, (std::vector<std::string>{"Pick."}));
    // The row is an index into the book. The topic's text is split at the blank line, giving the
    // view two paragraphs.
    form.lstTopicsClick(0);
    EXPECT_EQ(view.caption, "Help - TOLVANE Sign-on");
    EXPECT_EQ(view.paragraphs, (std::vector<std::string>{"Type.", "Press OK."}));
    form.lstTopicsClick(5);  // no such row: nothing changes
    EXPECT_EQ(form.Shown(), 0);
    form.btnCloseClick();
    EXPECT_TRUE(view.closed);

    // A topic the file lacks is said, with the file, and the list still offered.
    FakeHelpView lacking;
    THelpForm other(lacking, book, "/opt/pendix.hlp", 9);
    other.FormCreate();
    EXPECT_EQ(other.Shown(), -1);
    // The form clears the selection explicitly, so the list does not suggest that some topic is
    // being shown.
    EXPECT_EQ(lacking.picked, -1);
    EXPECT_EQ(lacking.caption, "Help");
    EXPECT_EQ(lacking.paragraphs, (std::vector<std::string>{
                                      "The help file /opt/pendix.hlp has no topic 9 for this window. "
                                      "Pick a topic from the list."}));
    EXPECT_EQ(lacking.topics.size(), 2u);
}

TEST(HelpWindow, OpensAtTheTopicAndClosesByEscape) {
    // The folder in the setting does not exist here and does not matter: the file is found by its
    // name among the program's own folders.
    platform::ui::App()->SetHelpFile("C:\\Kavro\\pendix.hlp");
    QString caption, title, text, picked;
    // Set up before HelpContext, which returns only once the window has closed. The callback
    // copies everything it needs first and sends Escape last, because that key ends the window.
    testing_support::ModalWatch watch(THelpForm::kName, [&](QWidget* w) {
        caption = w->windowTitle();
        title = w->findChild<QLabel*>("lblTitle")->text();
        text = w->findChild<QPlainTextEdit*>("mmoTopic")->toPlainText();
        auto* list = w->findChild<QListWidget*>("lstTopics");
        if (list->currentItem()) picked = list->currentItem()->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(platform::ui::App()->HelpContext(5));
    // Without this check, a window that never opened would show up only as empty strings below.
    EXPECT_TRUE(watch.Seen());
    EXPECT_EQ(caption, "Help - Select Division");
    EXPECT_EQ(title, "Select Division");
    EXPECT_EQ(picked, "Select Division");
    EXPECT_TRUE(text.contains("A Division was not selected!"));
    // The application object outlives this test, so the setting is cleared for the tests that
    // follow.
    platform::ui::App()->SetHelpFile({});
}

TEST(HelpWindow, ADamagedFileIsSaidAndNoWindowOpens) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("pendix.hlp").toStdString();
    std::ofstream(file) << "@topic 1 A\n@topic 1 B\n";
    // There is no fixture in this file to clear earlier boxes, so the test does it before counting
    // its own.
    platform::testing::Reset();
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
    // Called with a full path, which skips the search by name. The file repeats topic 1, so
    // parsing fails and the result is false.
    EXPECT_FALSE(platform::ui::ShowHelpWindow(file, 1));
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].text,
              "The help file " + file + " cannot be used: line 2: topic 1 comes twice.");
}

}  // namespace
