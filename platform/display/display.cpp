/*
 * Keeps the state of the windows apart from the window system: Display changes a window's record
 * and calls a native hook for the visible effect, and what the system reports comes back through
 * configured, stateReported and pointerSeen. Events wait in one queue, except exposes, which are
 * made on demand from each shown window's update region. HeadlessDisplay fills in the hooks in
 * memory, with foreign hosts, embedded clients and drags supplied by its caller. Calls for an
 * unknown window fail or return an empty value.
 */
#include "platform/display/display.h"

#include "platform/display/dropdata.h"
#include "platform/display/keytranslation.h"
#include "platform/display/overlay.h"

#include <algorithm>
#include <chrono>

namespace Platform
{

Display::~Display() = default;

// Hands out a mutable record even from const methods, since the map owns it through a pointer. The
// record stays at its address until destroyWindow erases it, so it must not be used after that.
Display::WindowRecord* Display::find(WindowId window) const
{
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.get();
}

WindowId Display::createWindow(const PixelRect& frame, const std::string& title, const WindowOptions& options)
{
    if (frame.isEmpty()) return 0;
    auto record = std::make_unique<WindowRecord>();
    record->frame = frame;
    record->title = title;
    record->options = options;
    WindowId window = nextWindow++;
    // The record is not in the map yet, so find fails for this number while the native window is
    // being made; createNative has to work on the record it is given. A failure leaves nothing
    // registered, but the number is used up.
    if (!sizeBackBuffer(window, *record) || !createNative(window, *record)) return 0;
    windows[window] = std::move(record);
    return window;
}

WindowOptions Display::getOptions(WindowId window) const
{
    WindowRecord* record = find(window);
    return record ? record->options : WindowOptions();
}

bool Display::grabInput(WindowId window)
{
    if (!isShown(window)) return false;
    grabbed = window;
    return true;
}

void Display::releaseInput()
{
    grabbed = 0;
}

void Display::destroyWindow(WindowId window)
{
    WindowRecord* record = find(window);
    if (!record) return;
    if (grabbed == window) releaseInput();
    // The native window goes while its record still exists; the erase below frees the record.
    destroyNative(window, *record);
    windows.erase(window);
    // A release still queued ends its press though the window went (a double
    // click that confirmed a dialog): it stays, for no window.
    for (DisplayEvent& event : queue)
        if (event.window == window && event.kind == DisplayEventKind::kButtonRelease) event.window = 0;
    // Must follow the loop above: releases moved to window 0 no longer match and survive, while
    // everything else queued for the window is dropped.
    std::erase_if(queue, [window](const DisplayEvent& event) { return event.window == window; });
}

bool Display::showWindow(WindowId window)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    if (!record->shown)
    {
        record->shown = true;
        showNative(window, *record, true);
    }
    return true;
}

// Has an effect just while the window is hidden, and a later change of size takes the mark back,
// because the buffer drawn into is then replaced.
void Display::drawnBeforeShow(WindowId window)
{
    if (WindowRecord* record = find(window); record && !record->shown) record->drawnHidden = true;
}

bool Display::hideWindow(WindowId window)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    if (record->shown)
    {
        record->shown = false;
        showNative(window, *record, false);
    }
    return true;
}

bool Display::isShown(WindowId window) const
{
    WindowRecord* record = find(window);
    return record && record->shown;
}

PixelRect Display::getFrame(WindowId window) const
{
    WindowRecord* record = find(window);
    return record ? record->frame : PixelRect();
}

// The hook needs the new frame in the record, while configured needs the old one to notice a
// change of size. Going from 200 x 100 to 300 x 100 therefore gives a new back buffer, but a mere
// move keeps the drawn one. An unchanged frame succeeds without calling the hook or queueing an
// event.
bool Display::setFrame(WindowId window, const PixelRect& frame)
{
    WindowRecord* record = find(window);
    if (!record || frame.isEmpty()) return false;
    if (frame == record->frame) return true;
    const PixelRect previous = record->frame;
    record->frame = frame;
    moveNative(window, *record);
    record->frame = previous; // configured compares with the old size
    configured(window, frame);
    return true;
}

bool Display::setHints(WindowId window, const WindowHints& hints)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    record->hints = hints;
    hintsNative(window, *record);
    return true;
}

