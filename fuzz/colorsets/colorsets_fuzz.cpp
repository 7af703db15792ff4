// The stored forms of colour sets and colour themes. The first byte picks the
// reader: 0 a colour set's binary form, 1 a colour set's attribute form, 2 a
// colour theme's attribute form (the theme state of the settings and its
// presets); for 1 and 2 the rest is an XML document when it starts with '<',
// else a binary attribute list. What was read is stored again.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolortheme.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"

namespace
{

bool colorSetsFuzzAttributes(const uint8_t* data, size_t size, FAttributes& attributes)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    if (size > 0 && data[0] == '<')
    {
        FXmlArchive archive(&stream, false);
        return archive.readAttributes("ColorSet", attributes);
    }
    FNewArchive archive(&stream, false);
    return attributes.loadFromStream(archive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0)
    {
        auto* set = new UColorSet;
        {
            FMemoryStream stream;
            Fuzzing::fill(stream, data, size);
            FNewArchive archive(&stream, false);
            set->readBinary(archive);
        }
        FMemoryStream written;
        {
            FNewArchive archive(&written, true);
            set->writeBinary(archive);
        }
        set->restoreDefault();
        set->releaseRef();
        return 0;
    }
    auto* attributes = new FAttributes;
    if (colorSetsFuzzAttributes(data, size, *attributes))
    {
        auto* stored = new FAttributes;
        if (kind == 1)
        {
            auto* set = new UColorSet;
            set->restoreAttributes(*attributes);
            set->storeAttributes(*stored);
            set->releaseRef();
        }
        else
        {
            auto* theme = new UColorTheme(u"Fuzz");
            theme->restoreAttributes(*attributes);
            theme->storeAttributes(*stored);
            theme->releaseRef();
        }
        stored->releaseRef();
    }
    attributes->releaseRef();
    return 0;
}
