// The division choice's form against a fake view: no toolkit.
#include "platform/dialogs.h"
#include "signon/seldiv.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace signon;

namespace {

using forms::FindPart;

// Stands in for the window: a test sets the marked row, -1 for none, and reads back what the form
// did. An empty closed means that the form has not asked to close.
struct FakeView : TSelDivFormView {
    std::vector<std::string> entries;
    int selected = -1;
    std::optional<bool> closed;  // true: by OK

    void SetEntries(const std::vector<std::string>& e) override { entries = e; }
    int SelectedEntry() const override { return selected; }
    void Close(bool chosen) override { closed = chosen; }
};

// Holds a form with three divisions and a stale choice; FormCreate is left to each test, so one
// can spoil the state first. The view and the state are declared before the form because members
// are built in that order and the form is given both.
class DivisionForm : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        // Queued so that a box raised by the form has an answer waiting; the longest sequence
        // expected below is two boxes.
        for (int i = 0; i < 4; ++i) platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
        // The first line holds the count, and each later one holds name and code as its second and
        // third pieces at the caret. The lower-case name is there for the sorting test.
        state_.DivisionLines = {"3", "^OUTPATIENT PHARMACY^501", "^main pharmacy^500", "^CLINIC (WEST) PHARMACY^502"};
        state_.DivisionCount = 3;
        // Left over from an earlier window: creating this one forgets it.
        state_.SelectedDivision = "OLD (1)";
        state_.SelectedDivisionCode = "1";
    }
    void TearDown() override { platform::testing::Reset(); }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : platform::testing::ShownBoxes()) texts.push_back(box.text);
        return texts;
    }

    FakeView view_;
    DivisionState state_;
    TSelDivForm form_{view_, state_};
};

TEST_F(DivisionForm, CreatingSortsTheEntriesAsAPersonReadsThemAndForgetsAnEarlierChoice) {
    form_.FormCreate();
    // Sorting ignores case: by byte value "main pharmacy" would come after "OUTPATIENT PHARMACY".
    const std::vector<std::string> sorted{"CLINIC (WEST) PHARMACY (502)", "main pharmacy (500)",
                                          "OUTPATIENT PHARMACY (501)"};
    EXPECT_EQ(view_.entries, sorted);
    ASSERT_EQ(form_.Entries().size(), 3u);
    // Code 502 arrived last and now stands first, so the codes move with their names.
    EXPECT_EQ(form_.Entries()[0].code, "502");
    EXPECT_EQ(state_.SelectedDivision, "");
    EXPECT_EQ(state_.SelectedDivisionCode, "");
}

TEST_F(DivisionForm, OkTakesTheMarkedEntryAndItsOwnCode) {
    form_.FormCreate();
    // Taking the code from the first brackets of the shown text would give "WEST"; it has to come
    // from the entry.
    view_.selected = 0;  // a name that holds a bracket
    form_.btnOKClick();
    EXPECT_EQ(view_.closed, std::optional<bool>(true));
    EXPECT_EQ(state_.SelectedDivision, "CLINIC (WEST) PHARMACY (502)");
    EXPECT_EQ(state_.SelectedDivisionCode, "502");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DivisionForm, OkWithNothingMarkedSaysSoAndKeepsTheWindowAndHelpExplains) {
    form_.FormCreate();
    form_.btnOKClick();
    // An optional tests true when it holds any value, even false, so this rules out a close by
    // Cancel as well as by OK.
    EXPECT_FALSE(view_.closed);
    EXPECT_EQ(state_.SelectedDivision, "");
    form_.btnHelpClick();
    EXPECT_FALSE(view_.closed);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "A Division was not selected!",
                           "Select a division from the list and click OK.  A division must be selected in order "
                           "to continue with your signon.  To abort process click on Cancel but signon will NOT "
                           "be completed.",
                       }));
    for (const auto& box : platform::testing::ShownBoxes()) EXPECT_EQ(box.kind, platform::BoxKind::Plain);
}

TEST_F(DivisionForm, CancelClosesWithNoChoice) {
    form_.FormCreate();
    view_.selected = 1;  // marked, yet not taken
    form_.btnCancelClick();
    // Holds a value, and that value is false: the window was closed, without a choice.
    EXPECT_EQ(view_.closed, std::optional<bool>(false));
    EXPECT_EQ(state_.SelectedDivision, "");
    EXPECT_EQ(state_.SelectedDivisionCode, "");
}

TEST_F(DivisionForm, ACountBeyondTheLinesFailsCreationAndLeavesTheListEmpty) {
    // Only four lines exist, the count and three divisions, so a count of 5 runs past them. The
    // three good divisions must not stay behind as a partly filled list.
    state_.DivisionCount = 5;
    EXPECT_ANY_THROW(form_.FormCreate());
    EXPECT_TRUE(view_.entries.empty());
    EXPECT_TRUE(form_.Entries().empty());
    view_.selected = 0;  // whatever the list says, there is nothing to take
    // Row 0 is marked but there are no entries, so OK must check the row against the form's own
    // list and leave the window open.
    form_.btnOKClick();
    EXPECT_FALSE(view_.closed);
    EXPECT_EQ(state_.SelectedDivision, "");
}

// With three entries the first key picks row 0 and End picks row 2. An empty list gives -1, the
// same value that stands for nothing marked.
TEST(DivisionFormRules, TheFirstKeyPicksTheFirstEntryAndEndTheLast) {
    struct Case {
        bool toEnd;
        int count;
        int row;
    } cases[] = {{false, 3, 0}, {true, 3, 2}, {false, 1, 0}, {true, 1, 0}, {false, 0, -1}, {true, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(TSelDivForm::FirstPick(c.toEnd, c.count), c.row) << c.toEnd << c.count;
}

TEST(DivisionFormRules, PartsAreTheDesignedOnesInTheirTabOrder) {
    const auto parts = TSelDivForm::DesignParts();
    std::set<std::string> names;
    // The set would swallow a repeated name and still compare equal below, so each insertion must
    // report a new one.
    for (const auto& part : parts) EXPECT_TRUE(names.insert(part.name).second) << part.name;
    EXPECT_EQ(names, (std::set<std::string>{"DivLabel1", "DivListBox", "btnOK", "btnCancel", "btnHelp"}));
    EXPECT_EQ(FindPart(parts, "DivLabel1").caption, "Must Select Division To Continue Signon!");
    EXPECT_EQ(FindPart(parts, "DivLabel1").focusTarget, "DivListBox");
    EXPECT_EQ(FindPart(parts, "DivListBox").place, (forms::Rect{16, 32, 273, 89}));
    const char* order[] = {"DivListBox", "btnOK", "btnCancel", "btnHelp"};
    // Tab order counts from 0, starting at the list and not at its label.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FindPart(parts, order[i]).tabOrder, i) << order[i];
    EXPECT_TRUE(FindPart(parts, "btnOK").isDefault);
    EXPECT_TRUE(FindPart(parts, "btnCancel").isCancel);
    EXPECT_EQ(FindPart(parts, "btnHelp").buttonKind, forms::ButtonKind::Help);
    EXPECT_STREQ(TSelDivForm::kCaption, "Select Division");
    EXPECT_EQ(TSelDivForm::kOuterSize, (forms::Size{312, 200}));
    EXPECT_EQ(TSelDivForm::kPlace, (forms::Point{372, 214}));
}

}  // namespace