WindowHints Display::getHints(WindowId window) const
{
    WindowRecord* record = find(window);
    return record ? record->hints : WindowHints();
}

// Passes on the request and leaves the iconified flag alone; the flag follows when stateReported
// is called.
bool Display::iconifyWindow(WindowId window, bool iconify)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    iconifyNative(window, *record, iconify);
    return true;
}

bool Display::deiconifyWindow(WindowId window)
{
    WindowRecord* record = find(window);
    if (!record || !record->iconified) return false;
    iconifyNative(window, *record, false);
    // Cleared at once, without waiting for the report. If the report then brings no other change,
    // stateReported finds nothing new and queues no event.
    record->iconified = false;
    return true;
}

bool Display::maximizeWindow(WindowId window, bool maximize)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    maximizeNative(window, *record, maximize);
    return true;
}

bool Display::activateWindow(WindowId window)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    activateNative(window, *record);
    return true;
}

void Display::activateNative(WindowId, WindowRecord&) {}

void Display::stateReported(WindowId window, bool iconified, bool maximized)
{
    WindowRecord* record = find(window);
    // Repeated reports end here, so a kStateChange event means that at least one of the two flags
    // differs from before.
    if (!record || (record->iconified == iconified && record->maximized == maximized)) return;
    record->iconified = iconified;
    record->maximized = maximized;
    DisplayEvent event;
    event.kind = DisplayEventKind::kStateChange;
    event.window = window;
    event.state = (iconified ? DisplayEvent::kIconified : 0) | (maximized ? DisplayEvent::kMaximized : 0);
    queue.push_back(event);
}

bool Display::isIconified(WindowId window) const
{
    WindowRecord* record = find(window);
    return record && record->iconified;
}

bool Display::isMaximized(WindowId window) const
{
    WindowRecord* record = find(window);
    return record && record->maximized;
}

bool Display::setTitle(WindowId window, const std::string& title)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    record->title = title;
    titleNative(window, *record);
    return true;
}

std::string Display::getTitle(WindowId window) const
{
    WindowRecord* record = find(window);
    return record ? record->title : std::string();
}

Surface* Display::getBackBuffer(WindowId window)
{
    WindowRecord* record = find(window);
    return record ? &record->backBuffer : nullptr;
}

// The list keeps the bare pointer and owns nothing, so an overlay has to be removed before it is
// destroyed. The result tells whether the window exists: a null or already listed overlay changes
// nothing and still gives true.
bool Display::addOverlay(WindowId window, const Overlay* overlay)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    if (overlay &&
        std::find(record->overlays.begin(), record->overlays.end(), overlay) == record->overlays.end())
        record->overlays.push_back(overlay);
    return true;
}

bool Display::removeOverlay(WindowId window, const Overlay* overlay)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    std::erase(record->overlays, overlay);
    return true;
}

const std::vector<const Overlay*>& Display::getOverlays(WindowId window) const
{
    // Static, so that the reference returned for an unknown window stays valid after the call.
    static const std::vector<const Overlay*> none;
    const WindowRecord* record = find(window);
    return record ? record->overlays : none;
}

// Copies the back buffer row by row and lays the overlays on the copy, so the window's own pixels
// stay free of them. The buffer is flushed before its rows are read.
bool Display::readPicture(WindowId window, Image& out) const
{
    WindowRecord* record = find(window);
    if (!record) return false;
    record->backBuffer.flush();
    Surface copy;
    const int32_t width = record->backBuffer.getWidth(), height = record->backBuffer.getHeight();
    if (!copy.create(width, height)) return false;
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(record->backBuffer.getRow(y), width, copy.getRow(y));
    copy.markDirty();
    {
        LaidOverlays laid(record->overlays, copy, {0, 0, width, height});
        copy.flush();
        // Taken inside the block, while laid still exists; its destructor runs after the picture
        // has been made.
        if (!copy.toImage(out)) return false;
    }
    return true;
}

uint64_t Display::createEmbedHost(WindowId, const PixelRect&)
{
    return 0;
}

void Display::placeEmbedHost(uint64_t, const PixelRect&) {}

void Display::destroyEmbedHost(uint64_t) {}

uint64_t Display::getEmbeddedClient(uint64_t) const
{
    return 0;
}

PixelRect Display::getEmbedHostFrame(uint64_t) const
{
    return PixelRect();
}

