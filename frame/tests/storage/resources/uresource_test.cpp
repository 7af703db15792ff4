#include "storage/resources/uresource.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "platform/files/standardfolders.h"
#include "platform/modules/resourcemap.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class UResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops before paths are built from an empty root, which would turn "/temporary" into a
        // folder at the top of the file system.
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        fs::create_directories(root + "/temporary");
        fs::create_directories(root + "/settings");
        ASSERT_TRUE(folders.set(Platform::kTemporaryFolder, root + "/temporary"));
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, root + "/settings"));
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        // A file system is created only if the process has none. Otherwise ownSystem stays null
        // and TearDown leaves the existing one alone.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        // Must be read before setMainBundle replaces it below, as TearDown restores this value.
        previousMainBundle = Platform::mainBundle();

        bundle = root + "/App.bundle";
        resources = bundle + "/Contents/Resources";
        write("DATA/128.bin", "numbered data");
        write("Skin.xml", "<skin/>");
        write("images/knob.png", "knob bytes");
        write("images/small/dot.png", "dot");
        // A real file one level above the resources folder. The "../secret" cases would find it if
        // a name could lead out of that folder.
        std::ofstream(bundle + "/Contents/secret") << "outside the resources";
        // Returns the reference of the application's map, which is the one source 0 uses; success
        // is a positive number.
        appMap = Platform::setMainBundle(bundle);
        ASSERT_GT(appMap, 0);
    }

    void TearDown() override
    {
        // These are the maps opened through open(). The application's map is not among them and is
        // left to setMainBundle.
        for (int16 reference : opened)
            Platform::closeResourceMap(reference);
        Platform::setMainBundle(previousMainBundle);
        if (ownSystem) ownSystem->releaseRef();
        ownSystem = nullptr;
        folders.restore();
        environment.restore();
    }

    // With no base the file goes to the main bundle's resources: "DATA/128.bin" lands in
    // App.bundle/Contents/Resources/DATA/128.bin. Missing folders are made first, since an
    // ofstream does not create them.
    void write(const std::string& relative, const std::string& content, const std::string& base = "")
    {
        fs::path path = fs::path(base.empty() ? resources : base) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // Only positive references are remembered for TearDown; a failed open is left for the caller
    // to check.
    int16 open(const std::string& bundlePath)
    {
        int16 reference = Platform::openResourceMap(bundlePath);
        if (reference > 0) opened.push_back(reference);
        return reference;
    }

    // The whole content of the resource's stream, or "<none>".
    static std::string contentOf(UResource& resource)
    {
        FStream* stream = resource.openStream();
        if (!stream) return "<none>";
        std::string bytes;
        char block[64];
        for (;;)
        {
            // Reads blocks of up to 64 bytes and appends only what arrived. Zero or a negative
            // result ends the loop.
            int64 got = stream->readRaw(block, sizeof block);
            if (got <= 0) break;
            bytes.append(block, static_cast<size_t>(got));
        }
        stream->releaseRef();
        return bytes;
    }

    // The native text of the located file, or "<none>".
    static std::string located(UResource& resource)
    {
        // locate hands over a path object that has to be released after its text is taken.
        FNPath* path = resource.locate();
        if (!path) return "<none>";
        std::string text;
        EXPECT_TRUE(path->toNative(text));
        path->releaseRef();
        return text;
    }

    // Declared first and so destroyed last, after the folder and environment overrides that point
    // into it.
    QuivraTesting::TempFolder temp{"quivra-ures"};
    QuivraTesting::ScopedStandardFolders folders;
    std::string root;
    std::string bundle;
    std::string resources;
    std::string previousMainBundle;
    int16 appMap = 0;
    std::vector<int16> opened;
    FNFileSystem* ownSystem = nullptr;
    QuivraTesting::ScopedEnvironment environment;
};

