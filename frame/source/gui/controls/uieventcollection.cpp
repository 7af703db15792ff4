#include "gui/controls/uieventcollection.h"

#include <atomic>
#include <vector>

namespace
{

std::atomic<UIEventCollection::Handler> handler{nullptr};

struct Entry
{
    const UView* view;
    int32 event;
    UIEventExecutor* executor;
};

// Made on first use and never destroyed: views destroyed by static
// destructors still find it.
std::vector<Entry>& entries()
{
    static auto* list = new std::vector<Entry>;
    return *list;
}

// The views whose events are being fired, innermost last, each marked when
// it is destroyed meanwhile.
struct Firing
{
    const UView* view;
    bool gone;
};

std::vector<Firing>& firing()
{
    static auto* list = new std::vector<Firing>;
    return *list;
}

bool isRegistered(const UView* view, const UIEventExecutor* executor)
{
    for (const Entry& entry : entries())
        if (entry.view == view && entry.executor == executor) return true;
    return false;
}

} // namespace

void UIEventCollection::fireEvent(UView* view, int32 event)
{
    // An executor may end in the view's destruction: the ones still due are
    // held while the event runs, and once the view is gone neither they nor
    // the handler hear of it.
    std::vector<UIEventExecutor*> due;
    for (const Entry& entry : entries())
        if (entry.view == view && entry.event == event)
        {
            entry.executor->retain();
            due.push_back(entry.executor);
        }
    firing().push_back({view, false});
    const size_t level = firing().size() - 1;
    for (UIEventExecutor* executor : due)
    {
        if (!firing()[level].gone && isRegistered(view, executor)) executor->execute(view, event);
        executor->release();
    }
    const bool gone = firing()[level].gone;
    firing().pop_back();
    if (gone) return;
    if (Handler h = handler.load()) h(view, event);
}

UIEventCollection::Handler UIEventCollection::setHandler(Handler newHandler)
{
    return handler.exchange(newHandler);
}

bool UIEventCollection::addExecutor(UView* view, int32 event, UIEventExecutor* executor)
{
    if (!view || !executor || event < 0 || event >= kEventCount) return false;
    executor->retain();
    entries().push_back({view, event, executor});
    return true;
}

UIEventExecutor* UIEventCollection::findExecutor(const UView* view, int32 event, int32 index)
{
    for (const Entry& entry : entries())
        if (entry.view == view && entry.event == event && index-- == 0) return entry.executor;
    return nullptr;
}

int32 UIEventCollection::countExecutors(const UView* view)
{
    int32 n = 0;
    for (const Entry& entry : entries())
        if (entry.view == view) ++n;
    return n;
}

void UIEventCollection::stopExecutors(UView* view, bool atOnce)
{
    std::vector<UIEventExecutor*> due;
    for (const Entry& entry : entries())
        if (entry.view == view)
        {
            entry.executor->retain();
            due.push_back(entry.executor);
        }
    for (UIEventExecutor* executor : due)
    {
        executor->stopExecution(atOnce);
        executor->release();
    }
}

void UIEventCollection::forgetView(const UView* view)
{
    for (Firing& level : firing())
        if (level.view == view) level.gone = true;
    std::vector<UIEventExecutor*> gone;
    auto& list = entries();
    for (auto it = list.begin(); it != list.end();)
        if (it->view == view)
        {
            gone.push_back(it->executor);
            it = list.erase(it);
        }
        else
            ++it;
    // Released after the list is consistent: an executor's destructor may
    // destroy further views.
    for (UIEventExecutor* executor : gone)
        executor->release();
}
