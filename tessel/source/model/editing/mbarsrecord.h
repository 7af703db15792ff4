#pragma once
// MBarsRecord: what a bars operation (insert, delete or replace whole bars
// with a chosen signature) hands to the range edits of every track with its
// time span. Most tracks only see the span; the signature track writes the
// new signature from the record instead of shifting its events by the span.

#include "base/object/ftypes.h"

struct MBarsRecord
{
    enum Mode : int32
    {
        kInsert = 0,
        kDelete = 1,
        kReplace = 2,
    };

    // Bar indices: the first bar and the bar after the last (exclusive).
    int64 firstBar = 0;
    int64 endBar = 0;
    int32 numerator = 4;
    int32 denominator = 4;
    int32 mode = kInsert;
    uint8 flags = 0;
};
