// The client's reader of the server's replies: one exchange against a peer whose
// answer is the input, followed by the end of the connection.
#include "QueuedInput.h"
#include "rpc/Rpckerr.h"
#include "rpc/WSockc.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QueuedInput input(data, size);
    if (!input.ok()) return 0;
    try {
        const std::string reply = rpc::ExchangeMessage(input.socket(), "0001000005#BYE#");
        // The data is what came behind the two segment lengths and before the end byte.
        if (reply.size() + 3 > size) std::abort();
    } catch (const rpc::EKavroError&) {
    }
    return 0;
}
