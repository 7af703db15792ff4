#include "media/browser/applyclientstate.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"

namespace WzMedia
{

ApplyClientState::ApplyClientState(ISelectMediaClient* client) : client(client) {}

ApplyClientState::~ApplyClientState()
{
    setPath(nullptr);
}

void ApplyClientState::setPath(FPath* newPath)
{
    if (newPath == path) return;
    if (path) path->releaseRef();
    path = newPath;
    if (path) path->addRef();
}

void ApplyClientState::apply(const std::string& native)
{
    FMessage message("applySelection");
    message.setObject("path", new FNPath(FNPath::fromNative(native, FPath::kFile)), 1);
    notify(message);
}

void ApplyClientState::reset()
{
    setPath(nullptr);
    if (client) client->revert();
}

bool ApplyClientState::notify(FMessage& message)
{
    if (!message.isMessage("applySelection")) return false;
    auto* given = dynamic_cast<FNPath*>(message.getObject("path"));
    std::string native;
    if (!given || !given->toNative(native) || native.empty()) return false;
    setPath(given);
    if (client) client->select(native);
    return true;
}

} // namespace WzMedia
