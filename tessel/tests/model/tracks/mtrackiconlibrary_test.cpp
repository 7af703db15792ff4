/*
 * Tests the track picture library: the settings a track stores, the placements of factory
 * pictures, and the static MTrackIconController functions that find, name, import, copy and make
 * thumbnails of pictures. The first three tests work on objects in memory. The rest use a fixture
 * that points the controller at content folders and a cache below one temporary folder, with a
 * factory file where a test writes one. The controller keeps its state in statics, so the fixture
 * releases them before and after each test. Within a test the calls build on each other, and their
 * order is part of what is checked.
 */
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/skin/uiwizard.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "model/tracks/ptrackicondata.h"
#include "platform/files/standardfolders.h"
#include "platform/graphics/surface.h"
#include "storage/archives/fresourcearchive.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// An opaque picture of one colour, with one pixel of another at (x, y)
// when x is not negative.
UDIBitmap* iconTestPicture(int32 width, int32 height, uint32 colour, int32 x = -1, int32 y = -1,
                           uint32 other = 0)
{
    // The image is a local value that ends with this function. The bitmap filled from it goes to
    // the caller, who holds its first reference and has to call releaseRef.
    Platform::Image image;
    image.allocate(width, height);
    for (int32 row = 0; row < height; ++row)
        for (int32 column = 0; column < width; ++column)
            image.setPixel(column, row, 0xFF000000 | colour);
    // Only x is tested, so a caller that passes an x from 0 up must also give a y inside the
    // picture.
    if (x >= 0) image.setPixel(x, y, 0xFF000000 | other);
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(image);
    return bitmap;
}

