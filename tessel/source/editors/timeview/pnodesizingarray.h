#pragma once
// How far the events of each context reach while a gesture moves or sizes
// them, so that the parts holding them can grow in the same undoable edit.
// A gesture fills one array while it prepares its commands (one record per
// context, widened by every event), then asks it once for the commands that
// enlarge the parts.

#include "base/containers/cmarray.h"

class MContext;
class MMacroCommand;
class PTimeScale;

class PNodeSizingData : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PNodeSizingData, CmObject)

    // The context is not held.
    PNodeSizingData(MContext* context, double minStart, double maxEnd)
        : context(context), minStart(minStart), maxEnd(maxEnd)
    {
    }
    PNodeSizingData(const PNodeSizingData& other) = default;

    MContext* context;
    // Global seconds.
    double minStart;
    double maxEnd;
};

class PNodeSizingArray : public CmArray
{
    CM_DECLARE_CLASS_NO_RECORD(PNodeSizingArray, CmArray)

    // Empty, growing by 10; it owns its records.
    PNodeSizingArray();
    PNodeSizingArray(const PNodeSizingArray& other) = default;

    // Widens the context's record to [start, end] (global seconds), or adds one.
    void includeRange(MContext* context, double start, double end);
    // The record of the context; null when none.
    PNodeSizingData* find(const MContext* context) const;
    // For every record whose context lies in an enclosing context and has an
    // owner event that may be sized, the commands that move the owner's
    // start before the earliest start and its end after the latest end,
    // each on the scale's grid: the nearest line, unless that would leave an
    // event outside, then the line beyond.
    void addEnlargeCommands(MMacroCommand* macro, PTimeScale* timeScale);
};
