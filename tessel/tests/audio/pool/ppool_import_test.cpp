// Media entering a pool: a file from outside is copied into the project's
// Audio folder under a unique name and found again through its origin, one
// already there and a recording are taken as they are, the free space an
// import needs (on an injected volume), a list that stops at the first
// shortage or cancelled copy, media of other projects, the edit lock, and the
// history numbers of several media on one file; clips with processes applied
// or in a coding the engine cannot read are written anew, and media of other
// pools dragged in are taken over in the transfer's rows.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/pmediadescriptor.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/urect.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/graphics/uplatformdisplay.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"
#include "platform/display/display.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace PoolImportTest
{

// The bytes of a 16-bit mono WAV file of `frames` frames of one value.
std::string importWave(uint32 frames, int16 value = 0)
{
    // Built by hand so a test knows the exact bytes. The header takes 44 bytes, and the format tag
    // written after the 16 sits at offset 20, where the unreadable coding test overwrites it.
    std::string bytes;
    // Appends the low `width` bytes of a number, lowest first, as WAV wants them whatever the
    // machine's byte order: 88200 in 4 bytes becomes 88 58 01 00 in hexadecimal.
    auto put = [&bytes](uint32 number, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The size field leaves out its own 4 bytes and the RIFF tag before it, so it is the 44 header
    // bytes minus 8 plus the samples. For 10 frames it holds 56 in a file of 64 bytes.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    for (uint32 i = 0; i < frames; ++i)
        put(uint16(value), 2);
    return bytes;
}

// Volumes by folder prefix, each with the free bytes the test gives; any
// other location is on volume 0 with plenty.
struct ImportVolumes
{
    // Key is a native path prefix, value is the volume number first and its free bytes second. The
    // free bytes are a fixed answer: copying a file does not lower them, so a test's sums start
    // from the same number for every file in a list.
    static std::map<std::string, std::pair<uint64, uint64>> byPrefix;
    static int32 asked;
    static bool query(FPath* location, uint64& volume, uint64& freeBytes)
    {
        ++asked;
        std::string native;
        auto* path = dynamic_cast<FNPath*>(location);
        // A location that is no native path gets no answer, and both output values stay untouched.
        if (!path || !path->toNative(native)) return false;
        volume = 0;
        freeBytes = uint64(1) << 40;
        size_t longest = 0;
        // The longest matching prefix wins, so a deeper folder can sit on another volume than its
        // parent. The match is on plain text, not on path parts: a prefix ending in "project" also
        // covers a sibling folder named "project2". An empty prefix never matches, because its
        // length must exceed 0.
        for (const auto& [prefix, entry] : byPrefix)
            if (native.compare(0, prefix.size(), prefix) == 0 && prefix.size() > longest)
            {
                longest = prefix.size();
                volume = entry.first;
                freeBytes = entry.second;
            }
        return true;
    }
};
std::map<std::string, std::pair<uint64, uint64>> ImportVolumes::byPrefix;
int32 ImportVolumes::asked = 0;

// Stands in for the alert window: it records the text and answers 1 at once, so no test waits for
// a user. The state is static because the presenter is passed as a plain function.
struct ImportAlerts
{
    static std::vector<std::u16string> texts;
    static int32 present(const FAlertRequest& request)
    {
        // A request without text is still recorded, as an empty string, so the number of entries
        // equals the number of alerts.
        texts.push_back(request.text ? request.text : u"");
        return 1;
    }
};
std::vector<std::u16string> ImportAlerts::texts;

// A clock a second later at every reading: each redraw the copy asks for
// runs a GUI pass, however fast the copy goes.
int64 gImportNow = 0;
// The count is never set back between tests, so time only moves forward even when several tests
// install this clock.
int64 importHurriedClock()
{
    return gImportNow += 1000;
}

// Cancels the copy at its first redraw, as the user's Abort does.
bool gImportAbortCopies = false;
// Installed for every test by the fixture but idle until gImportAbortCopies is set. It finds the
// progress dialog as the exclusive window, so a pass that runs with no such dialog open does
// nothing.
void importAbortingPass(bool)
{
    if (!gImportAbortCopies) return;
    auto* dialog = dynamic_cast<UProgressDialog*>(UController::instance().getExclusiveWindow());
    if (!dialog) return;
    dialog->getDialogController()->findValueByTag(UProcessDialogController::kAbortTag)->changed(1);
    // Delivers what the changed value has deferred before the pass returns, so that the copy can
    // see the abort when it carries on rather than at some later redraw.
    FDependencies::instance()->flushDeferred(nullptr);
}

// Gives every test a pool on an empty project folder, with an outside folder beside it, and swaps
// the disk query, alert presenter and GUI pass for the recorders above. Tests hold clips through
// `clips` and see imported media through `results`, which owns nothing.
class PoolImportTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        UPlatformDisplay::set(&display);
        // The hooks are global to the process, so each previous one is kept and put back in
        // TearDown. Without that, later tests in the same program would run with these
        // replacements.
        previousQuery = PPool::setDiskSpaceQuery(&ImportVolumes::query);
        // Static members outlive the fixture, so what an earlier test left in them has to be
        // cleared here.
        ImportVolumes::byPrefix.clear();
        ImportVolumes::asked = 0;
        ImportAlerts::texts.clear();
        previousPresenter = UAlert::setPresenter(&ImportAlerts::present);
        previousPass = UProgressDialog::setGuiPass(&importAbortingPass);
        // The tests that set this do not clear it themselves; without the reset, the next test's
        // copies would be cancelled too.
        gImportAbortCopies = false;
        // The listing in audioFiles walks this folder, so it has to exist before the first import.
        std::filesystem::create_directories(at("project/Audio"));
        std::filesystem::create_directories(at("outside"));
        pool = new PPool;
        auto* folder = new FNPath(FNPath::fromNative(at("project"), FPath::kFolder));
        pool->setFolder(folder);
        folder->releaseRef();
        // The list only points at media. Emptying it between two imports therefore leaves the
        // media alive in the pool, and the reference counts the tests check are not changed by it.
        results.ownership = 0;
    }
    void TearDown() override
    {
        // Emptied before the pool goes, because the pool's reference may be the only one on an
        // imported medium and the list would be left with dangling pointers.
        results.removeAll();
        pool->releaseRef();
        UProgressDialog::setGuiPass(previousPass);
        UAlert::setPresenter(previousPresenter);
        PPool::setDiskSpaceQuery(previousQuery);
        // The display is a member of the fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        UPlatformDisplay::set(nullptr);
        AudioFileTest::TearDown();
    }

    // A clip on a WAV file the test writes (one reference, the test's).
    PAudioClip* clipOn(const std::string& name, uint32 frames = 10)
    {
        // An existing file is left alone and `frames` is then ignored. Tests rely on this to write
        // special contents first, or to make a second clip on the same file.
        if (!exists(name)) writeFile(name, importWave(frames));
        auto* clip = new PAudioClip(path(name));
        // Registered for release at the end of the test, so a test must not release a clip from
        // here itself. A clip that a pool also holds therefore has two references.
        clips.push_back(clip);
        return clip;
    }
    std::set<std::string> audioFiles() const
    {
        std::set<std::string> names;
        // Lists only the folder's direct entries. Because every entry counts, a leftover part of a
        // cancelled copy would show up here as well.
        for (const auto& entry : std::filesystem::directory_iterator(at("project/Audio")))
            names.insert(entry.path().filename().string());
        return names;
    }
    static std::string nativeOf(FPath* path)
    {
        std::string native;
        auto* file = dynamic_cast<FNPath*>(path);
        // A null path, a path of another kind and one that cannot be converted all give an empty
        // string, so a missing path shows as a failed comparison instead of a crash.
        return file && file->toNative(native) ? native : std::string();
    }
    std::u16string lastAlert() const
    {
        return ImportAlerts::texts.empty() ? std::u16string() : ImportAlerts::texts.back();
    }

    Platform::HeadlessDisplay display;
    PPool* pool = nullptr;
    CmLinkedList results;
    std::vector<PAudioClip*> clips;
    PPool::DiskSpaceQuery previousQuery = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    UProgressDialog::GuiPass previousPass = nullptr;

    // Releases the test's clips when the fixture is destroyed, which is after TearDown and so
    // after the pool has gone. It must stay declared below `clips`: members are destroyed in
    // reverse order, and the vector has to be alive while this walks it.
    struct ClipsRelease
    {
        std::vector<PAudioClip*>& list;
        ~ClipsRelease()
        {
            for (PAudioClip* clip : list)
                clip->releaseRef();
        }
    } clipsRelease{clips};
};

