// Plain media around attribute sets, and the icons media are shown with:
// the choice by media type, the cache in the set, and the folder and volume
// icons' fallbacks down to the icon dictionary.

#include "audio/media/pmedium.h"

#include "audio/media/pattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/variant.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uicondict.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace WzMedia;

namespace
{

// A medium found here carries a reference that the caller must release. Null means the object does
// not answer the interface.
WzMedia::IMedium* mediumOf(Veltraxon::FUnknown* object)
{
    void* found = nullptr;
    if (object->queryInterface(WzMedia::IMedium::iid, &found) != Veltraxon::kResultOk) return nullptr;
    return static_cast<WzMedia::IMedium*>(found);
}

TEST(PMedium, WrapsTheSetItWasGivenAndSharesItWithItsClones)
{
    auto* attributes = new PAttributes;
    auto* medium = new PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    // The addresses are compared: the medium hands out the set it was given, not a copy.
    EXPECT_EQ(medium->getInfo(), static_cast<WzMedia::IAttributes*>(attributes));
    EXPECT_TRUE(medium->isA("WzMedia::PMedium"));
    EXPECT_TRUE(medium->isA("CmObject"));
    EXPECT_TRUE(medium->isAvailable());
    EXPECT_TRUE(medium->saveInfo());
    // A plain medium declines to switch a chunk, although it reports itself available and its info
    // as saved.
    EXPECT_FALSE(medium->setChunkEnabled("BEXT", true));

    WzMedia::IMedium* asked = mediumOf(static_cast<WzMedia::IMedium*>(medium));
    EXPECT_EQ(asked, static_cast<WzMedia::IMedium*>(medium));
    if (asked) asked->release();

    auto* copy = static_cast<PMedium*>(medium->clone());
    ASSERT_NE(copy, nullptr);
    // Cloning shares the set, so a change made through one medium is seen through the other.
    EXPECT_EQ(copy->getInfo(), static_cast<WzMedia::IAttributes*>(attributes));
    // From here on only the two media keep the set alive, and after the next line only the clone
    // does. The write and read that follow would touch freed memory if the clone had not taken a
    // reference of its own.
    attributes->release(); // the media hold it now
    medium->release();
    // The clone's set outlives the first medium.
    copy->getInfo()->setAttribute("FileName", Variant("Kick.wav"), 0);
    Variant name;
    EXPECT_EQ(copy->getInfo()->getAttribute("FileName", name), 0);
    copy->release();
}

TEST(PMedium, ASourceWithoutAttributesGivesNoSet)
{
    PMedium none(nullptr);
    EXPECT_EQ(none.getInfo(), nullptr);
    auto* path = new FNPath(FNPath::fromNative("/tmp/a.wav", FPath::kFile));
    // The path is a valid object but answers no attribute interface, so the medium has no set,
    // just as with a null source.
    PMedium fromPath(static_cast<Veltraxon::FUnknown*>(path));
    EXPECT_EQ(fromPath.getInfo(), nullptr);
    path->release();
    // The icon and path helpers must accept a medium without a set: they answer null or false
    // instead of reading through it.
    EXPECT_EQ(getMediaIcon(none.getInfo()), nullptr);
    EXPECT_EQ(getMediumFilePath(&none), nullptr);
    EXPECT_FALSE(setMediumFilePath(&none, nullptr));
}

class FilledMedium : public StdMedium
{
public:
    int fills = 0;

protected:
    // Called by the base class when the set is first needed. The counter shows how often that
    // happens.
    void fillAttributes(WzMedia::IAttributes& attributes) override
    {
        ++fills;
        attributes.setAttribute("MediaType", Variant("Audio"), 0);
    }
};

TEST(StdMedium, MakesAndFillsItsSetOnceOnFirstRequest)
{
    auto* medium = new FilledMedium;
    // Construction alone does not fill the set; the first getInfo() does, and the second returns
    // the same one.
    EXPECT_EQ(medium->fills, 0);
    WzMedia::IAttributes* first = medium->getInfo();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(medium->getInfo(), first);
    EXPECT_EQ(medium->fills, 1);
    Variant type;
    EXPECT_EQ(first->getAttribute("MediaType", type), 0);

    // The qualified name calls the base version directly, without virtual dispatch. The copy
    // shares the set that is already filled, so "MediaType" is not written again.
    auto* copy = static_cast<StdMedium*>(medium->StdMedium::clone());
    medium->release();
    EXPECT_EQ(copy->getInfo(), first);
    EXPECT_TRUE(copy->isA("WzMedia::StdMedium"));
    copy->release();
}

class MediaIconTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        // Icons are kept in tables that outlive a single test. Emptying them before and after
        // keeps an icon found under one test's dictionary from answering in another.
        releaseMediaIcons();
    }
    void TearDown() override
    {
        releaseMediaIcons();
        // Set only when this fixture had to create the file system itself. One that was already
        // there belongs to others and is left alone.
        if (ownFiles) ownFiles->releaseRef();
    }
    static std::string skinName(CmObject* icon)
    {
        // The type is checked before the cast below. Null and icons that are not skin bitmaps both
        // give "(none)".
        if (!icon || !icon->isA("USkinBitmap")) return "(none)";
        return static_cast<USkinBitmap*>(icon)->getName();
    }
    FNFileSystem* ownFiles = nullptr;
};

