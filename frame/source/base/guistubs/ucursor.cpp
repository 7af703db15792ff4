/*
 * Counts live wait cursors and hands out one shared cursor object per id.
 */
#include "base/guistubs/ucursor.h"

#include <atomic>
#include <map>
#include <memory>

namespace
{
std::atomic<int32> waitDepth{0};
}

UWaitCursor::UWaitCursor(bool on) : on(on)
{
    if (on) waitDepth++;
}

UWaitCursor::~UWaitCursor()
{
    // Tests the same flag as the constructor, so a cursor created off never lowers the count.
    if (on) waitDepth--;
}

int32 UWaitCursor::getDepth()
{
    return waitDepth.load();
}

UCursor* UCursor::getCursor(int32 id)
{
    static std::map<int32, std::unique_ptr<UCursor>> cursors;
    std::unique_ptr<UCursor>& cursor = cursors[id];
    // Indexing adds an empty entry for a new id, which is filled here once.
    if (!cursor) cursor.reset(new UCursor(id));
    return cursor.get();
}
