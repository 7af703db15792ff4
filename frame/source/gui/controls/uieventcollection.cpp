#include "gui/controls/uieventcollection.h"

#include <atomic>

namespace
{

std::atomic<UIEventCollection::Handler> handler{nullptr};

} // namespace

void UIEventCollection::fireEvent(UView* view, int32 event)
{
    if (Handler h = handler.load()) h(view, event);
}

UIEventCollection::Handler UIEventCollection::setHandler(Handler newHandler)
{
    return handler.exchange(newHandler);
}
