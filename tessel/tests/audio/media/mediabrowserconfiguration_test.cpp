/*
 * Checks the stored settings of a media browser: default flags, saving to and loading from
 * FDefaultPool, what copies share, and how paths become a selection or a location text. The id
 * given to a configuration picks its group in the pool, named "mediaBrowser" plus the id;
 * saveToDefaults() fills that group, and load() or loadFromDefaults() reads it. One test carries
 * the group on through the settings file. Lists, filters and attributes held by a configuration
 * are reference counted, so the tests hand them over and then release their own reference.
 */
#include "audio/media/mediabrowserconfiguration.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "platform/files/volumes.h"
#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using WzMedia::FilterDefaults;
using WzMedia::MediaBrowserConfiguration;

// Each test uses a defaults id of its own and removes its group afterwards.
class MediaBrowserConfigurationTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() keeps the test body from running, so the tests can count on a
    // pool.
    void SetUp() override { ASSERT_NE(FDefaultPool::instance(), nullptr); }
    void TearDown() override
    {
        // The id ConfigurationOther, for example, has the group "mediaBrowserConfigurationOther".
        // A test that saves under a new id has to add it here, or its group stays in the pool for
        // the tests after it.
        for (const char* id : {"ConfigurationRoundTrip", "ConfigurationOther", "ConfigurationNone"})
            FDefaultPool::instance()->removeDefaults((std::string("mediaBrowser") + id).c_str(),
                                                     MediaBrowserConfiguration::kDefaultsVersion);
    }
};

TEST_F(MediaBrowserConfigurationTest, ANewConfigurationHasTheBrowsersDefaultFlags)
{
    MediaBrowserConfiguration configuration("ConfigurationNone");
    // Written as a number, bits 2, 3, 4 and 8, so that a changed kDefaultFlags is noticed; the
    // other tests that check the defaults compare with the constant.
    EXPECT_EQ(configuration.flags, 0x11Cu);
    EXPECT_EQ(configuration.flags2, 0u);
    EXPECT_EQ(configuration.filterMethod, 0);
    EXPECT_EQ(configuration.name, "ConfigurationNone");
}

TEST_F(MediaBrowserConfigurationTest, SavedToTheDefaultsAndLoadedItHasTheSameFields)
{
    MediaBrowserConfiguration saved("ConfigurationRoundTrip");
    saved.location = "/music/Bläser";
    saved.defaultLocation = "/music";
    saved.windowTitle = u"Loops – Bläser";
    saved.configurationName = "Drums";
    saved.filterMethod = 2;
    saved.fixedMediaType = "AudioFile";
    // As a signed 32-bit number this is -2147483631, which has to turn back into the same unsigned
    // value on loading.
    saved.flags = 0x80000011u; // the top bit survives the signed store
    saved.flags2 = 7;
    auto* defaults = new FilterDefaults;
    saved.setFilterDefaults(defaults);
    defaults->release();
    // Setting fields does not touch the pool; the group appears with saveToDefaults().
    EXPECT_FALSE(saved.hasStoredConfig());
    saved.saveToDefaults();
    EXPECT_TRUE(saved.hasStoredConfig());

    // A configuration made for another browser takes the stored one's fields
    // and its own id.
    MediaBrowserConfiguration loaded("ConfigurationOther");
    ASSERT_TRUE(loaded.load("ConfigurationRoundTrip"));
    EXPECT_EQ(loaded.name, "ConfigurationRoundTrip");
    EXPECT_EQ(loaded.location, saved.location);
    EXPECT_EQ(loaded.defaultLocation, saved.defaultLocation);
    EXPECT_EQ(loaded.windowTitle, saved.windowTitle);
    EXPECT_EQ(loaded.configurationName, saved.configurationName);
    EXPECT_EQ(loaded.filterMethod, 2);
    EXPECT_EQ(loaded.fixedMediaType, saved.fixedMediaType);
    EXPECT_EQ(loaded.flags, saved.flags);
    EXPECT_EQ(loaded.flags2, 7u);
    EXPECT_NE(loaded.getFilterDefaults(), nullptr);

    // Saved again with other values, it loads the new ones.
    saved.flags = 0x11C;
    // The empty text must be stored as such. If its key were left out, loading would keep
    // "/music/Bläser", since absent keys leave the fields alone.
    saved.location.clear();
    saved.saveToDefaults();
    // loaded took over the name ConfigurationRoundTrip above, so loading without an id reads that
    // group and not the one of ConfigurationOther.
    ASSERT_TRUE(loaded.loadFromDefaults());
    EXPECT_EQ(loaded.flags, 0x11Cu);
    EXPECT_EQ(loaded.location, "");
}

