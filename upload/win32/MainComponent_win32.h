// RPCKavro1 of the main window, made where the system's headers are not, since
// their names clash with the client's own (HKEY_LOCAL_MACHINE).
#pragma once

#include <memory>

namespace rpc { class TRPCKavro; }

namespace upload {

struct ComponentDeleter {
    void operator()(rpc::TRPCKavro* component) const;
};
using MainComponent = std::unique_ptr<rpc::TRPCKavro, ComponentDeleter>;
MainComponent NewMainComponent();

}  // namespace upload
