#include "platform/modules/resourcemap.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kData = Platform::resourceType("DATA");
constexpr uint32_t kText = Platform::resourceType("TEXT");

class ResourceMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        bundle = root + "/App.bundle";
        resources = bundle + "/Contents/Resources";
        fs::create_directories(resources);
    }

    void TearDown() override
    {
        for (int16_t reference : opened)
            Platform::closeResourceMap(reference);
    }

    void write(const std::string& relative, const std::string& content)
    {
        fs::path path = fs::path(resources) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    int16_t open(const std::string& path)
    {
        int16_t reference = Platform::openResourceMap(path);
        if (reference > 0) opened.push_back(reference);
        return reference;
    }

    // The bytes of a resource, or "<none>".
    std::string fetch(int16_t map, uint32_t type, int32_t id)
    {
        Platform::ResourceHandle* handle = Platform::getResource(map, type, id);
        if (!handle) return "<none>";
        std::string bytes(reinterpret_cast<const char*>(Platform::resourceData(handle)),
                          static_cast<size_t>(Platform::resourceSize(handle)));
        Platform::releaseResource(handle);
        return bytes;
    }

    QuivraTesting::TempFolder temp{"quivra-rmap"};
    std::string root;
    std::string bundle;
    std::string resources;
    std::vector<int16_t> opened;
};

TEST_F(ResourceMapTest, MapsOpenOnlyOnBundlesWithAResourcesFolder)
{
    int16_t first = open(bundle);
    int16_t second = open(bundle + "/");
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    std::string path;
    ASSERT_TRUE(Platform::resourceMapBundle(first, path));
    EXPECT_EQ(path, bundle);

    fs::create_directories(root + "/Bare.bundle/Contents");
    EXPECT_EQ(open(root + "/Bare.bundle"), 0);
    EXPECT_EQ(open(root + "/Missing.bundle"), 0);
    EXPECT_EQ(open(""), 0);

    Platform::closeResourceMap(first);
    EXPECT_FALSE(Platform::resourceMapBundle(first, path));
    EXPECT_EQ(Platform::getResource(first, kData, 1), nullptr);
    // Closing twice, or a number never given, does nothing.
    Platform::closeResourceMap(first);
    Platform::closeResourceMap(0);
    Platform::closeResourceMap(-3);
    EXPECT_TRUE(Platform::resourceMapBundle(second, path));
}

TEST_F(ResourceMapTest, NumberedResourcesFollowTheNamingScheme)
{
    write("DATA/128.bin", "one-two-eight");
    write("DATA/129", "bare");
    write("DATA/0130.bin", "leading zero");
    write("DATA/-5.dat", "negative");
    write("DATA/7.b", "second");
    write("DATA/7.a", "first");
    write("DATA/12.x", "twelve");
    write("DATA/1.x", "one");
    write("DATA/40.tar.gz", "two dots");
    write("DATA/8/inside", "folder");
    write("DATA/9.empty", "");
    write("TEXT/128.txt", "text");
    int16_t map = open(bundle);
    ASSERT_GT(map, 0);

    struct Case
    {
        uint32_t type;
        int32_t id;
        const char* expected;
    };
    const Case cases[] = {
        {kData, 128, "one-two-eight"},
        {kData, 129, "bare"},
        {kData, 130, "<none>"}, // the number is written without leading zeros
        {kData, -5, "negative"},
        {kData, 7, "first"}, // the first name in byte order wins
        {kData, 12, "twelve"},
        {kData, 1, "one"}, // "12.x" is not resource 1
        {kData, 40, "two dots"},
        {kData, 8, "<none>"}, // a folder is no resource
        {kData, 9, ""},
        {kText, 128, "text"},
        {kText, 129, "<none>"},
        {Platform::resourceType("PICT"), 128, "<none>"},
        {Platform::resourceType("../D"), 128, "<none>"},
        {0x44415400, 128, "<none>"}, // a zero byte in the type
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.id));
        EXPECT_EQ(fetch(map, test.type, test.id), test.expected);
    }
    EXPECT_EQ(fetch(0, kData, 128), "<none>");
}

TEST_F(ResourceMapTest, OnlyTheGivenMapIsSearched)
{
    write("DATA/1.bin", "main");
    fs::create_directories(root + "/Other.bundle/Contents/Resources/DATA");
    std::ofstream(root + "/Other.bundle/Contents/Resources/DATA/2.bin") << "other";
    int16_t main = open(bundle);
    int16_t other = open(root + "/Other.bundle");
    EXPECT_EQ(fetch(main, kData, 1), "main");
    EXPECT_EQ(fetch(main, kData, 2), "<none>");
    EXPECT_EQ(fetch(other, kData, 1), "<none>");
    EXPECT_EQ(fetch(other, kData, 2), "other");
}

