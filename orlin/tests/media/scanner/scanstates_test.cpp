/*
 * Drives ScanStates through its public calls and checks which folders a media scan may enter, what
 * state it reports for them and what it keeps on disk. A state is stored as an entry per path, and
 * a folder without an entry takes its answer from the folders above it, so the tests compare both
 * the answer and the presence of an entry. The fixtures build a real folder tree in a temporary
 * folder, because including a folder looks at what lies beside it on disk. Scan requests and
 * notifications are recorded instead of acted on, so no scan runs here. The file tests add a
 * settings folder of their own and follow the states through saving, start-up, the saver and
 * shutdown.
 */
#include "media/scanner/scanstates.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace WzMedia;

namespace
{

// Counts notifications and keeps the latest state per path. One call may carry many changed
// folders, so batches grows by one however many entries of the array are read.
class RecordingScanObserver : public IScanStateObserver
{
public:
    void scanStatesChanged(const CmArray& changed) override
    {
        ++batches;
        for (int32 i = 0; i < changed.count(); ++i)
        {
            // The array's elements are PathState objects, and getState here returns the word with
            // the exclusion flag still in it. That is why tests compare heard with values such as
            // kScanNone | kScanHasExclusions, while ScanStates::getState hands the flag out
            // separately.
            auto* state = static_cast<PathState*>(changed.at(i));
            heard[state->getPath()] = state->getState();
        }
    }
    int batches = 0;
    std::map<std::string, int32> heard; // the last word told for each path
};

// The requester is a free function without an object to write to, so its record lives at namespace
// scope and outlasts a test; SetUp empties it.
std::vector<std::pair<std::string, bool>> requestedScans;
void recordScanRequest(const std::string& folder, bool force)
{
    requestedScans.emplace_back(folder, force);
}

// A small folder tree: lib/{a/{x,y},b,c} beside other, in a temporary folder.
class ScanStatesTest : public ::testing::Test
{
protected:
    // The order matters: top must be known before at() is used, and the folders must exist before
    // a test includes one, since a missing folder is not included.
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        // Links in the temporary path are resolved once, so that the paths given to the states and
        // those expected back have one spelling.
        top = std::filesystem::canonical(temp.path).string();
        for (const char* folder : {"lib/a/x", "lib/a/y", "lib/b", "lib/c", "other"})
            std::filesystem::create_directories(at(folder));
        requestedScans.clear();
        // The requester is shared by the whole process. The one found here is kept so that
        // TearDown can put it back for later tests.
        previousRequester = ScanStates::setScanRequester(recordScanRequest);
        states.addObserver(&observer);
    }
    void TearDown() override
    {
        // observer is declared after states and so is destroyed before it. Removing it here means
        // states never holds a pointer to an observer that is gone.
        states.removeObserver(&observer);
        ScanStates::setScanRequester(previousRequester);
    }

    std::string at(const std::string& name) const { return top + "/" + name; }
    // Tells a state stored for this very path from one inherited from above. getState cannot show
    // that difference, as it answers for both.
    bool hasEntry(const std::string& name)
    {
        const std::map<std::string, int32> entries = states.getEntries();
        return entries.count(at(name)) != 0;
    }
    // flagged, when given, receives whether something below the folder is excluded; the returned
    // state comes without that flag.
    int32 stateOf(const std::string& name, bool* flagged = nullptr)
    {
        return states.getState(at(name), flagged);
    }

    QuivraTesting::TempFolder temp{"scanstates"};
    std::string top;
    // Built with false, it does not refuse the system folders, so the tree counts even where the
    // temporary folder lies below one of them.
    ScanStates states{false};
    RecordingScanObserver observer;
    ScanStates::ScanRequester previousRequester = nullptr;
};

// Checks the complete table of 36 pairs, so a change to any one combination shows up with its own
// sibling and parent numbers.
TEST(ScanStatesPropagation, EverySiblingRowAgainstEveryParentColumn)
{
    // Rows: the sibling's own state (no entry, 0..4); columns: the parent's
    // (none, 0..4).
    const int32 expected[6][6] = {
        {4, 0, 0, 2, 0, 4}, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
        {0, 0, 2, 2, 2, 0}, {0, 0, 3, 0, 3, 0}, {4, 4, 4, 4, 4, 0},
    };
    // Index 0 stands for no entry, which propagate takes as -1, so both indexes are shifted by
    // one. For example expected[5][1] is propagate(4, 0), an excluded sibling below a waiting
    // parent, and gives 4; expected[0][0] is propagate(-1, -1) and gives 4 as well.
    for (int32 row = 0; row < 6; ++row)
        for (int32 column = 0; column < 6; ++column)
            EXPECT_EQ(ScanStates::propagate(row - 1, column - 1), expected[row][column])
                << "sibling " << row - 1 << ", parent " << column - 1;
}

