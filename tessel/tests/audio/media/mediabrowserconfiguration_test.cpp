#include "audio/media/mediabrowserconfiguration.h"

#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using WzMedia::FilterDefaults;
using WzMedia::MediaBrowserConfiguration;

// Each test uses a defaults id of its own and removes its group afterwards.
class MediaBrowserConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(FDefaultPool::instance(), nullptr); }
    void TearDown() override
    {
        for (const char* id : {"ConfigurationRoundTrip", "ConfigurationOther", "ConfigurationNone"})
            FDefaultPool::instance()->removeDefaults((std::string("mediaBrowser") + id).c_str(),
                                                     MediaBrowserConfiguration::kDefaultsVersion);
    }
};

TEST_F(MediaBrowserConfigurationTest, ANewConfigurationHasTheBrowsersDefaultFlags)
{
    MediaBrowserConfiguration configuration("ConfigurationNone");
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
    saved.flags = 0x80000011u; // the top bit survives the signed store
    saved.flags2 = 7;
    auto* defaults = new FilterDefaults;
    saved.setFilterDefaults(defaults);
    defaults->release();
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
    saved.location.clear();
    saved.saveToDefaults();
    ASSERT_TRUE(loaded.loadFromDefaults());
    EXPECT_EQ(loaded.flags, 0x11Cu);
    EXPECT_EQ(loaded.location, "");
}

TEST_F(MediaBrowserConfigurationTest, WithoutAStoredConfigNothingIsLoaded)
{
    MediaBrowserConfiguration configuration("ConfigurationNone");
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
    MediaBrowserConfiguration assigned("x");
    assigned = configuration;
    EXPECT_EQ(assigned.configurationName, "Named");
    EXPECT_EQ(assigned.flags2, 3u);
}

} // namespace
