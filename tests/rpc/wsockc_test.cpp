/*
 * Pins down, character by character, the text a remote procedure call is sent as. The small
 * packers come first: a text behind its decimal length, a version behind a length byte, then the
 * header and the call part. BuildRequest is then checked as a whole, which nests these pieces
 * under one five-digit total and appends a section for each list parameter. Building writes into
 * the caller's parameters, so the tables of cases fill a new TParams for each case. The last test
 * covers requests refused with an EKavroError instead of being sent with a wrong length.
 */
#include "rpc/WSockc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"

using namespace rpc;

using namespace std::string_literals;

namespace {

// Literal parameters whose items make a parameter text of exactly `length` chars.
void FillLiterals(TParams& params, std::size_t length) {
    for (int i = 0; length > 0; ++i) {
        // An item takes 3 length digits, 1 kind digit and its value, so 1002 is the largest, with
        // a value of 998. The remainder left for the last item must be at least 4, or item - 4
        // wraps around. A length of 99995 gives 99 full items and one of 797.
        const std::size_t item = std::min<std::size_t>(length, 1002);
        params.Item(i).SetKind(pkLiteral);
        params.Item(i).SetValue(std::string(item - 4, 'v'));
        length -= item;
    }
}

// The lengths nest: 18 is the flag, name and caret (13) plus the empty parameter text's 00000. 33
// is the header (10), the call part's own prefix (5) and those 18. 43 adds the version piece (5)
// and the main part's prefix (5).
const std::string kNoParams = "00043|\x03" "1.0" "00033" "007NQM;;;;" "00018" "0ORDER CHECK^" "00000";

TEST(PackField, PrefixesTheLengthInWidthDigits) {
    struct Case {
        std::string text;
        int width;
        std::string prefix;
    } cases[] = {
        {"NQM;;;;", 3, "007"},
        {"", 3, "000"},
        {"", 5, "00000"},
        {std::string(999, 'x'), 3, "999"},
        {std::string(1000, 'x'), 3, "000"},  // only the last digits fit
        {std::string(1004, 'x'), 3, "004"},
        {std::string(100001, 'x'), 5, "00001"},
        {"ab", 24, std::string(23, '0') + "2"},
    };
    for (const Case& c : cases) {
        // The trace gives the size and not the text, which can run to 100001 characters.
        SCOPED_TRACE(std::to_string(c.text.size()) + " chars, width " + std::to_string(c.width));
        EXPECT_EQ(PackField(c.text, c.width), c.prefix + c.text);
    }
}

TEST(PackVersion, LengthByteThenText) {
    // The literal is split after \x05 because a hex escape would otherwise swallow the digits that
    // follow it.
    EXPECT_EQ(PackVersion("1.124"), "|\x05" "1.124");
    EXPECT_EQ(PackVersion(""), "|\x01" "0");
    // The length is one byte, so 256 wraps to 0. PackVersion lets that through, while BuildRequest
    // refuses a version of that size. The s suffix keeps the NUL byte, where a plain literal would
    // end.
    EXPECT_EQ(PackVersion(std::string(256, 'v')), "|\0"s + std::string(256, 'v'));
}

TEST(BuildHeaderAndCallPart, PackTheirFields) {
    EXPECT_EQ(BuildHeader("NQM", "", "", ""), "007NQM;;;;");
    EXPECT_EQ(BuildHeader("a", "bc", "", "d"), "008a;bc;;d;");
    EXPECT_EQ(BuildCallPart("ORDER CHECK", "", false), "000180ORDER CHECK^00000");
    // The leading 1 says that a list is among the parameters. 15 counts "1X^" (3), the inner
    // prefix (5) and the parameter text (7).
    EXPECT_EQ(BuildCallPart("X", "0040ABC", true), "000151X^000070040ABC");
}

TEST(BuildRequest, WorkedExampleWithLiteralAndList) {
    TParams params;
    params.Item(0).SetKind(pkLiteral);
    params.Item(0).SetValue("ABC");
    params.Item(1).SetKind(pkList);
    params.Item(1).Mult().SetValue("1", "first");
    params.Item(1).Mult().SetValue("2", "");

    const std::string request = BuildRequest("ORDER CHECK", "1.0", &params);
    // The length before a parameter includes its kind digit: 004 covers "0ABC" and 003 covers
    // "2.x". The list's entries come after the main part, outside its 46 but inside the total: 5 +
    // 5 + 46 + 23 = 79.
    const std::string expected = "00079" "|\x03" "1.0" "00046" "007NQM;;;;"
                                 "00031" "1ORDER CHECK^" "00013" "0040ABC" "0032.x"
                                 "0011" "005first" "0012" "001\x01" "000";
    EXPECT_EQ(request, expected);
    EXPECT_EQ(("{NQM}" + request).size(), 89u);

    // The builder leaves its changes in the caller's parameters, and they rebuild the same.
    EXPECT_EQ(params.Item(1).Value(), ".x");
    // An empty list value is sent as the single byte \x01, and the list then holds that byte. It
    // is no longer empty at the next build, so it goes out unchanged and the text is the same.
    EXPECT_EQ(params.Item(1).Mult().GetValue("2"), "\x01");
    EXPECT_EQ(BuildRequest("ORDER CHECK", "1.0", &params), expected);
}

// A null pointer, no items and nothing but undefined items must all give the same text, with list
// flag 0 and a parameter text of 00000.
TEST(BuildRequest, WorkedExampleWithoutParameters) {
    EXPECT_EQ(BuildRequest("ORDER CHECK", "1.0", nullptr), kNoParams);
    EXPECT_EQ(kNoParams.size(), 48u);

    TParams empty;
    EXPECT_EQ(BuildRequest("ORDER CHECK", "1.0", &empty), kNoParams);

    TParams undefinedOnly;
    undefinedOnly.Item(3);  // slots 0 to 2 stay empty, 3 is undefined
    EXPECT_EQ(BuildRequest("ORDER CHECK", "1.0", &undefinedOnly), kNoParams);
}

TEST(BuildRequest, EmptyVersionIsSentAsZero) {
    EXPECT_EQ(BuildRequest("P", "", nullptr), "00031|\x01" "0" "00023" "007NQM;;;;" "00008" "0P^00000");
}

TEST(BuildRequest, ListsAndTheirSections) {
    // Procedure "P", empty version: the total counts the version piece (3), the
    // main part (5 + 10 + 5 + 8 + parameter text) and the list section.
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*fill)(TParams&);
        std::string request;
    } cases[] = {
        {"empty list still closes",
         [](TParams& p) { p.Item(0).SetKind(pkList); },
         "00040" "|\x01" "0" "00029" "007NQM;;;;" "00014" "1P^" "00006" "0032.x" "000"},
        {"two lists in parameter order, scalars between change only the parameter text",
         [](TParams& p) {
             // Each list closes with its own 000, and both sections follow the complete main part.
             // The undefined item adds nothing, so the parameter text is 6 + 5 + 6 = 17.
             p.Item(0).SetKind(pkList);
             p.Item(0).Mult().SetValue("b", "1");
             p.Item(1).SetKind(pkReference);
             p.Item(1).SetValue("X");
             p.Item(2).SetKind(pkUndefined);
             p.Item(3).SetKind(pkList);
             p.Item(3).Mult().SetValue("a", "22");
         },
         "00071" "|\x01" "0" "00040" "007NQM;;;;" "00025" "1P^" "00017" "0032.x" "0021X" "0032.x"
         "001b0011" "000" "001a00222" "000"},
        {"walk stops at an empty first subscript",
         [](TParams& p) {
             // An empty subscript would be written as 000, the same three digits that close a
             // list, so the walk ends there and later entries are not sent.
             p.Item(0).SetKind(pkList);
             p.Item(0).Mult().SetValue("", "lost");
             p.Item(0).Mult().SetValue("1", "also lost");
         },
         "00040" "|\x01" "0" "00029" "007NQM;;;;" "00014" "1P^" "00006" "0032.x" "000"},
        {"walk stops at an empty subscript further on",
         [](TParams& p) {
             p.Item(0).SetKind(pkList);
             p.Item(0).Mult().SetValue("1", "sent");
             p.Item(0).Mult().SetValue("", "stop");
             p.Item(0).Mult().SetValue("3", "not sent");
         },
         "00051" "|\x01" "0" "00029" "007NQM;;;;" "00014" "1P^" "00006" "0032.x" "0011004sent" "000"},
        {"a list value of its own is replaced by .x",
         [](TParams& p) {
             p.Item(0).SetKind(pkList);
             p.Item(0).SetValue("ignored");
         },
         "00040" "|\x01" "0" "00029" "007NQM;;;;" "00014" "1P^" "00006" "0032.x" "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParams params;
        c.fill(params);
        EXPECT_EQ(BuildRequest("P", "", &params), c.request);
    }
}

