// The browser's defaults for the program's own content: the two mappers, the
// ten media-type entries and the main browser's first configuration, which a
// later start leaves as the user left it. The mappers stay in the browser's
// list for the process, so the program's start-up test sees them there.

#include "media/browser/mediabrowserdefaults.h"

#include "media/attributes/mediadefaults.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "base/settings/fdefaultpool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// Runs both mappers on every type, so each row also checks that the other mapper stays silent:
// "Audio" gives "Loop" from the first and null from the second.
TEST(MediaBrowserDefaults, TheMappersAnswerExactTypesOnly)
{
    // A null result means that the mapper has no answer. The near misses pin down exact
    // comparison: other case, a trailing space, an empty part after the bar, and
    // "TrackPreset|Multiple", which merely begins like an accepted type.
    const struct
    {
        const char* type;
        const char* loop;
        const char* sounds;
    } cases[] = {
        {"Audio", "Loop", nullptr},
        {"Midi", "Loop", nullptr},
        {"MidiLoop", "Loop", nullptr},
        {"MIDI", nullptr, nullptr},
        {"Midi ", nullptr, nullptr},
        {"QebPreset", nullptr, "SoundsTracks"},
        {"TrackPreset", nullptr, "SoundsTracks"},
        {"TrackPreset|Midi", nullptr, "SoundsTracks"},
        {"TrackPreset|Audio", nullptr, "SoundsTracks"},
        {"TrackPreset|Instrument", nullptr, "SoundsTracks"},
        {"TrackPreset|Multi", nullptr, "SoundsTracks"},
        {"TrackPreset|", nullptr, nullptr},
        {"TrackPreset|Multiple", nullptr, nullptr},
        {"", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type ? c.type : "<null>");
        const char* loop = mapLoopMediaType(c.type);
        const char* sounds = mapSoundsTracksMediaType(c.type);
        EXPECT_EQ(std::string(loop ? loop : "<none>"), std::string(c.loop ? c.loop : "<none>"));
        EXPECT_EQ(std::string(sounds ? sounds : "<none>"), std::string(c.sounds ? c.sounds : "<none>"));
    }
}

