#include "base/strings/systemencoding.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{

// Written once at start-up and read by every conversion of code page 0; an
// atomic keeps a late reader on another thread well defined.
std::atomic<uint32> systemEncoding{SystemEncoding::kMacRoman};

} // namespace

uint32 SystemEncoding::get()
{
    return systemEncoding.load(std::memory_order_relaxed);
}

void SystemEncoding::set(uint32 encoding)
{
    systemEncoding.store(encoding, std::memory_order_relaxed);
}

uint32 SystemEncoding::detect()
{
    uint32 encoding = kMacRoman;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        if (std::strncmp(value, "ja", 2) == 0) encoding = kShiftJisX0213;
        break;
    }
    set(encoding);
    return encoding;
}