TEST_F(MediaIconTest, TheMediaTypeChoosesTheIcon)
{
    // Types match by case and as a whole. "TrackPreset|Audio" has the same icon as "TrackPreset",
    // but this is no general rule for what follows a bar: "Audio|x" gets the generic icon.
    const struct
    {
        const char* type;
        const char* bitmap; // "(none)": the generic icon
    } cases[] = {
        {"Audio", "bmMBAudioIcon"},
        {"Video", "bmMBVideoIcon"},
        {"Midi", "bmMBMidiIcon"},
        {"MidiLoop", "bmMBMidiLoopIcon"},
        {"Prj", "bmMBProjectIcon"},
        {"QebPreset", "bmMBQebPresetIcon"},
        {"TrackPreset|Audio", "bmMBTrackPresetIcon"},
        {"TrackPreset", "bmMBTrackPresetIcon"},
        {"trackpreset", "(none)"},
        {"audio", "(none)"},
        {"Audio|x", "(none)"},
        {"", "(none)"},
    };
    CmObject* generic = nullptr;
    for (const auto& c : cases)
    {
        PAttributes attributes;
        if (*c.type) attributes.setAttribute("MediaType", Variant(c.type), 0);
        CmObject* icon = getMediaIcon(&attributes);
        ASSERT_NE(icon, nullptr) << c.type;
        EXPECT_EQ(skinName(icon), c.bitmap) << c.type;
        if (std::string(c.bitmap) == "(none)")
        {
            // Without a dictionary every generic medium gets the one blank icon.
            if (!generic) generic = icon;
            // The first generic icon is remembered, and the later ones must be the same object,
            // not merely look alike.
            EXPECT_EQ(icon, generic) << c.type;
            EXPECT_EQ(static_cast<UBitmap*>(icon)->getWidth(), 1);
        }
    }
    // A 16-bit type text counts the same.
    PAttributes wide;
    wide.setAttribute("MediaType", Variant(u"MidiLoop"), 0);
    EXPECT_EQ(skinName(getMediaIcon(&wide)), "bmMBMidiLoopIcon");
}

TEST_F(MediaIconTest, TheIconIsKeptInTheSetAndNotLookedUpAgain)
{
    auto* attributes = new PAttributes;
    attributes->setAttribute("MediaType", Variant("TrackPreset|Audio"), 0);
    CmObject* icon = getMediaIcon(attributes);
    ASSERT_NE(icon, nullptr);
    uint32 flags = 0;
    ASSERT_EQ(attributes->getAttributeFlags("MediaIcon", flags), 0);
    // The icon is stored under "MediaIcon" with both flags set, so code that lists or saves
    // attributes can tell it from the user's data.
    EXPECT_EQ(flags, kHidden | kFileAttribute);
    EXPECT_EQ(getObjectAttribute(attributes, "MediaIcon"), icon);

    // Another type now: the kept icon answers, the type is not read again.
    attributes->setAttribute("MediaType", Variant("Audio"), 0);
    EXPECT_EQ(getMediaIcon(attributes), icon);

    // The set holds its own reference: it outlives the icon tables.
    const int32 before = icon->getRefCount();
    // Emptying the tables gives up exactly one reference. The one held by the set remains, so the
    // same icon still answers.
    releaseMediaIcons();
    EXPECT_EQ(icon->getRefCount(), before - 1);
    EXPECT_EQ(getMediaIcon(attributes), icon);
    attributes->release();
}

TEST_F(MediaIconTest, AGenericMediumAsksTheDictionaryForItsFile)
{
    UIconDict* previous = UIconDict::getCurrent();
    // The media icon code is not handed a dictionary but finds the current one. With another
    // already in place, the expectations below would not describe the one made here.
    if (previous) GTEST_SKIP() << "another icon dictionary is current";
    auto* dictionary = new UIconDict;
    PAttributes attributes;
    attributes.setAttribute("MediaType", Variant("Unknown"), 0);
    auto* path = new FNPath(FNPath::fromNative("/nowhere/a.wav", FPath::kFile));
    attributes.setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(path)), 0);
    // Asked with the same path the set holds, so the comparison below shows that the icon comes
    // from the dictionary's choice for that file.
    UBitmap* fileIcon = dictionary->getIconFor(path, false, 0);
    ASSERT_NE(fileIcon, nullptr) << "the bundled icons have one for audio files";
    EXPECT_EQ(getMediaIcon(&attributes), static_cast<CmObject*>(fileIcon));
    // Without a path the blank icon answers.
    PAttributes pathless;
    CmObject* blank = getMediaIcon(&pathless);
    EXPECT_NE(blank, static_cast<CmObject*>(fileIcon));
    EXPECT_EQ(static_cast<UBitmap*>(blank)->getWidth(), 1);
    dictionary->release();
}