// Reads a pixel as four bytes, alpha first, and leaves the alpha out. A picture made from 0x336699
// gives p[1] = 0x33, p[2] = 0x66 and p[3] = 0x99, which join to 0x336699 again, so results compare
// directly with the colours given to iconTestPicture.
uint32 iconPixelOf(UDIBitmap* bitmap, int32 x, int32 y)
{
    const uint8* p = bitmap->getPixel(x, y);
    return uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

// Gives each test its own folders and puts the controller's settings back afterwards. A new test
// should build its paths with temp.at() or userPicture(), so that nothing is read from or written
// to the folders of the person running it.
class TrackIconLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        // The file system object is made here only when the process has none yet. The pointer
        // files stays null otherwise, and that is how TearDown knows whether there is a reference
        // to give back.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // Read before the folder is replaced below, or TearDown would put the temporary cache back
        // instead of the folder that was set before.
        savedThumbnails = MTrackIconController::getThumbnailFolder();
        // The inner list holds the folders that are searched, the last value is the user's own
        // folder. The user folder stands in both places. Both names contain a space, which the URL
        // test relies on.
        contentFolders() = {{temp.at("factory content"), temp.at("user content")}, temp.at("user content")};
        // The lambda captures nothing and reads the static value at each call, so it does not
        // depend on the fixture object, which is a new one for every test.
        MTrackIconController::setContentFolderSource([] { return contentFolders(); });
        MTrackIconController::setThumbnailFolder(temp.at("cache"));
        // Comes last, so that whatever an earlier test left in the statics is gone and the test
        // starts with the folders set above.
        MTrackIconController::releaseStatics();
    }
    void TearDown() override
    {
        // The statics are released while the test's folders are still set and still exist. The
        // temp member is destroyed later, together with the fixture.
        MTrackIconController::releaseStatics();
        MTrackIconController::setThumbnailFolder(savedThumbnails);
        MTrackIconController::setContentFolderSource(nullptr);
        if (files) files->releaseRef();
    }

    // Writes a picture and makes the folders above it first, so tests can name deep paths freely.
    // A failed ASSERT_TRUE leaves only this helper: the test is marked as failed but runs on. The
    // caller keeps its reference to the bitmap.
    void save(UDIBitmap* bitmap, const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
        FNPath native(text.c_str(), FPath::kFile);
        ASSERT_TRUE(UDIBitmap::saveToFile(bitmap, &native, false, 0)) << path;
    }
    std::string userPicture(const std::string& name)
    {
        return temp.at("user content/Track Pictures/" + name);
    }
    // "app/Track Pictures/FactoryTrackPictures.qkz" with Bass.png (30 x 20), its
    // thumbnail and a placement file (Bass.png at 12,8, magnify 40, or empty).
    void writeFactoryFile(bool placed)
    {
        // Each form is packed from a source folder of its own. With a shared one, files of an
        // earlier call could end up in the next archive.
        const std::string source = temp.at(placed ? "factory placed" : "factory empty");
        UDIBitmap* picture = iconTestPicture(30, 20, 0x336699);
        save(picture, source + "/Bass.png");
        // The thumbnail is the same 30 x 20 picture, which is enough for tests that only ask
        // whether a thumbnail is found.
        save(picture, source + "/Track Picture Thumbnails/Bass.png");
        picture->releaseRef();
        std::string placement;
        if (placed)
        {
            PTrackIconXMLRectStore store;
            store.setSection(FString("Bass.png"), UPoint(12, 8), 40);
            FAttributes list;
            store.storeAttributes(list);
            FMemoryStream stream;
            {
                // The archive lives in a block of its own, so it is finished and gone before the
                // stream's bytes are copied out below.
                FXmlArchive archive(&stream, true);
                ASSERT_TRUE(archive.writeDocument("FactoryTrackIconRects", list));
            }
            placement.assign(static_cast<const char*>(stream.getData()), size_t(stream.getSize()));
        }
        // With placed false the text is still empty, so the placement file exists in the archive
        // but has no content. That is a different case from a factory file that is absent.
        ASSERT_TRUE(QuivraTesting::writeFile(source + "/FactoryTrackIconRects.xml", placement));
        const std::string target = temp.at("app/Track Pictures/FactoryTrackPictures.qkz");
        fs::create_directories(fs::path(target).parent_path());
        // A second call in the same test replaces the file of the first. Removing a path that does
        // not exist is no error for fs::remove, so the first call passes here too.
        fs::remove(target);
        const std::u16string targetText = utf16Of(Veltraxon::ConstString(target.c_str()));
        const std::u16string sourceText = utf16Of(Veltraxon::ConstString(source.c_str()));
        auto* file = new FNPath(targetText.c_str(), FPath::kFile);
        auto* folder = new FNPath(sourceText.c_str(), FPath::kFolder);
        auto* archive = new FResourceArchive(file);
        // EXPECT instead of ASSERT from here on: a failed step is reported, and the three objects
        // below are still released.
        EXPECT_TRUE(archive->packFolder(folder, FResourceArchive::kIncludeSubfolders, nullptr, nullptr));
        EXPECT_TRUE(archive->close());
        archive->releaseRef();
        folder->releaseRef();
        file->releaseRef();
    }

    // Has to stay ahead of xdg: members are initialised in the order they are declared, and xdg
    // takes temp.path. They are destroyed the other way round, so the folder outlives the
    // redirection.
    QuivraTesting::TempFolder temp{"trackicons"};
    QuivraTesting::ScopedXdgFolders xdg{temp.path};
    FNFileSystem* files = nullptr;
    // A static local behind a function, because the source lambda in SetUp has no fixture object
    // to read from. SetUp assigns it anew for each test.
    static MTrackIconController::ContentFolders& contentFolders()
    {
        static MTrackIconController::ContentFolders folders;
        return folders;
    }
    std::string savedThumbnails;
};
} // namespace

