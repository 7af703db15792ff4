// The track picture controller: its values, the placement a picture choice
// applies, bypass, deleting, tinting, the project's pictures and the copy a
// save makes.

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/falerthost.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "commands/commandtesting.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udibitmap.h"
#include "gui/values/ucolorvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "model/tracks/ptrackicondata.h"
#include "platform/files/standardfolders.h"
#include "platform/graphics/surface.h"
#include "storage/archives/fresourcearchive.h"
#include "support/modeltesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{
namespace fs = std::filesystem;

// The presenter is a plain function without state of its own, so the count and the answer are kept
// here. SetUp resets both before each test.
int gIconControllerQuestions = 0;
// In these tests 1 agrees to the question and 2 cancels it.
int32 gIconControllerAnswer = 1;

// Takes the place of the alert window: it answers at once, so a test never waits for a user.
int32 iconControllerAnswer(const FAlertRequest&)
{
    ++gIconControllerQuestions;
    return gIconControllerAnswer;
}

// Writes a real picture file of one colour, making its folder first. The colour is 0xRRGGBB.
void iconControllerPicture(const std::string& path, int32 width, int32 height, uint32 colour)
{
    fs::create_directories(fs::path(path).parent_path());
    Platform::Image image;
    image.allocate(width, height);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000 | colour);
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(image);
    const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
    FNPath native(text.c_str(), FPath::kFile);
    // In a helper this ASSERT leaves the helper alone. The test is marked as failed but runs on.
    ASSERT_TRUE(UDIBitmap::saveToFile(bitmap, &native, false, 0));
    bitmap->releaseRef();
}

class TrackIconControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        FInitializer::runAll();
        // A file system is made here if none is installed yet. Otherwise files stays null and
        // TearDown leaves the existing one alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // The folder in use is read before anything is changed, so that TearDown can put it back.
        savedThumbnails = MTrackIconController::getThumbnailFolder();
        // Drops what earlier tests left in the controller's shared state, before the temporary
        // folders are put in place.
        MTrackIconController::releaseStatics();
        MTrackIconController::setThumbnailFolder(temp.at("cache"));
        // The list and the single path name the same temporary folder, so pictures are looked for
        // and added in one place.
        folders() = {{temp.at("user content")}, temp.at("user content")};
        // The lambda captures nothing and reads the shared object each time it is called, which is
        // why that object is a static behind a function.
        MTrackIconController::setContentFolderSource([] { return folders(); });
        previousPresenter = UAlert::setPresenter(iconControllerAnswer);
        gIconControllerQuestions = 0;
        gIconControllerAnswer = 1;
    }
    void TearDown() override
    {
        // Gives back the references that addTrack took. This runs before the fixture's members are
        // destroyed, so the tree and the temporary folder still exist.
        for (MTrackEvent* track : tracks)
            track->releaseRef();
        for (MDataNode* node : nodes)
            node->releaseRef();
        UAlert::setPresenter(previousPresenter);
        MTrackIconController::releaseStatics();
        MTrackIconController::setContentFolderSource(nullptr);
        MTrackIconController::setThumbnailFolder(savedThumbnails);
        if (files) files->releaseRef();
    }
    static MTrackIconController::ContentFolders& folders()
    {
        static MTrackIconController::ContentFolders content;
        return content;
    }
    std::string library(const std::string& name) { return temp.at("user content/Track Pictures/" + name); }
    void setProjectFile(const std::string& path)
    {
        const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
        // The qualified name calls the IDList version directly, past any override in the root's
        // class.
        tree.root->IDList::setObject(MRoot::kPathId, new FNPath(text.c_str(), FPath::kFile), 1);
    }
    // A track of the project, with stored picture settings when given.
    TestTrack* addTrack(PTrackIconData* stored = nullptr)
    {
        auto* node = new MListNode(u"Track");
        nodes.push_back(node);
        auto* track = new TestTrack(node);
        // The settings must be on the track before its controller is made, because the controller
        // adopts them while it is being built.
        if (stored) track->IDList::setObject(PTrackIconData::kAttributeId, stored, 1);
        EXPECT_TRUE(Tree::insert(tree.top, track));
        // This reference is the fixture's own, so the pointers in tracks stay valid until
        // TearDown.
        track->retain();
        tracks.push_back(track);
        return track;
    }
    static MTrackIconController* iconOf(MTrackEvent* track)
    {
        MTrackIconController* icon = track->ensureIconController();
        EXPECT_NE(icon, nullptr);
        return icon;
    }
    static std::string text(MTrackIconController* icon, int32 tag)
    {
        // The cast is unchecked, so the tag must be that of a string value, such as 1002 or 1003.
        return utf8Of(static_cast<UStringValue*>(icon->findValueByTag(tag))->getString());
    }
    static int32 number(MTrackIconController* icon, int32 tag)
    {
        return icon->findValueByTag(tag)->getValue();
    }
    // Setting the name is the whole choice. The controller reacts to the value's change before
    // setString returns, so the tests can read the results straight away.
    static void choose(MTrackIconController* icon, const char16* name)
    {
        auto* value = static_cast<UStringValue*>(icon->findValueByTag(MTrackIconController::kImageNameTag));
        value->setString(name);
    }

    QuivraTesting::TempFolder temp{"iconcontroller"};
    // Must come after temp, whose path it uses: members are built in the order they are declared.
    // They go in reverse, so the XDG folders are put back before the temporary folder goes.
    QuivraTesting::ScopedXdgFolders xdg{temp.path};
    FNFileSystem* files = nullptr;
    std::string savedThumbnails;
    FAlertHost::Presenter previousPresenter = nullptr;
    CommandTree tree;
    std::vector<MDataNode*> nodes;
    std::vector<MTrackEvent*> tracks;
};
} // namespace