// From no entries at all, one include has to settle the whole neighbourhood: the folder and its
// ancestors go in, and what lies beside them gets exclusions of its own.
TEST_F(ScanStatesTest, IncludingAFolderInAnEmptyTree)
{
    states.includeFolder(at("lib/a"), true);
    // Starts as true so that the check below proves getState clears the flag and does not merely
    // leave it alone.
    bool flagged = true;
    EXPECT_EQ(stateOf("lib/a", &flagged), kScanNone);
    EXPECT_FALSE(flagged);
    EXPECT_EQ(stateOf("lib/a/x"), kScanNone);
    // Beside it: excluded, by entries of their own.
    for (const char* beside : {"lib/b", "lib/c"})
    {
        // The entry matters here: lib itself now waits, so without an exclusion of its own lib/b
        // would inherit that and be scanned too.
        EXPECT_EQ(stateOf(beside), kScanExcluded) << beside;
        EXPECT_TRUE(hasEntry(beside)) << beside;
    }
    // Each ancestor waits and knows something below it is excluded; the
    // folders beside the ancestors are excluded.
    for (const std::string& ancestor : {at("lib"), top})
    {
        EXPECT_EQ(states.getState(ancestor, &flagged), kScanNone) << ancestor;
        EXPECT_TRUE(flagged) << ancestor;
    }
    EXPECT_EQ(stateOf("other"), kScanExcluded);
    EXPECT_TRUE(hasEntry("other"));
    // The folder's own entry was redundant beside its parent's.
    EXPECT_FALSE(hasEntry("lib/a"));

    // A recursive scan was asked for, forced as asked; observers heard it.
    ASSERT_EQ(requestedScans.size(), 1u);
    EXPECT_EQ(requestedScans[0], std::make_pair(at("lib/a"), true));
    // Several entries changed, yet the observer is called once, with all of them in one batch.
    EXPECT_EQ(observer.batches, 1);
    EXPECT_EQ(observer.heard[at("lib/a")], kScanNone);
    EXPECT_EQ(observer.heard[at("lib")], kScanNone | kScanHasExclusions);
    EXPECT_EQ(observer.heard[at("lib/b")], kScanExcluded);
    EXPECT_TRUE(states.isDirty());

    // Including it again changes nothing but asks for a scan again.
    const std::map<std::string, int32> before = states.getEntries();
    // The trailing slash names the same folder: the entries stay equal and no second path such as
    // lib/a/ appears. No change means no notification, but the scan request is still made.
    states.includeFolder(at("lib/a/"), false);
    EXPECT_EQ(states.getEntries(), before);
    EXPECT_EQ(observer.batches, 1);
    EXPECT_EQ(requestedScans.size(), 2u);
    // A folder that is not there is not included.
    states.includeFolder(at("lib/missing"), false);
    // The count stays at 2, so a missing folder neither asks for a scan nor leaves an entry.
    EXPECT_EQ(requestedScans.size(), 2u);
    EXPECT_EQ(states.getEntries(), before);
}

// Excluding inside an included folder needs an entry for the excluded folder alone. Its sibling
// lib/a/y goes on inheriting from lib/a, unlike the siblings of an include, which need entries.
TEST_F(ScanStatesTest, ExcludingASubFolderFlagsTheIncludedFolder)
{
    states.includeFolder(at("lib/a"), false);
    states.excludeFolder(at("lib/a/x"), false);
    bool flagged = false;
    EXPECT_EQ(stateOf("lib/a/x", &flagged), kScanExcluded);
    // The flag speaks of what lies below a folder, not of the folder itself, so the excluded
    // folder does not carry it.
    EXPECT_FALSE(flagged);
    EXPECT_EQ(stateOf("lib/a", &flagged), kScanNone);
    EXPECT_TRUE(flagged);
    EXPECT_EQ(stateOf("lib/a/y"), kScanNone);
    EXPECT_FALSE(hasEntry("lib/a/y"));
    EXPECT_EQ(observer.heard[at("lib/a/x")], kScanExcluded);
    EXPECT_EQ(observer.heard[at("lib/a")], kScanNone | kScanHasExclusions);

    // Including the folder again takes its sub-folders back in.
    states.includeFolder(at("lib/a"), false);
    // An include wipes the exclusions below it, and the flag goes with them. resetFolder, as
    // called in ResetKeepsTheExclusionsBelow, leaves them standing.
    EXPECT_EQ(stateOf("lib/a/x"), kScanNone);
    EXPECT_EQ(stateOf("lib/a", &flagged), kScanNone);
    EXPECT_FALSE(flagged);
}

