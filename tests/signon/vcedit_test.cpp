// Changing a verify code in its window, outside the sign-on: the current code
// typed by the user, help from the server, the default button, access keys and
// the mismatch count. The rules alone are tested on the form (vcedit_form_test).
#include "SignonFixture.h"

#include "signon/VCEdit.h"

#include <QLabel>
#include <QPushButton>

using namespace rpc;
using namespace signon;

namespace {

using namespace signon_test;

class VerifyCodeChange : public SignonTest {
protected:
    int HelpCalls() {
        int calls = 0;
        for (const auto& line : standin().log())
            if (line.find("\"QLN AV HELP\"") != std::string::npos) ++calls;
        return calls;
    }
};

TEST_F(VerifyCodeChange, AUserWithoutAGivenCodeTypesItAndGetsHelpOnce) {
    Serve(false);
    Expect("frmSignon", [](QWidget*) { SignOnWith("PHARM2", "PHARM2PASS!"); });
    TRPCKavro rpc;
    ASSERT_FALSE(Connect(rpc));
    platform::testing::Reset();

    TVCEdit editor;
    editor.SetRPCKavro(&rpc);
    std::vector<std::string> notes;
    Expect("frmVCEdit", [&](QWidget* w) {
        auto* oldCode = Part<QLineEdit>(w, "edtOldVC");
        auto* newCode = Part<QLineEdit>(w, "edtNewVC");
        auto* ok = Part<QPushButton>(w, "btnOK");
        EXPECT_EQ(w->windowTitle(), "Change TOLVANE Verify Code");
        EXPECT_TRUE(oldCode->isEnabled());
        EXPECT_EQ(Focused(), oldCode);
        for (const char* name : {"edtOldVC", "edtNewVC", "edtConfirmVC"}) {
            EXPECT_EQ(Part<QLineEdit>(w, name)->echoMode(), QLineEdit::Password) << name;
            EXPECT_EQ(Part<QLineEdit>(w, name)->width(), 121) << name;
        }

        // Help twice: the server is asked once, and the text is kept.
        for (int i = 0; i < 2; ++i) {
            Answer();
            const auto before = platform::testing::ShownBoxes().size();
            Press(Qt::Key_H, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([before] { return platform::testing::ShownBoxes().size() > before; }));
        }
        EXPECT_EQ(HelpCalls(), 1);

        // The access keys of the three captions.
        const std::pair<Qt::Key, const char*> keys[] = {
            {Qt::Key_N, "edtNewVC"}, {Qt::Key_F, "edtConfirmVC"}, {Qt::Key_O, "edtOldVC"}};
        for (auto [key, field] : keys) {
            Press(key, Qt::AltModifier);
            EXPECT_EQ(Focused()->objectName().toStdString(), field);
        }

        // A mismatch, then the new code edited and left: the count starts again.
        Type("pharm2pass!");
        Press(Qt::Key_Tab);
        Type("PHARM2PASS!");
        EXPECT_FALSE(ok->isDefault());
        Press(Qt::Key_Return);  // OK is not the default yet: nothing happens
        EXPECT_TRUE(w->isVisible());
        Press(Qt::Key_Tab);
        Type("PHARM2PASS");
        Answer();
        Press(Qt::Key_Return);
        notes.push_back("count " + std::to_string(editor.MismatchCount()));
        Press(Qt::Key_N, Qt::AltModifier);
        Type("PHARM2PASS!");
        Press(Qt::Key_Tab);
        notes.push_back("count " + std::to_string(editor.MismatchCount()));

        // Typed in small letters, the current code differs as typed from the new
        // one, so the server is asked; it sees the same code twice and refuses.
        Type("PHARM2PASS!");
        EXPECT_TRUE(ok->isDefault());
        Answer();
        Press(Qt::Key_Return);
        notes.push_back("new '" + newCode->text().toStdString() + "' focus " + Focused()->objectName().toStdString());

        // Emptying a field takes the default away again.
        Press(Qt::Key_O, Qt::AltModifier);
        Press(Qt::Key_Delete);
        notes.push_back(std::string("default ") + (ok->isDefault() ? "yes" : "no"));
        Type("PHARM2PASS!");
        Press(Qt::Key_Tab);
        Type("FRESH2CODE!");
        Press(Qt::Key_Tab);
        Type("FRESH2CODE!");
        Answer();
        Press(Qt::Key_Return);
    });
    EXPECT_TRUE(editor.ChangeVC());
    EXPECT_EQ(notes, (std::vector<std::string>{"count 1", "count 0", "new '' focus edtNewVC", "default no"}));
    const std::string help = "Enter your current verify code first.\r\nEnter a new verify code and then confirm it.\r\r"
                             "Enter 8 to 20 characters, with at least one letter and one digit or punctuation mark.";
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              help,
                              help,
                              "Your VERIFY code was not changed.\rThe confirmation code does not match.  Try again.\r",
                              "Your VERIFY code was not changed.\rThe new code is the same as the current one.\r",
                              "Your VERIFY CODE has been changed",
                          }));
    EXPECT_EQ(editor.HelpText(), help);
}

}  // namespace