TEST_F(TrackIconControllerTest, ValuesAreMadeInOrderAndFoundByName)
{
    // The project path is set before the controller exists, so the check for a stray folder covers
    // the making of the controller.
    setProjectFile(temp.at("project/song.qpr"));
    MTrackIconController* icon = iconOf(addTrack());
    EXPECT_FALSE(fs::exists(temp.at("project/Track Pictures"))) << "a track without a picture adds no folder";
    const struct
    {
        int32 tag;
        const char* name;
    } expected[] = {{1001, "trackDropPathValue"},
                    {1003, "trackImagePathValue"},
                    {1010, "thumbnailPathsValue"},
                    {1012, "selectedPicturePathsValue"},
                    {1011, "activeThumbnailDirValue"},
                    {1013, "deleteButtonValue"},
                    {1014, "bypassButtonValue"},
                    {1006, "magnifyResetButtonValue"},
                    {1019, "deselectButtonValue"},
                    {1018, "iconscrollbar"},
                    {1015, "rawIconValueTag"},
                    {1016, "processedIconValueTag"},
                    {1002, "trackImageNameValue"},
                    {1004, "tintingValue"},
                    {1009, "rotateValue"},
                    {1007, "visualCoordX"},
                    {1008, "visualCoordY"},
                    {1005, "magnifyValue"}};
    // Equal counts keep the loop below within both lists.
    ASSERT_EQ(icon->getValues()->countValues(), int32(std::size(expected)));
    for (int32 i = 0; i < int32(std::size(expected)); ++i)
    {
        UValue* value = icon->getValues()->getValueAt(i);
        EXPECT_EQ(value->getTag(), expected[i].tag) << i;
        // Looking up by name must give the very object found at this position, not just an equal
        // one.
        EXPECT_EQ(icon->findValue(expected[i].name), value) << expected[i].name;
    }
    // 1017 is the one tag between 1001 and 1019 that the table does not have.
    EXPECT_EQ(icon->findValueByTag(1017), nullptr);
    EXPECT_EQ(icon->findValue("missing"), nullptr);
    EXPECT_EQ(number(icon, 1004), 50);
    EXPECT_EQ(icon->findValueByTag(1018)->getMax(), 10);
    // A track without a picture shows none and stores the defaults.
    EXPECT_EQ(text(icon, 1002), "No Picture");
    EXPECT_EQ(text(icon, 1003), "No Picture");
    ASSERT_NE(icon->getData(), nullptr);
    // The track holds the same data object as the controller, not a copy, so what the controller
    // writes is what the track stores.
    EXPECT_EQ(tracks[0]->IDList::getObject(PTrackIconData::kAttributeId), icon->getData());
}