// Excluding what lies below an included folder never excludes the folder:
// with its only sub-folder excluded it keeps its own state, flagged, and so
// do the folders above it; its own files, and a folder made in it later, are
// still scanned. The cases: a waiting folder, one scanned before, and a chain
// of only sub-folders whose deepest one goes.
TEST_F(ScanStatesTest, ExcludingTheOnlySubFolderKeepsTheIncludedFoldersAboveIt)
{
    const struct
    {
        const char* included;
        const char* excluded;
        bool scannedBefore;
        std::vector<const char*> above; // from the excluded folder's parent up
    } cases[] = {
        {"solo", "solo/only", false, {"solo"}},
        {"done", "done/only", true, {"done"}},
        {"chain", "chain/mid/leaf", false, {"chain/mid", "chain"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.excluded);
        // Each case gets states without entries, so that an earlier case's exclusions cannot
        // decide a later one. The folders on disk do add up, and are simply excluded as neighbours
        // of the next included one.
        ScanStates fresh(false);
        RecordingScanObserver told;
        fresh.addObserver(&told);
        std::filesystem::create_directories(at(c.excluded));
        const std::string parent = at(c.above.front());
        std::ofstream(parent + "/take.wav") << "x";
        fresh.includeFolder(at(c.included), false);
        // The state expected everywhere above the exclusion. For done/only it is kScanComplete,
        // which shows that a finished folder does not fall back to waiting when its sub-folder
        // goes.
        const int32 kept = c.scannedBefore ? kScanComplete : kScanNone;
        if (c.scannedBefore) fresh.setPathState(at(c.included), kScanComplete, true, false);
        ASSERT_EQ(fresh.getState(at(c.included)), kept);
        ASSERT_EQ(fresh.getState(at("lib")), kScanExcluded) << "beside the included folder";

        fresh.excludeFolder(at(c.excluded), false);
        EXPECT_EQ(fresh.getState(at(c.excluded)), kScanExcluded);
        for (const char* folder : c.above)
        {
            bool flagged = false;
            EXPECT_EQ(fresh.getState(at(folder), &flagged), kept) << folder;
            EXPECT_TRUE(flagged) << folder << " knows something below it is excluded";
            EXPECT_EQ(told.heard[at(folder)], kept | kScanHasExclusions) << folder << ": the tree is told";
        }
        bool flagged = false;
        // Everything else directly below top is excluded, so top takes the state of the one
        // included branch: complete for done, waiting for solo and chain.
        EXPECT_EQ(fresh.getState(top, &flagged), kept) << "nor is the top folder above them";
        EXPECT_TRUE(flagged);
        // A path with no entry, even a file's, is answered from the folder that holds it.
        EXPECT_EQ(fresh.getState(parent + "/take.wav"), kept) << "the folder's own files stay in";
        std::filesystem::create_directories(parent + "/later");
        EXPECT_EQ(fresh.getState(parent + "/later"), kept) << "and so does what comes into it later";
        // told goes out of scope before fresh, so it has to be taken off the list first.
        fresh.removeObserver(&told);
    }

    // With a second sub-folder the folder stays included, flagged, and the
    // other sub-folder with it.
    std::filesystem::create_directories(at("duo/one"));
    std::filesystem::create_directories(at("duo/two"));
    states.includeFolder(at("duo"), false);
    // Uses the fixture's own states, still without entries until duo was included. That include
    // also excluded other, which the last part of this test relies on.
    states.excludeFolder(at("duo/one"), false);
    bool flagged = false;
    EXPECT_EQ(stateOf("duo", &flagged), kScanNone);
    EXPECT_TRUE(flagged);
    EXPECT_EQ(stateOf("duo/two"), kScanNone);

    // An excluded folder's only sub-folder excluded as well changes nothing
    // above it.
    std::filesystem::create_directories(at("other/only"));
    states.excludeFolder(at("other/only"), false);
    EXPECT_EQ(stateOf("other"), kScanExcluded);
    EXPECT_EQ(stateOf("other/only"), kScanExcluded);
    // duo is still included below top, so top cannot turn excluded; it reports the exclusions
    // through the flag.
    EXPECT_NE(states.getState(top, &flagged), kScanExcluded);
    EXPECT_TRUE(flagged);
}

// The reverse nesting: an include below an exclusion. lib/a has to stop being excluded so that the
// scan can reach lib/a/x, and lib/a/y therefore needs an exclusion of its own.
TEST_F(ScanStatesTest, IncludingBelowAnExcludedFolderKeepsItsSiblingsExcluded)
{
    states.includeFolder(at("lib"), false);
    states.excludeFolder(at("lib/a"), false);
    ASSERT_EQ(stateOf("lib/a/y"), kScanExcluded);
    states.includeFolder(at("lib/a/x"), false);
    EXPECT_EQ(stateOf("lib/a/x"), kScanNone);
    EXPECT_EQ(stateOf("lib/a/y"), kScanExcluded);
    EXPECT_TRUE(hasEntry("lib/a/y"));
    bool flagged = false;
    EXPECT_EQ(stateOf("lib/a", &flagged), kScanNone);
    EXPECT_TRUE(flagged);
    EXPECT_EQ(stateOf("lib/b"), kScanNone);
}

TEST_F(ScanStatesTest, AFolderWhoseSubFoldersAreAllScannedIsScanned)
{
    states.includeFolder(at("lib/a"), false);
    // With true as the third argument the change is carried to the folders above, so lib/a becomes
    // partial at once. SummaryOfSeveralFolders passes false, and there lib/a keeps waiting
    // although its sub-folders have states.
    states.setPathState(at("lib/a/x"), kScanComplete, true, false);
    // One of two: partly scanned, the scanned one remembered.
    EXPECT_EQ(stateOf("lib/a"), kScanPartial);
    EXPECT_EQ(stateOf("lib/a/x"), kScanComplete);
    EXPECT_EQ(stateOf("lib/a/y"), kScanNone);
    EXPECT_EQ(observer.heard[at("lib/a")], kScanPartial);

    states.setPathState(at("lib/a/y"), kScanComplete, true, false);
    EXPECT_EQ(stateOf("lib/a"), kScanComplete);
    EXPECT_EQ(stateOf("lib/a/x"), kScanComplete);
    // Once both sub-folders agree with lib/a their entries say nothing new and are folded away;
    // the answers above now come from lib/a.
    EXPECT_FALSE(hasEntry("lib/a/x"));
    EXPECT_FALSE(hasEntry("lib/a/y"));
    // The parent sums up: scanned beside excluded, with the flag.
    bool flagged = false;
    // Excluded folders do not hold the sum back: lib/a is complete, lib/b and lib/c are excluded,
    // so lib is complete and flagged.
    EXPECT_EQ(stateOf("lib", &flagged), kScanComplete);
    EXPECT_TRUE(flagged);

    // The same state again is no change.
    const int batches = observer.batches;
    states.setPathState(at("lib/a/y"), kScanComplete, true, false);
    EXPECT_EQ(observer.batches, batches);
    // Being scanned shows only on the folder itself: inside it waits.
    states.setPathState(at("lib/a"), kScanRunning, false, false);
    EXPECT_EQ(stateOf("lib/a"), kScanRunning);
    // lib/a/x lost its entry when the states were folded, and a running parent is inherited as
    // waiting, so it no longer reads as complete.
    EXPECT_EQ(stateOf("lib/a/x"), kScanNone);
}

TEST_F(ScanStatesTest, ResetKeepsTheExclusionsBelow)
{
    states.includeFolder(at("lib"), false);
    states.excludeFolder(at("lib/a/x"), false);
    states.setPathState(at("lib/b"), kScanComplete, true, false);
    // Called this way, the reset drops the finished state of lib/b, which then inherits waiting
    // from lib, but leaves the user-visible exclusion of lib/a/x in place.
    states.resetFolder(at("lib"), false, true);
    EXPECT_EQ(stateOf("lib"), kScanNone);
    EXPECT_FALSE(hasEntry("lib/b"));
    EXPECT_EQ(stateOf("lib/b"), kScanNone);
    EXPECT_EQ(stateOf("lib/a/x"), kScanExcluded);
}

TEST_F(ScanStatesTest, SummaryOfSeveralFolders)
{
    states.includeFolder(at("lib"), false);
    states.excludeFolder(at("lib/c"), false);
    // The false arguments keep these states where they are set, so the folders have the unsummed
    // values that the table below needs.
    states.setPathState(at("lib/b"), kScanComplete, false, false);
    states.setPathState(at("lib/a/x"), kScanComplete, false, false);
    states.setPathState(at("lib/a/y"), kScanPartial, false, false);
    // lib/a: 0 (by its parent); lib/b: 2; lib/c: 4; lib/a/x: 2; lib/a/y: 3.
    ASSERT_EQ(stateOf("lib/a"), kScanNone);
    // Excluded folders are left out of the sum: 0 with 4 gives 0, and 2 with 4 gives 2. Among the
    // rest equal states stay, while 0 with 2, or 2 with 3, gives 3. If nothing is left, as with
    // {4, 4} or no folder at all, the answer is excluded.
    const struct
    {
        std::vector<std::string> names;
        int32 summary;
    } cases[] = {
        {{"lib/a"}, kScanNone},
        {{"lib/a", "lib/c"}, kScanNone},
        {{"lib/a", "lib/b"}, kScanPartial},
        {{"lib/b", "lib/c"}, kScanComplete},
        {{"lib/b", "lib/a/x"}, kScanComplete},
        {{"lib/b", "lib/a/y"}, kScanPartial},
        {{"lib/c", "other"}, kScanExcluded},
        {{}, kScanExcluded},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> paths;
        for (const std::string& name : c.names)
            paths.push_back(at(name));
        EXPECT_EQ(states.summaryState(paths), c.summary) << ::testing::PrintToString(c.names);
    }
    states.setPathState(at("lib/b"), kScanRunning, false, false);
    // Running outranks the others: one running folder beside an excluded and a partial one makes
    // the whole summary running.
    EXPECT_EQ(states.summaryState({at("lib/b"), at("lib/c"), at("lib/a/y")}), kScanRunning);
}

TEST(ScanStatesAccept, SystemFoldersNeverAndHiddenOnlyWhereAllowed)
{
    // Built with true, it refuses the system folders.
    ScanStates states(true);
    // With exactOnly a system folder is refused only under its own path, so /usr fails while
    // /usr/share passes; without it whatever lies below fails as well. /usrlocal-missing passes,
    // since a match must end at a path separator, and it shows that accept does not ask for the
    // folder to exist.
    const struct
    {
        const char* path;
        bool exactOnly;
        bool accepted;
    } cases[] = {
        {"/usr", false, false},     {"/usr/share/sounds", false, false}, {"/usr/share", true, true},
        {"/usr", true, false},      {"/proc/self", false, false},        {"/sys", false, false},
        {"/dev/shm", false, false}, {"/run/user", false, false},         {"/usrlocal-missing", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(states.accept(c.path, c.exactOnly), c.accepted) << c.path << " exact " << c.exactOnly;

    // A content library is scanned though it lies in a system folder (an
    // installed program's factory content); its neighbours are not.
    states.addHiddenAllowed("/usr/share/quivra/Content");
    EXPECT_TRUE(states.accept("/usr/share/quivra/Content"));
    EXPECT_TRUE(states.accept("/usr/share/quivra/Content/Track Presets"));
    EXPECT_TRUE(states.accept("/usr/share/quivra/Content/Track Presets", true));
    EXPECT_FALSE(states.accept("/usr/share/quivra"));
    // Contents merely begins with the allowed path's letters; the match has to end at a folder
    // boundary here too.
    EXPECT_FALSE(states.accept("/usr/share/quivra/Contents"));
    EXPECT_FALSE(states.accept("/usr/share/sounds"));

    // An invisible folder is taken only below a folder allowed to hold such.
    // Without the system roots, so that the test's folder counts wherever
    // the checkout lies (under /tmp too).
    ScanStates plain(false);
    const std::string library = std::filesystem::current_path().string() + "/scanstates-library";
    // Clears what an interrupted earlier run may have left, as this folder is outside the
    // fixture's temporary one.
    std::filesystem::remove_all(library);
    std::filesystem::create_directories(library + "/.hidden/inner");
    EXPECT_TRUE(plain.accept(library));
    EXPECT_FALSE(plain.accept(library + "/.hidden"));
    plain.addHiddenAllowed(library);
    EXPECT_TRUE(plain.accept(library + "/.hidden"));
    std::filesystem::remove_all(library);
}

// Shutdown is final for the object: queries answer excluded, and later changes are ignored without
// an entry or a notification.
TEST_F(ScanStatesTest, AfterShutdownEverythingIsExcluded)
{
    states.includeFolder(at("lib"), false);
    ASSERT_EQ(stateOf("lib/a"), kScanNone);
    states.shutDownStates();
    EXPECT_EQ(stateOf("lib/a"), kScanExcluded);
    EXPECT_FALSE(states.accept(at("lib/a")));
    EXPECT_FALSE(states.isIncluded(at("lib")));
    // Read after the shutdown, so that the comparison at the end covers just the two calls that
    // follow.
    const int batches = observer.batches;
    requestedScans.clear();
    // other exists on disk, so nothing but the shutdown can be the reason it is not included.
    states.includeFolder(at("other"), false);
    states.setPathState(at("lib"), kScanComplete, true, true);
    EXPECT_EQ(stateOf("other"), kScanExcluded);
    EXPECT_TRUE(states.getEntries().empty());
    EXPECT_EQ(observer.batches, batches);
}

TEST_F(ScanStatesTest, ARemovedObserverHearsNothing)
{
    RecordingScanObserver second;
    states.addObserver(&second);
    // A second registration of the same observer has no effect: one include still counts as one
    // batch, and a single removal silences it.
    states.addObserver(&second);
    states.includeFolder(at("lib"), false);
    EXPECT_EQ(second.batches, 1);
    states.removeObserver(&second);
    states.excludeFolder(at("lib/a"), false);
    EXPECT_EQ(second.batches, 1);
    EXPECT_EQ(observer.batches, 2);
}

} // namespace

namespace
{

// The states file in a settings folder of the test's own, with a contents
// folder beside it for the copy shipped with the program.
class ScanStatesFileTest : public ScanStatesTest
{
protected:
    // The base fixture runs first because at() needs its top. Only the folder locations are set
    // here; neither folder is created.
    void SetUp() override
    {
        ScanStatesTest::SetUp();
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, at("settings")));
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, at("contents")));
        // The file system object is one per process. It is made here if there is none, and
        // ownSystem stays null otherwise, so that TearDown deletes just what this test made.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
    }
    void TearDown() override
    {
        delete ownSystem;
        folders.restore();
        ScanStatesTest::TearDown();
    }

    std::string settingsFile() const { return at("settings/scannedFolders.bin"); }
    // Entries with both flag states and a folder that is no longer there.
    void makeSomeStates()
    {
        states.includeFolder(at("lib/a"), false);
        states.excludeFolder(at("lib/a/x"), false);
        states.setPathState(at("lib/b"), kScanComplete, true, false);
        // Unlike includeFolder, setPathState takes a folder that is not on disk.
        states.setPathState(at("gone"), kScanRunning, false, false);
    }

    QuivraTesting::ScopedStandardFolders folders;
    FNFileSystem* ownSystem = nullptr;
};

} // namespace