std::vector<WindowId> Display::getWindowsIn(uint64_t host) const
{
    std::vector<WindowId> list;
    // Without this, host 0 would match the windows that have no foreign parent.
    if (!host) return list;
    for (const auto& [id, record] : windows)
        if (record->options.foreignParent == host) list.push_back(id);
    return list;
}

bool Display::setClipboardText(const std::string& utf8)
{
    // The same text goes under both names, so a reader asking for either type finds it.
    clipboardData = {{"UTF8_STRING", utf8}, {kClipboardTextType, utf8}};
    clipboardHeld = true;
    return true;
}

// Builds four forms of one list of paths: the URI list, the file managers' form and the plain
// paths under both text types. If the URI list is "X\r\nY\r\n", the second form becomes
// "copy\nX\nY": the line break goes in front of each entry, and the loop ends when start reaches
// the end of the list. No paths give an empty map.
std::map<std::string, std::string> Display::clipboardFileOffers(const std::vector<std::string>& paths)
{
    if (paths.empty()) return {};
    const std::string uris = DropData::writeUriList(paths);
    // The file managers' list ends without a line break.
    std::string copied = "copy";
    std::string text;
    for (size_t start = 0; start < uris.size();)
    {
        const size_t end = uris.find("\r\n", start);
        copied += '\n';
        // When the last line has no break, end is npos and the length is huge; substr cuts it to
        // what is left.
        copied += uris.substr(start, end - start);
        start = end == std::string::npos ? uris.size() : end + 2;
    }
    for (const std::string& path : paths)
    {
        if (!text.empty()) text += '\n';
        text += path;
    }
    return {{kClipboardUriListType, uris},
            {kClipboardCopiedFilesType, copied},
            {"UTF8_STRING", text},
            {kClipboardTextType, text}};
}

bool Display::setClipboardFiles(const std::vector<std::string>& paths)
{
    // An empty list of paths leaves the clipboard held with nothing in it, the same state as after
    // clearClipboard.
    clipboardData = clipboardFileOffers(paths);
    clipboardHeld = true;
    return true;
}

// Answers from memory, so the timeout is not used. out is emptied first and stays empty on
// failure. Held text of length zero still gives true here, though clipboardOffers reports it as
// not offered.
bool Display::getClipboardText(std::string& out, int32_t)
{
    out.clear();
    if (!clipboardHeld) return false;
    auto found = clipboardData.find("UTF8_STRING");
    if (found == clipboardData.end()) found = clipboardData.find(kClipboardTextType);
    if (found == clipboardData.end()) return false;
    out = found->second.substr(0, kClipboardMaxBytes);
    return true;
}

bool Display::clearClipboard()
{
    clipboardData.clear();
    clipboardHeld = true;
    return true;
}

bool Display::clipboardOffers(const std::string& type, int32_t)
{
    if (!clipboardHeld) return false;
    // Only what has something in it counts as offered.
    auto offered = [&](const std::string& name)
    {
        auto found = clipboardData.find(name);
        return found != clipboardData.end() && !found->second.empty();
    };
    return offered(type) || (type == kClipboardTextType && offered("UTF8_STRING"));
}

bool Display::invalidate(WindowId window, const PixelRect& rect)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    UpdateRegion added;
    added.add(rect);
    // Clipped before it joins the window's region: in a 100 x 100 window, a rectangle at 90, 90 of
    // 20 x 20 adds just 10 x 10. One wholly outside adds nothing, and the call still succeeds.
    added.intersect({0, 0, record->frame.width, record->frame.height});
    for (const PixelRect& r : added.getRects())
        record->region.add(r);
    return true;
}

// This is what ends an expose. Handing out the event does not shrink the region, so a shown window
// is exposed again and again until its area is validated.
bool Display::validate(WindowId window, const PixelRect& rect)
{
    WindowRecord* record = find(window);
    if (!record) return false;
    record->region.subtract(rect);
    return true;
}

const UpdateRegion* Display::getUpdateRegion(WindowId window) const
{
    WindowRecord* record = find(window);
    return record ? &record->region : nullptr;
}

bool Display::sizeBackBuffer(WindowId, WindowRecord& record)
{
    return record.backBuffer.create(record.frame.width, record.frame.height);
}