TEST(TrackIconDataTest, DefaultsAndTheSixKeysRoundTrip)
{
    PTrackIconData fresh;
    EXPECT_EQ(utf8Of(fresh.imageName), "No Picture");
    EXPECT_EQ(fresh.magnify, 0);
    EXPECT_EQ(fresh.tint, 50);
    EXPECT_EQ(fresh.centreX, 0);
    EXPECT_EQ(fresh.rotation, 0);
    // The id is four characters packed with the first one highest: 0x74, 0x69, 0x64 and 0x6D make
    // 0x7469646D. Tracks store their picture settings under this id, so a change would keep
    // existing data from being found.
    EXPECT_EQ(PTrackIconData::kAttributeId, uint32('t') << 24 | uint32('i') << 16 | uint32('d') << 8 | 'm');

    // Every field gets a value that differs from its default and from the others, so two keys that
    // were swapped would show up after reading.
    PTrackIconData set;
    set.imageName = FString("Bass.png");
    set.magnify = 40;
    set.tint = 70;
    set.centreX = 12;
    set.centreY = 34;
    set.rotation = 3;
    FAttributes list;
    ASSERT_TRUE(set.storeAttributes(list));
    for (const char* key : {"currentImageNameData", "magnifyValueData", "tintingValueData",
                            "imageCenterXCoordData", "imageCenterYCoordData", "rotateValueData"})
        EXPECT_TRUE(list.hasAttribute(key)) << key;
    PTrackIconData read;
    ASSERT_TRUE(read.restoreAttributes(list));
    EXPECT_EQ(utf8Of(read.imageName), "Bass.png");
    EXPECT_EQ(read.magnify, 40);
    EXPECT_EQ(read.tint, 70);
    EXPECT_EQ(read.centreX, 12);
    EXPECT_EQ(read.centreY, 34);
    EXPECT_EQ(read.rotation, 3);

    // Missing keys leave the fields as they were.
    FAttributes partial;
    // Read into an object that already holds values: the tint goes from 70 to 10, while magnify
    // stays 40 instead of falling back to its default of 0.
    partial.setInt64("tintingValueData", 10);
    ASSERT_TRUE(read.restoreAttributes(partial));
    EXPECT_EQ(read.tint, 10);
    EXPECT_EQ(read.magnify, 40);
    EXPECT_EQ(utf8Of(read.imageName), "Bass.png");
}

// The settings travel with the track in its binary form (the attribute form
// is the six keys above).
TEST(TrackIconDataTest, TheTrackCarriesItsPictureSettingsInItsBinaryForm)
{
    auto* data = new PTrackIconData;
    data->imageName = FString("Bass_#01.png");
    data->magnify = 33;
    data->centreX = 120;
    data->rotation = 2;
    auto* track = new MTrackEvent;
    track->IDList::setObject(PTrackIconData::kAttributeId, data, 1);

    FMemoryStream binary;
    {
        // The writer ends with this block, before the stream is rewound and the second archive
        // starts reading from its beginning.
        FNewArchive writer(&binary, true);
        ASSERT_TRUE(writer.writeObject(track, true));
    }
    binary.rewind();
    FNewArchive reader(&binary, false);
    auto* read = static_cast<MTrackEvent*>(reader.readObject("MTrackEvent", true));
    // Released ahead of the assertion, which would leave the function and skip it. What is checked
    // below can then come from the stream alone.
    track->releaseRef();
    ASSERT_NE(read, nullptr);
    auto* readData =
        static_cast<PTrackIconData*>(read->IDList::getObject(PTrackIconData::kAttributeId, "PTrackIconData"));
    ASSERT_NE(readData, nullptr);
    EXPECT_EQ(utf8Of(readData->imageName), "Bass_#01.png");
    EXPECT_EQ(readData->magnify, 33);
    EXPECT_EQ(readData->centreX, 120);
    EXPECT_EQ(readData->rotation, 2);
    // The tint was never set on the written object, so this shows that a default value passes
    // through the binary form as well.
    EXPECT_EQ(readData->tint, 50);
    read->releaseRef();
}

TEST(TrackIconRectStoreTest, FindsExactNamesSetsEverySectionAndReadsReplace)
{
    PTrackIconXMLRectStore store;
    UPoint centre(1, 1);
    // Starts at a value no section here uses, and the centre at (1, 1), so leftovers cannot be
    // taken for a result.
    int32 magnify = -1;
    EXPECT_FALSE(store.findSection(FString("Bass.png"), centre, magnify)) << "an empty store finds nothing";

    store.setSection(FString("Bass.png"), UPoint(10, 20), 30);
    store.setSection(FString("Lead.png"), UPoint(5, 6), 7);
    // Three calls with two names: the third replaces the 10, 20, 30 of Bass.png with 11, 21, 31,
    // and the count stays 2.
    store.setSection(FString("Bass.png"), UPoint(11, 21), 31);
    EXPECT_EQ(store.count(), 2) << "a known name is changed, not added";
    ASSERT_TRUE(store.findSection(FString("Bass.png"), centre, magnify));
    EXPECT_EQ(centre, UPoint(11, 21));
    EXPECT_EQ(magnify, 31);
    EXPECT_FALSE(store.findSection(FString("bass.png"), centre, magnify)) << "case-sensitive";

    FAttributes list;
    ASSERT_TRUE(store.storeAttributes(list));
    EXPECT_EQ(list.getListCount("TrackIconFactoryXMLSection"), 2);
    PTrackIconXMLRectStore read;
    // Old.png is in the store but not in the list. If reading merged instead of replacing, the
    // count below would be 3.
    read.setSection(FString("Old.png"), UPoint(1, 2), 3);
    ASSERT_TRUE(read.restoreAttributes(list));
    EXPECT_EQ(read.count(), 2);
    EXPECT_FALSE(read.findSection(FString("Old.png"), centre, magnify)) << "reading empties the store first";
    ASSERT_TRUE(read.findSection(FString("Lead.png"), centre, magnify));
    EXPECT_EQ(centre, UPoint(5, 6));
    EXPECT_EQ(magnify, 7);
}