TEST_F(TrackIconControllerTest, AFactoryPictureTakesItsPlacementAnotherPictureItsMiddle)
{
    // The factory folder holds a picture and its thumbnail in a subfolder, while Lead.png goes to
    // the user's library. The two sources can then be told apart.
    iconControllerPicture(temp.at("factory/Bass.png"), 300, 200, 0x2040A0);
    iconControllerPicture(temp.at("factory/Track Picture Thumbnails/Bass.png"), 30, 20, 0x2040A0);
    iconControllerPicture(library("Lead.png"), 200, 100, 0xA04020);
    {
        const std::string target = temp.at("app/Track Pictures/FactoryTrackPictures.qkz");
        fs::create_directories(fs::path(target).parent_path());
        FNPath file(utf16Of(Veltraxon::ConstString(target.c_str())).c_str(), FPath::kFile);
        FNPath folder(utf16Of(Veltraxon::ConstString(temp.at("factory").c_str())).c_str(), FPath::kFolder);
        auto* archive = new FResourceArchive(&file);
        // Subfolders have to be included, or the thumbnail that the browser lists at the end would
        // not be in the archive.
        ASSERT_TRUE(archive->packFolder(&folder, FResourceArchive::kIncludeSubfolders, nullptr, nullptr));
        archive->close();
        archive->releaseRef();
    }
    QuivraTesting::ScopedStandardFolders standard;
    // The contents folder has to point at the packed file before the factory library is loaded on
    // the next line.
    standard.set(Platform::kContentsFolder, temp.at("app"));
    MTrackIconController::loadFactoryLibrary();
    // Gives Bass.png a placement unlike its middle: a 300 by 200 picture has its middle at 150,
    // 100, so 50, 60 can only come from this entry.
    PTrackIconXMLRectStore::instance()->setSection(FString("Bass.png"), UPoint(50, 60), 30);
    MTrackIconController* icon = iconOf(addTrack());
    // A rotation is set first, so that the 0 expected below shows that the choice resets it.
    icon->findValueByTag(1009)->setValue(2);

    choose(icon, u"Bass.png");
    EXPECT_EQ(number(icon, 1007), 50);
    EXPECT_EQ(number(icon, 1008), 60);
    EXPECT_EQ(number(icon, 1005), 30);
    EXPECT_EQ(number(icon, 1009), 0);
    // The choice reaches the stored data as well as the values on show.
    EXPECT_EQ(utf8Of(icon->getData()->imageName), "Bass.png");
    EXPECT_EQ(icon->getData()->magnify, 30);
    // The section is cut from the picture read out of the mounted file.
    auto* section =
        static_cast<UDIBitmap*>(static_cast<UBitmapValue*>(icon->findValueByTag(1015))->getBitmap());
    ASSERT_NE(section, nullptr);
    // The section is 186 pixels wide, so 93, 93 is its middle. Byte 3 of a pixel is blue, and the
    // blue of 0x2040A0 is 0xA0.
    EXPECT_EQ(section->getPixel(93, 93)[3], 0xA0);

    icon->findValueByTag(1009)->setValue(3);
    choose(icon, u"Lead.png");
    // Lead.png has no entry in the section store, so the middle of its 200 by 100 pixels is taken:
    // 100, 50, with magnification 0.
    EXPECT_EQ(number(icon, 1007), 100);
    EXPECT_EQ(number(icon, 1008), 50);
    EXPECT_EQ(number(icon, 1005), 0);
    EXPECT_EQ(number(icon, 1009), 0);
    EXPECT_NE(text(icon, 1003).find("Lead.png"), std::string::npos);
    auto* picture = static_cast<UBitmapValue*>(icon->findValueByTag(1016))->getBitmap();
    ASSERT_NE(picture, nullptr) << "the section is rendered and tinted without an editor";
    EXPECT_EQ(picture->getWidth(), 186);

    // The browser lists the factory thumbnails from the mounted file.
    icon->refreshThumbnails();
    auto* thumbnails = static_cast<UStringListValue*>(icon->findValueByTag(1010));
    // One entry is expected because the factory source is on show and Lead.png belongs to the
    // user's library. The ASSERT also guards the read of entry 0.
    ASSERT_EQ(thumbnails->count(), 1);
    // Searching backwards from position 0 finds the prefix at the very start or not at all.
    EXPECT_EQ(utf8Of(Veltraxon::String(thumbnails->getString(0))).rfind("qkz://", 0), 0u);

    // Lead.png does exist in the library, so it is the folder part that makes this choice fail.
    choose(icon, u"../Lead.png");
    EXPECT_EQ(utf8Of(icon->getData()->imageName), "No Picture") << "a name with a folder part finds nothing";
}