TEST_F(PoolImportTest, AnOutsideFileIsCopiedOnceUnderAUniqueNameAndFoundAgainByItsOrigin)
{
    // Takes the name kick.wav in advance with other contents (4 frames of 7 against 10 frames of
    // 0), so the copy needs a new name and the byte comparison below could tell the two files
    // apart.
    writeFile("project/Audio/kick.wav", importWave(4, 7));
    PAudioClip* outside = clipOn("outside/kick.wav");
    ASSERT_TRUE(pool->importMediumIntoFolder(outside, nullptr, results));
    ASSERT_EQ(results.count(), 1);
    auto* copy = dynamic_cast<PAudioClip*>(results.at(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, outside);
    EXPECT_EQ(nativeOf(copy->getPath()), at("project/Audio/kick-01.wav"));
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"kick.wav", "kick-01.wav"}));
    EXPECT_EQ(readFile("project/Audio/kick-01.wav"), readFile("outside/kick.wav")) << "a byte-true copy";
    // The origin stored with the copy is what lets the second import recognise the same outside
    // file.
    EXPECT_EQ(nativeOf(dynamic_cast<FPath*>(copy->getObject("OrigPath"))), at("outside/kick.wav"));
    EXPECT_NE(copy->getMediaFlags() & 0x4, 0u) << "made by the pool";
    EXPECT_TRUE(pool->containsItem(copy));
    EXPECT_EQ(copy->getPool(), pool);
    EXPECT_EQ(copy->getRefCount(), 1) << "the pool's reference only";
    EXPECT_EQ(PPool::lastImportError, 0);

    // The same outside file again, as a new clip: the first copy is reused.
    results.removeAll();
    // The file exists, so nothing is written and only a new clip object is made. Reuse must
    // therefore come from the file's path, not from the identity of the clip.
    PAudioClip* again = clipOn("outside/kick.wav");
    ASSERT_NE(again, outside);
    ASSERT_TRUE(pool->importMediumIntoFolder(again, nullptr, results));
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(results.at(0), copy);
    EXPECT_EQ(audioFiles().size(), 2u) << "no second copy";
    EXPECT_EQ(pool->countMedia(), 1);
    // addMedium answers with the first copy as well, so both ways into the pool share the lookup
    // by origin.
    EXPECT_EQ(pool->addMedium(again), copy);
    EXPECT_TRUE(ImportAlerts::texts.empty());
}

