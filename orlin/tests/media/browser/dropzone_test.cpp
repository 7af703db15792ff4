// The drop zone on a real media database over a temporary tree: which drags
// it takes, the walk over dropped folders (links to folders not followed),
// the copies into "Audio Files" (inner folders kept, never onto themselves,
// never over another file), the import search it prepares, and the whole
// road from a drop through the scan and the database's notices to the
// browser's "SetConfiguration".

#include "browser/dropzonetesting.h"

#include <gtest/gtest.h>

namespace
{

using namespace DropZoneTesting;

TEST_F(DropZoneTest, TakesPathsButNotMediaOutOfItsOwnList)
{
    writeWave(dropped + "/a.wav", 100);
    // The same pack is offered twice, with one flag of the list changed in between, so the refusal
    // can't come from what is in the pack.
    UDragPack* paths = packOf({dropped + "/a.wav"});
    EXPECT_TRUE(zone->onDragEnter(Veltraxon::Point(1, 1), paths));

    auto* list = dynamic_cast<WzMedia::MediaListController*>(browser->findSubController("mediaList"));
    ASSERT_TRUE(list);
    list->setFlags(WzMedia::MediaListController::kDragging);
    EXPECT_FALSE(zone->onDragEnter(Veltraxon::Point(1, 1), paths)) << "the browser's own list is dragging";
    // Cleared again, so that the refusals below are due to the content of the packs and not to the
    // dragging list.
    list->clearFlags(WzMedia::MediaListController::kDragging);

    auto* other = new UDragPack;
    auto* text = new CmString(u"no medium");
    other->add(text);
    text->releaseRef();
    EXPECT_FALSE(zone->onDragEnter(Veltraxon::Point(1, 1), other));
    EXPECT_EQ(zone->onDrop(Veltraxon::Point(1, 1), other), 0);
    other->releaseRef();
    paths->releaseRef();

    auto* empty = new UDragPack;
    EXPECT_EQ(zone->onDrop(Veltraxon::Point(1, 1), empty), 0);
    empty->releaseRef();
    // Neither the pack with a text nor the empty one got as far as the dialog.
    EXPECT_EQ(script.runs, 0);
}

TEST_F(DropZoneTest, AFolderAfterFilesEndsTheItemsAndTheFilesCollectedAreImported)
{
    writeWave(dropped + "/first.wav", 100);
    writeWave(dropped + "/second.wav", 100);
    writeWave(dropped + "/later/inside.wav", 100);
    writeWave(dropped + "/last.wav", 100);
    // The items are taken in order until the folder comes: first.wav and second.wav are collected,
    // "later" ends the walk, and last.wav behind it is not reached. The files already collected
    // are still imported.
    ASSERT_EQ(drop({dropped + "/first.wav", dropped + "/second.wav", dropped + "/later", dropped + "/last.wav"}),
              2);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(script.fixedMediaType, "ImportAudioFile");
    EXPECT_EQ(script.title, u"Import Audio Files");
    EXPECT_TRUE(script.edited) << "typed attributes apply to every file";
    EXPECT_EQ(filesBelow(audioFiles()), (std::vector<std::string>{"first.wav", "second.wav"}));
    ASSERT_TRUE(waitForImportSearch());
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"});
}

TEST_F(DropZoneTest, ADroppedFolderLandsBelowAudioFilesWithItsInnerFoldersAndIsScannedAsOne)
{
    writeWave(dropped + "/kit/top.wav", 100);
    writeWave(dropped + "/kit/drums/deep/kick.wav", 100);
    std::ofstream(dropped + "/kit/notes.txt") << "not audio";
    // A link back up would make the walk endless.
    fs::create_directory_symlink(dropped, dropped + "/kit/drums/up");
    // The folder the scripted dialog gives back as the place to save. It carries the name of the
    // dropped folder, so the expected paths below start with "kit/".
    script.answer = audioFiles("kit");
    ASSERT_EQ(drop({dropped + "/kit"}), 2);
    // notes.txt is left out, and nothing appears below "up", so the link was not walked. The inner
    // path "drums/deep" is kept in full.
    EXPECT_EQ(filesBelow(audioFiles()), (std::vector<std::string>{"kit/drums/deep/kick.wav", "kit/top.wav"}));
    ASSERT_TRUE(waitForImportSearch());
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"});
}

TEST_F(DropZoneTest, CopiesNeverOverwriteAndAFileAlreadyInPlaceStays)
{
    writeWave(audioFiles("kept.wav"), 100);
    // Made with another length than the dropped file of the same name, so that an overwritten file
    // would show in its size.
    writeWave(audioFiles("taken.wav"), 50);
    writeWave(dropped + "/taken.wav", 100);
    const auto keptSize = fs::file_size(audioFiles("kept.wav"));
    const auto takenSize = fs::file_size(audioFiles("taken.wav"));
    // One file is dropped from the place it would be copied to, the other meets a name already in
    // use. The first stays where it is, the second becomes "taken-01.wav".
    ASSERT_EQ(drop({audioFiles("kept.wav"), dropped + "/taken.wav"}), 2);
    EXPECT_EQ(filesBelow(audioFiles()), (std::vector<std::string>{"kept.wav", "taken-01.wav", "taken.wav"}));
    // Copied onto itself it would be empty; kept, it carries the attributes.
    EXPECT_GE(fs::file_size(audioFiles("kept.wav")), keptSize);
    WzMedia::ListMedium kept;
    FNPath keptPath = FNPath::fromNative(audioFiles("kept.wav"), FPath::kFile);
    // The size alone would not show a damaged file, so the kept one is read again as a medium.
    DropZone::collectAudioMedia(&keptPath, kept);
    EXPECT_EQ(kept.count(), 1) << "still an audio file";
    EXPECT_EQ(fs::file_size(audioFiles("taken.wav")), takenSize) << "the file that held the name is untouched";
    ASSERT_TRUE(waitForImportSearch());
}

TEST_F(DropZoneTest, ACancelledDialogImportsNothingAndSwitchesNothing)
{
    writeWave(dropped + "/a.wav", 100);
    // An empty answer stands for the cancelled dialog. It has run once, but no folder came back.
    script.answer.clear();
    EXPECT_EQ(drop({dropped + "/a.wav"}), 0);
    EXPECT_EQ(script.runs, 1);
    EXPECT_TRUE(filesBelow(audioFiles()).empty());
    // Delivers what may still be queued; otherwise an empty list could just mean that a message
    // had not arrived yet.
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    EXPECT_TRUE(browser->received.empty());
}

// Everything a drop makes goes into the user content folder: without one,
// a drop of what the zone takes saves nothing and says why and what to do;
// a drag of nothing it takes stays silent.
TEST_F(DropZoneTest, WithoutAContentFolderADropSavesNothingAndTheAlertSaysWhy)
{
    writeWave(dropped + "/a.wav", 100);
    writeWave(dropped + "/kit/b.wav", 100);
    // Cleared after the files are written and before the first drop, so every drop in this test
    // meets the missing folder.
    WzMedia::ContentManager::instance().userContentFolder.clear();
    const std::string said = "Nothing was saved: no content folder is set!\n\n"
                             "Please set the Content Folder in the Settings first!";
    // A file, a folder, and both together: the alert must come once per drop, not once per item.
    const std::vector<std::vector<std::string>> drops = {
        {dropped + "/a.wav"}, {dropped + "/kit"}, {dropped + "/a.wav", dropped + "/kit"}};
    for (const std::vector<std::string>& natives : drops)
    {
        SCOPED_TRACE(::testing::PrintToString(natives));
        // The alerts add up over the drops. Clearing them lets the comparison below catch a second
        // alert as well as a missing one.
        questions.clear();
        EXPECT_EQ(drop(natives), 0);
        EXPECT_EQ(questions, std::vector<std::string>{said});
    }
    // A clip reaches the zone as an object and not as a path, so it gets a check of its own for
    // the same alert.
    auto* clipPath = new FNPath(FNPath::fromNative(dropped + "/a.wav", FPath::kFile));
    auto* clip = new PAudioClip(clipPath);
    clipPath->releaseRef();
    auto* pack = new UDragPack;
    pack->add(clip);
    clip->releaseRef();
    questions.clear();
    EXPECT_EQ(zone->onDrop(Veltraxon::Point(1, 1), pack), 0);
    pack->releaseRef();
    EXPECT_EQ(questions, std::vector<std::string>{said}) << "a clip";

    auto* other = new UDragPack;
    auto* text = new CmString(u"no medium");
    other->add(text);
    text->releaseRef();
    questions.clear();
    EXPECT_EQ(zone->onDrop(Veltraxon::Point(1, 1), other), 0);
    other->releaseRef();
    EXPECT_TRUE(questions.empty()) << "nothing the zone takes";

    EXPECT_EQ(script.runs, 0) << "no dialog asked where to save";
    EXPECT_TRUE(filesBelow(userContent).empty());
    EXPECT_EQ(filesBelow(dropped), (std::vector<std::string>{"a.wav", "kit/b.wav"}));
    // The rows are counted after settling, since a scan still at work could add one after the
    // query.
    settle();
    EXPECT_EQ(DatabaseTesting::cli(folder.at("karnbox.db"), "SELECT count(*) AS n FROM media"),
              R"([{"n":0}])");
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    EXPECT_TRUE(browser->received.empty());
}

// A medium of a type with attributes, for the import search.
WzMedia::IMedium* mediumOf(const char* type, const std::vector<std::pair<const char*, const char16*>>& texts)
{
    // The caller gets the reference and gives it back with release() once the medium is in a list.
    auto* medium = new WzMedia::DatabaseMedium(nullptr);
    WzMedia::IAttributes* info = medium->getInfo();
    info->setAttribute("MediaType", Variant(type), 0);
    for (const auto& [id, text] : texts) info->setAttribute(id, Variant(text), 0);
    return medium;
}

TEST_F(DropZoneTest, TheImportSearchFiltersByTheFirstMediumsTypeAndTheDroppedValues)
{
    WzMedia::MediaBrowserConfiguration stored("dropZoneTest");
    auto* defaults = new WzMedia::FilterDefaults;
    auto* ids = new CmLinkedList;
    ids->ownership = 1;
    // The order of these names is the order of the columns in the search. No medium below has a
    // "MediaRating", which makes the third column the empty one.
    for (const char16* id : {u"MusicalInstrument", u"MusicalCharacter", u"MediaRating"}) ids->add(new CmString(id));
    defaults->setCategories(ids);
    ids->releaseRef();
    stored.setFilterDefaults(defaults);
    defaults->releaseRef();
    // Written to the defaults under "mediaBrowser" followed by the name, so the entry has to be
    // removed again at the end of the test.
    stored.saveToDefaults();

    struct Case
    {
        // The type of the first medium alone varies. The second is a "TrackPreset|Audio" in every
        // case, which as the first would give 0, 0, 1; the other results therefore show that the
        // second has no say in the kind.
        const char* firstType;
        int loops, sounds, audio; // -1: no kind filter
    } cases[] = {
        {"Audio", 1, 0, 0},     {"MidiLoop", 1, 0, 0},          {"TrackPreset|Instrument", 0, 1, 0},
        {"QebPreset", 0, 1, 0}, {"TrackPreset|Audio", 0, 0, 1}, {"Video", -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        WzMedia::ListMedium list;
        WzMedia::IMedium* first =
            mediumOf(c.firstType, {{"MusicalInstrument", u"Drums|Kick"}, {"MusicalCharacter", u"Warm|Dark"}});
        WzMedia::IMedium* second =
            mediumOf("TrackPreset|Audio", {{"MusicalInstrument", u"Drums|Snare"}, {"MusicalCharacter", u"Dark"}});
        list.addMedium(first);
        list.addMedium(second);
        first->release();
        second->release();
        WzMedia::MediaBrowserConfiguration* search = DropZone::makeImportSearch(stored, list);
        EXPECT_EQ(search->configurationName, "ImportSearch");
        EXPECT_EQ(search->location, "Qeb Sound/User Content");
        auto* user = dynamic_cast<WzMedia::CompoundFilter*>(search->getUserFilter());
        ASSERT_TRUE(user && user->isA("WzMedia::QuivraFilter")) << c.firstType;
        // Counts the filters met so far. With a kind filter the matrix is filter 1 and the total
        // is 2; for "Video" the matrix is filter 0 and the total is 1.
        int32 next = 0;
        if (c.loops >= 0)
        {
            auto* kind = dynamic_cast<WzMedia::LoopSoundFilter*>(user->getFilter(next++));
            ASSERT_TRUE(kind) << c.firstType;
            EXPECT_EQ(kind->loops, c.loops) << c.firstType;
            EXPECT_EQ(kind->sounds, c.sounds) << c.firstType;
            EXPECT_EQ(kind->audio, c.audio) << c.firstType;
        }
        auto* matrix = dynamic_cast<WzMedia::ValueMatrixFilter*>(user->getFilter(next++));
        ASSERT_TRUE(matrix) << c.firstType;
        EXPECT_EQ(user->countFilters(), next);
        ASSERT_EQ(matrix->countFilters(), 3) << "one column per default attribute, empty ones too";
        auto valuesOf = [&](int32 index) {
            auto* column = dynamic_cast<WzMedia::ValueListFilter*>(matrix->getFilter(index));
            std::vector<std::u16string> texts;
            if (!column) return texts;
            // Values that are missing or hold no text are skipped, and a column of another type
            // gives an empty list, so the comparisons below fail cleanly instead of reading
            // through null.
            for (int32 i = 0; i < column->countValues(); ++i)
                if (CmVariant* value = column->getValue(i); value && value->getString16())
                    texts.push_back(value->getString16());
            return texts;
        };
        // The two attributes are read differently. "Drums|Kick" is a path, of which the last entry
        // counts. "Warm|Dark" is a set, of which each piece counts, and the "Dark" of the second
        // medium adds nothing new.
        EXPECT_EQ(valuesOf(0), (std::vector<std::u16string>{u"Kick", u"Snare"})) << "the entries of the paths";
        EXPECT_EQ(valuesOf(1), (std::vector<std::u16string>{u"Warm", u"Dark"})) << "each piece once";
        EXPECT_TRUE(valuesOf(2).empty());
        // Each search is made anew for its case, and the reference belongs to the caller.
        search->releaseRef();
    }
    FDefaultPool::instance()->removeDefaults("mediaBrowserdropZoneTest",
                                              WzMedia::MediaBrowserConfiguration::kDefaultsVersion);
}

} // namespace

namespace
{

TEST_F(DropZoneTest, CollectsTheAudioMediaBelowAPathWithoutFollowingLinksToFolders)
{
    writeWave(dropped + "/a.wav", 10);
    writeWave(dropped + "/sub/b.wav", 10);
    std::ofstream(dropped + "/sub/c.txt") << "text";
    // Points back to the root of the walk, so following it would lead through the same folders
    // again and again.
    fs::create_directory_symlink(dropped, dropped + "/sub/loop");
    fs::create_symlink(dropped + "/a.wav", dropped + "/sub/link.wav");
    WzMedia::ListMedium list;
    FNPath root = FNPath::fromNative(dropped, FPath::kFolder);
    EXPECT_TRUE(DropZone::collectAudioMedia(&root, list));
    std::vector<std::string> names;
    for (int32 i = 0; i < list.count(); ++i)
    {
        std::string native;
        if (auto* path = dynamic_cast<FNPath*>(WzMedia::getMediumFilePath(list.getMedium(i)))) path->toNative(native);
        // Relative names keep the temporary folder out of the expected values. fs::relative also
        // resolves symbolic links, so "sub/link.wav" comes out as "a.wav", which is why that name
        // appears twice below.
        names.push_back(fs::relative(native, dropped).string());
    }
    // The order in which a directory lists its entries is not defined, so the names are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    // A link to a file counts as its file; the link to the folder is not walked.
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "a.wav", "sub/b.wav"}));
    EXPECT_NE(FNMonitor::getMonitor(), nullptr);
}

} // namespace

