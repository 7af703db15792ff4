// Pool files: exporting a pool into one, reading it back, importing its
// media into another pool (history versions, missing media, mirrored
// folders, the images from the file's cache) and files that are no pool
// files.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/paudioimage.h"
#include "audio/images/audioimage.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/streams/fmemorystream.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tree/gtree.h"
#include "model/commands/mcommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace PoolFilesTest
{

// Builds a complete PCM wave file in memory: a 44-byte header, then one 16-bit mono sample per
// frame. With 64 frames that is 44 + 128 = 172 bytes.
std::string poolFilesWave(uint32 frames)
{
    std::string bytes;
    // Appends the low bytes of a number, least significant first, as RIFF wants them whatever the
    // host's byte order. 44100 (0xAC44) with width 4 becomes 44 AC 00 00; bits above the width are
    // dropped.
    auto put = [&bytes](uint32 number, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The RIFF size leaves out its own first 8 bytes. The 36 are "WAVE" (4), the whole format
    // chunk (24) and the head of the data chunk (8), so 64 frames give 164 in a file of 172 bytes.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    // The format fields must agree with each other: PCM, one channel, 44100 frames a second, 88200
    // bytes a second (44100 * 2), 2 bytes a frame, 16 bits a sample.
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    // A rising ramp, so that neighbouring samples differ. The 64 frames of the usual clip end at
    // 63 * 101 = 6363; from frame 649 on the value would pass 65535 and wrap in its two bytes.
    for (uint32 i = 0; i < frames; ++i)
        put(i * 101u, 2);
    return bytes;
}

// Stands in for the alert window: notes the text of each alert and replies from a queue the test
// fills beforehand. The state is static because present is installed without an object.
struct PoolFilesAlerts
{
    static std::vector<std::u16string> texts;
    static std::deque<int32> answers;
    static int32 present(const FAlertRequest& request)
    {
        texts.push_back(request.text ? request.text : u"");
        // With nothing queued the reply is 1, the value the tests use for Continue and Keep. An
        // alert a test did not expect is thus accepted silently and shows up just in texts.
        if (answers.empty()) return 1;
        const int32 answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
std::vector<std::u16string> PoolFilesAlerts::texts;
std::deque<int32> PoolFilesAlerts::answers;

// The file chooser answers with this path (none: cancelled) and notes its
// title.
std::string gPoolFilesAnswer;
std::vector<std::u16string> gPoolFilesTitles;
void poolFilesChooser(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    gPoolFilesTitles.push_back(request.prompt ? request.prompt : u"");
    // With an empty answer the path list stays as it came, and that is what the pool code takes
    // for a cancelled dialog.
    if (!gPoolFilesAnswer.empty()) answer.paths.add(new FNPath(FNPath::fromNative(gPoolFilesAnswer, FPath::kFile)));
}

class PoolFilesTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        UPlatformDisplay::set(&display);
        previousPresenter = UAlert::setPresenter(&PoolFilesAlerts::present);
        previousChooser = UFileSelector::setRunner(&poolFilesChooser);
        // These records are static or global and outlive the fixture, so what an earlier test left
        // must be cleared or the exact comparisons of texts and titles would fail.
        PoolFilesAlerts::texts.clear();
        PoolFilesAlerts::answers.clear();
        gPoolFilesAnswer.clear();
        gPoolFilesTitles.clear();
        std::filesystem::create_directories(at("old/Audio"));
        std::filesystem::create_directories(at("new/Audio"));
        exported = makePool("old");
        importing = makePool("new");
    }
    // Releases the roots first, while display, presenter and chooser are still installed, then
    // undoes SetUp in reverse order. The documents go later, with the fixture's members, so they
    // outlive this release.
    void TearDown() override
    {
        for (MRoot* each : roots)
            each->releaseRef();
        UFileSelector::setRunner(previousChooser);
        UAlert::setPresenter(previousPresenter);
        UPlatformDisplay::set(nullptr);
        AudioFileTest::TearDown();
    }
    // Makes a pool with a document and root of its own, working in the named folder. A second call
    // with the same name gives a new, separate pool on the same directory. The caller gets a
    // borrowed pointer; the fixture holds the root.
    PPool* makePool(const std::string& folderName)
    {
        documents.emplace_back();
        auto* root = new MRoot(&documents.back());
        roots.push_back(root);
        PPool* pool = PPool::of(root);
        auto* folder = new FNPath(FNPath::fromNative(at(folderName), FPath::kFolder));
        pool->setWorkingDirectory(folder);
        folder->releaseRef();
        return pool;
    }
    // Puts a clip of the named file into the pool and writes the file just when it is not there
    // yet. Calling it for both pools with one name therefore gives two clips that share one file.
    // A null folder leaves the place to the pool.
    PAudioClip* clipIn(PPool* pool, const std::string& name, GTreeEntry* folder = nullptr)
    {
        if (!exists(name)) writeFile(name, poolFilesWave(64));
        auto* clip = new PAudioClip(path(name));
        pool->insertMedium(clip, folder);
        // From here the pool's reference keeps the clip alive, so the returned pointer is borrowed
        // and must not be released by the caller.
        clip->releaseRef();
        clip->checkAvailability();
        return clip;
    }
    // Gives an empty string for a null path, for a path that is no FNPath and for a failed
    // conversion. Two unusable paths would compare equal, so the tests compare against a full
    // path.
    static std::string nativeOf(FPath* path)
    {
        std::string native;
        auto* file = dynamic_cast<FNPath*>(path);
        return file && file->toNative(native) ? native : std::string();
    }
    // A set, so the order of the media does not matter, but two versions of one file count once.
    // Where the number matters the tests ask countMedia.
    std::set<std::string> pathsOf(PPool* pool) const
    {
        std::set<std::string> paths;
        for (PMediaDescriptor* medium : pool->getMedia())
            paths.insert(nativeOf(medium->getPath(0)));
        return paths;
    }
    // The names of the folders from the pool's top down to the medium's.
    static std::vector<std::u16string> foldersOf(PPool* pool, PMediaDescriptor* medium)
    {
        std::vector<std::u16string> names;
        // Climbs from the medium's folder and stops before the root entry, putting each name in
        // front. For a clip in Kicks it meets Kicks, Drums, Audio and returns Audio, Drums, Kicks.
        // A medium without a folder gives an empty list.
        for (GTreeEntry* above = pool->getMediumFolder(medium);
             above && above != pool->getMediaTree()->getRootEntry(); above = above->getParentEntry())
            names.insert(names.begin(), above->getNameText());
        return names;
    }
    // The path stays set as the chooser's answer after the export, so a test that wants a later
    // dialog cancelled has to clear it.
    bool exportTo(const std::string& name)
    {
        gPoolFilesAnswer = at(name);
        return exported->exportPool();
    }

    Platform::HeadlessDisplay display;
    // A deque, because each root keeps the address of its document: adding at the end does not
    // move the elements already there, as a growing vector would.
    std::deque<GDocument> documents;
    // Holds one reference for each root made by makePool, given back in TearDown.
    std::vector<MRoot*> roots;
    // Both pools are borrowed from their roots and become invalid once TearDown has released
    // those.
    PPool* exported = nullptr;
    PPool* importing = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    UFileSelector::Runner previousChooser = nullptr;
};

TEST_F(PoolFilesTest, AnExportedPoolIsAContainerOfThePoolUnderItsCreatorTag)
{
    clipIn(exported, "old/Audio/one.wav");
    // The pool gets a project's path before the export, so that the check below can tell a
    // restored path from one replaced by the pool file's.
    auto* project = new FNPath(FNPath::fromNative(at("old/Song.veltraxon-project"), FPath::kFile));
    exported->setDocumentPath(project);
    project->releaseRef();
    ASSERT_TRUE(exportTo("exported.kpl"));
    EXPECT_EQ(gPoolFilesTitles, std::vector<std::u16string>{u"Export Pool"});
    EXPECT_EQ(nativeOf(exported->getDocumentPath()), at("old/Song.veltraxon-project")) << "put back after the write";
    std::string bytes = readFile("exported.kpl");
    // The tag is read from offset 8, after "RIFF" and the 4-byte length, so fewer than 12 bytes
    // would make the next lines meaningless.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "TORV");
    EXPECT_NE(bytes.find("Pool1"), std::string::npos);
    EXPECT_FALSE(exists("exported.kpl_new")) << "written beside and renamed";

    FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
    PPool* read = PPool::readPoolFile(stream);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(pathsOf(read), std::set<std::string>{at("old/Audio/one.wav")});
    EXPECT_EQ(nativeOf(read->getDocumentPath()), at("exported.kpl")) << "the stored pool names its own file";
    // readPoolFile hands its caller a reference, which has to be released here because no root
    // owns this pool.
    read->releaseRef();

    // Cancelled: nothing asked of the disk.
    gPoolFilesAnswer.clear();
    EXPECT_FALSE(exported->exportPool());
}

TEST_F(PoolFilesTest, ExportingWithMissingFilesAsksFirst)
{
    clipIn(exported, "old/Audio/one.wav");
    clipIn(exported, "old/Audio/gone.wav");
    std::filesystem::remove(at("old/Audio/gone.wav"));
    // clipIn checked the clip while its file still existed, so the pool has to look again to
    // notice the loss before the export.
    exported->checkAllMedia();
    struct Case
    {
        int32 answer;
        bool written;
    };
    // The refusing case must come first: both use one file name, and after the Continue case
    // missing.kpl would exist and spoil the check that Cancel wrote nothing.
    for (const Case c : {Case{3, false}, Case{1, true}})
    {
        SCOPED_TRACE(c.answer);
        PoolFilesAlerts::texts.clear();
        PoolFilesAlerts::answers = {c.answer};
        EXPECT_EQ(exportTo("missing.kpl"), c.written);
        EXPECT_EQ(PoolFilesAlerts::texts, std::vector<std::u16string>{u"There are missing files!"});
        EXPECT_EQ(exists("missing.kpl"), c.written) << "Cancel writes nothing, Continue goes on";
    }
}

TEST_F(PoolFilesTest, MediaThisPoolHasComeInOnlyAsFurtherVersionsOfEditedClips)
{
    clipIn(exported, "old/Audio/plain.wav");
    PAudioClip* edited = clipIn(exported, "old/Audio/edited.wav");
    writeFile("patch.wav", poolFilesWave(4));
    AudioFile* patch = open("patch.wav");
    patch->retain();
    auto* command = new PAudioReplaceCommand(edited, 0, 4, 4, patch);
    MCommand::perform(command);
    // The history entry is what sets this clip apart from plain.wav. Both files are also in the
    // importing pool, so without it neither would come in.
    edited->addToHistory(command);
    command->releaseRef();
    PAudioClip* plainHere = clipIn(importing, "old/Audio/plain.wav");
    PAudioClip* editedHere = clipIn(importing, "old/Audio/edited.wav");

    ASSERT_TRUE(importing->importPoolMedia(*exported));
    // Three are the two clips already there plus the edited one, which now stands beside
    // editedHere although both name the same file.
    EXPECT_EQ(importing->countMedia(), 3) << "only the edited clip came in";
    EXPECT_TRUE(importing->containsMedium(edited));
    EXPECT_FALSE(importing->containsMedium(exported->findMediumByPath(path("old/Audio/plain.wav"))));
    EXPECT_TRUE(importing->containsMedium(plainHere));
    // The import takes over the clip object itself, not a copy: the pointer got from the exporting
    // pool now belongs to the importing one.
    EXPECT_EQ(edited->getPool(), importing);
    EXPECT_GT(edited->getHistoryNumber(), editedHere->getHistoryNumber()) << "a further version of the file";
    EXPECT_TRUE(PoolFilesAlerts::texts.empty());
}

TEST_F(PoolFilesTest, MissingMediaComeInOnlyWhenTheUserKeepsTheirDescriptions)
{
    clipIn(exported, "old/Audio/here.wav");
    clipIn(exported, "old/Audio/gone.wav");
    ASSERT_TRUE(exportTo("some.kpl"));
    // Removed after the export, so the export had nothing to ask and the pool file still lists
    // both clips. The loss is first met on import.
    std::filesystem::remove(at("old/Audio/gone.wav"));
    struct Case
    {
        const char* what;
        int32 answer;
        std::set<std::string> paths;
        // The missing files panel shows what was kept.
        std::vector<std::u16string> dialogs;
    };
    const Case cases[] = {
        {"Skip", 2, {at("old/Audio/here.wav")}, {}},
        {"Keep", 1, {at("old/Audio/here.wav"), at("old/Audio/gone.wav")}, {u"Resolve Missing Files"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new pool for each case, so that what one case brought in cannot count in the next.
        PPool* pool = makePool("new");
        PoolFilesAlerts::texts.clear();
        PoolFilesAlerts::answers = {c.answer};
        std::vector<std::u16string> dialogs;
        // SetUp does not replace the runner of modal dialogs. This one notes the title and returns
        // 0 at once, so the test does not wait for a user.
        UModalDialog::Runner previous = UModalDialog::setRunner(
            [&dialogs](UModalDialog& shown)
            {
                dialogs.push_back(shown.getTitle().text16());
                return 0;
            });
        ASSERT_TRUE(pool->importPoolFile(FNPath::fromNative(at("some.kpl"), FPath::kFile)));
        // The runner refers to the local list of titles and has to be gone before that list is.
        UModalDialog::setRunner(std::move(previous));
        EXPECT_EQ(dialogs, c.dialogs);
        ASSERT_FALSE(PoolFilesAlerts::texts.empty());
        EXPECT_EQ(PoolFilesAlerts::texts[0],
                  u"There are media files missing!\nDo you want to keep the file description?");
        EXPECT_EQ(pathsOf(pool), c.paths);
        // The media were read into a pool made from the file; after the import they must name the
        // new pool as theirs.
        for (PMediaDescriptor* medium : pool->getMedia())
            EXPECT_EQ(medium->getPool(), pool);
    }
}

TEST_F(PoolFilesTest, DeeperFoldersAreMirroredLevelByLevelBelowTheAudioFolder)
{
    // Builds Audio/Drums/Kicks and a top-level folder Extra beside Audio. The three clips then
    // cover the default place, a nested folder and a folder directly at the top.
    GTree* tree = exported->getMediaTree();
    GTreeEntry* drums = tree->addEntry(exported->getAudioFolderEntry(), u"Drums", 0);
    drums->setFlags(PPool::kEntryFolder, true);
    GTreeEntry* kicks = tree->addEntry(drums, u"Kicks", 0);
    kicks->setFlags(PPool::kEntryFolder, true);
    GTreeEntry* extra = tree->addEntry(tree->getRootEntry(), u"Extra", 2);
    extra->setFlags(PPool::kEntryFolder, true);
    PAudioClip* top = clipIn(exported, "old/Audio/top.wav");
    PAudioClip* kick = clipIn(exported, "old/Audio/kick.wav", kicks);
    PAudioClip* extraClip = clipIn(exported, "old/Audio/extra.wav", extra);
    ASSERT_EQ(foldersOf(exported, kick), (std::vector<std::u16string>{u"Audio", u"Drums", u"Kicks"}));
    ASSERT_TRUE(exportTo("folders.kpl"));

    // Twice: the second import finds the folders the first made.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Each round has its own pool on the same working directory, so the count is 3 both times
        // and not 6.
        PPool* pool = makePool("new");
        ASSERT_TRUE(pool->importPoolFile(FNPath::fromNative(at("folders.kpl"), FPath::kFile)));
        ASSERT_EQ(pool->countMedia(), 3);
        for (PMediaDescriptor* medium : pool->getMedia())
        {
            const std::string file = nativeOf(medium->getPath(0));
            SCOPED_TRACE(file);
            // Compared by path, because the imported media are objects read from the file and not
            // the clips made above.
            if (file == nativeOf(kick->getPath()))
                EXPECT_EQ(foldersOf(pool, medium), (std::vector<std::u16string>{u"Audio", u"Drums", u"Kicks"}));
            else
                // At the top or directly in a top-level folder: the pool's
                // own choice, the audio folder.
                EXPECT_EQ(foldersOf(pool, medium), std::vector<std::u16string>{u"Audio"});
        }
        // The one folder directly in Audio is Drums. Kicks lies a level deeper and is not counted,
        // and Extra has not been mirrored here.
        EXPECT_EQ(pool->getAudioFolderEntry()->countFolders(false), 1);
    }
    (void)top;
    (void)extraClip;
}

TEST_F(PoolFilesTest, ImportedMediaBringTheirImagesFromThePoolFilesCache)
{
    PAudioClip* clip = clipIn(exported, "old/Audio/drawn.wav");
    PAudioImage* image = clip->getImage(true);
    ASSERT_NE(image, nullptr);
    // The image has to be built before the export, or there would be no finished data to go into
    // the cache file.
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(exportTo("drawn.kpl"));
    ASSERT_TRUE(exists("drawn.pch")) << "the image cache beside the pool file";

    ASSERT_TRUE(importing->importPoolFile(FNPath::fromNative(at("drawn.kpl"), FPath::kFile)));
    ASSERT_EQ(importing->countMedia(), 1);
    auto* imported = dynamic_cast<PAudioClip*>(importing->getMediumAt(0));
    ASSERT_NE(imported, nullptr);
    ASSERT_NE(imported->getImage(), nullptr);
    EXPECT_TRUE(imported->getImage()->isReady()) << "no rebuild needed";
    // Ready alone could also hold for an image with other contents; the equal number of entries
    // ties it to the one built before the export.
    EXPECT_EQ(imported->getImage()->getData()->getEntryCount(), image->getData()->getEntryCount());
}

TEST_F(PoolFilesTest, FilesThatAreNoPoolFilesImportNothing)
{
    clipIn(exported, "old/Audio/one.wav");
    ASSERT_TRUE(exportTo("good.kpl"));
    const std::string good = readFile("good.kpl");
    std::string otherTag = good;
    // Replaces four bytes by four, so the length and the sizes stored in the file stay right and
    // the tag is the one difference.
    otherTag.replace(8, 4, "XXXX");
    std::string otherRoot = good;
    // Relies on "Pool1" being in the file: if it were not found, replace would throw. Again the
    // length does not change.
    otherRoot.replace(otherRoot.find("Pool1"), 5, "Pool2");
    struct Case
    {
        const char* what;
        std::string name;
        std::string bytes;
        bool answer;
    };
    // The answer is true in each case although nothing comes in, so the return value does not tell
    // whether media were added; the count of 0 does. A file that does not exist gives false, as
    // checked after the loop.
    const Case cases[] = {
        {"another type", "wave.wav", poolFilesWave(8), true},
        {"another creator", "tag.kpl", otherTag, true},
        {"another root", "root.kpl", otherRoot, true},
        {"cut short", "short.kpl", good.substr(0, good.size() / 2), true},
        {"empty", "empty.kpl", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile(c.name, c.bytes);
        EXPECT_EQ(importing->importPoolFile(FNPath::fromNative(at(c.name), FPath::kFile)), c.answer);
        EXPECT_EQ(importing->countMedia(), 0);
    }
    EXPECT_FALSE(importing->importPoolFile(FNPath::fromNative(at("absent.kpl"), FPath::kFile)));

    // The dialog's way in, whose folder is kept for the next time.
    gPoolFilesAnswer = at("good.kpl");
    // The same pool that took nothing from the bad files now takes the good one, so the failed
    // tries left nothing behind that blocks an import.
    EXPECT_TRUE(importing->importPool());
    EXPECT_EQ(gPoolFilesTitles.back(), u"Import into Pool");
    EXPECT_EQ(importing->countMedia(), 1);
    gPoolFilesAnswer.clear();
    EXPECT_FALSE(importing->importPool()) << "cancelled";
}

TEST_F(PoolFilesTest, SavingAProjectsPoolNeverWritesOverTheProjectFile)
{
    clipIn(exported, "old/Audio/one.wav");
    writeFile("old/Song.veltraxon-project", "<project/>");
    auto* project = new FNPath(FNPath::fromNative(at("old/Song.veltraxon-project"), FPath::kFile));
    exported->setDocumentPath(project);
    project->releaseRef();
    // An empty answer makes the chooser cancel. That savePool fails here shows it asked for a
    // place instead of using the project's path, which the pool does have.
    gPoolFilesAnswer.clear();
    EXPECT_FALSE(exported->savePool()) << "asked where, and cancelled";
    EXPECT_EQ(gPoolFilesTitles, std::vector<std::u16string>{u"Save As"});
    gPoolFilesAnswer = at("old/Saved.kpl");
    EXPECT_TRUE(exported->savePool());
    EXPECT_EQ(readFile("old/Song.veltraxon-project"), "<project/>");
    EXPECT_TRUE(exists("old/Saved.kpl"));
    EXPECT_EQ(nativeOf(exported->getDocumentPath()), at("old/Song.veltraxon-project")) << "still the project's";

    // A pool of its own keeps its file and saves there again unasked.
    auto* folder = new FNPath(FNPath::fromNative(at("new"), FPath::kFolder));
    // Made directly from a folder, without a root or document, so there is no project whose path
    // it could carry. It lives on the stack and is not among the roots TearDown releases.
    PPool own(folder);
    folder->releaseRef();
    gPoolFilesAnswer = at("new/Own.kpl");
    EXPECT_TRUE(own.savePool());
    EXPECT_EQ(nativeOf(own.getDocumentPath()), at("new/Own.kpl"));
    gPoolFilesAnswer.clear();
    gPoolFilesTitles.clear();
    // The chooser would cancel now, so success together with an empty title list proves that the
    // pool used the path from its first save.
    EXPECT_TRUE(own.savePool());
    EXPECT_TRUE(gPoolFilesTitles.empty());
}

// A take the program made (an export the project has not saved yet) stays
// new however often the pool goes into a pool file: an unsaved close still
// offers its file for deletion. Only the project's own store keeps it.
TEST_F(PoolFilesTest, APoolFileLeavesTheProjectsNewTakesUnsaved)
{
    PAudioClip* take = clipIn(exported, "old/Audio/take.wav");
    // Marks the clip as a take the program made. Marked but not stored is the state in which
    // deleteNewFiles removes the file.
    take->setMediaFlags(PMediaDescriptor::kMediaMarked);
    ASSERT_TRUE(exportTo("exported.kpl"));
    // Exporting and saving are two ways into a pool file, so both are tried before the flag is
    // checked.
    gPoolFilesAnswer = at("old/Saved.kpl");
    ASSERT_TRUE(exported->savePool());
    EXPECT_FALSE(take->getMediaFlags() & PMediaDescriptor::kMediaStored) << "neither write saved the project";
    // The mask picks out one bit of the global state; a bit left set would still be in force for
    // the project's own store further down.
    EXPECT_EQ(MDataNode::getGlobalState() & MDataNode::kGlobalForeignWrite, 0u) << "put back after the write";

    {
        std::string bytes = readFile("exported.kpl");
        FMemoryStream file(bytes.data(), static_cast<int32>(bytes.size()));
        PPool* read = PPool::readPoolFile(file);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->getMedia().size(), 1u);
        // The stored flag belongs to the clip read back, while the live take it was written from
        // still lacks it, as checked above.
        EXPECT_TRUE(read->getMedia()[0]->getMediaFlags() & PMediaDescriptor::kMediaStored) << "read from a file";
        read->releaseRef();
    }

    exported->deleteNewFiles(false);
    EXPECT_FALSE(exists("old/Audio/take.wav")) << "the unsaved take goes at the close";

    // The project's store keeps a take made after it.
    PAudioClip* kept = clipIn(exported, "old/Audio/kept.wav");
    kept->setMediaFlags(PMediaDescriptor::kMediaMarked);
    FAttributes list;
    // Called directly, outside any pool file write, this counts as the project's own store and
    // sets the stored flag. The contents of the list do not matter here.
    ASSERT_TRUE(kept->storeAttributes(list));
    EXPECT_TRUE(kept->getMediaFlags() & PMediaDescriptor::kMediaStored);
    // The same call that deleted take.wav now leaves kept.wav alone; the stored flag is the
    // difference between the two.
    exported->deleteNewFiles(false);
    EXPECT_TRUE(exists("old/Audio/kept.wav"));
}

} // namespace PoolFilesTest