TEST_F(ScanStatesFileTest, SavedStatesAreReadBackWordForWord)
{
    makeSomeStates();
    const std::map<std::string, int32> saved = states.getEntries();
    ASSERT_GT(saved.size(), 3u);
    ASSERT_TRUE(states.save());
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    // No file with the .saving suffix may remain once save has returned.
    EXPECT_FALSE(std::filesystem::exists(settingsFile() + ".saving"));

    ScanStates reader(false);
    // false means the database is not new, so the stored states are read;
    // ANewDatabaseDropsTheStatesAndTheShippedCopyStandsIn passes true.
    reader.startUp(false);
    EXPECT_FALSE(reader.hasNoStoredStates());
    EXPECT_EQ(reader.getEntries(), saved);
    bool flagged = false;
    EXPECT_EQ(reader.getState(at("lib/a"), &flagged), states.getState(at("lib/a")));
    EXPECT_EQ(reader.getState(at("lib/a/x")), kScanExcluded);
    // Shutdown also takes the object off the controller's idle clients, which must happen before
    // reader is destroyed.
    reader.shutDownStates();
}

TEST_F(ScanStatesFileTest, WhereNothingCanBeReadNoStatesAreStored)
{
    // Missing, empty and cut short: the reader starts without entries.
    makeSomeStates();
    ASSERT_TRUE(states.save());
    std::string bytes;
    {
        std::ifstream in(settingsFile(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Makes sure that half of the bytes is really a damaged file and not an empty one, which is a
    // case of its own.
    ASSERT_GT(bytes.size(), 16u);
    // The content "-" marks the case where no file is written at all, since an empty string
    // already stands for an empty file.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", std::string()}, {"cut short", bytes.substr(0, bytes.size() / 2)}, {"missing", "-"}};
    for (const auto& [name, content] : cases)
    {
        // The reader of the round before may have written a file at its shutdown, so each round
        // begins by removing it.
        std::filesystem::remove(settingsFile());
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before startUp reads them.
        if (content != "-") std::ofstream(settingsFile(), std::ios::binary) << content;
        ScanStates reader(false);
        reader.startUp(false);
        EXPECT_TRUE(reader.hasNoStoredStates()) << name;
        // A file cut short gives no entries at all, not the ones that could be read before the
        // cut.
        EXPECT_TRUE(reader.getEntries().empty()) << name;
        reader.shutDownStates();
    }
}

TEST_F(ScanStatesFileTest, ANewDatabaseDropsTheStatesAndTheShippedCopyStandsIn)
{
    makeSomeStates();
    ASSERT_TRUE(states.save());
    {
        ScanStates reader(false);
        reader.startUp(true);
        EXPECT_TRUE(reader.getEntries().empty());
        EXPECT_FALSE(std::filesystem::exists(settingsFile()));
        // Nothing changed since: shutdown writes the empty states.
        reader.shutDownStates();
    }
    // Without a file in the settings folder the program's own copy is read.
    std::filesystem::create_directories(at("contents"));
    // Nothing changed in states since the last save, yet save writes the file again; it waits for
    // neither a change nor the spacing.
    ASSERT_TRUE(states.save());
    // Moving the file, rather than copying it, leaves the settings folder without one, so the
    // entries can only come from the contents folder.
    std::filesystem::rename(settingsFile(), at("contents/scannedFolders.bin"));
    ScanStates reader(false);
    reader.startUp(false);
    EXPECT_FALSE(reader.hasNoStoredStates());
    EXPECT_EQ(reader.getEntries(), states.getEntries());
    reader.shutDownStates();
}

TEST_F(ScanStatesFileTest, EntriesWithoutAPathAreDropped)
{
    CmArray stored(0, 10);
    // The array owns the records added below, as nothing else in this test releases them.
    stored.ownership = 1;
    stored.add(new PathState("", kScanNone));
    stored.add(new PathState(at("lib/a"), kScanComplete));
    // A plain array of path states is written under the states' file name and startUp reads it as
    // its own, so this is the layout the file has.
    ASSERT_TRUE(FNewArchive::saveFile(ScanStates::kStatesFileName, &stored));
    ScanStates reader(false);
    reader.startUp(false);
    EXPECT_EQ(reader.getEntries(), (std::map<std::string, int32>{{at("lib/a"), kScanComplete}}));
    reader.shutDownStates();
}

TEST_F(ScanStatesFileTest, TheSaverWritesOnlyWhenDirtyAndDueAndShutdownWritesTheRest)
{
    ScanStates saver(false);
    saver.startUp(false);
    // With the file gone, its mere existence later tells whether the saver wrote.
    std::filesystem::remove(settingsFile());
    // Nothing changed: nothing is written.
    saver.saveWhenDue(1000);
    saver.waitForSaver();
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));

    saver.setPathState(at("lib/a"), kScanComplete, false, false);
    // The earlier call at the same time wrote nothing and so did not start the spacing; this one
    // is still due.
    saver.saveWhenDue(1000);
    // The saver works on its own, so the file and the dirty flag are looked at only after waiting
    // for it.
    saver.waitForSaver();
    EXPECT_FALSE(saver.isDirty());
    EXPECT_FALSE(saver.isSaving());
    {
        ScanStates reader(false);
        // Loaded directly, without startUp, so this reader needs no shutdown.
        ASSERT_TRUE(FNewArchive::loadFile(ScanStates::kStatesFileName, &reader));
        EXPECT_EQ(reader.getEntries(), saver.getEntries());
    }

    // A change within the spacing waits for it.
    std::filesystem::remove(settingsFile());
    saver.setPathState(at("lib/b"), kScanComplete, false, false);
    // The spacing counts from the save at 1000. One unit short of it nothing is written and the
    // change stays dirty; at exactly 1000 + kSaveSpacing it is written.
    saver.saveWhenDue(1000 + ScanStates::kSaveSpacing - 1);
    saver.waitForSaver();
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_TRUE(saver.isDirty());
    saver.saveWhenDue(1000 + ScanStates::kSaveSpacing);
    saver.waitForSaver();
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));

    // The last change before shutdown is written by the shutdown itself,
    // after which every query answers excluded.
    saver.setPathState(at("lib/c"), kScanComplete, false, false);
    // Taken before the shutdown, which leaves no entries to compare with.
    const std::map<std::string, int32> last = saver.getEntries();
    saver.shutDownStates();
    EXPECT_EQ(saver.getState(at("lib/c")), kScanExcluded);
    ScanStates reader(false);
    ASSERT_TRUE(FNewArchive::loadFile(ScanStates::kStatesFileName, &reader));
    EXPECT_EQ(reader.getEntries(), last);
}

