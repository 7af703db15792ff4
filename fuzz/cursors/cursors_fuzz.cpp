// Windows cursor files and stored 16 x 16 cursor records.
#include "platform/display/cursor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::CursorRecord record;
    Platform::readCursorFile(data, size, record);
    Platform::parseCursorRecord(data, size, record);
    return 0;
}