namespace
{

TEST_F(DropZoneTest, TheStartUpRegistersTheViewAndStoresTheLoopConfigurationOnce)
{
    // An entry left in the defaults would be kept by the registration, and the checks below would
    // then read old values.
    FDefaultPool::instance()->removeDefaults("mediaBrowserCreateAudioLoop",
                                              WzMedia::MediaBrowserConfiguration::kDefaultsVersion);
    ASSERT_TRUE(DropZone::registerDropZone());
    WzMedia::MediaBrowserConfiguration stored("CreateAudioLoop");
    ASSERT_TRUE(stored.loadFromDefaults());
    EXPECT_EQ(stored.windowTitle, u"Save Audio Loop");
    // The mask 0x13F clears bits 0 to 5 and bit 8 of the default flags, and 0x40000 sets bit 18.
    // The other default bits must come through unchanged.
    EXPECT_EQ(stored.flags, (WzMedia::MediaBrowserConfiguration::kDefaultFlags & ~0x13Fu) | 0x40000u);
    // A stored configuration is the user's: the next start leaves it.
    stored.windowTitle = u"Mine";
    stored.saveToDefaults();
    DropZone::registerDropZone();
    WzMedia::MediaBrowserConfiguration again("CreateAudioLoop");
    ASSERT_TRUE(again.loadFromDefaults());
    EXPECT_EQ(again.windowTitle, u"Mine");
    FDefaultPool::instance()->removeDefaults("mediaBrowserCreateAudioLoop",
                                              WzMedia::MediaBrowserConfiguration::kDefaultsVersion);

    useProgramTemplates({"MediaBrowserDropTarget"});
    // The browser is passed as the controller of the new view, which is how the zone inside it can
    // find its browser below.
    UView* view = UIWizard::instance()->createView("MediaBrowserDropTarget", browser);
    ASSERT_TRUE(view);
    auto isZone = [](UView* child, const void*) { return child->isA("WzMedia::DropZone"); };
    // The template may have the zone as its outermost view or further inside, so the view itself
    // is tested before its children.
    UView* found = view->isA("WzMedia::DropZone") ? view : view->findChild(isZone, nullptr);
    ASSERT_TRUE(found && found->isA("WzMedia::DropZone"));
    EXPECT_EQ(static_cast<DropZone*>(found)->findBrowser(), browser);
    view->releaseRef();
}

} // namespace

namespace
{

TEST_F(DropZoneTest, AClipDroppedIsImportedAsItsFile)
{
    writeWave(dropped + "/clip.wav", 100);
    FNPath path = FNPath::fromNative(dropped + "/clip.wav", FPath::kFile);
    auto* clip = new PAudioClip(&path);
    auto* pack = new UDragPack;
    pack->add(clip);
    clip->releaseRef();
    EXPECT_TRUE(zone->onDragEnter(Veltraxon::Point(1, 1), pack));
    // The 2 is a result and not a number of files: this single clip gives the same value as the
    // drops of two files above.
    EXPECT_EQ(zone->onDrop(Veltraxon::Point(1, 1), pack), 2);
    pack->releaseRef();
    // The copy has the name of the clip's file, as if the path itself had been dropped.
    EXPECT_EQ(filesBelow(audioFiles()), std::vector<std::string>{"clip.wav"});
    ASSERT_TRUE(waitForImportSearch());
}

} // namespace