TEST_F(MediaBrowserConfigurationTest, WithoutAStoredConfigNothingIsLoaded)
{
    MediaBrowserConfiguration configuration("ConfigurationNone");
    // A marker that differs from a new configuration's fields, to show that a failed load writes
    // nothing.
    configuration.location = "/kept";
    EXPECT_FALSE(configuration.hasStoredConfig());
    EXPECT_FALSE(configuration.loadFromDefaults());
    EXPECT_EQ(configuration.location, "/kept");
    EXPECT_EQ(configuration.flags, MediaBrowserConfiguration::kDefaultFlags);
}

TEST_F(MediaBrowserConfigurationTest, AbsentKeysLeaveTheFieldsAndTheCopyTakesTheNewOnes)
{
    MediaBrowserConfiguration configuration("ConfigurationNone");
    configuration.defaultLocation = "/here";
    configuration.flags2 = 3;
    FAttributes partial;
    // With this single key, flags goes from 0x11C to 1 while the two fields set above stay.
    partial.setInt("flags", 1);
    ASSERT_TRUE(configuration.restoreAttributes(partial));
    EXPECT_EQ(configuration.flags, 1u);
    EXPECT_EQ(configuration.defaultLocation, "/here");
    EXPECT_EQ(configuration.flags2, 3u);

    configuration.configurationName = "Named";
    const MediaBrowserConfiguration copy(configuration);
    EXPECT_EQ(copy.defaultLocation, "/here");
    EXPECT_EQ(copy.configurationName, "Named");
    EXPECT_EQ(copy.flags2, 3u);
    // Assignment is checked besides the copy constructor, on an object that already has values to
    // replace.
    MediaBrowserConfiguration assigned("x");
    assigned = configuration;
    EXPECT_EQ(assigned.configurationName, "Named");
    EXPECT_EQ(assigned.flags2, 3u);
}

// The paths of a list, as native texts.
std::vector<std::string> pathsOf(CmLinkedList* list)
{
    std::vector<std::string> texts;
    // A null list gives the same result as an empty one, so a test that has to tell them apart
    // must check the pointer itself.
    if (!list) return texts;
    for (int32 i = 0; i < list->count(); ++i)
    {
        std::string text;
        // Elements that are no FNPath, or have no native form, are left out; the comparison then
        // fails on the missing entry.
        if (auto* path = dynamic_cast<FNPath*>(list->at(i)); path && path->toNative(text)) texts.push_back(text);
    }
    return texts;
}

// The caller releases the returned list once a configuration holds it. The paths are heap copies
// of what fromNative() returns, and no pointer to them is kept here.
CmLinkedList* pathList(std::initializer_list<const char*> texts)
{
    auto* list = new CmLinkedList;
    list->ownership = 1;
    for (const char* text : texts) list->append(new FNPath(FNPath::fromNative(text, FPath::kFile)));
    return list;
}

// The objects go through the settings file: written by the pool, the group
// dropped, read back as new objects.
class MediaBrowserConfigurationFileTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void TearDown() override
    {
        // This id is not among those the other fixture removes, so its group is dropped here,
        // before the base class cleans up.
        FDefaultPool::instance()->removeDefaults("mediaBrowserConfigurationObjects",
                                                 MediaBrowserConfiguration::kDefaultsVersion);
        QuivraTesting::SettingsFolderTest::TearDown();
    }
};