TEST_F(TrackIconControllerTest, AReopenedTrackKeepsItsStoredPlacement)
{
    iconControllerPicture(library("Lead.png"), 200, 100, 0xA04020);
    auto* stored = new PTrackIconData;
    stored->imageName = FString("Lead.png");
    // The stored centre 7, 8 is far from the middle of the picture, which is 100, 50. If opening
    // the track were treated as a new choice, these numbers would be lost.
    stored->centreX = 7;
    stored->centreY = 8;
    stored->magnify = 20;
    stored->rotation = 1;
    stored->tint = 80;
    MTrackIconController* icon = iconOf(addTrack(stored));
    EXPECT_EQ(icon->getData(), stored);
    EXPECT_EQ(number(icon, 1007), 7);
    EXPECT_EQ(number(icon, 1008), 8);
    EXPECT_EQ(number(icon, 1005), 20);
    EXPECT_EQ(number(icon, 1009), 1);
    EXPECT_EQ(number(icon, 1004), 80);
    // The stored data is read again after the controller has filled its values, to show that
    // filling them wrote no other placement back.
    EXPECT_EQ(stored->centreX, 7);
    EXPECT_EQ(stored->magnify, 20);
    EXPECT_EQ(text(icon, 1002), "Lead.png");
}

TEST_F(TrackIconControllerTest, BypassGivesBackTheExactNameAndDeselectLeavesNoPicture)
{
    // The name ends like those the controller makes when it renames a picture. The bypass has to
    // return it whole, with the ending.
    iconControllerPicture(library("Lead_#01.png"), 20, 20, 0x808080);
    MTrackIconController* icon = iconOf(addTrack());
    choose(icon, u"Lead_#01.png");
    UValue* bypass = icon->findValueByTag(1014);
    bypass->setValue(1);
    EXPECT_EQ(text(icon, 1002), "No Picture");
    // The bypass hides both the name and the path, and the controller has to remember the name
    // until the bypass ends.
    EXPECT_EQ(text(icon, 1003), "No Picture");
    EXPECT_EQ(bypass->getValue(), 1) << "showing no picture does not end the bypass";
    bypass->setValue(0);
    EXPECT_EQ(text(icon, 1002), "Lead_#01.png");
    EXPECT_EQ(utf8Of(icon->getData()->imageName), "Lead_#01.png");

    // A tint change ends the bypass without changing the picture again.
    bypass->setValue(1);
    // Here the bypass value falls back to 0 without the user's doing. That must not act like
    // switching the bypass off, which would bring the picture back.
    icon->findValueByTag(1004)->setValue(30);
    EXPECT_EQ(bypass->getValue(), 0);
    EXPECT_EQ(text(icon, 1002), "No Picture");
    EXPECT_EQ(icon->getData()->tint, 30);

    choose(icon, u"Lead_#01.png");
    icon->findValueByTag(1019)->setValue(1);
    EXPECT_EQ(text(icon, 1002), "No Picture");
}

TEST_F(TrackIconControllerTest, DeletingNeedsTheUsersPicturesAndTrashesTheShownOne)
{
    iconControllerPicture(library("Lead.png"), 20, 20, 0x808080);
    // The thumbnail has the same file name as the library picture. The selection lists thumbnails,
    // and the name leads from there to the picture.
    iconControllerPicture(temp.at("cache/Lead.png"), 20, 20, 0x808080);
    setProjectFile(temp.at("project/song.qpr"));
    MTrackIconController* icon = iconOf(addTrack());
    choose(icon, u"Lead.png");
    // Saving makes the project's copy. The ASSERT below makes sure it is there, or its absence at
    // the end would prove nothing.
    icon->projectWillSave(tree.root);
    ASSERT_TRUE(fs::exists(temp.at("project/Track Pictures/Lead.png")));
    auto* selected = static_cast<UStringListValue*>(icon->findValueByTag(1012));
    UValue* remove = icon->findValueByTag(1013);

    selected->appendString(u"file:///cache/Lead.png");
    // The list is filled first and its change announced by hand; the controller decides on the
    // delete button when it hears of it.
    selected->changed(UValue::kChanged);
    EXPECT_FALSE(remove->isEnabled()) << "the factory pictures are shown";
    // Source 1 shows the user's own pictures, the ones that may be deleted.
    icon->findValueByTag(1011)->setValue(1);
    EXPECT_EQ(selected->count(), 0) << "a source change empties the selection";
    EXPECT_FALSE(remove->isEnabled());
    const std::u16string entry = utf16Of(Veltraxon::ConstString(temp.at("cache/Lead.png").c_str()));
    selected->appendString(entry.c_str());
    selected->changed(UValue::kChanged);
    EXPECT_TRUE(remove->isEnabled());

    gIconControllerAnswer = 2;
    remove->setValue(1);
    EXPECT_EQ(gIconControllerQuestions, 1);
    EXPECT_TRUE(fs::exists(library("Lead.png"))) << "cancelled";
    // The button goes back to 0, so that the next 1 is a change and asks again.
    remove->setValue(0);

    gIconControllerAnswer = 1;
    remove->setValue(1);
    EXPECT_EQ(gIconControllerQuestions, 2);
    EXPECT_EQ(text(icon, 1002), "No Picture");
    // One agreed question clears every place: the library picture moves to the trash, while the
    // thumbnail and the project's copy go as well.
    EXPECT_FALSE(fs::exists(library("Lead.png")));
    EXPECT_FALSE(fs::exists(temp.at("cache/Lead.png")));
    // The fixture points the XDG folders into the temporary folder, so the user's real trash is
    // not touched.
    EXPECT_TRUE(fs::exists(temp.at("XDG_DATA_HOME/Trash/files/Lead.png")))
        << "the library picture is in the trash";
    EXPECT_FALSE(fs::exists(temp.at("project/Track Pictures/Lead.png")));
    // The selection is empty after deleting, and the button needs a selection.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(selected->count(), 0);
}

