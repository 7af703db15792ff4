// The settings block of the desktop's XSETTINGS owner, another program's bytes.
#include "platform/display/xsettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::XSettings settings;
    Platform::readXSettings(data, size, settings);
    for (const auto& [name, value] : settings.strings)
        if (value.size() > size) __builtin_trap();
    return 0;
}
