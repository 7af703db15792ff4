#pragma once
// MEventIndexPath names an event by its position below a node: up to ten
// indices, one per level, top-down. It survives the replacement of the objects
// on the way (an undo, a reload), so it can find an event again where a
// pointer could not.

#include "base/object/ftypes.h"

class MDataNode;
class MEditContext;
class MEvent;

class MEventIndexPath
{
public:
    static constexpr int32 kMaxLevels = 10;

    // The event at the path below the node; null when a level is missing.
    MEvent* resolve(MDataNode* node) const;
    // From the event upward through the owners of the nodes that hold it;
    // false for a path deeper than ten levels.
    bool build(MEvent* event);
    // From the event in the context's node upward through the context's
    // parents; false when an event is not found in its node or the path is
    // too deep.
    bool build(MEvent* event, MEditContext* context);

    int32 getCount() const { return count; }
    uint16 getIndex(int32 level) const { return level >= 0 && level < count ? indices[level] : 0; }

    bool operator==(const MEventIndexPath& other) const;
    bool operator!=(const MEventIndexPath& other) const { return !(*this == other); }

private:
    // Stores bottom-up indices top-down.
    bool store(const int32* bottomUp, int32 levels);

    uint16 indices[kMaxLevels] = {};
    uint16 count = 0;
};