TEST_F(PoolImportTest, AFileInTheAudioFolderAndARecordingAreTakenAsTheyAre)
{
    struct Case
    {
        const char* name;
        const char* file;
        uint32 flags;
    };
    // The two reasons for not copying are kept apart: the first file lies in the Audio folder with
    // no flags, the second lies outside and is spared only by its flag 0x1.
    const Case cases[] = {{"already in Audio", "project/Audio/take.wav", 0},
                          {"a recording outside", "outside/recorded.wav", 0x1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        results.removeAll();
        PAudioClip* clip = clipOn(c.file);
        clip->setMediaFlags(c.flags);
        // Taken after clipOn, which itself writes the first case's file into the Audio folder.
        // Taken earlier, the comparison would report the test's own file.
        const std::set<std::string> before = audioFiles();
        ASSERT_TRUE(pool->importMediumIntoFolder(clip, nullptr, results));
        ASSERT_EQ(results.count(), 1);
        EXPECT_EQ(results.at(0), clip);
        EXPECT_TRUE(pool->containsItem(clip));
        EXPECT_EQ(audioFiles(), before) << "nothing copied";
        // No origin is recorded, since the medium still stands on the very file it came with.
        EXPECT_EQ(clip->getObject("OrigPath"), nullptr);
        EXPECT_EQ(clip->getRefCount(), 2) << "the test's and the pool's";
    }
    // Held already: answered as it is.
    results.removeAll();
    // A repeated import of a medium the pool holds succeeds and reports it again, but does not add
    // it twice: the count stays at the two media of the cases above.
    EXPECT_TRUE(pool->importMediumIntoFolder(clips[0], nullptr, results));
    EXPECT_EQ(results.at(0), clips[0]);
    EXPECT_EQ(pool->countMedia(), 2);
}

TEST_F(PoolImportTest, TheNeedLeavesAtLeastAThousandBytesOnTheVolume)
{
    // 10 frames of 2 bytes and the 1,000 bytes every clip adds.
    PAudioClip* clip = clipOn("outside/loop.wav", 10);
    const uint64 needed = 10 * 2 + 1000;
    struct Case
    {
        uint64 free;
        bool fits;
    };
    // The need is 1,020 bytes. With 2,019 free only 999 would remain, which is refused; with 2,020
    // exactly 1,000 remain, which fits. The case of 0 free bytes guards the unsigned arithmetic,
    // where subtracting the need would wrap round to a huge remainder.
    for (const Case& c : {Case{needed + 999, false}, Case{needed + 1000, true}, Case{0, false}})
    {
        SCOPED_TRACE(c.free);
        ImportVolumes::byPrefix = {{at("project"), {1, c.free}}};
        CmArray one;
        one.add(clip);
        EXPECT_EQ(pool->hasDiskSpaceFor(one, 0.0, 0, false), c.fits);
    }
    // Twice the rate and twice the sample size take four times the bytes.
    ImportVolumes::byPrefix = {{at("project"), {1, 4 * needed + 999}}};
    CmArray one;
    one.add(clip);
    EXPECT_FALSE(pool->hasDiskSpaceFor(one, 88200.0, 32, false));
    ImportVolumes::byPrefix = {{at("project"), {1, 4 * needed + 1000}}};
    EXPECT_TRUE(pool->hasDiskSpaceFor(one, 88200.0, 32, false));

    // Refused: the alert, status 1, nothing copied.
    ImportVolumes::byPrefix = {{at("project"), {1, needed + 999}}};
    EXPECT_FALSE(pool->importMediumIntoFolder(clip, nullptr, results));
    EXPECT_EQ(PPool::lastImportError, 1);
    EXPECT_EQ(lastAlert(), u"Not enough space on disk available for import!");
    EXPECT_TRUE(audioFiles().empty());
    EXPECT_EQ(pool->countMedia(), 0);
}

TEST_F(PoolImportTest, EachFileIsChargedToItsOwnVolumeWhenAsked)
{
    PAudioClip* first = clipOn("outside/a.wav", 100);
    std::filesystem::create_directories(at("other"));
    PAudioClip* second = clipOn("other/b.wav", 100);
    const uint64 needed = 100 * 2 + 1000;
    // The Audio folder's volume holds one of them, each file's volume one.
    ImportVolumes::byPrefix = {{at("project"), {1, needed + 1500}},
                               {at("outside"), {2, needed + 1500}},
                               {at("other"), {3, needed + 1500}}};
    CmArray both;
    both.add(first);
    both.add(second);
    EXPECT_FALSE(pool->hasDiskSpaceFor(both, 0.0, 0, false)) << "both on the Audio folder's volume";
    EXPECT_TRUE(pool->hasDiskSpaceFor(both, 0.0, 0, true));
    // Both files on one volume again.
    ImportVolumes::byPrefix[at("other")] = {2, needed + 1500};
    EXPECT_FALSE(pool->hasDiskSpaceFor(both, 0.0, 0, true));
}

TEST_F(PoolImportTest, AListStopsAtTheFirstShortageAndKeepsWhatCameBefore)
{
    writeFile("outside/one.wav", importWave(10));
    writeFile("outside/two.wav", importWave(2000));
    writeFile("outside/three.wav", importWave(10));
    // Room for the small files, not for the large one.
    ImportVolumes::byPrefix = {{at("project"), {1, 3000}}};
    CmArray paths;
    for (const char* name : {"outside/one.wav", "outside/two.wav", "outside/three.wav"})
        paths.add(path(name));
    // The answer is true because one medium came in. That the list was cut short can be read only
    // from lastImportError, which is 1 here.
    EXPECT_TRUE(pool->importMedia(paths, false, results, "PAudioClip"));
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(nativeOf(static_cast<PMediaDescriptor*>(results.at(0))->getPath()),
              at("project/Audio/one.wav"));
    EXPECT_EQ(audioFiles(), std::set<std::string>{"one.wav"}) << "the third is not tried";
    EXPECT_EQ(ImportAlerts::texts.size(), 1u);
    EXPECT_EQ(PPool::lastImportError, 1);
    EXPECT_EQ(results.ownership, 0) << "the pool owns its media";

    // A file that cannot be read is refused with its alert, and the list goes on.
    results.removeAll();
    ImportAlerts::texts.clear();
    ImportVolumes::byPrefix.clear();
    // No file of this name is ever written, so the clip has nothing to read. Clips and plain paths
    // may be mixed in one list.
    auto* gone = new PAudioClip(path("outside/gone.wav"));
    CmArray mixed;
    mixed.add(gone);
    mixed.add(path("outside/three.wav"));
    EXPECT_TRUE(pool->importMedia(mixed, false, results, "PAudioClip"));
    gone->releaseRef();
    EXPECT_EQ(ImportAlerts::texts,
              std::vector<std::u16string>{u"Error: Medium type not supported or invalid medium!"});
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(nativeOf(static_cast<PMediaDescriptor*>(results.at(0))->getPath()),
              at("project/Audio/three.wav"));
    EXPECT_FALSE(pool->importMedia(CmArray(), false, results)) << "an empty list imports nothing";
}

TEST_F(PoolImportTest, ACancelledCopyLeavesNothingAndStopsTheList)
{
    // Large enough for the copy to report progress several times.
    writeFile("outside/long.wav", importWave(4'000'000));
    writeFile("outside/short.wav", importWave(10));
    gImportAbortCopies = true;
    // Only EXPECT checks stand between this and the line that restores the clock. A failing ASSERT
    // would leave the test early and keep the hurried clock for later tests.
    const UController::Clock savedClock = UController::setClock(&importHurriedClock);
    CmArray paths;
    paths.add(path("outside/long.wav"));
    paths.add(path("outside/short.wav"));
    // False, unlike the shortage above, because nothing had come in before the list stopped.
    EXPECT_FALSE(pool->importMedia(paths, false, results, "PAudioClip"));
    EXPECT_EQ(PPool::lastImportError, 2);
    EXPECT_TRUE(audioFiles().empty()) << "no part of the copy is left";
    EXPECT_EQ(pool->countMedia(), 0) << "the second is not tried";
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr) << "the progress dialog has gone";
    UController::setClock(savedClock);
}