// Takes over a frame the window already has, called by setFrame too. An event is queued for a
// plain move as well, but the buffer and the marks about its content are reset for a new size
// only.
void Display::configured(WindowId window, const PixelRect& frame)
{
    WindowRecord* record = find(window);
    if (!record || frame.isEmpty()) return;
    bool resized = frame.width != record->frame.width || frame.height != record->frame.height;
    record->frame = frame;
    if (resized)
    {
        // The new buffer starts transparent; all of it needs drawing.
        sizeBackBuffer(window, *record);
        record->presented = false;
        record->drawnHidden = false;
        // Old rectangles could lie outside a window that shrank, so the region starts over before
        // the whole window is added.
        record->region.clear();
        invalidate(window, {0, 0, frame.width, frame.height});
    }
    DisplayEvent event;
    event.kind = DisplayEventKind::kConfigure;
    event.window = window;
    event.area = frame;
    queue.push_back(event);
}

// Queued events go first and in order, so a change of size is delivered before the expose for the
// area it uncovered. Exposes come when the queue is empty.
bool Display::nextEvent(DisplayEvent& event)
{
    readEvents();
    if (!queue.empty())
    {
        event = queue.front();
        queue.pop_front();
        return true;
    }
    PixelRect area;
    WindowId window = nextExposed(area);
    if (window == 0) return false;
    event = DisplayEvent();
    event.kind = DisplayEventKind::kExpose;
    event.window = window;
    event.area = area;
    return true;
}

// Starts behind the window served last and wraps round: with windows 1, 2 and 3 and 2 served last,
// it looks at 3, then 1, then 2. A window that is invalidated constantly thus cannot keep the
// others from drawing. Hidden windows are skipped but keep their regions.
WindowId Display::nextExposed(PixelRect& area)
{
    // Taking turns after the last one.
    auto start = windows.upper_bound(lastExposed);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (auto it = pass == 0 ? start : windows.begin(); it != (pass == 0 ? windows.end() : start); ++it)
        {
            if (!it->second->shown || it->second->region.isEmpty()) continue;
            area = it->second->region.getBounds();
            lastExposed = it->first;
            return it->first;
        }
    }
    return 0;
}

bool Display::hasPendingEvents()
{
    // Asked now, the server's connection is looked at too.
    connectionReadable();
    readEvents();
    if (!queue.empty()) return true;
    // The same test as in nextExposed, without moving lastExposed, so asking does not disturb the
    // turns.
    for (const auto& [id, record] : windows)
        if (record->shown && !record->region.isEmpty()) return true;
    return false;
}

// A negative timeout waits without limit, 0 looks once, and a positive one bounds the whole call,
// not each wait. Events of other kinds stay queued in their order. With remove false a queued
// event stays too; an expose stays pending either way, as its region is untouched. kNoInput is
// returned only when an unlimited wait ends without input.
WaitResult Display::waitForEvent(uint32_t kindMask, int64_t timeoutMicros, DisplayEvent& event, bool remove)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout is raised to 0 just to form a valid time; the deadline is not consulted
    // in that case, because left stays -1.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::microseconds(std::max<int64_t>(timeoutMicros, 0));
    // A look without a wait looks at the server's connection too.
    if (timeoutMicros == 0) connectionReadable();
    for (;;)
    {
        readEvents();
        for (auto it = queue.begin(); it != queue.end(); ++it)
        {
            if (!(kindMask & eventKindBit(it->kind))) continue;
            event = *it;
            if (remove) queue.erase(it);
            return WaitResult::kEvent;
        }
        if (kindMask & eventKindBit(DisplayEventKind::kExpose))
        {
            PixelRect area;
            if (WindowId window = nextExposed(area))
            {
                event = DisplayEvent();
                event.kind = DisplayEventKind::kExpose;
                event.window = window;
                event.area = area;
                return WaitResult::kEvent;
            }
        }
        int64_t left = -1;
        if (timeoutMicros >= 0)
        {
            left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            // Comes after the queue and the regions were looked at, so even a timeout of 0 finds
            // what is already there and then returns without waiting.
            if (left <= 0) return WaitResult::kTimeout;
        }
        // What comes may not be what was asked for: look again until the time is up.
        if (!waitForInput(left)) return left < 0 ? WaitResult::kNoInput : WaitResult::kTimeout;
    }
}