TEST_F(UResourceTest, NamedResourcesAreFilesOfTheBundlesResources)
{
    struct Case
    {
        const char* name;
        const char* file; // relative to the resources folder, or null
        const char* content;
    };
    const Case cases[] = {
        {"Skin.xml", "Skin.xml", "<skin/>"},
        // The folder part is the subfolder, the leaf the resource name.
        {"images/knob.png", "images/knob.png", "knob bytes"},
        {"images/small/dot.png", "images/small/dot.png", "dot"},
        // Without a folder part no subfolder is searched.
        {"knob.png", nullptr, nullptr},
        {"images/missing.png", nullptr, nullptr},
        {"images/", nullptr, nullptr},
        {"", nullptr, nullptr},
        // Names from outside input must not leave the resources folder.
        {"../secret", nullptr, nullptr},
        {"images/../../secret", nullptr, nullptr},
        {"..", nullptr, nullptr},
        {"/etc/passwd", nullptr, nullptr},
        {"/Skin.xml", nullptr, nullptr},
        {"images//small/dot.png", nullptr, nullptr},
        {"./Skin.xml", nullptr, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        UResource resource(UResource::kData, test.name, 0);
        // A named resource has no number, shown as -1, and no handle into a map.
        EXPECT_EQ(resource.getId(), -1);
        EXPECT_EQ(resource.getHandle(), nullptr);
        EXPECT_EQ(located(resource), test.file ? resources + "/" + test.file : "<none>");
        EXPECT_EQ(contentOf(resource), test.content ? test.content : "<none>");
        // The size is the file's length in bytes, 7 for "<skin/>", and 0 where nothing is found.
        EXPECT_EQ(resource.getSize(), test.content ? static_cast<int32>(std::strlen(test.content)) : 0);
    }
    // A null name finds nothing, just as the empty name in the table does; the cast types the null
    // pointer as a name.
    UResource nameless(UResource::kData, static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(located(nameless), "<none>");
}

TEST_F(UResourceTest, NamedResourcesOfAnotherBundleGoByItsMap)
{
    // Both bundles hold a Skin.xml with different text, so the content tells which one was
    // searched.
    std::string other = root + "/Plugin.bundle";
    write("Skin.xml", "<plugin skin/>", other + "/Contents/Resources");
    int16 otherMap = open(other);
    ASSERT_GT(otherMap, 0);

    UResource fromOther(UResource::kData, "Skin.xml", static_cast<uint32>(otherMap));
    EXPECT_EQ(contentOf(fromOther), "<plugin skin/>");
    UResource fromMain(UResource::kData, "Skin.xml", 0);
    EXPECT_EQ(contentOf(fromMain), "<skin/>");
    UResource unknown(UResource::kData, "Skin.xml", 999);
    EXPECT_EQ(located(unknown), "<none>");
    EXPECT_EQ(unknown.getSize(), 0);
    // The low 16 bits equal the plug-in's reference: for a map 2 the source would be 65538.
    // Cutting the number down to 16 bits would wrongly find the plug-in's file.
    UResource outOfRange(UResource::kData, "Skin.xml", 0x10000u + static_cast<uint32>(otherMap));
    EXPECT_EQ(located(outOfRange), "<none>");
}

TEST_F(UResourceTest, NamedResourceOfTheMainBundleNeedsTheApplicationsMap)
{
    // Closes the map but leaves the main bundle's path set, which the two assertions below
    // confirm. Locating needs just the path, reading needs the map too.
    Platform::closeResourceMap(appMap);
    ASSERT_EQ(Platform::applicationResourceMap(), 0);
    ASSERT_EQ(Platform::mainBundle(), bundle);

    UResource resource(UResource::kData, "Skin.xml", 0);
    // The main bundle is still where the resource would be found ...
    EXPECT_EQ(located(resource), resources + "/Skin.xml");
    // ... but without the application's map nothing is read.
    EXPECT_EQ(contentOf(resource), "<none>");
    EXPECT_EQ(resource.getSize(), 0);

    // A resource whose source is given is not affected.
    int16 map = open(bundle);
    // The same bundle opened as an ordinary map has a non-zero source, so the application's map
    // plays no part.
    UResource given(UResource::kData, "Skin.xml", static_cast<uint32>(map));
    EXPECT_EQ(contentOf(given), "<skin/>");
}

TEST_F(UResourceTest, KindsPickTheirResourceType)
{
    // Number 1 exists under each type with its own text, so the content reveals the type that was
    // searched. The XXXX file would show up if an unknown kind were looked up there; the kinds 4
    // and 0xFFFF must give nothing instead.
    write("PICT/1.png", "picture");
    write("CURS/1.cur", "cursor");
    write("DATA/1.bin", "data");
    write("TEXT/1.txt", "text");
    write("XXXX/1", "no kind");
    struct Case
    {
        uint16 kind;
        const char* content;
    };
    const Case cases[] = {
        {UResource::kPicture, "picture"},
        {UResource::kCursor, "cursor"},
        {UResource::kData, "data"},
        {UResource::kText, "text"},
        {4, "<none>"},
        {0xFFFF, "<none>"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.kind);
        UResource resource(test.kind, 1, 0);
        EXPECT_EQ(contentOf(resource), test.content);
    }
}

TEST_F(UResourceTest, NumberedResourcesComeFromOneMap)
{
    UResource data(UResource::kData, 128, 0);
    // A numbered resource has neither a name nor a file path to locate, although its bytes are
    // reachable through the map.
    EXPECT_EQ(data.getName(), nullptr);
    EXPECT_EQ(data.locate(), nullptr);
    EXPECT_EQ(data.getSize(), 13);
    EXPECT_EQ(contentOf(data), "numbered data");

    std::string other = root + "/Plugin.bundle";
    // Number 200 exists only in the plug-in and 128 only in the main bundle, so a search that
    // falls through to the other map would be noticed.
    write("DATA/200.bin", "plugin data", other + "/Contents/Resources");
    int16 otherMap = open(other);
    UResource fromOther(UResource::kData, 200, static_cast<uint32>(otherMap));
    EXPECT_EQ(contentOf(fromOther), "plugin data");
    // Neither map is searched for the other's resources.
    UResource notInOther(UResource::kData, 128, static_cast<uint32>(otherMap));
    EXPECT_EQ(contentOf(notInOther), "<none>");
    UResource notInApp(UResource::kData, 200, 0);
    EXPECT_EQ(contentOf(notInApp), "<none>");
    EXPECT_EQ(notInApp.getSize(), 0);

    // Without the application's map a resource of source 0 is not found.
    Platform::setMainBundle("");
    UResource noMap(UResource::kData, 128, 0);
    EXPECT_EQ(noMap.getHandle(), nullptr);
    EXPECT_EQ(contentOf(noMap), "<none>");
    EXPECT_EQ(noMap.getSize(), 0);
}

TEST_F(UResourceTest, UnknownOrEmptyNumberedResourcesGiveNothing)
{
    // The file exists but has no bytes. It must behave like an unknown number: a null stream, not
    // an empty one, and size 0.
    write("DATA/300.bin", "");
    struct Case
    {
        const char* name;
        int32 id;
        uint32 source;
    };
    const Case cases[] = {
        {"unknown number", 4711, 0},
        {"empty resource", 300, 0},
        {"unknown map", 128, 999},
        {"map number beyond 16 bits", 128, 0x10000u + static_cast<uint32>(appMap)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        UResource resource(UResource::kData, test.id, test.source);
        EXPECT_EQ(resource.openStream(), nullptr);
        EXPECT_EQ(resource.getSize(), 0);
    }
}

TEST_F(UResourceTest, SizeAfterOpenStreamDoesNotAskTheMapAgain)
{
    // The size is asked for only after openStream, so the object has had the chance to remember
    // it.
    UResource resource(UResource::kData, 128, 0);
    FStream* stream = resource.openStream();
    ASSERT_NE(stream, nullptr);

    // With the application's map gone, only a remembered size can answer.
    Platform::setMainBundle("");
    EXPECT_EQ(resource.getSize(), 13);
    // The same request without an earlier openStream gives 0, which proves that the map is really
    // gone.
    UResource fresh(UResource::kData, 128, 0);
    EXPECT_EQ(fresh.getSize(), 0);

    // The stream's bytes stay valid although their map is closed.
    char bytes[13];
    ASSERT_EQ(stream->readRaw(bytes, 13), 13);
    EXPECT_EQ(std::string(bytes, 13), "numbered data");
    stream->releaseRef();
}

TEST_F(UResourceTest, StreamNeverReachesPastTheBytesLoaded)
{
    UResource resource(UResource::kData, 128, 0);
    // From here on the object may remember 13, while the file is about to shrink to 5 bytes. A
    // stream built with the remembered size would reach 8 bytes past the loaded data.
    ASSERT_EQ(resource.getSize(), 13);
    // getSize let the resource go; it is loaded again, now shorter.
    write("DATA/128.bin", "short");
    FStream* stream = resource.openStream();
    ASSERT_NE(stream, nullptr);
    // The class is checked first because the static_cast below does not check it.
    ASSERT_TRUE(stream->isA("FMemoryStream"));
    EXPECT_EQ(static_cast<FMemoryStream*>(stream)->getSize(), 5);
    stream->releaseRef();
}

} // namespace
