#pragma once
// Helpers of the finder tests: a finder over a list of texts, a filter that
// holds the search at one candidate until the finder is asked to stop or
// the test lets it go (no sleeps: the holder spins on atomics), and the
// headless display with the default schemes.

#include "base/containers/cmarray.h"
#include "base/messages/fmessenger.h"
#include "base/strings/fstring.h"
#include "gui/files/cmobjectfilter.h"
#include "gui/files/ufinder.h"
#include "gui/files/ufinderview.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace FinderTesting
{

// Candidates "item0" to "item<n-1>"; the results are copies of them. Each
// candidate names itself as the search location.
class TextFinder : public UFinder
{
public:
    explicit TextFinder(int32 count, CmObjectFilter* filter = nullptr)
    {
        items.ownership = 1;
        for (int32 i = 0; i < count; ++i)
            items.add(new CmString(("item" + std::to_string(i)).c_str()));
        if (filter) addFilter(filter);
    }
    void start(CmObjectFilter*) override { position = 0; }
    CmObject* next() override
    {
        if (position >= items.count()) return nullptr;
        CmObject* item = items.at(position++);
        setSearchLocation(u"walking");
        return item;
    }
    bool addResult(CmObject* object) override { return object && UFinder::addResult(object->clone()); }
    bool getText(CmObject* result, Veltraxon::String& out) override
    {
        if (!result || !result->isA("CmString")) return false;
        out.assign(*static_cast<CmString*>(result));
        return true;
    }

private:
    CmArray items;
    int32 position = 0;
};

// Accepts every candidate; at candidate `holdAt` (1-based) it tells that it
// got there and waits until the finder's stop bit is set or `release`.
class HoldingFilter : public CmObjectFilter
{
public:
    explicit HoldingFilter(int32 holdAt, const char16* name = u"Holding") : holdAt(holdAt), name(name) {}
    bool accept(CmObject*) override
    {
        const int32 seen = ++candidates;
        if (onCandidate) onCandidate(seen);
        if (seen == holdAt)
        {
            reached.store(true);
            while (!released.load() && !(finder && finder->isStopRequested()))
                std::this_thread::yield();
        }
        return true;
    }
    const char16* getName() override { return name; }
    UView* createView() override { return viewMaker ? viewMaker() : nullptr; }
    void prepare(UView*, bool enable) override { prepared += enable ? "+" : "-"; }

    UFinder* finder = nullptr;
    int32 holdAt;
    const char16* name;
    std::atomic<int32> candidates{0};
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
    std::string prepared;
    // Runs on the search's thread for every candidate.
    std::function<void(int32)> onCandidate;
    std::function<UView*()> viewMaker;
};

// Serves the GUI thread's messages until the view's threaded search ended.
inline void waitForSearchEnd(UFinderView& view)
{
    while (view.isSearchRunning())
        UFinderView::serveEvents(true);
    UFinderView::serveEvents(false);
}

// Spins until the filter holds the search.
inline void waitUntilHeld(HoldingFilter& filter)
{
    while (!filter.reached.load())
        std::this_thread::yield();
}

// A search on the GUI thread makes the messenger skip its next delivery:
// a test leaves no skip (nor messages) behind for the next one.
inline void settleMessenger()
{
    if (FMessenger* messenger = FMessenger::instance())
    {
        messenger->deliverMessages();
        messenger->deliverMessages();
    }
}

class HeadlessScope
{
public:
    HeadlessScope()
    {
        UPlatformDisplay::set(&display);
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        UScheme::createDefaultSchemes();
    }
    ~HeadlessScope()
    {
        settleMessenger();
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
    }
    HeadlessScope(const HeadlessScope&) = delete;
    HeadlessScope& operator=(const HeadlessScope&) = delete;

private:
    Platform::HeadlessDisplay display;
};

} // namespace FinderTesting
