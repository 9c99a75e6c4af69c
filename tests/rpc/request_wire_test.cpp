// The requests we build, read back by the stand-in server's strict reader: the
// two sides of the wire must agree on every field.
#include <gtest/gtest.h>

#include <string>

#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "server/Wire.h"

using namespace rpc;

namespace {

TEST(RequestOnTheWire, ServerReadsWhatWeBuild) {
    TParams params;
    params.Item(0).SetKind(pkLiteral);
    params.Item(0).SetValue("ABC");
    params.Item(2).SetKind(pkReference);  // slot 1 stays empty and is skipped
    params.Item(2).SetValue("X(1)");
    params.Item(3).SetKind(pkList);
    for (int k = 0; k <= 1002; ++k) params.Item(3).Mult().SetValue(std::to_string(k), "");
    for (int k = 0; k <= 1000; ++k)
        params.Item(3).Mult().SetValue(std::to_string(k), std::to_string(k) + "^" + std::string(100, 'q'));
    params.Item(4).SetKind(pkList);

    const std::string request = BuildRequest("KRT UPLOAD", "1.0", &params);
    ASSERT_GT(request.size(), 100000u);  // the total field has wrapped
    const standin::Message m = standin::ParseMessage("{NQM}" + request);

    EXPECT_EQ(m.kind, standin::Message::Kind::Request);
    EXPECT_EQ(m.version, "1.0");
    EXPECT_EQ(m.procedure, "KRT UPLOAD");
    ASSERT_EQ(m.params.size(), 4u);
    EXPECT_EQ(m.params[0].kind, '0');
    EXPECT_EQ(m.params[0].value, "ABC");
    EXPECT_EQ(m.params[1].kind, '1');
    EXPECT_EQ(m.params[1].value, "X(1)");
    EXPECT_EQ(m.params[2].kind, '2');
    ASSERT_EQ(m.params[2].entries.size(), 1003u);
    EXPECT_EQ(m.params[2].entries[1000].first, "1000");
    EXPECT_EQ(m.params[2].entries[1000].second, "1000^" + std::string(100, 'q'));
    EXPECT_EQ(m.params[2].entries[1002].second, "");  // sent as the empty-value character
    EXPECT_TRUE(m.params[3].entries.empty());
}

}  // namespace