TEST_F(TrackIconControllerTest, AColourChangeTintsAgainWithoutANewSection)
{
    iconControllerPicture(library("Lead.png"), 20, 20, 0x808080);
    MTrackIconController* icon = iconOf(addTrack());
    choose(icon, u"Lead.png");
    // The two bitmaps are the two steps of drawing: 1015 holds the section cut from the picture,
    // 1016 the tinted result.
    UBitmap* section = static_cast<UBitmapValue*>(icon->findValueByTag(1015))->getBitmap();
    UBitmap* tinted = static_cast<UBitmapValue*>(icon->findValueByTag(1016))->getBitmap();
    ASSERT_NE(section, nullptr);
    ASSERT_NE(tinted, nullptr);
    ASSERT_NE(icon->getColorValue(), nullptr);
    // The colour value's notice is passed on by hand. It must repeat the tinting step alone, so
    // the section stays the same object and the tinted bitmap is a new one.
    icon->update(icon->getColorValue(), UValue::kChanged);
    EXPECT_EQ(static_cast<UBitmapValue*>(icon->findValueByTag(1015))->getBitmap(), section);
    EXPECT_NE(static_cast<UBitmapValue*>(icon->findValueByTag(1016))->getBitmap(), tinted);
}

TEST_F(TrackIconControllerTest, AProjectFolderIsComparedOnceAndItsNewPicturesOffered)
{
    // Bass.png differs between the library and the project, while Same.png is alike in both. One
    // clash and one match are thus compared in a single run.
    iconControllerPicture(library("Bass.png"), 10, 10, 0x112233);
    iconControllerPicture(temp.at("project/Track Pictures/Bass.png"), 10, 10, 0x445566); // differs
    iconControllerPicture(temp.at("project/Track Pictures/Same.png"), 10, 10, 0x778899);
    iconControllerPicture(library("Same.png"), 10, 10, 0x778899);
    setProjectFile(temp.at("project/song.qpr"));
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    auto* stored = new PTrackIconData;
    stored->imageName = FString("Bass.png");
    MTrackIconController* icon = iconOf(addTrack(stored));
    // Tracks make their controllers while the project opens: the names are
    // sorted out at once, the question waits for the next delivery.
    EXPECT_EQ(gIconControllerQuestions, 0) << "no question while the project opens";
    // The project's file is renamed, not the library's, because other projects may use the library
    // picture. The stored name on the track has to follow, as the next check shows.
    EXPECT_TRUE(fs::exists(temp.at("project/Track Pictures/Bass_#01.png"))) << "renamed apart at once";
    EXPECT_EQ(text(icon, 1002), "Bass_#01.png") << "the track shows the project's own picture";
    // The library stays unchanged until the user has agreed.
    EXPECT_FALSE(fs::exists(library("Bass_#01.png")));
    // The question was queued when the controller was made and is asked during this call. The
    // prepared answer 1 takes the picture in.
    messenger->deliverMessages();
    EXPECT_EQ(gIconControllerQuestions, 1);
    EXPECT_TRUE(fs::exists(library("Bass_#01.png"))) << "on \"Add\" taken in";
    EXPECT_TRUE(fs::exists(temp.at("project/Track Pictures/Same.png")));
    // A second controller in the same project must not start the comparison again.
    iconOf(addTrack());
    messenger->deliverMessages();
    EXPECT_EQ(gIconControllerQuestions, 1) << "another track of the same folder asks nothing";
}