// Looks at the queue alone, so an expose that exists just as a region is not found. matches is
// called for events of the asked kinds only, and nothing is removed.
bool Display::hasQueuedEvent(uint32_t kindMask, const std::function<bool(const DisplayEvent&)>& matches)
{
    connectionReadable();
    readEvents();
    return std::any_of(queue.begin(), queue.end(), [&](const DisplayEvent& queued)
                       { return (kindMask & eventKindBit(queued.kind)) && matches(queued); });
}

HeadlessDisplay::HeadlessDisplay() : HeadlessDisplay({ScreenInfo{24, 32, {0, 0, 1920, 1080}}}) {}

HeadlessDisplay::HeadlessDisplay(std::vector<ScreenInfo> screens) : screens(std::move(screens)) {}

void HeadlessDisplay::setScreens(std::vector<ScreenInfo> newScreens)
{
    // Replaced before the event is posted, so whoever handles it reads the new screens.
    screens = std::move(newScreens);
    DisplayEvent event;
    event.kind = DisplayEventKind::kScreensChanged;
    postEvent(event);
}

ScreenInfo HeadlessDisplay::getScreen(int32_t index) const
{
    if (index < 0 || index >= getScreenCount()) return ScreenInfo();
    return screens[size_t(index)];
}

void HeadlessDisplay::present(WindowId window, const PixelRect& area)
{
    // Nothing is drawn; the calls are written down in order, and those for unknown windows are
    // left out.
    if (exists(window)) presented.emplace_back(window, area);
}

bool HeadlessDisplay::createNative(WindowId, WindowRecord& record)
{
    // A child of a host that is not there cannot be made.
    return !record.options.foreignParent || hasForeignWindow(record.options.foreignParent);
}

void HeadlessDisplay::addForeignHost(uint64_t host, const PixelRect& frame, bool compositing)
{
    // 0 stands for no host and is ignored. Adding a known host again replaces its frame and its
    // compositing flag.
    if (host) foreignHosts[host] = {frame, compositing};
}

PixelRect HeadlessDisplay::getForeignFrame(uint64_t host) const
{
    auto found = foreignHosts.find(host);
    return found == foreignHosts.end() ? PixelRect() : found->second.frame;
}

bool HeadlessDisplay::getForeignOrigin(uint64_t host, int32_t& x, int32_t& y) const
{
    auto found = foreignHosts.find(host);
    if (found == foreignHosts.end()) return false;
    x = found->second.frame.x;
    y = found->second.frame.y;
    return true;
}

bool HeadlessDisplay::isCompositingHost(uint64_t host) const
{
    auto found = foreignHosts.find(host);
    return found != foreignHosts.end() && found->second.compositing;
}

uint64_t HeadlessDisplay::createEmbedHost(WindowId window, const PixelRect& frame)
{
    if (!exists(window)) return 0;
    const uint64_t host = nextEmbedHost++;
    // The host starts with client 0, meaning empty, until addEmbeddedClient fills it.
    embedHosts[host] = EmbedHost{window, frame, 0};
    return host;
}

void HeadlessDisplay::placeEmbedHost(uint64_t host, const PixelRect& frame)
{
    auto found = embedHosts.find(host);
    if (found != embedHosts.end()) found->second.frame = frame;
}

uint64_t HeadlessDisplay::getEmbeddedClient(uint64_t host) const
{
    auto found = embedHosts.find(host);
    return found == embedHosts.end() ? 0 : found->second.client;
}

PixelRect HeadlessDisplay::getEmbedHostFrame(uint64_t host) const
{
    auto found = embedHosts.find(host);
    return found == embedHosts.end() ? PixelRect() : found->second.frame;
}

bool HeadlessDisplay::addEmbeddedClient(uint64_t host, uint64_t client)
{
    auto found = embedHosts.find(host);
    if (found == embedHosts.end()) return false;
    // The first client keeps its place: a second one is not taken, yet the call returns true
    // because the host exists.
    if (found->second.client == 0) found->second.client = client;
    return true;
}

// Needs a client in the host. The event goes to the window the host was made in and carries the
// host's number, so the receiver can tell several hosts apart.
bool HeadlessDisplay::focusEmbeddedClient(uint64_t host)
{
    auto found = embedHosts.find(host);
    if (found == embedHosts.end() || found->second.client == 0) return false;
    DisplayEvent event;
    event.kind = DisplayEventKind::kEmbeddedFocus;
    event.window = found->second.window;
    event.embedHost = host;
    postEvent(event);
    return true;
}