TEST_F(MediaBrowserConfigurationFileTest, TheObjectsItKeepsComeBackFromTheSettingsFile)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    {
        // The block ends the life of saved before anything is read back, so the objects checked
        // later cannot be borrowed from it.
        MediaBrowserConfiguration saved("ConfigurationObjects");
        CmLinkedList* selected = pathList({"/music/Bläser/one.wav", "/music/two.wav"});
        saved.setSelectedMedia(selected);
        selected->releaseRef();
        CmLinkedList* focus = pathList({"/music/Bläser"});
        saved.setFocusPath(focus);
        focus->releaseRef();
        auto* previewer = new FAttributes;
        previewer->setInt("autoPlay", 1);
        saved.setPreviewerConfig(previewer);
        previewer->releaseRef();
        auto* filter = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
        // Two conditions joined by any-of, so that the type, the number of children and the
        // decisions can be checked after reading.
        filter->addCondition("MediaType", Variant("Audio"), WzMedia::Condition::kEquals, false);
        filter->addCondition("FileName", Variant("kick"), WzMedia::Condition::kContains, false);
        saved.setUserFilter(filter);
        filter->releaseRef();
        saved.saveToDefaults();
    }
    // Saving is allowed once the pool has restored what it read (nothing here).
    pool->restoreAutoSavers();
    ASSERT_TRUE(pool->save(false));
    // Dropping the group from memory makes the test meaningful: otherwise loadFromDefaults() could
    // find it without the file. The new configuration below confirms that it is gone.
    pool->removeDefaults("mediaBrowserConfigurationObjects", MediaBrowserConfiguration::kDefaultsVersion);
    MediaBrowserConfiguration gone("ConfigurationObjects");
    EXPECT_FALSE(gone.hasStoredConfig());
    // The pool has to read the file first; loadFromDefaults() looks in the pool.
    ASSERT_TRUE(pool->load());

    MediaBrowserConfiguration loaded("ConfigurationObjects");
    ASSERT_TRUE(loaded.loadFromDefaults());
    EXPECT_EQ(pathsOf(loaded.getSelectedMedia()),
              (std::vector<std::string>{"/music/Bläser/one.wav", "/music/two.wav"}));
    EXPECT_EQ(pathsOf(loaded.getFocusPath()), std::vector<std::string>{"/music/Bläser"});
    ASSERT_NE(loaded.getPreviewerConfig(), nullptr);
    // Starts at 0, so the 1 has to come from the restored attributes.
    int32 autoPlay = 0;
    EXPECT_TRUE(loaded.getPreviewerConfig()->getInt("autoPlay", autoPlay));
    EXPECT_EQ(autoPlay, 1);
    // The cast gives null unless the object was made again as a compound filter.
    auto* filter = dynamic_cast<WzMedia::CompoundFilter*>(loaded.getUserFilter());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->type, WzMedia::CompoundFilter::kAnyOf);
    EXPECT_EQ(filter->countFilters(), 2);
    // The filter read back decides as the one stored.
    WzMedia::PAttributes kick;
    // This medium has no MediaType but its name contains "kick", so one condition out of two is
    // enough, as any-of demands. The other medium fails both: "loop" lacks "kick", and "Midi" is
    // not "Audio".
    kick.setAttribute("FileName", Variant("kick 01"), 0);
    WzMedia::PAttributes loop;
    loop.setAttribute("FileName", Variant("loop"), 0);
    loop.setAttribute("MediaType", Variant("Midi"), 0);
    EXPECT_TRUE(filter->matches(&kick));
    EXPECT_FALSE(filter->matches(&loop));
}

TEST_F(MediaBrowserConfigurationTest, ObjectsAreStoredOnlyWhenPresentAndAbsentOnesAreKept)
{
    MediaBrowserConfiguration plain("ConfigurationNone");
    FAttributes stored;
    // Objects that are not set get no key at all. That matters on restoring, where a missing key
    // means that the present object is kept.
    ASSERT_TRUE(plain.storeAttributes(stored));
    for (const char* key : {"selectedMedia", "userFilter", "focusPath", "previewerConfig", "filterDefaults"})
        EXPECT_FALSE(stored.hasAttribute(key)) << key;

    // Restoring a list without them keeps the objects the configuration has.
    MediaBrowserConfiguration holding("ConfigurationNone");
    CmLinkedList* focus = pathList({"/kept"});
    holding.setFocusPath(focus);
    focus->releaseRef();
    ASSERT_TRUE(holding.restoreAttributes(stored));
    EXPECT_EQ(pathsOf(holding.getFocusPath()), std::vector<std::string>{"/kept"});

    // A copy shares them; each holds its own reference.
    auto* copy = new MediaBrowserConfiguration(holding);
    EXPECT_EQ(copy->getFocusPath(), holding.getFocusPath());
    // holding gives up its reference, and the list lives on through the one the copy has.
    holding.setFocusPath(nullptr);
    EXPECT_EQ(pathsOf(copy->getFocusPath()), std::vector<std::string>{"/kept"});
    copy->releaseRef();
}

