/*
 * Reverses the multi-byte numbers of a preset record in place, guided by a table of field runs;
 * applying the same swap twice restores the bytes.
 */
#include "midi/logical/logicalrecord.h"

#include <utility>

namespace
{

// One run of the record: `count` fields of `width` bytes (1: left as is).
struct LogicalRecordRun
{
    int32 offset;
    int32 width;
    int32 count;
};

// The runs cover offsets 0 to 219 without a gap or overlap: {40, 4, 37} takes 40 to 187 and the
// next one starts at 188.
constexpr LogicalRecordRun kLogicalRecordRuns[] = {
    {0, 2, 3},  {6, 1, 6},   {12, 4, 2},  {20, 2, 2},  {24, 1, 16}, {40, 4, 37}, {188, 2, 2},
    {192, 4, 1}, {196, 1, 4}, {200, 2, 1}, {202, 4, 2}, {210, 2, 1}, {212, 4, 2},
};

void logicalRecordReverse(uint8* field, int32 width)
{
    for (int32 i = 0; i < width / 2; ++i) std::swap(field[i], field[width - 1 - i]);
}

} // namespace

namespace LogicalRecord
{

void swapRecord(uint8* record)
{
    if (!record) return;
    for (const LogicalRecordRun& run : kLogicalRecordRuns)
        if (run.width > 1)
            for (int32 i = 0; i < run.count; ++i) logicalRecordReverse(record + run.offset + i * run.width, run.width);
}

bool swapPresetRecord(uint8* record)
{
    if (!record) return false;
    swapRecord(record);
    // The table ends at 219, so this field is reversed just once.
    logicalRecordReverse(record + 220, 2);
    return true;
}

} // namespace LogicalRecord