TEST_F(PoolImportTest, MediaOfOtherProjectsAndAnEditLockedProject)
{
    // A medium of a pool no open project holds arrives as a copy of its own.
    PAudioClip* dropped = clipOn("project/Audio/drop.wav");
    auto* closed = new PPool;
    dropped->setPool(closed);
    ASSERT_TRUE(pool->importMediumIntoFolder(dropped, nullptr, results));
    ASSERT_EQ(results.count(), 1);
    auto* arrived = static_cast<PMediaDescriptor*>(results.at(0));
    EXPECT_NE(arrived, dropped) << "a clone, not the dropped object";
    EXPECT_EQ(arrived->getPool(), pool);
    EXPECT_EQ(dropped->getPool(), closed);
    // Cleared before the other pool is released: the clip lives until the end of the fixture and
    // would otherwise keep a pointer to a pool that is gone.
    dropped->setPool(nullptr);
    closed->releaseRef();

    // A project locked against edits takes nothing, and the status stays.
    results.removeAll();
    auto* project = new MRoot(nullptr);
    auto* locked = new PPool(project);
    ::Variant on(static_cast<int64>(1));
    project->getObjectPart()->setAttribute("editLock", on, false);
    // A value the import could not have left by itself in this refusal: if the locked pool reset
    // the status on entry, the check below would find 0.
    PPool::lastImportError = 2;
    EXPECT_FALSE(locked->importMediumIntoFolder(clipOn("outside/locked.wav"), nullptr, results));
    EXPECT_EQ(PPool::lastImportError, 2);
    EXPECT_EQ(locked->countMedia(), 0);
    locked->releaseRef();
    project->releaseRef();
}

TEST_F(PoolImportTest, HistoryNumbersTellMediaOnOneFileApart)
{
    PAudioClip* first = clipOn("project/Audio/take.wav");
    pool->insertMedium(first);
    // The clone stands on the same file as the first clip, and only such media need numbers to
    // tell them apart.
    auto* second = static_cast<PAudioClip*>(first->clone());
    pool->insertMedium(second);
    // The pool's reference keeps the clone alive from here on, so the pointer stays usable
    // although the test has given up its own.
    second->releaseRef();
    EXPECT_TRUE(pool->assignHistoryNumber(second));
    EXPECT_EQ(first->getHistoryNumber(), 0);
    EXPECT_EQ(second->getHistoryNumber(), 1);
    // Numbers count from 0 but names count from 1: the medium with number 1 shows as "take (2)".
    EXPECT_EQ(std::string(Veltraxon::String(second->getName()).text8()), "take (2)");
    // On another file, or of another pool: left as they are.
    PAudioClip* other = clipOn("project/Audio/other.wav");
    pool->insertMedium(other);
    EXPECT_TRUE(pool->assignHistoryNumber(other));
    EXPECT_EQ(other->getHistoryNumber(), 0);
    PPool foreign;
    auto* stranger = static_cast<PAudioClip*>(first->clone());
    stranger->setPool(&foreign);
    EXPECT_TRUE(pool->assignHistoryNumber(stranger));
    EXPECT_EQ(stranger->getHistoryNumber(), 0);
    // The stranger must leave the foreign pool before the end of the test, because that pool is a
    // local object and is destroyed there.
    stranger->setPool(nullptr);
    stranger->releaseRef();

    // Numbers with gaps are renumbered in the pool's order.
    auto* third = static_cast<PAudioClip*>(first->clone());
    pool->insertMedium(third);
    third->releaseRef();
    // Before the reset the numbers are 0, 5 and 3. Order of insertion gives second 1 and third 2;
    // going by the old numbers would swap them, so the values chosen tell the two rules apart.
    second->setHistoryNumber(5);
    third->setHistoryNumber(3);
    EXPECT_TRUE(pool->resetHistoryNumbers());
    EXPECT_EQ(first->getHistoryNumber(), 0);
    EXPECT_EQ(second->getHistoryNumber(), 1);
    EXPECT_EQ(third->getHistoryNumber(), 2);
    EXPECT_EQ(other->getHistoryNumber(), 0);
}

