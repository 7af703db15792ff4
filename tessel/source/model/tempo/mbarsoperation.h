#pragma once
// Bars operations: insert, delete, replace or reinterpret a number of whole
// bars of a project at a bar, with a chosen signature. Insert, delete and
// replace are range edits of every track, the signature track writing the new
// signature from the bars record it is handed. Reinterpret keeps the material
// at its absolute time: the chosen bars get the new signature and a tempo that
// keeps each bar's duration, so the material after them stays on its bar
// lines. Each operation is one undo step. GUI thread only.

#include "base/object/ftypes.h"

class MSignatureTrackEvent;

class MBarsOperation
{
public:
    enum Operation : int32
    {
        kInsert = 0,
        kDelete = 1,
        kReplace = 2,
        kReinterpret = 3,
    };

    // The bars [firstBar, firstBar + count) (bar indices) of the project that
    // owns the signature track. False, and nothing changes, for a track
    // without a project, a count below 1, a signature the track cannot hold
    // (numerator below 1, denominator outside 1..1920) or an unknown operation.
    static bool run(MSignatureTrackEvent* track, int64 firstBar, int64 count, int32 operation,
                    int32 numerator, int32 denominator);

    // The undo step's title: "Insert Bars", "Delete Bars", "Replace Bars",
    // "Reinterpret Bars"; null for an unknown operation.
    static const char16* titleOf(int32 operation);
};
