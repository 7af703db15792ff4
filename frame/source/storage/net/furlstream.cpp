#include "storage/net/furlstream.h"

#include "base/files/furl.h"
#include "base/files/furlhandler.h"

CM_IMPLEMENT_CLASS(FUrlStream, NStream, 0);

namespace
{

// How the native file system closes a URL stream: the handler of its URL
// closes it and keeps it; without a handler the connection ends here and the
// caller's reference goes.
bool closeUrlStream(FStream* stream)
{
    if (!stream || !stream->isA("FUrlStream")) return false;
    auto* urlStream = static_cast<FUrlStream*>(stream);
    FUrl* url = urlStream->getUrl();
    if (url && url->findHandler())
    {
        url->getHandler()->close();
        return true;
    }
    urlStream->disconnect();
    urlStream->release();
    return true;
}

const bool closerInstalled = (FUrlHandler::setStreamCloser(&closeUrlStream), true);

} // namespace
