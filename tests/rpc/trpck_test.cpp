/*
 * Exercises the parameter list of a remote call: TParams grows records on demand, and each record
 * owns a TMult, a list of subscripts and values that keeps insertion order and ignores letter
 * case. The tests fill lists by text, by number and in pieces, empty and refill them, copy them
 * and free them. Most comparisons go through a walk from the first subscript to the last, and a
 * whole-list check sets that walk against the count and the search by subscript. The closing test
 * repeats single steps with one memory allocation after another failing and applies the same check
 * to what is left.
 */
#include "rpc/Trpck.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "rpc/Rpckerr.h"
#include "support/FailingAllocation.h"
#include "support/TempRoot.h"

using namespace rpc;

namespace {

// Follows the list by its own subscripts, each step looking up the one before. An empty string
// marks the end, so an entry whose subscript is empty would stop the walk early; use it only on
// lists without one.
std::vector<std::string> Walk(const TMult& mult) {
    std::vector<std::string> subs;
    for (std::string s = mult.FirstSubscript(); !s.empty(); s = mult.NextSubscript(s, 1)) subs.push_back(s);
    return subs;
}

// Gives each outcome a text of its own, so one comparison covers both the kind of exception and
// its message. EKavroError has its own handler ahead of the general one and yields a fixed word,
// which no expected message matches.
std::string UndefinedMessage(const TMult& mult, const std::string& subscript) {
    try {
        mult.GetValue(subscript);
    } catch (const EKavroError&) {
        return "EKavroError";
    } catch (const platform::Exception& e) {
        return e.what();
    }
    return "no exception";
}

// The message of the EConvertError that `f` throws; "" when it throws none.
std::string Failure(const std::function<void()>& f) {
    // Only EConvertError is turned into text. Another exception passes through and fails the
    // calling test, rather than looking like the expected refusal.
    try {
        f();
    } catch (const platform::EConvertError& e) {
        return e.what();
    }
    return {};
}

// Counts the components it watches as they are freed.
struct FreeWatch : platform::TComponent {
    int freed = 0;
    // Registers this object with the component, which calls Notification below when it is freed.
    // The watch must therefore still exist when the watched components go.
    void Watch(platform::TComponent* component) { component->FreeNotification(this); }

protected:
    void Notification(platform::TComponent*, platform::TOperation operation) override {
        if (operation == platform::opRemove) ++freed;
    }
};

TEST(TMult, SubscriptsIgnoreCaseAndKeepTheirFirstCase) {
    TMult mult;
    mult.SetValue("a", "1");
    mult.SetValue("A", "2");
    // The second SetValue found the entry made by the first: it changed the value but neither
    // added an entry nor altered the stored subscript.
    EXPECT_EQ(mult.Count(), 1);
    EXPECT_EQ(mult.GetValue("a"), "2");
    EXPECT_EQ(mult.FirstSubscript(), "a");
    EXPECT_EQ(mult.IndexOfSubscript("A"), 0);
    EXPECT_EQ(mult.IndexOfSubscript("b"), -1);
}

TEST(TMult, SubscriptsFoldTheAccentedLettersOfTheWorkstationCodePage) {
    // No single offset folds these bytes: the two cases lie 0x20 apart for E acute, 0x10 for S
    // caron and 0x60 for Y diaeresis. The last two rows are also 0x20 apart and must stay
    // separate, so folding by a fixed distance over the whole range would fail here.
    const struct { const char* first; const char* second; bool same; } cases[] = {
        {"\xC9TAGE", "\xE9tage", true},   // E acute
        {"\x8A", "\x9A", true},           // S caron
        {"\x9F", "\xFF", true},           // Y diaeresis
        {"\xD7", "\xF7", false},          // multiplication and division signs are no letters
        {"\xDF", "\xFF", false},          // sharp s has no capital here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TMult mult;
        mult.SetValue(c.first, "1");
        mult.SetValue(c.second, "2");
        EXPECT_EQ(mult.Count(), c.same ? 1 : 2);
        EXPECT_EQ(mult.FirstSubscript(), c.first);
    }
}

TEST(TMult, KeepsInsertionOrder) {
    TMult mult;
    // An order that neither sorting by text nor sorting by number would give, so a sorted list
    // cannot pass.
    for (const char* s : {"10", "2", "1"}) mult.SetValue(s, s);
    mult.SetValue("2", "again");  // replacing does not move the entry
    EXPECT_EQ(Walk(mult), (std::vector<std::string>{"10", "2", "1"}));
    EXPECT_EQ(mult.LastSubscript(), "1");
}

TEST(TMult, NextSubscript) {
    TMult empty;
    EXPECT_EQ(empty.NextSubscript("", 1), "");
    EXPECT_EQ(empty.NextSubscript("", -1), "");
    EXPECT_EQ(empty.FirstSubscript(), "");
    EXPECT_EQ(empty.LastSubscript(), "");

    TMult mult;
    for (const char* s : {"a", "b", "c"}) mult.SetValue(s, "");
    // An empty start means "from outside the list": direction 1 gives the first entry, 0 or -1 the
    // last. From an entry that is present, 1 and -1 step to its neighbours and 0 gives nothing.
    // Running off either end or starting at an unknown subscript gives an empty string. "B" finds
    // "b", since the start is matched without regard to case.
    struct Case {
        const char* start;
        int direction;
        const char* next;
    } cases[] = {
        {"", 1, "a"}, {"", 0, "c"},  {"", -1, "c"}, {"a", 1, "b"}, {"B", 1, "c"}, {"b", -1, "a"},
        {"c", 1, ""}, {"a", -1, ""}, {"b", 0, ""},  {"x", 1, ""},  {"x", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + std::to_string(c.direction));
        EXPECT_EQ(mult.NextSubscript(c.start, c.direction), c.next);
    }
}

TEST(TMult, Assign) {
    TMult mult;
    mult.SetValue("old", "x");
    // Lines get their positions as subscripts, from 0, and the earlier entry "old" is gone.
    mult.Assign(std::vector<std::string>{"l0", "l1", "l2"});
    EXPECT_EQ(Walk(mult), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(mult.GetValue("2"), "l2");

    TMult copy;
    copy.SetValue("gone", "y");
    copy.Assign(mult);
    EXPECT_EQ(Walk(copy), Walk(mult));
    copy.SetValue("0", "changed");
    EXPECT_EQ(mult.GetValue("0"), "l0");  // a copy, not shared
    // Assigning clears the target first, so a list given to itself would lose its entries if the
    // case were not recognised.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), 3);

    mult.Assign(std::vector<std::string>{});
    EXPECT_EQ(mult.Count(), 0);

    platform::TComponent other;
    EXPECT_EQ(Failure([&] { copy.Assign(&other); }), "Cannot assign a TComponent to a TMult");
    EXPECT_EQ(copy.Count(), 0);  // cleared before the type was checked
}

TEST(TParams, ItemGrowsTheSlotListAndStartsUndefined) {
    TParams params;
    // Asking for slot 5 makes the count 6, and a second request below returns the same record. A
    // caller may keep the reference while the list holds the record.
    TParamRecord& fifth = params.Item(5);
    EXPECT_EQ(fifth.Kind(), pkUndefined);
    EXPECT_EQ(fifth.Mult().Name(), "Mult");
    EXPECT_EQ(fifth.Mult().Owner(), &fifth);
    EXPECT_EQ(fifth.Owner(), &params);
    EXPECT_EQ(params.Count(), 6);
    EXPECT_EQ(&params.Item(5), &fifth);
    EXPECT_THROW(params.Item(-1), platform::EListError);

    TParams copy;
    copy.Assign(params);
    EXPECT_EQ(copy.Count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(copy.Item(i).Kind(), pkUndefined);
    // Copying reached every source slot, so the source now holds six records.
    ASSERT_EQ(params.ComponentCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(params.Components(i)->InheritsFrom("TParamRecord"));
}

TEST(TParams, AssignCopiesEveryField) {
    TParams params;
    params.Item(0).SetKind(pkReference);
    params.Item(0).SetValue("ref");
    params.Item(1).SetKind(pkList);
    params.Item(1).Mult().SetValue("K", "v");

    TParams copy;
    // Makes the target longer than the source, ten slots against two, so the count below shows
    // that the surplus slots are dropped.
    copy.Item(9).SetKind(pkLiteral);
    copy.Assign(params);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Item(0).Kind(), pkReference);
    EXPECT_EQ(copy.Item(0).Value(), "ref");
    EXPECT_EQ(copy.Item(1).Kind(), pkList);
    EXPECT_EQ(copy.Item(1).Mult().GetValue("k"), "v");
    EXPECT_NE(&copy.Item(1).Mult(), &params.Item(1).Mult());

    TMult notParams;
    EXPECT_EQ(Failure([&] { copy.Assign(&notParams); }), "Cannot assign a TMult to a TParams");
    EXPECT_EQ(copy.Count(), 0);
    // The cast gives the null pointer a type, which selects the overload taking a component. A
    // null source is refused like one of the wrong type, with "nil" in place of the class name.
    EXPECT_EQ(Failure([&] { copy.Assign(static_cast<platform::TComponent*>(nullptr)); }),
              "Cannot assign a nil to a TParams");
}

TEST(TParams, ClearAndDestroyFreeRecordsAndLists) {
    auto* params = new TParams;
    FreeWatch watch;
    TParamRecord* record = &params->Item(0);
    watch.Watch(record);
    watch.Watch(&record->Mult());
    record->SetKind(pkList);
    params->Clear();
    EXPECT_EQ(watch.freed, 2);
    EXPECT_EQ(params->Count(), 0);
    EXPECT_EQ(params->ComponentCount(), 0);
    // A cleared list can be used again at once: the slot is filled by a new record.
    EXPECT_EQ(params->Item(0).Kind(), pkUndefined);

    record = &params->Item(2);
    watch.Watch(record);
    watch.Watch(&record->Mult());
    watch.Watch(params);
    // Three more are watched since the count stood at 2, so deleting the list must bring it to 5:
    // one notification for each object, with none freed twice or left behind.
    delete params;
    EXPECT_EQ(watch.freed, 5);  // the record, its list and the parameter list itself
}

TEST(TMult, GetValueOfAnAbsentSubscriptNamesItsOwner) {
    TMult unnamed;
    TMult named;
    named.SetName("Lines");
    TParams ownerless;
    platform::TComponent notAComponent;
    auto* foreignOwned = new TParams(&notAComponent);
    testing_support::TempRoot root;  // the components read their settings
    TRPCKavro component;
    component.SetName("RPCKavro1");
    TRPCKavro unnamedComponent;
    unnamedComponent.Params().Item(0);

    // The message follows the owners upwards. Only a list whose record belongs to a TRPCKavro gets
    // the full path, with the slot number in it, as in Param[2]; otherwise the list's own name
    // stands alone. An unnamed object is shown as its class name followed by "_instance".
    struct Case {
        const char* name;
        const TMult& mult;
        std::string message;
    } cases[] = {
        {"unnamed list", unnamed, "TMult_instance[ABC]\r\nis undefined"},
        {"named list", named, "Lines[ABC]\r\nis undefined"},
        {"list of no component", ownerless.Item(0).Mult(), "Mult[ABC]\r\nis undefined"},
        {"list of another owner", foreignOwned->Item(1).Mult(), "Mult[ABC]\r\nis undefined"},
        {"component parameter", component.Params().Item(0).Mult(), "RPCKavro1.Param[0].Mult[ABC]\r\nis undefined"},
        {"unnamed component", unnamedComponent.Params().Item(2).Mult(),
         "TRPCKavro_instance.Param[2].Mult[ABC]\r\nis undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UndefinedMessage(c.mult, "ABC"), c.message);
    }
}

TEST(TMult, ABatchFillsAndWalksInOrder) {
    TMult mult;
    for (int k = 0; k <= 1002; ++k) mult.SetValue(std::to_string(k), "");
    // Stops two short of the first loop, so 1001 and 1002 keep their empty values and the count
    // stays at 1003.
    for (int k = 0; k <= 1000; ++k) mult.SetValue(std::to_string(k), std::to_string(k) + "^line");
    const std::vector<std::string> subs = Walk(mult);
    ASSERT_EQ(subs.size(), 1003u);
    for (int k = 0; k <= 1002; ++k) EXPECT_EQ(subs[static_cast<std::size_t>(k)], std::to_string(k));
    EXPECT_EQ(mult.GetValue("1000"), "1000^line");
    EXPECT_EQ(mult.GetValue("1002"), "");

    // A value given in pieces is the pieces joined, for a present subscript (in
    // its memory, shorter or longer than before) as for a new one.
    mult.SetValue("1000", {"1000", "^", "a longer line than the one before it"});
    mult.SetValue("1", {"1", "^", ""});
    mult.SetValue("NEW", {"", "x", "y"});
    mult.SetValue("new", {"z"});
    EXPECT_EQ(mult.GetValue("1000"), "1000^a longer line than the one before it");
    EXPECT_EQ(mult.GetValue("1"), "1^");
    EXPECT_EQ(mult.GetValue("New"), "z");
    // The 1003 numbers and one new key: "new" and "New" met the entry made as "NEW", whose
    // spelling stays.
    EXPECT_EQ(mult.Count(), 1004);
    EXPECT_EQ(mult.LastSubscript(), "NEW");
}

void ExpectWhole(const TMult& mult);

TEST(TMult, SubscriptsThatLookDecimalAreEachTheirOwn) {
    // Numbers without leading zeros are found by their number; everything else
    // by its folded text. Neither may find the other's entries.
    const std::vector<std::string> subs = {"7",     "07",     "007", "0",  "00", "7a",  "1002", "65535",
                                           "65536", "123456", "-1",  "+1", " 1", "1 ",  "1e3",  ""};
    TMult mult;
    for (const std::string& s : subs) mult.SetValue(s, "v" + s);
    ASSERT_EQ(mult.Count(), subs.size());
    // Goes by position instead of using Walk, because the last subscript is the empty one, which
    // Walk takes for the end. The values carry their own subscript, so an entry found in place of
    // another, such as "07" for "7", shows at once.
    for (std::size_t i = 0; i < subs.size(); ++i) {
        SCOPED_TRACE("[" + subs[i] + "]");
        EXPECT_EQ(mult.IndexOfSubscript(subs[i]), static_cast<int>(i));
        EXPECT_EQ(mult.GetValue(subs[i]), "v" + subs[i]);
    }
    // Letters after digits still fold; a decimal subscript has no other case.
    mult.SetValue("7A", "upper");
    // Position 5 is where "7a" was first added, so "7A" replaced its value and added nothing.
    EXPECT_EQ(mult.IndexOfSubscript("7a"), 5);
    EXPECT_EQ(mult.GetValue("7a"), "upper");
    EXPECT_EQ(mult.Count(), subs.size());
    EXPECT_EQ(mult.IndexOfSubscript("8"), -1);
    EXPECT_EQ(mult.IndexOfSubscript("0007"), -1);
    EXPECT_EQ(UndefinedMessage(mult, "70"), "TMult_instance[70]\r\nis undefined");
}

TEST(TMult, EmptiedAndFilledAgainBehavesAsNew) {
    TMult mult;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        mult.Clear();
        EXPECT_EQ(mult.Count(), 0);
        EXPECT_EQ(mult.FirstSubscript(), "");
        EXPECT_EQ(mult.IndexOfSubscript("0"), -1);
        EXPECT_EQ(mult.IndexOfSubscript("Key"), -1);
        // Another order and letter case every round: the first use of a round decides.
        const std::string key = round % 2 ? "KEY" : "key";
        // Round 1 starts the numbers at 5 and adds 0 to 4 last, so its order is KEY, 5 to 1002, 0
        // to 4, while the other rounds run from 0 to 1002 after the key. Positions left over from
        // the round before would give the wrong neighbours.
        const int first = round == 1 ? 5 : 0;
        mult.SetValue(key, "k");
        for (int k = first; k < 1003; ++k) mult.SetValue(std::to_string(k), "");
        for (int k = 0; k < first; ++k) mult.SetValue(std::to_string(k), "late");
        // The number in the value differs from round to round: subscript 1000 holds 1000, 2001 and
        // then 3002, so a value kept from an earlier round cannot pass for the new one.
        for (int k = 0; k <= 1000; ++k) mult.SetValue(std::to_string(k), std::to_string(round * 1001 + k) + "^line");
        mult.SetValue("Key", "overwritten");
        ASSERT_EQ(mult.Count(), 1004);
        const std::vector<std::string> walk = Walk(mult);
        EXPECT_EQ(walk[0], key);
        EXPECT_EQ(walk[1], std::to_string(first));
        EXPECT_EQ(walk.back(), round == 1 ? "4" : "1002");
        EXPECT_EQ(mult.GetValue("kEy"), "overwritten");
        EXPECT_EQ(mult.GetValue("1000"), std::to_string(round * 1001 + 1000) + "^line");
        EXPECT_EQ(mult.GetValue("1002"), "");
        ExpectWhole(mult);
    }
}

TEST(TParams, ARecordAfterClearIsFreshWhereverItsListWas) {
    TParams params;
    params.Item(0).SetKind(pkList);
    params.Item(0).SetValue(".x");
    params.Item(0).Mult().SetName("Renamed");
    for (int k = 0; k < 1003; ++k) params.Item(0).Mult().SetValue(std::to_string(k), "v");
    params.Item(1).Mult().SetValue("abc", "w");
    params.Clear();
    // Slots 0 and 1 held a renamed list, a long one and a text subscript before the clear; slot 2
    // was never used. All three must look the same now.
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        TParamRecord& record = params.Item(i);
        EXPECT_EQ(record.Kind(), pkUndefined);
        EXPECT_EQ(record.Value(), "");
        EXPECT_EQ(record.Mult().Count(), 0);
        EXPECT_EQ(record.Mult().Name(), "Mult");
        EXPECT_EQ(record.Mult().IndexOfSubscript("0"), -1);
        EXPECT_EQ(record.Mult().IndexOfSubscript("ABC"), -1);
    }
    EXPECT_EQ(params.Count(), 3);
}

// A batch filled by the numbers of its subscripts is the batch filled by their
// texts, whatever the list held or was emptied of before.
TEST(TMult, FilledByNumberAsByText) {
    const std::string longLine(200, 'L');
    struct Case {
        const char* name;
        std::function<void(TMult&)> before;
    };
    const Case cases[] = {
        {"a new list", [](TMult&) {}},
        {"emptied after a batch", [](TMult& m) { m.SetEmptyDecimals(1003); m.Clear(); }},
        {"emptied after other subscripts took the decimals' places",
         [](TMult& m) {
             m.SetEmptyDecimals(1003);
             m.Clear();
             m.SetValue("KEY", "k");
             m.SetValue("7", "seven");
             m.SetValue("x", "");
             m.Clear();
         }},
        {"emptied after a longer list", [](TMult& m) { for (int k = 0; k < 2000; ++k) m.SetValue(std::to_string(k), "v"); m.Clear(); }},
        {"holding entries", [](TMult& m) { m.SetValue("KEY", "k"); m.SetValue("5", "five"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMult byNumber, byText;
        // Both lists get the same history, so a difference found below comes from the way they are
        // filled afterwards.
        c.before(byNumber);
        c.before(byText);
        // Must equal setting "0" to "1002" to empty one by one, also where entries exist: in the
        // last case "5" loses its value "five" but keeps its place right after KEY.
        byNumber.SetEmptyDecimals(1003);
        for (int k = 0; k < 1003; ++k) byText.SetValue(std::to_string(k), "");
        // The first four numbers replace entries of the batch; the other four lie beyond it and
        // are added at the end, so a new list finishes with 1007 entries. Odd numbers get the long
        // line and even ones the short.
        for (std::uint32_t k : {0u, 1u, 999u, 1000u, 1005u, 65535u, 65536u, 123456u}) {
            const std::string line = std::to_string(k) + "^" + (k % 2 ? longLine : "short");
            byNumber.SetValue(k, {std::to_string(k), "^", k % 2 ? std::string_view(longLine) : "short"});
            byText.SetValue(std::to_string(k), line);
        }
        ASSERT_EQ(Walk(byNumber), Walk(byText));
        for (const std::string& sub : Walk(byText)) EXPECT_EQ(byNumber.GetValue(sub), byText.GetValue(sub)) << sub;
        ExpectWhole(byNumber);
    }
}

// Every entry is found where it stands, and the count holds nothing a walk
// cannot reach.
void ExpectWhole(const TMult& mult) {
    const std::vector<std::string> subs = Walk(mult);
    // A mismatch means that an entry is counted but not reached, or the reverse. The assertion
    // leaves only this function, so the caller carries on after the failure.
    ASSERT_EQ(subs.size(), mult.Count());
    for (std::size_t i = 0; i < subs.size(); ++i) {
        // The walk's position and the search by subscript must agree; a search that still pointed
        // to an old place would differ here.
        EXPECT_EQ(mult.IndexOfSubscript(subs[i]), static_cast<int>(i));
        EXPECT_NO_THROW(mult.GetValue(subs[i]));
    }
}

// Makes `step` on a list `setUp` gave once with each of its allocations failing
// in turn, until it succeeds; `check(list, failed)` after every try.
template <typename SetUp, typename Step, typename Check>
void FailEachAllocation(const std::string& what, SetUp setUp, Step step, Check check) {
    // A step that makes three allocations is tried four times: with allocation 0, 1 and 2 failing,
    // and then with n at 3, where nothing fails and the loop ends. Each try starts from a new
    // list, so damage from one does not reach the next.
    for (long n = 0;; ++n) {
        SCOPED_TRACE(what + ", allocation " + std::to_string(n) + " fails");
        TMult mult;
        setUp(mult);
        bool failed = false;
        // Switched on only after setUp, so that the count covers the allocations of the step
        // alone.
        testing_support::FailAllocation(n);
        try {
            step(mult);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // Switched off before the checks, which allocate memory themselves and would otherwise
        // fail in place of the step.
        testing_support::FailAllocation(-1);
        if (n == 0) {
            ASSERT_TRUE(failed) << "every step allocates: the switch failed nothing";
        }
        ExpectWhole(mult);
        check(mult, failed);
        if (!failed) break;
    }
}

TEST(TMult, StaysWholeWhenMemoryRunsOut) {
    const std::string longText(100, 'v');  // beyond the short-string buffer, so copies allocate
    TMult source;
    for (int k = 0; k < 20; ++k) source.SetValue(std::to_string(k) + longText, longText);
    auto one = [](TMult& mult) { mult.SetValue("a", "1"); };

    // A copy cut short may leave any part of the source behind; it is only required that what is
    // there can be walked and found.
    FailEachAllocation(
        "copy", [](TMult& mult) { mult.SetValue("old", "x"); }, [&](TMult& mult) { mult.Assign(source); },
        [](const TMult&, bool) {});
    FailEachAllocation(
        "new entry", one, [&](TMult& mult) { mult.SetValue("new" + longText, longText); },
        [&](const TMult& mult, bool failed) {
            // Adding is all or nothing: after a failure the list still has just "a", and the new
            // subscript is not found.
            EXPECT_EQ(mult.Count(), failed ? 1 : 2);
            EXPECT_EQ(mult.IndexOfSubscript("new" + longText), failed ? -1 : 1);  // never a position past the end
        });
    FailEachAllocation(
        "empty decimals", [](TMult&) {}, [](TMult& mult) { mult.SetEmptyDecimals(40); },
        [](const TMult& mult, bool failed) {
            // Only success fixes the count. After a failure some of the 40 entries may be there,
            // as long as the list is whole.
            if (!failed) EXPECT_EQ(mult.Count(), 40);
        });
    FailEachAllocation(
        "value in pieces", one, [&](TMult& mult) { mult.SetValue("a", {longText, "^", longText}); },
        [&](const TMult& mult, bool failed) {
            // Replacing a value is all or nothing too: either the old "1" is untouched or all 201
            // characters are in place, never the first pieces alone.
            EXPECT_EQ(mult.GetValue("a"), failed ? "1" : longText + "^" + longText);
        });
}

}  // namespace