void HeadlessDisplay::showNative(WindowId window, WindowRecord& record, bool show)
{
    // A window that appears is exposed whole, as a server would do.
    if (show) invalidate(window, {0, 0, record.frame.width, record.frame.height});
}

} // namespace Platform

namespace Platform
{

// Plays the scripted steps against the tracker. Moves over A and then B followed by a release give
// moved(A), left(A), moved(B), dropped(B). A window that was entered hears either left or dropped
// at the end, and a script that runs out counts as cancelled. result stays 0 unless something was
// dropped.
DragOutcome HeadlessDisplay::runDrag(WindowId, const DragOffer& offer, DragTracker& tracker, int32_t& result)
{
    result = 0;
    offeredTypes = offer.types;
    WindowId over = 0;
    std::vector<DragStep> steps;
    // Swapped out before playing, so each script serves one drag, and a script set from within a
    // tracker call waits for the next.
    steps.swap(dragScript);
    for (const DragStep& step : steps)
    {
        switch (step.kind)
        {
        case DragStep::kMove:
            if (over && over != step.window) tracker.left(over);
            over = step.window;
            if (over) tracker.moved(over, step.x, step.y, step.modifiers);
            break;
        case DragStep::kRelease:
            // Released over no window: there is nobody to tell, so left is not called.
            if (!over) return DragOutcome::kRefused;
            if (!tracker.canDrop())
            {
                tracker.left(over);
                return DragOutcome::kRefused;
            }
            result = tracker.dropped(over, step.x, step.y, step.modifiers);
            return DragOutcome::kDropped;
        case DragStep::kEscape:
            if (over) tracker.left(over);
            return DragOutcome::kCancelled;
        }
    }
    if (over) tracker.left(over);
    return DragOutcome::kCancelled;
}

bool HeadlessDisplay::readDropData(WindowId, const std::string& type, std::vector<uint8_t>& out)
{
    auto found = dropData.find(type);
    if (found == dropData.end()) return false;
    out = found->second;
    return true;
}

} // namespace Platform

namespace Platform
{

bool Display::warpPointer(int32_t, int32_t)
{
    return false;
}

bool Display::beginSystemMove(WindowId, int32_t, int32_t, int32_t)
{
    return false;
}

// Without a server's keymap the key is looked up in the US layout.
uint32_t Display::keysymAtLevel0(uint32_t keycode) const
{
    return usLayoutKeysym(keycode);
}

bool Display::lastSeenPointer(int32_t& x, int32_t& y, uint32_t& buttons) const
{
    if (!pointerWasSeen) return false;
    x = seenX;
    y = seenY;
    buttons = seenButtons;
    return true;
}

// Finds where the given press ended. Only the latest releases are kept, as many as releasesSeen
// has places, so an old press gives false just like one still held. The outputs are written on
// success only.
bool Display::releaseAfterPress(uint64_t press, int32_t& x, int32_t& y, uint32_t& modifiers)
{
    // A release the server sent before the pointer's state was last asked
    // for waits in the connection still.
    connectionReadable();
    readEvents();
    for (const SeenRelease& release : releasesSeen)
        if (press != 0 && release.press == press)
        {
            x = release.x;
            y = release.y;
            modifiers = release.modifiers;
            return true;
        }
    return false;
}

// Must compare with the old seenButtons before storing the new one. A press runs from the first
// button down to the last one up: button states 0, 1, 3, 2, 0 count as one press and one release,
// placed where the last button came up. A release with no press counted before it is not recorded.
void Display::pointerSeen(int32_t x, int32_t y, uint32_t buttons, uint32_t modifiers)
{
    if (seenButtons == 0 && buttons != 0) ++pressesSeen;
    if (seenButtons != 0 && buttons == 0 && pressesSeen != 0)
    {
        releasesSeen[nextRelease] = SeenRelease{pressesSeen, x, y, modifiers};
        // Wraps round, so the next release overwrites the oldest once the places are full.
        nextRelease = (nextRelease + 1) % releasesSeen.size();
    }
    pointerWasSeen = true;
    seenX = x;
    seenY = y;
    seenButtons = buttons;
}

} // namespace Platform