TEST_F(TrackIconLibraryTest, TheFactoryFileIsMountedWithItsPlacementAndPictures)
{
    QuivraTesting::ScopedStandardFolders standard;
    standard.set(Platform::kContentsFolder, temp.at("app"));
    // A missing factory file counts as success. The lookups that follow then answer with false or
    // an empty string, so callers have to test for an empty path rather than for a failed load.
    EXPECT_TRUE(MTrackIconController::loadFactoryLibrary()) << "no factory file: start-up goes on";
    UPoint centre;
    int32 magnify = 0;
    EXPECT_FALSE(PTrackIconXMLRectStore::instance()->findSection(FString("Bass.png"), centre, magnify));
    EXPECT_EQ(MTrackIconController::findFactoryPicture("Bass.png"), "");
    EXPECT_EQ(MTrackIconController::getFactoryThumbnailFolder(), "");
    // Drops the state of the load without a file, so that the next load starts afresh once the
    // file has been written.
    MTrackIconController::releaseStatics();

    writeFactoryFile(true);
    EXPECT_TRUE(MTrackIconController::loadFactoryLibrary());
    ASSERT_TRUE(PTrackIconXMLRectStore::instance()->findSection(FString("Bass.png"), centre, magnify));
    EXPECT_EQ(centre, UPoint(12, 8));
    EXPECT_EQ(magnify, 40);
    const std::string picture = MTrackIconController::findFactoryPicture("Bass.png");
    // Factory pictures are not files on disk: the path found is a URL into the mounted archive.
    // loadPicture has to accept it, which the width of 30 confirms.
    EXPECT_EQ(picture.rfind("qkz://", 0), 0u) << picture;
    UDIBitmap* loaded = MTrackIconController::loadPicture(picture);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getWidth(), 30);
    loaded->releaseRef();
    EXPECT_NE(MTrackIconController::findFactoryThumbnail("Bass.png"), "");
    EXPECT_EQ(MTrackIconController::findFactoryPicture("Lead.png"), "");
    // The name points from the picture folder to one above it. Lookups in the archive refuse a
    // folder part just as those on disk do.
    EXPECT_EQ(MTrackIconController::findFactoryPicture("../Bass.png"), "");
    // The statics go first, because writeFactoryFile removes and rewrites the archive at the very
    // path that was loaded.
    MTrackIconController::releaseStatics();

    // An empty placement file leaves the store empty.
    writeFactoryFile(false);
    EXPECT_TRUE(MTrackIconController::loadFactoryLibrary());
    EXPECT_EQ(PTrackIconXMLRectStore::instance()->count(), 0);
    // The pictures do not depend on the placements: Bass.png is still found although the placement
    // file is empty.
    EXPECT_NE(MTrackIconController::findFactoryPicture("Bass.png"), "");
}