// The browser's extra media travel with the configuration it is given: a
// copy and an assigned configuration hold the list after the original let go.
TEST_F(MediaBrowserConfigurationTest, TheExtraMediaGoWithTheCopies)
{
    // Made on the heap so that its life can end before the copies are examined.
    auto* original = new MediaBrowserConfiguration("ConfigurationNone");
    EXPECT_EQ(original->getExtraMedia(), nullptr);
    auto* list = new CmLinkedList;
    list->ownership = 1;
    list->add(new CmString("medium"));
    original->setExtraMedia(list);
    list->releaseRef();
    auto* copy = new MediaBrowserConfiguration(*original);
    MediaBrowserConfiguration assigned("Other");
    assigned = *original;
    original->releaseRef();
    // The test gave up its own reference long before, so comparing and counting the list relies on
    // the references held by copy and assigned.
    ASSERT_EQ(copy->getExtraMedia(), list);
    EXPECT_EQ(assigned.getExtraMedia(), list);
    EXPECT_EQ(list->count(), 1);
    // Clearing one configuration must not take the list from the other.
    assigned.setExtraMedia(nullptr);
    EXPECT_EQ(copy->getExtraMedia()->count(), 1);
    copy->releaseRef();
}

// The dialogs hand their query over and let go of it; a copy of the
// configuration keeps it after the original is gone, and a copy assigned over
// another gives up the one it had.
TEST_F(MediaBrowserConfigurationTest, TheQueryIsHeldAndGoesWithTheCopies)
{
    WzMedia::PAttributes preset;
    preset.setAttribute("MediaType", Variant("TrackPreset|Audio"), 0);
    // Made outside the block, because it has to outlive the original it is assigned from.
    auto* copy = new MediaBrowserConfiguration("ConfigurationNone");
    {
        MediaBrowserConfiguration original("ConfigurationNone");
        EXPECT_EQ(original.getQuery(), nullptr);
        auto* query = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
        query->addCondition("MediaType", Variant("Midi"), WzMedia::Condition::kContains, false);
        original.setQuery(query);
        query->releaseRef();
        *copy = original;
    }
    // Copied from the assigned configuration after the original is gone, which makes this a copy
    // of a copy.
    MediaBrowserConfiguration second(*copy);
    ASSERT_NE(copy->getQuery(), nullptr);
    EXPECT_EQ(second.getQuery(), copy->getQuery());
    // Running the query shows that the filter is still alive, where comparing pointers would not.
    // "TrackPreset|Audio" does not contain "Midi", so the medium is turned down.
    EXPECT_FALSE(copy->getQuery()->matches(&preset));

    MediaBrowserConfiguration none("ConfigurationNone");
    // Assigning takes over the missing query as well and leaves null. Restoring from attributes
    // differs here: there an absent object keeps the present one.
    second = none;
    EXPECT_EQ(second.getQuery(), nullptr);
    copy->releaseRef();
}

TEST_F(MediaBrowserConfigurationTest, ASelectedPathBecomesAListOfACopy)
{
    MediaBrowserConfiguration configuration("ConfigurationNone");
    auto* path = new FNPath(FNPath::fromNative("/music/one.wav", FPath::kFile));
    ASSERT_TRUE(configuration.setSelectedPath(path));
    ASSERT_NE(configuration.getSelectedMedia(), nullptr);
    EXPECT_EQ(pathsOf(configuration.getSelectedMedia()), std::vector<std::string>{"/music/one.wav"});
    EXPECT_NE(configuration.getSelectedMedia()->at(0), path) << "a copy, not the caller's path";
    path->releaseRef();

    // Anything else changes nothing.
    CmLinkedList* before = configuration.getSelectedMedia();
    auto* notAPath = new FAttributes;
    EXPECT_FALSE(configuration.setSelectedPath(notAPath));
    EXPECT_FALSE(configuration.setSelectedPath(nullptr));
    notAPath->releaseRef();
    EXPECT_EQ(configuration.getSelectedMedia(), before);
}