TEST_F(ScanStatesFileTest, IdleMessagesStartTheSaver)
{
    ScanStates saver(false);
    saver.startUp(false);
    std::filesystem::remove(settingsFile());
    saver.setPathState(at("lib/a"), kScanComplete, false, false);
    EXPECT_TRUE(UController::instance().isIdleClient(&saver));
    FMessage idle("Idle");
    // One idle message is enough here: the states are dirty and nothing has been saved yet, so the
    // saver starts.
    EXPECT_TRUE(saver.notify(idle));
    saver.waitForSaver();
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    saver.shutDownStates();
    EXPECT_FALSE(UController::instance().isIdleClient(&saver));
}

namespace
{

// A state record as a damaged or foreign file may hold it: the path record
// made from its parts, not through a native text.
class RawPathState : public PathState
{
public:
    // The texts are kept as pointers, not copied, so they must outlive the record; the test passes
    // literals.
    RawPathState(const char16* folder, const char16* name, int32 state)
        : folder(folder), name(name), state(state)
    {
    }
    // Writes the state first and the path object second, the order in which a path state is read
    // back. If the state cannot be written the path is not tried.
    bool writeBinary(FArchive& archive) override
    {
        // The archive holds what it wrote until it ends.
        auto* path = new FNPath(FPath::kFolder);
        // An empty folder part is left unset, which gives a path with a name alone and no root.
        if (*folder) path->setFolderPath(folder);
        path->setName(name);
        const bool written = archive.getStream()->writeInt32(state) && archive.writeObject(path);
        path->releaseRef();
        return written;
    }

private:
    const char16* folder;
    const char16* name;
    int32 state;
};

} // namespace