// The 16-bit samples of a mono WAV file as written by importWave.
std::vector<int16> importSamples(const std::string& bytes)
{
    std::vector<int16> samples;
    // Looks for the chunk by its tag, because a file the engine writes need not have the 44-byte
    // header of importWave. Everything from there to the end of the file is taken as samples, so a
    // chunk behind the data would be read as samples too.
    const size_t data = bytes.find("data");
    if (data == std::string::npos) return samples;
    // The 8 skipped bytes are the tag and the chunk's size. The bound on i + 1 drops an odd last
    // byte instead of reading past the end.
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16(uint8(bytes[i]) | (uint8(bytes[i + 1]) << 8)));
    return samples;
}

TEST_F(PoolImportTest, AClipWithProcessesAppliedIsWrittenAnewAsItPlays)
{
    writeFile("outside/vox.wav", importWave(10, 7));
    writeFile("outside/patch.wav", importWave(4, 9));
    PAudioClip* clip = clipOn("outside/vox.wav");
    // Frames 2 to 5 replaced by the patch, as a process leaves them.
    AudioFile* patch = open("outside/patch.wav");
    patch->retain();
    auto* command = new PAudioReplaceCommand(clip, 2, 4, 4, patch);
    MCommand::perform(command);
    clip->addToHistory(command);
    command->releaseRef();
    // Makes sure the process is in the clip's history, for that is what turns the import from a
    // byte copy into a new file. With an empty history this test would pass through the other
    // branch.
    ASSERT_EQ(clip->getHistory().count(), 1);

    ASSERT_TRUE(pool->importMediumIntoFolder(clip, nullptr, results));
    ASSERT_EQ(results.count(), 1);
    auto* made = dynamic_cast<PAudioClip*>(results.at(0));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, clip);
    // The name needs no number, as the Audio folder is empty. The new file is still named after
    // the source, not after the patch.
    EXPECT_EQ(nativeOf(made->getPath()), at("project/Audio/vox.wav"));
    EXPECT_EQ(importSamples(readFile("project/Audio/vox.wav")),
              (std::vector<int16>{7, 7, 9, 9, 9, 9, 7, 7, 7, 7}))
        << "one plain file of the frames the clip plays";
    // The replaced frames are now part of the file itself. A history carried over would apply the
    // process a second time to frames that already hold it.
    EXPECT_EQ(made->getHistory().count(), 0);
    EXPECT_EQ(made->getFileCount(), 1);
    EXPECT_EQ(nativeOf(dynamic_cast<FPath*>(made->getObject("OrigPath"))), at("outside/vox.wav"));
    EXPECT_NE(made->getMediaFlags() & 0x4, 0u);
    EXPECT_TRUE(pool->containsItem(made));
    EXPECT_EQ(PPool::lastImportError, 0);
    EXPECT_TRUE(ImportAlerts::texts.empty());
    EXPECT_EQ(readFile("outside/vox.wav"), importWave(10, 7)) << "the source is left alone";

    // In the Audio folder already, it is taken as it is, processes and all.
    results.removeAll();
    writeFile("project/Audio/take.wav", importWave(10, 7));
    PAudioClip* inside = clipOn("project/Audio/take.wav");
    AudioFile* second = open("outside/patch.wav");
    second->retain();
    auto* again = new PAudioReplaceCommand(inside, 0, 2, 4, second);
    MCommand::perform(again);
    inside->addToHistory(again);
    again->releaseRef();
    ASSERT_TRUE(pool->importMediumIntoFolder(inside, nullptr, results));
    EXPECT_EQ(results.at(0), inside);
    // The set is exactly the file written above and the earlier import, so the applied process did
    // not cause a second file inside the folder.
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"take.wav", "vox.wav"}));
}