TEST_F(ResourceMapTest, HandlesAreSharedAndCountTheirUsers)
{
    write("DATA/5.bin", "before");
    int16_t map = open(bundle);
    Platform::ResourceHandle* first = Platform::getResource(map, kData, 5);
    Platform::ResourceHandle* second = Platform::getResource(map, kData, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    // One release leaves the bytes to the other user, loaded as they were.
    Platform::releaseResource(first);
    write("DATA/5.bin", "after!");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Platform::resourceData(second)), 6), "before");
    EXPECT_EQ(fetch(map, kData, 5), "before");
    Platform::releaseResource(second);
    // With the last user gone the resource is loaded afresh.
    EXPECT_EQ(fetch(map, kData, 5), "after!");

    // A handle released too often, or never given, is ignored.
    Platform::releaseResource(second);
    Platform::releaseResource(nullptr);
    EXPECT_EQ(Platform::resourceSize(nullptr), 0);
    EXPECT_EQ(Platform::resourceData(nullptr), nullptr);
}

TEST_F(ResourceMapTest, LockedHandlesOutliveReleaseAndTheirMap)
{
    write("DATA/6.bin", "kept bytes");
    int16_t map = open(bundle);
    Platform::ResourceHandle* kept = Platform::getResource(map, kData, 6);
    ASSERT_NE(kept, nullptr);
    Platform::lockResource(kept);
    Platform::releaseResource(kept);
    Platform::ResourceHandle* held = nullptr;
    write("DATA/7.bin", "held bytes");
    held = Platform::getResource(map, kData, 7);
    ASSERT_NE(held, nullptr);

    Platform::closeResourceMap(map);
    // Under the address sanitizer a freed block would be reported here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Platform::resourceData(kept)), 10), "kept bytes");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Platform::resourceData(held)), 10), "held bytes");
    Platform::releaseResource(held);
    EXPECT_EQ(Platform::resourceSize(kept), 10);
}

TEST_F(ResourceMapTest, MainBundleKeepsTheApplicationsMap)
{
    write("DATA/1.bin", "app");
    int16_t reference = Platform::setMainBundle(bundle);
    ASSERT_GT(reference, 0);
    EXPECT_EQ(Platform::mainBundle(), bundle);
    EXPECT_EQ(Platform::applicationResourceMap(), reference);
    EXPECT_EQ(fetch(reference, kData, 1), "app");

    // A new main bundle replaces the old one and closes its map.
    EXPECT_EQ(Platform::setMainBundle(root + "/NoResources"), 0);
    EXPECT_EQ(Platform::mainBundle(), root + "/NoResources");
    EXPECT_EQ(Platform::applicationResourceMap(), 0);
    std::string path;
    EXPECT_FALSE(Platform::resourceMapBundle(reference, path));

    EXPECT_EQ(Platform::setMainBundle(""), 0);
    EXPECT_EQ(Platform::mainBundle(), "");
}

TEST_F(ResourceMapTest, NamedResourcesStayInsideTheResourcesFolder)
{
    write("Skin.xml", "skin");
    write("images/knob.png", "knob");
    write("images/small/dot.png", "dot");
    fs::create_directories(resources + "/folderResource");
    std::ofstream(bundle + "/Contents/secret") << "outside";
    std::ofstream(root + "/secret") << "far outside";

    struct Case
    {
        const char* name;
        const char* subfolder;
        const char* expected; // relative to the resources folder, or null
    };
    const Case cases[] = {
        {"Skin.xml", "", "Skin.xml"},
        {"knob.png", "images", "images/knob.png"},
        {"knob.png", "images/", "images/knob.png"},
        {"dot.png", "images/small", "images/small/dot.png"},
        {"folderResource", "", "folderResource"},
        {"knob.png", "", nullptr},
        {"missing.png", "images", nullptr},
        {"", "images", nullptr},
        // Names that would leave the resources folder.
        {"secret", "..", nullptr},
        {"secret", "../..", nullptr},
        {"secret", "images/../..", nullptr},
        {"..", "", nullptr},
        {".", "", nullptr},
        {"images/knob.png", "", nullptr},
        {"Skin.xml", "/", nullptr},
        {"passwd", "/etc", nullptr},
        {"knob.png", "./images", nullptr},
        {"dot.png", "images//small", nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.subfolder) + " | " + test.name);
        std::string result = "unchanged";
        bool found = Platform::resourcePath(bundle, test.name, test.subfolder, result);
        EXPECT_EQ(found, test.expected != nullptr);
        EXPECT_EQ(result, test.expected ? resources + "/" + test.expected : "unchanged");
    }
    std::string result;
    EXPECT_FALSE(Platform::resourcePath("", "Skin.xml", "", result));
    EXPECT_FALSE(Platform::resourcePath(bundle, std::string("Skin.xml\0x", 10), "", result));
}

} // namespace