TEST(BuildRequest, AListEmptiedAndFilledAgainBuildsAsAFreshOne) {
    // As the upload fills its batch: 1003 empty subscripts, most overwritten, the
    // list emptied by the call and filled again in its own memory.
    auto fill = [](TParams& p, int batch) {
        p.Item(0).SetKind(pkList);
        for (int k = 0; k <= 1002; ++k) p.Item(0).Mult().SetValue(std::to_string(k), "");
        const int lines = batch == 1 ? 3 : 1001;  // a short last batch leaves old values' memory unused
        // Value lengths vary with k % 7, so that refilled values differ in size from those they
        // replace. Batch 1 with k = 2 gives 1003^"q"!!.
        for (int k = 0; k < lines; ++k)
            p.Item(0).Mult().SetValue(std::to_string(k), std::to_string(batch * 1001 + k) + "^\"q\"" + std::string(k % 7, '!'));
    };
    TParams reused;
    for (int batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE(batch);
        TParams fresh;
        fill(fresh, batch);
        fill(reused, batch);
        EXPECT_EQ(BuildRequest("KRT UPLOAD", "0", &reused), BuildRequest("KRT UPLOAD", "0", &fresh));
        // At most subscripts 0 to 1000 receive a line, so 1002 is still empty when the request is
        // built and ends up as \x01.
        EXPECT_EQ(reused.Item(0).Mult().GetValue("1002"), "\x01");
        // Clearing at the end of the round means batch 0 fills an unused list, and batches 1 and 2
        // fill one that has been emptied.
        reused.Clear();
    }
}