// The steps share one name map and must run in this order. A name first loses its _#NN part. The
// first call for it returns true and maps to the bare name, and each later call returns false and
// maps to the next number: Lead_#03.jpg gives Lead.jpg, then Lead_#01.jpg.
TEST_F(TrackIconLibraryTest, LibraryNamesDropTheNumberThenCountUp)
{
    struct Step
    {
        const char* name;
        const char* mapped;
        bool isNew;
    };
    const Step steps[] = {
        {"Bass.png", "Bass.png", true},          {"Bass.png", "Bass_#01.png", false},
        {"Bass.png", "Bass_#02.png", false},     {"Lead_#03.jpg", "Lead.jpg", true},
        {"Lead_#03.jpg", "Lead_#01.jpg", false}, {"Pad_#09.png", "Pad.png", true},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(MTrackIconController::nextLibraryName(step.name), step.isNew) << step.name;
        std::string mapped;
        // The map is looked up by the name as it was given, number included, and not by the
        // shortened one.
        EXPECT_TRUE(MTrackIconController::mapName(step.name, mapped));
        EXPECT_EQ(mapped, step.mapped);
    }
    std::string mapped;
    // For a name that was never counted the result is false, and the output receives the name
    // itself, so it can be used either way.
    EXPECT_FALSE(MTrackIconController::mapName("Unknown.png", mapped));
    EXPECT_EQ(mapped, "Unknown.png");
    // The table already mapped this name to Pad.png once. Nine more calls lead from _#01 to _#09,
    // and the tenth has to reach _#10 without breaking the two-digit form.
    for (int i = 0; i < 9; ++i)
        MTrackIconController::nextLibraryName("Pad_#09.png");
    MTrackIconController::mapName("Pad_#09.png", mapped);
    EXPECT_EQ(mapped, "Pad_#09.png");
    MTrackIconController::nextLibraryName("Pad_#09.png");
    MTrackIconController::mapName("Pad_#09.png", mapped);
    EXPECT_EQ(mapped, "Pad_#10.png");
}

// Names come from project files: only plain leaf names reach the folders.
TEST_F(TrackIconLibraryTest, NamesWithAFolderPartFindAndWriteNothing)
{
    UDIBitmap* picture = iconTestPicture(4, 4, 0x336699);
    // From the user's picture folder and from the project's, "../../x.png" leads exactly to this
    // file. It really exists, so an empty answer means the name was refused and not merely that
    // nothing was there.
    save(picture, temp.at("x.png"));
    save(picture, userPicture("ok.png"));
    // copyToProject also returns false when no project is set. With a folder set, the refusals
    // below are due to the name.
    MTrackIconController::setProjectFolder(temp.at("project"));
    for (const char* name : {"../x.png", "../../x.png", "/etc/passwd", "sub/x.png", "..\\x.png", "..", "."})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(MTrackIconController::isPlainLeafName(name));
        EXPECT_EQ(MTrackIconController::findLibraryPicture(name), "");
        EXPECT_EQ(MTrackIconController::findProjectPicture(name), "");
        EXPECT_EQ(MTrackIconController::findUserThumbnail(name), "");
        EXPECT_FALSE(MTrackIconController::copyToProject(userPicture("ok.png"), name));
        EXPECT_FALSE(MTrackIconController::addToLibrary(picture, name));
    }
    // The counterpart with a plain name, which shows that the folders are set up properly and the
    // lookups do work.
    EXPECT_EQ(MTrackIconController::findLibraryPicture("ok.png"), userPicture("ok.png"));
    // This is where "../x.png" would have landed if copyToProject had simply joined it to the
    // project's picture folder. The next line checks the same for the library.
    EXPECT_FALSE(fs::exists(temp.at("project/x.png")));
    EXPECT_FALSE(fs::exists(temp.at("user content/x.png")));
    picture->releaseRef();
}

TEST_F(TrackIconLibraryTest, PicturesAreAlikeOnlyWhenEveryPixelIs)
{
    UDIBitmap* plain = iconTestPicture(8, 6, 0xFFFFFF);
    UDIBitmap* same = iconTestPicture(8, 6, 0xFFFFFF);
    UDIBitmap* photo = iconTestPicture(8, 6, 0xFFFFFF, 4, 3, 0x102030); // same size and corners
    // The differing pixel at (7, 5) is the last one of an 8 x 6 picture, so a comparison that
    // stops one row or column early would miss it.
    UDIBitmap* corner = iconTestPicture(8, 6, 0xFFFFFF, 7, 5, 0x102030);
    UDIBitmap* larger = iconTestPicture(9, 6, 0xFFFFFF);
    EXPECT_TRUE(MTrackIconController::picturesAlike(plain, same));
    EXPECT_FALSE(MTrackIconController::picturesAlike(plain, photo));
    EXPECT_FALSE(MTrackIconController::picturesAlike(plain, corner));
    EXPECT_FALSE(MTrackIconController::picturesAlike(plain, larger));
    EXPECT_FALSE(MTrackIconController::picturesAlike(plain, nullptr));
    for (UDIBitmap* b : {plain, same, photo, corner, larger})
        b->releaseRef();
}