TEST_F(MediaIconTest, FoldersAndVolumeRootsFallBackToTheDictionary)
{
    UIconDict* previous = UIconDict::getCurrent();
    if (previous) GTEST_SKIP() << "another icon dictionary is current";
    QuivraTesting::TempFolder folder("pmedium");
    // The root is a network share here.
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("mountinfo"),
                                         "27 1 0:50 / / rw - nfs4 server:/export rw\n"));
    // Volume lookups now read the prepared table, in which "/" is mounted as nfs4. The root thus
    // counts as a network drive whatever the machine really has mounted.
    Platform::setVolumeSources(folder.at("mountinfo"), folder.at("sys"));

    auto* dictionary = new UIconDict;
    // Two separate bitmaps of equal size. Since the results are compared by address, they show
    // which fallback answered.
    auto* network = new UDIBitmap(UPoint(16, 16), 32);
    auto* document = new UDIBitmap(UPoint(16, 16), 32);
    dictionary->setIconByName("Network Drive", network, false, 0);
    dictionary->setDefaultDocumentIcon(document);

    // Kept in a variable because the table below stores only a pointer to its characters.
    const std::string plainFolder = folder.at("");
    struct
    {
        const char* path;
        CmObject* expected;
    } cases[] = {{"/", network}, {plainFolder.c_str(), document}};
    // "/" is a volume root and ends at the "Network Drive" entry. The temporary folder is an
    // ordinary folder and ends at the default document icon.
    for (const auto& c : cases)
    {
        PAttributes attributes;
        attributes.setAttribute("MediaType", Variant("Folder"), 0);
        auto* path = new FNPath(FNPath::fromNative(c.path, FPath::kFolder));
        attributes.setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(path)), 0);
        // No skin: neither "bmNetworkDriveComplete" nor "bmNetworkDrive" is found.
        EXPECT_EQ(getMediaIcon(&attributes), c.expected) << c.path;
    }
    auto* root = new FNPath(FNPath::fromNative("/", FPath::kFolder));
    // The scan states lead to the same bitmap here, because without a skin there is no separate
    // picture for a completed scan.
    EXPECT_EQ(getVolumeIcon(root, kScanComplete), static_cast<CmObject*>(network));
    EXPECT_EQ(getVolumeIcon(root, kScanNone), static_cast<CmObject*>(network));
    root->release();
    // No path is passed, so there is no volume to recognise and the default document icon answers.
    EXPECT_EQ(getFolderIcon(kScanExcluded), static_cast<CmObject*>(document));

    // The sources set above would otherwise still point into the temporary folder when later tests
    // ask about volumes.
    Platform::setVolumeSources("", "");
    network->release();
    document->release();
    dictionary->release();
    // Neither a skin nor a dictionary: no folder icon.
    EXPECT_EQ(getFolderIcon(kScanComplete), nullptr);
}

TEST_F(MediaIconTest, TheFilePathAccessors)
{
    auto* attributes = new PAttributes;
    PMedium medium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    EXPECT_EQ(getMediumFilePath(&medium), nullptr);
    auto* path = new FNPath(FNPath::fromNative("/tmp/b.wav", FPath::kFile));
    // Stores the path in the medium's set under "FilePath"; the getter then returns the same
    // object, not a copy.
    ASSERT_TRUE(setMediumFilePath(&medium, static_cast<Veltraxon::FUnknown*>(path)));
    EXPECT_EQ(getMediumFilePath(&medium), path);
    uint32 flags = 0;
    ASSERT_EQ(medium.getInfo()->getAttributeFlags("FilePath", flags), 0);
    EXPECT_EQ(flags, kWriteProtected | kFileAttribute);
    // The setter took a reference of its own, so the path stays valid after the test gives up the
    // first one.
    path->release(); // the set keeps its own
    EXPECT_NE(getMediumFilePath(&medium), nullptr);
    // Something else under the key is no path.
    medium.getInfo()->setAttribute("FilePath", Variant("/tmp/b.wav"), 0);
    // The write-protected flag does not stop setAttribute here: the text replaces the path object.
    // The getter looks for a path object and does not turn text into one, so it answers null.
    EXPECT_EQ(getMediumFilePath(&medium), nullptr);
}

} // namespace