TEST(BuildRequest, ItemLengthLimits) {
    TParams params;
    params.Item(0).SetKind(pkLiteral);
    params.Item(0).SetValue(std::string(998, 'v'));
    EXPECT_NE(BuildRequest("P", "0", &params).find("999" "0" + std::string(998, 'v')), std::string::npos);

    // List subscripts and values carry no kind digit, so they may have 999 characters where a
    // literal stops at 998.
    params.Item(0).SetKind(pkList);
    params.Item(0).Mult().SetValue(std::string(999, 's'), std::string(999, 'w'));
    const std::string request = BuildRequest("P", "0", &params);
    EXPECT_NE(request.find("999" + std::string(999, 's') + "999" + std::string(999, 'w') + "000"),
              std::string::npos);
}

TEST(BuildRequest, TotalKeepsItsLastFiveDigits) {
    // 120 entries of "004" + 4-char subscript + "999" + 999-char value = 120 * 1009 chars.
    TParams params;
    params.Item(0).SetKind(pkList);
    // Starting at 1000 keeps each subscript four characters long, which the size calculation
    // relies on.
    for (int i = 1000; i < 1120; ++i) params.Item(0).Mult().SetValue(std::to_string(i), std::string(999, 'v'));
    const std::string request = BuildRequest("P", "0", &params);
    const std::size_t total = request.size() - 5;
    ASSERT_GE(total, 100000u);
    // The total is 121080 for the entries, 3 for the closing 000 and 37 for the version piece and
    // main part, 121120 in all, so the prefix reads 21120. The list section has no length field of
    // its own, and this overflow is not refused.
    EXPECT_EQ(request.substr(0, 5), std::to_string(total).substr(std::to_string(total).size() - 5));
}