// The values hold the shown picture as an escaped "file" URL, and the library
// folders hold a space: the URL must read the same file as the native path.
TEST_F(TrackIconLibraryTest, PicturesLoadFromNativePathsAndEscapedFileUrls)
{
    UDIBitmap* picture = iconTestPicture(7, 5, 0x336699);
    save(picture, userPicture("Pad 1.png"));
    picture->releaseRef();
    const std::string native = userPicture("Pad 1.png");
    Veltraxon::String escaped(utf16Of(Veltraxon::ConstString(native.c_str())).c_str());
    FUrl::escape(escaped);
    const std::string url = "file://" + utf8Of(escaped);
    // Makes sure that the space was really escaped. Without it the URL case would test the same
    // text as the native path.
    ASSERT_NE(url.find("%20"), std::string::npos) << url;
    const struct
    {
        std::string text;
        bool loads;
    } cases[] = {
        {native, true},
        {url, true},
        {"file://elsewhere" + utf8Of(escaped), false},
        {"file://", false},
        {"http://example.invalid/Pad%201.png", false},
        {native + ".missing", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        UDIBitmap* loaded = MTrackIconController::loadPicture(c.text);
        EXPECT_EQ(loaded != nullptr, c.loads);
        if (!loaded) continue;
        EXPECT_EQ(loaded->getWidth(), 7);
        EXPECT_EQ(loaded->getHeight(), 5);
        loaded->releaseRef();
    }
}

TEST_F(TrackIconLibraryTest, ImportingFindsTheSamePictureAndNamesADifferentOneApart)
{
    // The two pictures have the same size and the same corners and differ only at (3, 3), so a
    // comparison by samples would take one for the other.
    UDIBitmap* kept = iconTestPicture(6, 6, 0x204080);
    UDIBitmap* other = iconTestPicture(6, 6, 0x204080, 3, 3, 0xFF0000);
    save(kept, userPicture("Lead.png"));

    // nextLibraryName has to come before importPicture, which starts from the mapped name. Here
    // that is Lead.png, the file just saved.
    MTrackIconController::nextLibraryName("Lead_#03.png");
    EXPECT_TRUE(MTrackIconController::importPicture(kept, "Lead_#03.png")) << "already in the library";
    std::string mapped;
    MTrackIconController::mapName("Lead_#03.png", mapped);
    EXPECT_EQ(mapped, "Lead.png");

    // Without this the next call would go on counting to Lead_#01.png. Cleared, it starts at
    // Lead.png again, and the step to _#01 is made by importPicture when it finds a different
    // picture there.
    MTrackIconController::clearNameMap();
    MTrackIconController::nextLibraryName("Lead_#03.png");
    EXPECT_FALSE(MTrackIconController::importPicture(other, "Lead_#03.png"))
        << "a picture alike only at its corners is new";
    MTrackIconController::mapName("Lead_#03.png", mapped);
    EXPECT_EQ(mapped, "Lead_#01.png");
    // importPicture only settles the name, and the picture is written here. One call stores both
    // the picture and its thumbnail, as the next two checks show.
    ASSERT_TRUE(MTrackIconController::addToLibrary(other, mapped));
    EXPECT_EQ(MTrackIconController::findLibraryPicture("Lead_#01.png"), userPicture("Lead_#01.png"));
    EXPECT_FALSE(MTrackIconController::findUserThumbnail("Lead_#01.png").empty());
    UDIBitmap* reread = MTrackIconController::loadPicture(userPicture("Lead_#01.png"));
    EXPECT_TRUE(MTrackIconController::picturesAlike(reread, other));
    // The load may have failed, which the check above reports, and then there is nothing to
    // release.
    if (reread) reread->releaseRef();
    kept->releaseRef();
    other->releaseRef();
}

// Five names cover the cases: Gone.png has only a thumbnail, New.png only a picture, and the other
// three have both, with times that are equal, a thousand seconds apart, or 100 nanoseconds apart.
TEST_F(TrackIconLibraryTest, TheStartUpPassDropsOrphansAndRemakesWhatIsNotOlder)
{
    UDIBitmap* picture = iconTestPicture(20, 20, 0x808080);
    fs::create_directories(temp.at("factory content"));
    const std::string cache = MTrackIconController::getUserThumbnailFolder();
    ASSERT_EQ(cache, temp.at("cache"));
    save(picture, cache + "/Gone.png");
    save(picture, userPicture("Same.png"));
    save(picture, cache + "/Same.png");
    save(picture, userPicture("Older.png"));
    save(picture, cache + "/Older.png");
    save(picture, userPicture("New.png"));
    save(picture, userPicture("Within.png"));
    save(picture, cache + "/Within.png");
    // Sets the access and the modification time together. It has to run after the files are saved,
    // since writing them sets the time to now.
    const auto stamp = [](const std::string& path, time_t when, long nanoseconds = 0)
    {
        const timespec times[2] = {{when, nanoseconds}, {when, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    stamp(userPicture("Same.png"), 1000000);
    stamp(cache + "/Same.png", 1000000);
    stamp(userPicture("Older.png"), 1000000);
    stamp(cache + "/Older.png", 2000000);
    // Written one after the other within one second, as a picture added to
    // the library and its thumbnail are.
    stamp(userPicture("Within.png"), 1000000, 100);
    // Compared in whole seconds, these two would be equal and the thumbnail would be made on every
    // pass. It is 100 nanoseconds newer, so it has to stay.
    stamp(cache + "/Within.png", 1000000, 200);

    MTrackIconController::updateThumbnailCache(MTrackIconController::getContentFolders().all, cache);
    EXPECT_FALSE(fs::exists(cache + "/Gone.png")) << "its picture left every content folder";
    EXPECT_TRUE(fs::exists(cache + "/New.png"));
    struct stat info = {};
    ASSERT_EQ(::stat((cache + "/Same.png").c_str(), &info), 0);
    // A thumbnail made again carries the present time, so a change from the stamped value shows
    // that it was rewritten.
    EXPECT_NE(info.st_mtime, 1000000) << "equal times make the thumbnail again";
    ASSERT_EQ(::stat((cache + "/Older.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 2000000) << "a thumbnail newer than its picture stays";
    ASSERT_EQ(::stat((cache + "/Within.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_nsec, 200) << "a thumbnail made just after its picture is not made again";
    EXPECT_FALSE(fs::exists(temp.at("factory content/Track Pictures")))
        << "a content folder without pictures gets no picture folder";
    picture->releaseRef();
}

TEST_F(TrackIconLibraryTest, CopiesIntoTheProjectOnceAndImportsOnlyUnknownNames)
{
    UDIBitmap* picture = iconTestPicture(5, 5, 0x445566);
    save(picture, userPicture("Bass.png"));
    // Must stay ahead of setProjectFolder, as it checks the answer while no project folder is set.
    EXPECT_FALSE(MTrackIconController::copyToProject(userPicture("Bass.png"), "Bass.png")) << "no project";
    MTrackIconController::setProjectFolder(temp.at("project"));
    EXPECT_TRUE(MTrackIconController::copyToProject(userPicture("Bass.png"), "Bass.png"));
    EXPECT_EQ(MTrackIconController::findProjectPicture("Bass.png"),
              temp.at("project/Track Pictures/Bass.png"));
    EXPECT_FALSE(MTrackIconController::copyToProject(userPicture("Bass.png"), "Bass.png")) << "already there";

    // Now the project folder holds Bass.png, which the library has, and Drums.png, which it lacks,
    // so one call to importFolder meets both cases.
    save(picture, temp.at("project/Track Pictures/Drums.png"));
    MTrackIconController::importFolder(temp.at("project/Track Pictures"));
    EXPECT_EQ(MTrackIconController::findLibraryPicture("Drums.png"), userPicture("Drums.png"));
    EXPECT_FALSE(MTrackIconController::findUserThumbnail("Drums.png").empty());
    // Bass.png was saved straight into the library and never had a thumbnail. If it had been
    // imported again, one would exist now.
    EXPECT_TRUE(MTrackIconController::findUserThumbnail("Bass.png").empty()) << "a known name is left alone";
    picture->releaseRef();
}

// The test's skins come in descriptions of its own, the one before goes back
// at its end: a skin an earlier test of the process loaded does not reach it,
// and the picture is unchanged again in a repeated run.
TEST_F(TrackIconLibraryTest, ThumbnailsFrameThePictureOrCopyItWithoutTheSkin)
{
    UIDescription* before = UIWizard::instance()->peekDescription();
    // Held across the test, because the wizard is given other descriptions in the meantime.
    // PutBack gives the reference back. There may be no description at all, hence the two checks
    // for null.
    if (before) before->retain();
    // A destructor does this so that it also happens when an ASSERT leaves the test early. It is
    // declared before the two wizards and so runs after theirs.
    struct PutBack
    {
        UIDescription* before;
        ~PutBack()
        {
            UIWizard::instance()->setDescription(before);
            if (before) before->release();
            UGuiDescription::notifySkinChanged();
        }
    } putBack{before};
    UIWizard bare;
    bare.parseText("<skin><resources/></skin>");
    UIWizard::instance()->setDescription(bare.getDescription());
    // Announced after each change of skin. With the second skin this waits until the bitmaps are
    // in their nodes.
    UGuiDescription::notifySkinChanged();

    UDIBitmap* landscape = iconTestPicture(200, 100, 0x00FF00);
    UDIBitmap* copy = MTrackIconController::makeThumbnail(landscape);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getWidth(), 200) << "without the skin's bitmaps the picture unchanged";
    EXPECT_TRUE(MTrackIconController::picturesAlike(copy, landscape));
    copy->releaseRef();

    UIWizard own;
    // The paths serve to create the three nodes. Their bitmaps are set by hand in the loop below.
    own.parseText("<skin><resources><bitmap name='bmTrackIconBottomLayer' path='a.png'/>"
                  "<bitmap name='bmTrackIconTopLeftCorner' path='b.png'/>"
                  "<bitmap name='bmTrackIconBottomRightCorner' path='c.png'/>"
                  "</resources></skin>");
    UIWizard::instance()->setDescription(own.getDescription());
    UIDescription* description = UIWizard::instance()->peekDescription();
    const struct
    {
        const char* name;
        int32 size;
        uint32 colour;
    } layers[] = {{"bmTrackIconBottomLayer", 10, 0x000080},
                  {"bmTrackIconTopLeftCorner", 4, 0xFF0000},
                  {"bmTrackIconBottomRightCorner", 4, 0xFFFF00}};
    for (const auto& layer : layers)
    {
        // A missing description gives a null node, which fails the assertion under the layer's
        // name instead of crashing.
        FBitmapNode* node = description ? description->findBitmapNode(layer.name) : nullptr;
        ASSERT_NE(node, nullptr) << layer.name;
        UDIBitmap* bitmap = iconTestPicture(layer.size, layer.size, layer.colour);
        node->setBitmap(bitmap);
        bitmap->releaseRef();
    }
    UGuiDescription::notifySkinChanged();

    UDIBitmap* thumbnail = MTrackIconController::makeThumbnail(landscape);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->getWidth(), 133);
    EXPECT_EQ(thumbnail->getHeight(), 133);
    EXPECT_EQ(iconPixelOf(thumbnail, 2, 2), 0x000080u) << "the bottom layer fills the square";
    // Checked two rows inside the upper edge at 16 and two inside the lower one at 117. A
    // landscape picture thus fills the whole square and leaves no bars.
    EXPECT_EQ(iconPixelOf(thumbnail, 66, 18), 0x00FF00u) << "the picture fills 16,16-117,117";
    EXPECT_EQ(iconPixelOf(thumbnail, 66, 115), 0x00FF00u);
    // 200 x 100: the corners move 25 pixels inwards vertically, none sideways.
    EXPECT_EQ(iconPixelOf(thumbnail, 15, 40), 0xFF0000u);
    // 15 + 25 = 40 and 117 - 25 = 92 are the rows where the corners show. Rows 38 and 94 lie just
    // outside them and still show the picture, which pins the shift down to a pixel or two.
    EXPECT_EQ(iconPixelOf(thumbnail, 16, 38), 0x00FF00u);
    EXPECT_EQ(iconPixelOf(thumbnail, 117, 92), 0xFFFF00u);
    EXPECT_EQ(iconPixelOf(thumbnail, 116, 94), 0x00FF00u);
    thumbnail->releaseRef();
    landscape->releaseRef();
}