TEST(MediaBrowserDefaults, TheTenMediaTypeEntriesFollowInOrderWithTheirColumnsAndWhiteLists)
{
    // A set of its own: other tests make entries in the process's one.
    auto* made = new MediaDefaults;
    made->registerStandardEntries();
    MediaDefaults& defaults = *made;
    using Ids = std::vector<std::string>;
    const Ids fileName{"FileName"};
    const Ids sounds{"MediaRating", "MusicalInstrument", "MusicalSubStyle", "MusicalCharacter"};
    // The rows stand in the expected order. list1, list0 and white are compared with ids(1),
    // ids(0) and ids(-1).
    const struct
    {
        const char* type;
        bool hidden;
        Ids list1;
        Ids list0;
        Ids white;
    } entries[] = {
        {"Loop", false, fileName,
         {"MediaRating", "MusicalRootKey", "MusicalTempo", "MusicalBeats", "MusicalInstrument", "MusicalSubStyle",
          "MusicalCharacter"},
         fileName},
        {"SoundsTracks", false, fileName, sounds, fileName},
        {"Folder", true, {}, {"FileName", "FilePath"}, {"FileName", "FileDCreated", "FileDModified"}},
        {"SelectPreset", false, {}, fileName, fileName},
        {"Preset", false, {}, fileName, fileName},
        {"MidiLoop", false, {}, fileName, fileName},
        {"Audio", false, {}, fileName, fileName},
        {"Video", false, {}, fileName, fileName},
        {"Midi", false, {}, fileName, fileName},
        {"Mixed", false, fileName, sounds, fileName},
    };
    // Starts below every valid index, so the first entry may sit at 0.
    int32 previous = -1;
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.type);
        int32 index = -1;
        // Passing true has to bring hidden entries into the count and the lookup, as "Folder" is
        // hidden and must be found. There is no break, so with a duplicate type the last index
        // would win.
        for (int32 i = 0; i < defaults.countSpecifics(true); ++i)
            if (defaults.getSpecific(i, true)->mediaType == e.type) index = i;
        // Stops the test when a type is missing, before -1 is used as an index below.
        ASSERT_GE(index, 0);
        // Only the relative order is required; other entries may lie between two of the table's.
        EXPECT_GT(index, previous) << "in the table's order";
        previous = index;
        MediaSpecificDefaults* entry = defaults.getSpecific(index, true);
        EXPECT_EQ(entry->isHidden(), e.hidden);
        // Compares the whole flags value, so any additional bit fails even when isHidden() is
        // right.
        EXPECT_EQ(entry->flags, e.hidden ? 1 : 0);
        EXPECT_EQ(entry->ids(1), e.list1);
        EXPECT_EQ(entry->ids(0), e.list0);
        EXPECT_EQ(entry->ids(-1), e.white);
    }
    EXPECT_EQ(defaults.filterAttributeIds(), (Ids{"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                                                  "MusicalSubStyle", "MusicalCharacter", "MediaFamily"}));
    made->releaseRef();
}

// The stored group lives in a process-wide pool. It is cleared before each test so that a first
// run really is one, and afterwards so that no later test finds these values.
class KarnboxConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    static void forget()
    {
        // The version is passed along with the group name, so both must match what the
        // configuration uses for storing.
        FDefaultPool::instance()->removeDefaults("mediaBrowserKarnbox", MediaBrowserConfiguration::kDefaultsVersion);
    }
};

TEST_F(KarnboxConfigurationTest, TheFirstRunStoresTheMainBrowserAndALaterRunLeavesTheUsersOne)
{
    ASSERT_TRUE(storeFirstKarnboxConfiguration());
    // The name selects the stored group; the values come only with loadFromDefaults().
    MediaBrowserConfiguration first("Karnbox");
    ASSERT_TRUE(first.loadFromDefaults());
    EXPECT_EQ(first.flags, 0xC101u);
    EXPECT_EQ(first.filterMethod, 2);
    EXPECT_EQ(first.location, "QEB Sound");
    EXPECT_EQ(first.windowTitle, u"Karnbox");
    EXPECT_EQ(first.name, "Karnbox");
    ASSERT_NE(first.getFilterDefaults(), nullptr);
    // Five categories, without the "MediaFamily" that the standard filter attributes above have as
    // a sixth.
    EXPECT_EQ(first.getFilterDefaults()->categoryIds(),
              (std::vector<std::string>{"MusicalCategory", "MusicalInstrument", "MusicalStyle", "MusicalSubStyle",
                                        "MusicalCharacter"}));
    EXPECT_EQ(first.getQuery(), nullptr);
    EXPECT_TRUE(first.defaultLocation.empty()) << "the rest as constructed";

    // The user changes the browser; the next start keeps every change.
    first.flags = 0x3;
    // Each changed value differs from the first run's, 5 against 2 here, so an overwrite by the
    // second call would show.
    first.filterMethod = 5;
    first.location = "File system";
    first.saveToDefaults();
    // Returns true again although it leaves the stored values alone, so the result doesn't tell
    // whether anything was written.
    ASSERT_TRUE(storeFirstKarnboxConfiguration());
    // A fresh object, so the values checked below can only come from the pool and not from the
    // edited one.
    MediaBrowserConfiguration second("Karnbox");
    ASSERT_TRUE(second.loadFromDefaults());
    EXPECT_EQ(second.flags, 0x3u);
    EXPECT_EQ(second.filterMethod, 5);
    EXPECT_EQ(second.location, "File system");
}

TEST_F(KarnboxConfigurationTest, AGroupHoldingAnyValueCountsAsStored)
{
    // Something else the browser keeps in its group, but no configuration.
    MediaBrowserConfiguration("Karnbox").getDefaults()->setInt("splitter", 120);
    // The lone "splitter" value makes the group non-empty, which is enough to keep the first
    // configuration from being written. True therefore doesn't promise that a configuration can be
    // loaded.
    ASSERT_TRUE(storeFirstKarnboxConfiguration());
    EXPECT_FALSE(MediaBrowserConfiguration("Karnbox").hasStoredConfig());
}

} // namespace