// The limits apply at each level of nesting. With procedure "P" the call part adds 8 to the
// parameter text, so 99995 becomes 100003. The main part adds 15 more, so 99980 passes as a call
// part of 99988 and fails as 100003. A caret is refused in the name because a caret marks where
// the name ends.
TEST(BuildRequest, RefusesFieldsItsPrefixesCannotDescribe) {
    struct Case {
        const char* name;
        std::string procedure;
        std::string version;
        void (*fill)(TParams&);
        int code;
        std::string action;
    } cases[] = {
        {"literal of 999", "P", "0",
         [](TParams& p) {
             p.Item(0).SetKind(pkLiteral);
             p.Item(0).SetValue(std::string(999, 'v'));
         },
         kErrRequestTooLong, "Param[0] value: 999 characters, 1 over the limit of 998"},
        {"reference of 1200", "P", "0",
         [](TParams& p) {
             p.Item(1).SetKind(pkReference);
             p.Item(1).SetValue(std::string(1200, 'v'));
         },
         kErrRequestTooLong, "Param[1] value: 1200 characters, 202 over the limit of 998"},
        {"list value of 1000", "P", "0",
         [](TParams& p) {
             p.Item(0).SetKind(pkList);
             p.Item(0).Mult().SetValue("7", std::string(1000, 'v'));
         },
         kErrRequestTooLong, "Param[0].Mult[7] value: 1000 characters, 1 over the limit of 999"},
        {"subscript of 1000", "P", "0",
         [](TParams& p) {
             p.Item(0).SetKind(pkList);
             // A valid entry goes first so that the reported position is 1, counted from 0. An
             // overlong subscript is named by its position, whereas an overlong value is named by
             // its subscript.
             p.Item(0).Mult().SetValue("0", "x");
             p.Item(0).Mult().SetValue(std::string(1000, 's'), "x");
         },
         kErrRequestTooLong, "Param[0].Mult entry 1 subscript: 1000 characters, 1 over the limit of 999"},
        {"version of 256", "P", std::string(256, '1'), [](TParams&) {}, kErrRequestTooLong,
         "RpcVersion: 256 characters, 1 over the limit of 255"},
        {"parameter text beyond five digits", "P", "0",
         [](TParams& p) {
             // 100 items of 1002 chars.
             for (int i = 0; i < 100; ++i) {
                 // Each item is within its own limit here; just their sum, 100 * 1002, is too
                 // long.
                 p.Item(i).SetKind(pkLiteral);
                 p.Item(i).SetValue(std::string(998, 'v'));
             }
         },
         kErrRequestTooLong, "parameter text: 100200 characters, 201 over the limit of 99999"},
        {"call part beyond five digits", "P", "0",
         [](TParams& p) { FillLiterals(p, 99995); },
         kErrRequestTooLong, "call part: 100003 characters, 4 over the limit of 99999"},
        {"main part beyond five digits", "P", "0",
         [](TParams& p) { FillLiterals(p, 99980); },
         kErrRequestTooLong, "main part: 100003 characters, 4 over the limit of 99999"},
        {"caret in the procedure name", "KRT^UPLOAD", "0", [](TParams&) {}, kErrCaretInName,
         "procedure name KRT^UPLOAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParams params;
        c.fill(params);
        try {
            BuildRequest(c.procedure, c.version, &params);
            // Reached when BuildRequest returns normally; without it, a case that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const EKavroError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.ActionText(), c.action);
            // The general text depends on the code alone, while the action text names the field
            // and its sizes.
            EXPECT_EQ(e.ErrorText(), NetErrorText(c.code));
        }
    }
}

}  // namespace
