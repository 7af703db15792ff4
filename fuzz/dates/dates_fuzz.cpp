// The date and time parsers: the framework's time and date texts and the
// platform's locale-styled civil times.
#include "base/strings/vstring.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "platform/clock/dateformat.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::u16string wide = Fuzzing::text16(data + 1, size - 1);
    const Veltraxon::String text(wide.c_str());
    CmTime time;
    time.parse(text);
    CmDate date;
    date.parse(text);
    using Platform::DateStyle;
    constexpr DateStyle styles[] = {DateStyle::None, DateStyle::Short, DateStyle::Medium, DateStyle::Long,
                                    DateStyle::Full};
    Platform::CivilTime civil;
    Platform::parseCivilTime(wide, styles[data[0] % 5], styles[(data[0] / 5) % 5], civil);
    return 0;
}