TEST_F(PoolImportTest, ACancelledConversionLeavesNoFileAndStopsTheList)
{
    writeFile("outside/long.wav", importWave(400'000, 3));
    writeFile("outside/patch.wav", importWave(4, 9));
    PAudioClip* clip = clipOn("outside/long.wav");
    AudioFile* patch = open("outside/patch.wav");
    patch->retain();
    // The replaced frames send this clip through conversion, so the cancel is tested on the
    // writing of a new file and not on the plain copy of the earlier test.
    auto* command = new PAudioReplaceCommand(clip, 0, 4, 4, patch);
    MCommand::perform(command);
    clip->addToHistory(command);
    command->releaseRef();
    gImportAbortCopies = true;
    const UController::Clock savedClock = UController::setClock(&importHurriedClock);
    CmArray list;
    list.add(clip);
    // A small file that would import without trouble. Its absence afterwards shows that the cancel
    // ended the list.
    list.add(path("outside/patch.wav"));
    EXPECT_FALSE(pool->importMedia(list, false, results, "PAudioClip"));
    UController::setClock(savedClock);
    EXPECT_EQ(PPool::lastImportError, 2);
    EXPECT_TRUE(audioFiles().empty()) << "the written part is deleted, the second file not tried";
    EXPECT_EQ(pool->countMedia(), 0);
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
}

TEST_F(PoolImportTest, AFileInACodingTheEngineCannotReadFailsToConvertAndLeavesNothing)
{
    // A WAV file of a coding with no codec here: its frames cannot be read.
    std::string bytes = importWave(10, 7);
    // Changes only the format tag in the header. The file still opens as a WAV file, as the two
    // ASSERT lines confirm, so the import gets as far as converting and fails on reading frames. A
    // file that cannot be opened at all takes the other way, with an alert.
    bytes[20] = 0x55;
    bytes[21] = 0;
    writeFile("outside/coded.wav", bytes);
    PAudioClip* clip = clipOn("outside/coded.wav");
    ASSERT_NE(clip->getAudioFile(), nullptr);
    ASSERT_FALSE(clip->getAudioFile()->isNativeFormat());
    EXPECT_FALSE(pool->importMediumIntoFolder(clip, nullptr, results));
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(PPool::lastImportError, 0) << "a failed conversion does not stop a list";
    EXPECT_EQ(ImportAlerts::texts, std::vector<std::u16string>{}) << "a failed conversion shows nothing";
    EXPECT_TRUE(audioFiles().empty());
    EXPECT_EQ(pool->countMedia(), 0);
}

TEST_F(PoolImportTest, MediaGoIntoTheFolderSelectedInThePoolsViewer)
{
    GTree* tree = pool->getMediaTree();
    ASSERT_NE(tree, nullptr);
    // The folder is made below the pool's Audio entry, and it is the kFolder flag set next that
    // marks the entry as one that holds media.
    GTreeEntry* drums = tree->addEntry(pool->getAudioFolderEntry(), u"Drums", -1);
    ASSERT_NE(drums, nullptr);
    drums->setFlags(GTreeEntry::kFolder, true);
    auto* informer = new GTreeInformer(tree, 0);
    // The viewer is never handed to the pool. The import has to find it, and its selection,
    // through the tree that both work on.
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer, 0);
    GTreeSelection* selection = viewer->getTreeSelection();
    ASSERT_NE(selection, nullptr);
    // Each call needs a new name, since a file imported before would be answered with its first
    // copy in its old folder. Failure is reported as a null pointer because the ASSERT macros
    // cannot be used in a function that returns a value.
    auto importOne = [&](const std::string& name) -> PMediaDescriptor*
    {
        writeFile("outside/" + name, importWave(10));
        results.removeAll();
        CmArray one;
        one.add(path("outside/" + name));
        if (!pool->importMedia(one, false, results, "PAudioClip") || results.count() != 1) return nullptr;
        return static_cast<PMediaDescriptor*>(results.at(0));
    };

    // The selected folder; then a medium selected in it: its folder.
    selection->add(drums);
    PMediaDescriptor* first = importOne("a.wav");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool->getMediumFolder(first), drums);
    // The folder is deselected first, so only the medium inside it can lead the next import to
    // Drums.
    selection->removeAll();
    selection->add(tree->findEntryByObject(first));
    PMediaDescriptor* second = importOne("b.wav");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool->getMediumFolder(second), drums) << "the nearest folder above the selected medium";

    // The trash never takes imports; without a selection the pool chooses.
    selection->removeAll();
    selection->add(pool->getTrashFolder());
    PMediaDescriptor* third = importOne("c.wav");
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(pool->isMediumInTrash(third));
    selection->removeAll();
    PMediaDescriptor* fourth = importOne("d.wav");
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(pool->getMediumFolder(fourth), pool->getAudioFolderEntry());

    results.removeAll();
    // Viewer and informer go before TearDown releases the pool, whose tree they were made on.
    viewer->releaseRef();
    informer->releaseRef();
}

// What the import dialog was asked to show, and what the user answers.
struct ImportDialog
{
    static std::u16string title;
    static int32 kind;
    static int32 typeIndex;
    static std::string start;
    static std::string choose;
    static int32 answerType;
    static void run(const UFileSelector::Request& request, UFileSelector::Answer& answer)
    {
        title = request.prompt ? request.prompt : u"";
        kind = request.kind;
        typeIndex = request.typeIndex;
        // Cleared first, so a request without a start folder does not show the folder of the
        // request before it.
        start.clear();
        if (request.startFolder) request.startFolder->toNative(start);
        if (!choose.empty()) answer.paths.add(new FNPath(FNPath::fromNative(choose, FPath::kFile)));
        answer.typeIndex = answerType;
    }
};
std::u16string ImportDialog::title;
int32 ImportDialog::kind = -1;
// Starts at -2 because -1 is a value the test expects, for no type offered. Had the dialog not
// run, the check would see -2 and fail.
int32 ImportDialog::typeIndex = -2;
std::string ImportDialog::start;
std::string ImportDialog::choose;
int32 ImportDialog::answerType = 0;

