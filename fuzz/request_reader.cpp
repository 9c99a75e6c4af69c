// The stand-in's reader of the client's messages: the grammar on bytes in memory,
// and the buffered reader on a connection, message after message.
#include "QueuedInput.h"
#include "server/Wire.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

void CheckBounds(const standin::Message& m, std::size_t limit) {
    Check(m.raw.size() <= limit);
    std::size_t entries = 0;
    for (const auto& p : m.params) entries += p.entries.size();
    Check(entries <= standin::kMaxListEntries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        CheckBounds(standin::ParseMessage(bytes), standin::kMaxRequestBytes);
    } catch (const standin::MalformedMessage&) {
    }

    QueuedInput input(data, size);
    if (!input.ok()) return 0;
    standin::WireReader reader(input.socket(), platform::net::kInvalidSocket, true);
    // The first message with the handshake's bound, the rest with a request's, as
    // the server reads them.
    std::size_t limit = standin::kMaxHandshakeBytes;
    for (;;) {
        const auto deadline = platform::net::After(std::chrono::seconds(5));
        if (reader.WaitForMessage(deadline) != standin::WireReader::Status::Ok) break;
        standin::Message m;
        try {
            if (reader.Read(m, deadline, limit) != standin::WireReader::Status::Ok) break;
        } catch (const standin::MalformedMessage&) {
            break;
        }
        CheckBounds(m, limit);
        limit = standin::kMaxRequestBytes;
    }
    return 0;
}
