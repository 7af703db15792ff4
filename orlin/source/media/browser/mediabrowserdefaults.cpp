/*
 * Sets up the media browser's defaults at start-up: a static initializer is given one function,
 * which registers two media-type mappers and then stores a first configuration. The mappers
 * compare whole type names and answer a group name or null. The configuration is saved only while
 * its defaults group is empty, so later starts leave stored settings alone.
 */
#include "media/browser/mediabrowserdefaults.h"

#include "media/browser/mediatypes.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"

#include <cstring>

namespace WzMedia
{

namespace
{

const UTranslatedString gKarnboxTitle("Karnbox");

constexpr uint32 kKarnboxFlagsCleared = 0x241E;
constexpr uint32 kKarnboxFlagsSet = 0xC001;
constexpr int32 kKarnboxFilterMethod = 2;

bool browserDefaultsIsOneOf(const char* type, std::initializer_list<const char*> names)
{
    if (!type) return false;
    for (const char* name : names)
        if (std::strcmp(type, name) == 0) return true;
    return false;
}

} // namespace

const char* mapLoopMediaType(const char* mediaType)
{
    return browserDefaultsIsOneOf(mediaType, {"Audio", "Midi", "MidiLoop"}) ? "Loop" : nullptr;
}

const char* mapSoundsTracksMediaType(const char* mediaType)
{
    // Combined types are compared as whole strings, so each needs its own entry:
    // "TrackPreset|Midi" matches, "Midi|TrackPreset" gives null.
    return browserDefaultsIsOneOf(mediaType, {"QebPreset", "TrackPreset", "TrackPreset|Midi", "TrackPreset|Audio",
                                              "TrackPreset|Instrument", "TrackPreset|Multi"})
               ? "SoundsTracks"
               : nullptr;
}

bool storeFirstKarnboxConfiguration()
{
    MediaBrowserConfiguration configuration("Karnbox");
    FDefaults* group = configuration.getDefaults();
    if (!group) return false;
    // Whatever the user's browser left there stays as it is.
    if (!group->isEmpty()) return true;
    auto* filterDefaults = new FilterDefaults;
    auto* categories = new CmLinkedList;
    categories->ownership = 1;
    for (const char* id : {"MusicalCategory", "MusicalInstrument", "MusicalStyle", "MusicalSubStyle", "MusicalCharacter"})
        categories->add(new CmString(id));
    filterDefaults->setCategories(categories);
    // Gives up the creation reference, so it has to follow the hand-over above.
    categories->releaseRef();
    configuration.setFilterDefaults(filterDefaults);
    filterDefaults->releaseRef();
    // The two masks share no bit, and bits in neither keep their value: 0x13C is cleared to 0x120
    // and ends as 0xC121.
    configuration.flags = (configuration.flags & ~kKarnboxFlagsCleared) | kKarnboxFlagsSet;
    configuration.filterMethod = kKarnboxFilterMethod;
    configuration.location = "QEB Sound";
    configuration.windowTitle = gKarnboxTitle.getText();
    configuration.saveToDefaults();
    return true;
}

bool setUpMediaBrowserDefaults()
{
    registerMediaTypeMapper(&mapLoopMediaType);
    registerMediaTypeMapper(&mapSoundsTracksMediaType);
    // The answer is dropped: without a defaults pool the mappers stay registered and this still
    // returns true.
    storeFirstKarnboxConfiguration();
    return true;
}

namespace
{
FInitializer browserDefaultsInitializer(&setUpMediaBrowserDefaults, "MediaBrowserConfiguration");
} // namespace

} // namespace WzMedia