// Of seven records the first two are kept. The next three have a backslash in the name or folder,
// and the last two have no folder, so neither group becomes an entry.
TEST(ScanStatesRecords, APathThatIsNoStatePathOrWouldNotWriteBackIsNoEntryOnEitherSide)
{
    CmArray stored(0, 10);
    stored.ownership = 1;
    stored.add(new RawPathState(u"/home/user/", u"Samples", kScanRunning));
    stored.add(new RawPathState(u"/home/user/", u"\u00dcber", kScanComplete));
    stored.add(new RawPathState(u"/home/user/", u"Music\\oops", kScanComplete));
    stored.add(new RawPathState(u"/home/user/Music\\", u"\u00e9t\u00e9", kScanExcluded));
    stored.add(new RawPathState(u"/home/user/Music\\Loops/", u"Drums", kScanRunning));
    stored.add(new RawPathState(u"", u"Music", kScanRunning));
    stored.add(new RawPathState(u"", u"\\oops", kScanRunning));
    FMemoryStream file;
    {
        // The inner block ends the archive before the stream is rewound and read.
        FNewArchive writer(&file, true);
        ASSERT_TRUE(stored.writeBinary(writer));
    }
    file.rewind();
    ScanStates states(false);
    {
        FNewArchive reader(&file, false);
        // Unusable records are skipped one by one; the read as a whole still succeeds.
        ASSERT_TRUE(states.readBinary(reader));
    }
    const std::map<std::string, int32> read = states.getEntries();
    // The octal bytes are the UTF-8 form of the capital U with two dots. An octal escape ends
    // after three digits, so the letter b that follows is not drawn into it, as it would be in a
    // hexadecimal one.
    EXPECT_EQ(read, (std::map<std::string, int32>{{"/home/user/Samples", kScanRunning},
                                                  {"/home/user/\303\234ber", kScanComplete}}));
    FMemoryStream again;
    {
        FNewArchive writer(&again, true);
        ASSERT_TRUE(states.writeBinary(writer));
    }
    again.rewind();
    ScanStates back(false);
    {
        FNewArchive reader(&again, false);
        ASSERT_TRUE(back.readBinary(reader));
    }
    // What was kept is written and read again unchanged, so a second round neither loses an entry
    // nor brings a dropped one back.
    EXPECT_EQ(back.getEntries(), read);
}