TEST_F(PoolImportTest, ImportMediumOffersTheTypeChosenLastAndStartsWhereTheLastFilesCameFrom)
{
    FDefaults* group = FDefaultPool::instance()->getDefaults("PPool");
    ASSERT_NE(group, nullptr);
    // Default settings are shared by the whole process. The key is emptied so that no type or
    // folder of an earlier run counts as the last choice; it serves as the name for the folder and
    // for the chosen type alike.
    group->setObject("Media Path", nullptr);
    std::filesystem::create_directories(at("elsewhere"));
    // A start folder different from the one the file comes from, so the second dialog's start
    // shows that the import moved it from "elsewhere" to "outside".
    FNPath::fromNative(at("elsewhere"), FPath::kFolder).setDefaultPath("Media Path");
    writeFile("outside/hat.wav", importWave(10));
    const UFileSelector::Runner before = UFileSelector::setRunner(&ImportDialog::run);
    ImportDialog::choose = at("outside/hat.wav");
    ImportDialog::answerType = 1;
    EXPECT_TRUE(pool->importMediumWithDialog(results));
    EXPECT_EQ(ImportDialog::title, u"Import Medium");
    EXPECT_EQ(ImportDialog::kind, int32(UFileSelector::kOpenFiles));
    EXPECT_EQ(ImportDialog::typeIndex, -1) << "no type kept yet";
    EXPECT_EQ(std::filesystem::path(ImportDialog::start), std::filesystem::path(at("elsewhere")));
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(nativeOf(static_cast<PMediaDescriptor*>(results.at(0))->getPath()), at("project/Audio/hat.wav"));
    EXPECT_EQ(group->getInt("Media Path"), 1) << "the type chosen in the dialog";

    // Again: the type and the folder of the last time; cancelled, nothing
    // comes in, and the type the dialog ended with is kept.
    results.removeAll();
    // No path is chosen, but the type changes from 1 to 0. The two checks that follow can
    // therefore separate the type that was offered, 1, from the type kept at the end, 0.
    ImportDialog::choose.clear();
    ImportDialog::answerType = 0;
    EXPECT_FALSE(pool->importMediumWithDialog(results));
    EXPECT_EQ(ImportDialog::typeIndex, 1);
    EXPECT_EQ(std::filesystem::path(ImportDialog::start), std::filesystem::path(at("outside")));
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(group->getInt("Media Path"), 0);

    // "Import Audio" neither offers nor keeps a type.
    ImportDialog::answerType = 1;
    EXPECT_FALSE(pool->importAudioWithDialog(results));
    EXPECT_EQ(ImportDialog::title, u"Import Audio");
    EXPECT_EQ(ImportDialog::typeIndex, -1);
    EXPECT_EQ(group->getInt("Media Path"), 0);
    UFileSelector::setRunner(before);
    group->setObject("Media Path", nullptr);
}

// Adds a second project that is really open, in contrast to the loose pool of the earlier test.
// Its media are the foreign ones: importing them must give this pool its own media and leave the
// other pool as it was.
class PoolTransferTest : public PoolImportTest
{
protected:
    void SetUp() override
    {
        PoolImportTest::SetUp();
        // A second open project whose pool the media come from.
        otherRoot = new MRoot(nullptr);
        other = PPool::of(otherRoot);
        ASSERT_NE(other, nullptr);
        MProject::instance()->addRoot(otherRoot);
    }
    void TearDown() override
    {
        // Taken out of the list of open projects before the reference is dropped, and before the
        // base class releases the first pool and restores the hooks.
        MProject::instance()->removeRoot(otherRoot);
        otherRoot->releaseRef();
        PoolImportTest::TearDown();
    }
    // A clip of the other project's pool on an outside file of `frames` frames.
    PAudioClip* foreignClip(const std::string& name, uint32 frames = 10)
    {
        PAudioClip* clip = clipOn(name, frames);
        // The clip now has two holders, the test and the other pool, so it is still there to check
        // after a transfer has replaced it in its row.
        other->insertMedium(clip);
        return clip;
    }
    // Returns the bare object of each row in order. The pointers add no reference; they serve to
    // compare by identity which rows were replaced.
    static std::vector<CmObject*> rowsOf(const MTransferMatrix& transfer)
    {
        std::vector<CmObject*> objects;
        for (int32 i = 0; i < transfer.getTransferEvents().count(); ++i)
            objects.push_back((*transfer.getTransferEvents().at(i))->getObject());
        return objects;
    }

    MRoot* otherRoot = nullptr;
    PPool* other = nullptr;
};

TEST_F(PoolTransferTest, MediaOfAnotherPoolAreReplacedByThisPoolsOwn)
{
    PAudioClip* first = foreignClip("outside/a.wav");
    PAudioClip* own = clipOn("project/Audio/own.wav");
    pool->insertMedium(own);
    PAudioClip* second = foreignClip("outside/b.wav");
    MTransferMatrix transfer;
    transfer.addTransferEvent(new MTransferEvent(first, 1.5));
    // A medium of this pool stands between the two foreign ones, so the test also sees that the
    // walk passes over it and that rows keep their order.
    transfer.addTransferEvent(new MTransferEvent(own, 2.0));
    transfer.addTransferEvent(new MTransferEvent(second, 3.0));
    EXPECT_TRUE(pool->importTransfer(&transfer));
    const std::vector<CmObject*> rows = rowsOf(transfer);
    ASSERT_EQ(rows.size(), 3u);
    for (int32 i : {0, 2})
    {
        auto* medium = dynamic_cast<PMediaDescriptor*>(rows[size_t(i)]);
        ASSERT_NE(medium, nullptr);
        EXPECT_EQ(medium->getPool(), pool);
        EXPECT_TRUE(pool->containsItem(medium));
    }
    EXPECT_EQ(nativeOf(static_cast<PMediaDescriptor*>(rows[0])->getPath()), at("project/Audio/a.wav"));
    EXPECT_EQ(nativeOf(static_cast<PMediaDescriptor*>(rows[2])->getPath()), at("project/Audio/b.wav"));
    EXPECT_EQ(rows[1], own) << "this pool's own medium stays";
    // Only the object in the row is exchanged; the time given with the event survives.
    EXPECT_EQ((*transfer.getTransferEvents().at(2))->getTime(), 3.0);
    EXPECT_EQ(first->getPool(), other) << "the other project keeps its medium";
    EXPECT_TRUE(other->containsItem(first));

    // Nothing foreign: nothing happens.
    const std::set<std::string> before = audioFiles();
    // After the first transfer all three rows belong to this pool, so the second pass must change
    // neither rows nor files. An empty transfer is accepted in the same way, while a null one is
    // refused.
    EXPECT_TRUE(pool->adoptTransferredMedia(&transfer));
    EXPECT_EQ(rowsOf(transfer), rows);
    EXPECT_EQ(audioFiles(), before);
    MTransferMatrix empty;
    EXPECT_TRUE(pool->adoptTransferredMedia(&empty));
    EXPECT_FALSE(pool->importTransfer(nullptr));
}

