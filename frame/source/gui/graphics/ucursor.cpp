/*
 * Makes cursors from resources, theme numbers or cursor files and shares them through one
 * process-wide list keyed by a pair of numbers. getCursor searches that list and creates what is
 * missing, setCursor swaps an entry, and releaseCache empties the list at shut-down. show hands a
 * theme number or a copy of the image to the platform display. The wait cursor objects only touch
 * an atomic count.
 */
#include "gui/graphics/ucursor.h"

#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/cursor.h"
#include "platform/display/display.h"
#include "platform/modules/resourcemap.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace
{

std::atomic<int32> waitDepth{0};

// The position is the standard cursor number, so the order must follow the constants in the class:
// "beam" is 2, kBeam.
const char* const kStandardNames[UCursor::kStandardCount] = {
    "arrow",           "thin-cross",    "beam",
    "cross",           "pointhand",     "movehand",
    "size-horizontal", "size-vertical", "split-horizontal",
    "split-vertical",  "wait",          "pencil",
    "erasor",          "scissor",       "brush",
    "magnifier",       "paint",         "mute",
    "speaker"};

// Theme cursor kind -> platform theme cursor number.
constexpr int32 kThemeKinds[] = {0, 5, 18, 0, 4, 17, 21, 5, 5, 0, 7, 1};

struct CachedCursor
{
    // Standard cursors are kept under their number with 0 as the second key; resources use id and
    // file.
    int32 first;
    int32 second;
    UCursor* cursor; // one reference
};

// Kept reachable until exit; releaseCache empties it at shut-down.
std::vector<CachedCursor>& cache()
{
    static auto* entries = new std::vector<CachedCursor>;
    return *entries;
}

UCursor* cached(int32 first, int32 second, bool standard)
{
    for (const CachedCursor& entry : cache())
        if (entry.first == first && entry.second == second)
        {
            entry.cursor->retain();
            return entry.cursor;
        }
    // A new cursor starts with one reference and gets a second: one stays with the list, the other
    // goes to the caller, who must release it.
    auto* made = standard ? new UCursor(first) : new UCursor(first, second);
    made->retain();
    cache().push_back({first, second, made});
    return made;
}

FTerminator cursorShutdown([]() { UCursor::releaseCache(); }, "UCursor");

// A cursor file is small; anything beyond this is not one.
constexpr int64 kMaxCursorFile = 1 << 20;

} // namespace

UCursor::UCursor() : resource(UResource::kCursor, 0, 0) {}

UCursor::UCursor(int32 number) : resource(UResource::kCursor, number + 1000, 0)
{
    loadResource();
    // Without a picture of its own a standard cursor that has a theme shape
    // shows that: the column header's move and resize cursors.
    if (!image && number == kMoveHand)
        themeCursor = kThemeClosedHand;
    else if (!image && number == kSplitHorizontal)
        themeCursor = kThemeResizeLeftRight;
}

UCursor::UCursor(int32 resourceId, int32 resourceFile)
    : resource(UResource::kCursor, resourceId, uint32(resourceFile))
{
    loadResource();
}

UCursor::UCursor(FStream* stream) : resource(UResource::kCursor, 0, 0)
{
    if (!stream) return;
    std::vector<uint8> bytes;
    uint8 chunk[4096];
    int32 got = 0;
    // The limit is tested before each read, so reading stops at the end of the stream, on an error
    // or once a mebibyte is held. A longer stream is cut there, not refused.
    while (int64(bytes.size()) < kMaxCursorFile && (got = int32(stream->readRaw(chunk, sizeof chunk))) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    Platform::CursorRecord record;
    switch (Platform::readCursorFile(bytes.data(), bytes.size(), record))
    {
    case Platform::CursorFileResult::kImage:
        image = std::make_unique<Platform::CursorRecord>(record);
        owned = true;
        break;
    case Platform::CursorFileResult::kNoImage:
        if (UCursor* arrow = getCursor(kArrow))
        {
            // The arrow's picture is copied, so the reference from getCursor can be given back at
            // once and a later setCursor does not affect this object.
            if (arrow->image) image = std::make_unique<Platform::CursorRecord>(*arrow->image);
            arrow->releaseRef();
        }
        break;
    case Platform::CursorFileResult::kNotACursor:
        break;
    }
}

UCursor::~UCursor() = default;

void UCursor::loadResource()
{
    // The record is copied: nothing keeps the resource loaded.
    Platform::ResourceHandle* handle = resource.getHandle();
    if (!handle) return;
    Platform::CursorRecord record;
    // A negative size would turn into a huge size_t, hence the floor of 0. The handle is released
    // only after parsing, because the parser reads the resource's own bytes.
    if (Platform::parseCursorRecord(Platform::resourceData(handle),
                                    size_t(std::max(0, Platform::resourceSize(handle))), record))
        image = std::make_unique<Platform::CursorRecord>(record);
    resource.releaseHandle(handle);
}

UCursor* UCursor::getCursor(int32 number)
{
    return cached(number, 0, true);
}

UCursor* UCursor::getCursor(int32 resourceId, int32 resourceFile)
{
    return cached(resourceId, resourceFile, false);
}

// A null cursor just drops the entry, so the next getCursor(number) loads the resource again.
// Callers that already hold the old cursor keep it through their own reference.
void UCursor::setCursor(int32 number, UCursor* cursor)
{
    auto& entries = cache();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first == number && it->second == 0)
        {
            it->cursor->releaseRef();
            entries.erase(it);
            break;
        }
    if (!cursor) return;
    cursor->retain();
    entries.push_back({number, 0, cursor});
}

UCursor* UCursor::getCursorByName(const char* name)
{
    if (!name) return nullptr;
    for (int32 i = 0; i < kStandardCount; ++i)
        if (std::strcmp(name, kStandardNames[i]) == 0) return getCursor(i);
    return nullptr;
}

const char* UCursor::getStandardName(int32 number)
{
    return number >= 0 && number < kStandardCount ? kStandardNames[number] : nullptr;
}

UCursor* UCursor::createThemeCursor(int32 kind)
{
    auto* cursor = new UCursor;
    // Kind 5 maps to theme cursor 17; a kind outside the table gives 0. The result is not cached.
    cursor->themeCursor = kind >= 0 && kind < int32(std::size(kThemeKinds)) ? kThemeKinds[kind] : 0;
    return cursor;
}

void UCursor::releaseCache()
{
    std::vector<CachedCursor> held;
    // The list is emptied before the releases run, so code reached from a cursor's destructor
    // finds an empty cache and not one being walked.
    held.swap(cache());
    for (const CachedCursor& entry : held)
        entry.cursor->releaseRef();
}

UWaitCursor::UWaitCursor(bool on) : on(on)
{
    if (on) waitDepth++;
}

UWaitCursor::~UWaitCursor()
{
    // Tests the same flag as the constructor, so an object made with false leaves the count alone.
    if (on) waitDepth--;
}

int32 UWaitCursor::getDepth()
{
    return waitDepth.load();
}

void UCursor::show() const
{
    // The theme number goes before the image. With neither, the default record is sent, the same
    // one showArrow uses.
    Platform::ShownCursor shown;
    if (themeCursor != kNoThemeCursor)
        shown.themeCursor = themeCursor;
    else if (image)
    {
        shown.hasImage = true;
        shown.image = *image;
    }
    UPlatformDisplay::get().showCursor(shown);
}

void UCursor::showArrow()
{
    UPlatformDisplay::get().showCursor(Platform::ShownCursor());
}
