/*
 * Creates and deletes the client component where its full type is known, so its holders need only
 * a forward declaration.
 */
#include "upload/win32/MainComponent_win32.h"

#include "rpc/Trpck.h"

namespace upload {

void ComponentDeleter::operator()(rpc::TRPCKavro* component) const { delete component; }

MainComponent NewMainComponent() {
    MainComponent component(new rpc::TRPCKavro);
    component->SetName("RPCKavro1");
    return component;
}

}  // namespace upload