TEST_F(PoolTransferTest, DroppedMediaGoIntoTheFirstSelectedFolderThatTakesThem)
{
    GTree* tree = pool->getMediaTree();
    GTreeEntry* loops = tree->addEntry(pool->getAudioFolderEntry(), u"Loops", -1);
    loops->setFlags(GTreeEntry::kFolder, true);
    auto* informer = new GTreeInformer(tree, 0);
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer, 0);
    // The trash first: passed over for the next selected folder.
    viewer->getTreeSelection()->add(pool->getTrashFolder());
    viewer->getTreeSelection()->add(loops);
    MTransferMatrix transfer;
    transfer.addTransferEvent(new MTransferEvent(foreignClip("outside/x.wav")));
    transfer.addTransferEvent(new MTransferEvent(foreignClip("outside/y.wav")));
    EXPECT_TRUE(pool->adoptTransferredMedia(&transfer));
    for (CmObject* row : rowsOf(transfer))
        EXPECT_EQ(pool->getMediumFolder(static_cast<PMediaDescriptor*>(row)), loops);
    viewer->getTreeSelection()->removeAll();
    viewer->releaseRef();
    informer->releaseRef();
}

TEST_F(PoolTransferTest, AMediumInItsOwnPoolsTrashIsRefusedWithoutAWord)
{
    PAudioClip* thrown = foreignClip("outside/thrown.wav");
    PAudioClip* kept = foreignClip("outside/kept.wav");
    ASSERT_TRUE(other->moveEntryToTrash(thrown));
    ASSERT_TRUE(other->isMediumInTrash(thrown));
    // Set to the value of a cancelled copy so that the reset to 0 can be seen. This refusal clears
    // the status, whereas the edit lock leaves it untouched.
    PPool::lastImportError = 2;
    EXPECT_FALSE(pool->importMediumIntoFolder(thrown, nullptr, results));
    EXPECT_EQ(PPool::lastImportError, 0);
    EXPECT_TRUE(ImportAlerts::texts.empty());
    EXPECT_TRUE(audioFiles().empty());

    // In a transfer its row stays as it came and the walk goes on.
    MTransferMatrix transfer;
    transfer.addTransferEvent(new MTransferEvent(thrown));
    transfer.addTransferEvent(new MTransferEvent(kept));
    EXPECT_TRUE(pool->adoptTransferredMedia(&transfer));
    const std::vector<CmObject*> rows = rowsOf(transfer);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], thrown);
    EXPECT_EQ(static_cast<PMediaDescriptor*>(rows[1])->getPool(), pool);
    EXPECT_EQ(audioFiles(), std::set<std::string>{"kept.wav"});
}

TEST_F(PoolTransferTest, AShortageDropsTheMediaRowsFromThereOnUnlessItWasTheFirst)
{
    PAudioClip* small = foreignClip("outside/small.wav", 10);
    PAudioClip* large = foreignClip("outside/large.wav", 2000);
    PAudioClip* after = foreignClip("outside/after.wav", 10);
    // A pool serves here simply as an object that is not a medium. It stands behind the row that
    // does not fit, to show that the dropping picks out media and does not cut off the tail.
    auto* plain = new PPool;
    // Room for the small files only.
    ImportVolumes::byPrefix = {{at("project"), {1, 3000}}};
    MTransferMatrix transfer;
    transfer.addTransferEvent(new MTransferEvent(small));
    transfer.addTransferEvent(new MTransferEvent(large));
    transfer.addTransferEvent(new MTransferEvent(plain));
    transfer.addTransferEvent(new MTransferEvent(after));
    EXPECT_TRUE(pool->adoptTransferredMedia(&transfer));
    EXPECT_EQ(PPool::lastImportError, 1);
    std::vector<CmObject*> rows = rowsOf(transfer);
    ASSERT_EQ(rows.size(), 2u) << "the rows of media from the one that did not fit are dropped";
    EXPECT_EQ(static_cast<PMediaDescriptor*>(rows[0])->getPool(), pool);
    EXPECT_EQ(rows[1], plain) << "a row of another kind stays";
    EXPECT_EQ(audioFiles(), std::set<std::string>{"small.wav"}) << "the last is not tried";

    // Stopped at the first row: the transfer stays as it came.
    ImportAlerts::texts.clear();
    // With the shortage at the first row nothing has been adopted yet, so no row is dropped and
    // both still hold the other pool's media. The call answers true all the same; the alert and
    // lastImportError carry the news.
    MTransferMatrix first;
    first.addTransferEvent(new MTransferEvent(large));
    first.addTransferEvent(new MTransferEvent(after));
    EXPECT_TRUE(pool->adoptTransferredMedia(&first));
    EXPECT_EQ(rowsOf(first), (std::vector<CmObject*>{large, after}));
    EXPECT_EQ(ImportAlerts::texts.size(), 1u);
    plain->releaseRef();
}

TEST_F(PoolTransferTest, AFailedCopyRefusesTheTransfer)
{
    PAudioClip* first = foreignClip("outside/long.wav", 4'000'000);
    gImportAbortCopies = true;
    const UController::Clock savedClock = UController::setClock(&importHurriedClock);
    MTransferMatrix transfer;
    transfer.addTransferEvent(new MTransferEvent(first));
    // A cancelled copy makes the whole call answer false, while a shortage in the test before
    // still answered true. A caller can thus tell an aborted transfer from one that was only cut
    // short.
    EXPECT_FALSE(pool->importTransfer(&transfer));
    UController::setClock(savedClock);
    EXPECT_EQ(PPool::lastImportError, 2);
    EXPECT_TRUE(audioFiles().empty());
}

} // namespace PoolImportTest