// The question is the controller's: one that goes before it is delivered
// asks nothing (and is not reached gone).
TEST_F(TrackIconControllerTest, AControllerGoneBeforeItsQuestionAsksNothing)
{
    iconControllerPicture(library("Bass.png"), 10, 10, 0x112233);
    iconControllerPicture(temp.at("project/Track Pictures/Bass.png"), 10, 10, 0x445566);
    setProjectFile(temp.at("project/song.qpr"));
    auto* node = new MListNode(u"Track");
    nodes.push_back(node);
    auto* track = new TestTrack(node);
    // This track is kept out of the fixture's list, so TearDown does not release it and the test
    // decides when it goes.
    track->retain();
    ASSERT_TRUE(Tree::insert(tree.top, track));
    // Making the controller finds the clash and queues the question that must not be asked later.
    ASSERT_NE(track->ensureIconController(), nullptr);
    MAccessor* accessor = tree.top->createAccessor(MAccessor::kWrite);
    ASSERT_NE(accessor, nullptr);
    // Takes the track out of the tree, which gives up the tree's hold on it. The reference taken
    // above is then the last one.
    EXPECT_TRUE(accessor->remove(track));
    accessor->release();
    track->releaseRef(); // the last reference: the track and its controller go
    // The queue is delivered after the controller is gone. A question still tied to it would use a
    // destroyed object here.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(gIconControllerQuestions, 0);
    EXPECT_FALSE(fs::exists(library("Bass_#01.png")));
}

// A new project has no folder of its own; the folder of the project opened
// before is not its: nothing is copied or made there.
TEST_F(TrackIconControllerTest, AnUnsavedProjectsTrackCopiesNothingIntoAnotherProject)
{
    iconControllerPicture(library("Lead.png"), 10, 10, 0x123456);
    fs::create_directories(temp.at("earlier"));
    // Leaves the shared project folder as an earlier project would. This test sets no project
    // path, so the controller must not fall back on that folder.
    MTrackIconController::setProjectFolder(temp.at("earlier"));
    auto* stored = new PTrackIconData;
    stored->imageName = FString("Lead.png");
    MTrackIconController* icon = iconOf(addTrack(stored));
    EXPECT_EQ(text(icon, 1002), "Lead.png") << "the library's picture shows";
    EXPECT_FALSE(fs::exists(temp.at("earlier/Track Pictures")));
}

TEST_F(TrackIconControllerTest, SavingCopiesTheShownPictureBesideTheProject)
{
    iconControllerPicture(library("Lead.png"), 10, 10, 0x123456);
    MTrackIconController* icon = iconOf(addTrack());
    choose(icon, u"Lead.png");
    // The project gets its path after the picture was chosen, as with a first save, so the copy
    // can come from projectWillSave alone.
    setProjectFile(temp.at("saved/song.qpr"));
    icon->projectWillSave(tree.root);
    EXPECT_TRUE(fs::exists(temp.at("saved/Track Pictures/Lead.png")));
    icon->projectWillSave(nullptr); // another project: nothing
}

TEST_F(TrackIconControllerTest, ADroppedPictureJoinsTheLibraryAndIsShown)
{
    iconControllerPicture(temp.at("desktop/Kick.png"), 12, 12, 0x00AA00);
    MTrackIconController* icon = iconOf(addTrack());
    auto* drop = static_cast<UStringValue*>(icon->findValueByTag(1001));
    // Setting the path value is the drop itself. The picture is copied into the library, gets a
    // thumbnail in the cache and is chosen by its name.
    drop->setString(utf16Of(Veltraxon::ConstString(temp.at("desktop/Kick.png").c_str())).c_str());
    EXPECT_TRUE(fs::exists(library("Kick.png")));
    EXPECT_TRUE(fs::exists(temp.at("cache/Kick.png")));
    EXPECT_EQ(text(icon, 1002), "Kick.png");
    // The picture is 12 pixels wide, so its middle is 6.
    EXPECT_EQ(number(icon, 1007), 6) << "a new picture shows its middle";

    // The same picture dropped again is found, not copied under a new name.
    drop->setString(u"");
    drop->setString(utf16Of(Veltraxon::ConstString(temp.at("desktop/Kick.png").c_str())).c_str());
    // Kick_#01.png is the name a second copy would get, so its absence shows that the library's
    // picture was recognised.
    EXPECT_FALSE(fs::exists(library("Kick_#01.png")));
    EXPECT_EQ(text(icon, 1002), "Kick.png");
}