TEST_F(MediaBrowserConfigurationTest, TheHostClassesMakeAConfigurationWithoutDefaultsId)
{
    // The registrars come first, so that the class is known when getInstance() asks for its
    // interface id.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(WzMedia::IKarnboxConfiguration::iid);
    ASSERT_NE(made, nullptr);
    void* face = nullptr;
    ASSERT_EQ(made->queryInterface(WzMedia::IKarnboxConfiguration::iid, &face), Veltraxon::kResultOk);
    // The void pointer has to be cast to the interface it was queried for before dynamic_cast can
    // find the class. A direct cast to the class could give a wrong address, as the interface need
    // not lie at its start.
    auto* configuration = dynamic_cast<MediaBrowserConfiguration*>(static_cast<WzMedia::IKarnboxConfiguration*>(face));
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->name, "");
    EXPECT_EQ(configuration->flags, MediaBrowserConfiguration::kDefaultFlags);
    EXPECT_STREQ(configuration->className(), "WzMedia::MediaBrowserConfiguration");
    // Through the interface it loads by id like any configuration.
    EXPECT_FALSE(static_cast<WzMedia::IKarnboxConfiguration*>(face)->load("ConfigurationNone"));
    // The load found nothing and returned false, yet the configuration has taken the requested id
    // as its name.
    EXPECT_EQ(configuration->name, "ConfigurationNone");
    // queryInterface() added a reference for face, so there are two to release, this one and the
    // one from getInstance().
    static_cast<WzMedia::IKarnboxConfiguration*>(face)->release();
    made->release();
}

// Location texts: a disk of the test's own mount table, with no label.
class LocationTextTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        // Runs first, since the paths below are built from the temp folder.
        QuivraTesting::SettingsFolderTest::SetUp();
        disk = (temp.get() / "disk").string();
        std::filesystem::create_directories(disk + "/Loops");
        std::filesystem::create_directories(temp.get() / "sys");
        // Two lines in the format of Linux's mountinfo: id, parent id, device number, root, mount
        // point and options, then after the dash file system type, source and further options. The
        // first mounts the root volume at "/", the second the test's disk inside it.
        std::ofstream(temp.get() / "mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                 << "31 22 8:33 / " << disk << " rw - ext4 /dev/sdc1 rw\n";
        // The volumes are now read from these files, so the location texts do not depend on the
        // disks of the machine running the test.
        Platform::setVolumeSources((temp.get() / "mountinfo").string(), (temp.get() / "sys").string());
    }
    void TearDown() override
    {
        // The sources are set outside the fixture object, so they have to be changed back here, or
        // later tests would keep reading this mount table.
        Platform::setVolumeSources("", "");
        QuivraTesting::SettingsFolderTest::TearDown();
    }
    std::string disk;
};

TEST_F(LocationTextTest, ANativePathBecomesTheBrowsersLocation)
{
    MediaBrowserConfiguration configuration("ConfigurationNone");
    auto* path = new FNPath(FNPath::fromNative(disk + "/Loops", FPath::kFolder));
    ASSERT_TRUE(configuration.setLocationFromPath(path));
    // The path lies below both mount points, "/" and the disk, and the nearer one counts. Its
    // folder name "disk" serves as the volume name, followed by the rest of the path, "/Loops".
    EXPECT_EQ(configuration.location, "File system/Local Harddisks/disk/Loops");
    auto* top = new FNPath(FNPath::fromNative(disk, FPath::kFolder));
    ASSERT_TRUE(configuration.setLocationFromPath(top));
    // The mount point itself has no rest, so no slash follows the volume name.
    EXPECT_EQ(configuration.location, "File system/Local Harddisks/disk");

    // On the root volume (named "/") no part is empty.
    auto* outside = new FNPath(FNPath::fromNative((temp.get() / "elsewhere").string(), FPath::kFolder));
    std::filesystem::create_directories(temp.get() / "elsewhere");
    ASSERT_TRUE(configuration.setLocationFromPath(outside));
    // This folder is outside the disk and belongs to the root volume. Its native path already
    // begins with a slash, so it is appended as it is: "/a/elsewhere" would give "File
    // system/Local Harddisks/a/elsewhere", with no doubled slash for the volume's name.
    EXPECT_EQ(configuration.location, "File system/Local Harddisks" + (temp.get() / "elsewhere").string());
    outside->releaseRef();
    // Sets a known text, different from the last result, against which the refused calls are
    // checked.
    configuration.location = "File system/Local Harddisks/disk";

    // Anything but a native path leaves the location.
    auto* notAPath = new FAttributes;
    EXPECT_FALSE(configuration.setLocationFromPath(notAPath));
    EXPECT_FALSE(configuration.setLocationFromPath(nullptr));
    EXPECT_EQ(configuration.location, "File system/Local Harddisks/disk");
    notAPath->releaseRef();
    top->releaseRef();
    path->releaseRef();
}

} // namespace

