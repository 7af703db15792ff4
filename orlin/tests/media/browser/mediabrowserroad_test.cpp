// The media browser's controller on the whole road: a real media database
// and the process's file-system cache over a folder tree beside the test
// program (the scan leaves "/tmp" out), the location tree and the media list
// with their views on a headless display, the messenger pumped and deferred
// notices flushed. Each test runs in a child process, so that the process's
// database, cache and content manager start fresh and go with it.

#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/dropzone.h"

#include "browser/dropzonetesting.h"
#include "media/browser/foldermedium.h"

#include "media/browser/browserthreads.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/attributes/attributeregistry.h"
#include "media/content/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/filters/filtercontroller.h"
#include "media/filters/valuelistfiltercontroller.h"
#include "media/lists/medialist.h"
#include "media/lists/medialistimp.h"
#include "media/previews/ppreviewcontainer.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"
#include "media/tree/mediatreecontroller.h"

#include "audio/events/paudioclip.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/dropdata.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace WzMedia;

namespace
{

// A null path, a path of another class and one without a native form give the same marker, which
// shows up in a failed comparison instead of crashing the test.
std::string roadText(FPath* path)
{
    std::string text;
    auto* native = dynamic_cast<FNPath*>(path);
    if (!native || !native->toNative(text)) return "<no path>";
    return text;
}

std::string roadName(IMedium* medium)
{
    Variant value;
    IAttributes* info = medium ? medium->getInfo() : nullptr;
    if (!info || info->getAttribute("FilePath", value) != Veltraxon::kResultOk || value.getKind() != Variant::kObject)
        return "<none>";
    auto* path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
    // For a folder this needs a path without a slash at its end, since filename() is empty after
    // one.
    return std::filesystem::path(roadText(path)).filename().string();
}

// A select client that records what it hears.
class RoadClient : public ISelectMediaClient
{
public:
    // Keeps the file name alone, so the expected lists need not know the temporary folder.
    void apply(FPath* path) override { applied.push_back(std::filesystem::path(roadText(path)).filename().string()); }
    // Counts how often the browser asked the client to go back to its earlier state, and answers
    // that it did.
    uint8 reset() override
    {
        ++reverts;
        return 1;
    }
    std::vector<std::string> applied;
    int reverts = 0;
};

// The child process's world: the folder tree with the user content below
// it, the process's database in the test's settings folder, a mount table
// of the machine's root only, a headless display; and a browser over it
// with its tree and list views made, as the GUI builder makes them.
class RoadWorld
{
public:
    // The folder is made in the initializer list, because `top` and the settings members are built
    // from its path. The body then sets up the process in order: files on disk, settings folder,
    // volumes, content, display, and the cache last.
    RoadWorld()
        : folder(new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("mediabrowserroadtemp"),
                                               "mediabrowserroad")),
          top(folder->path)
    {
        for (const char* name : {"settings", "xdg", "sys", "content/Drums/Sub", "content/Keys"})
            std::filesystem::create_directories(at(name));
        // One byte each and no real audio: enough to be found and listed by name. The tests that
        // drag or insert clips write real waves instead.
        for (const char* name : {"content/Drums/kick.wav", "content/Drums/snare.wav", "content/Drums/Sub/hat.wav",
                                 "content/Keys/piano.wav"})
            std::ofstream(at(name)) << "x";
        // Set before the database, the scan states and the cache are first asked for, so that what
        // they store goes into the test's folder and not into the user's settings.
        folders.set(Platform::kSettingsFolder, at("settings"));
        // One mount, the machine's root, so the volumes seen by the test do not depend on the
        // machine it runs on.
        std::ofstream(at("mountinfo")) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        Platform::setVolumeSources(at("mountinfo"), at("sys"));
        // Made only if the process has no file system object yet. The pointer stays null
        // otherwise, and the destructor then releases nothing.
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        ScanStates::setScanRequester(nullptr);
        // This list is what the tree shows under "Qeb Sound/User Content", the start of the
        // locations used below.
        ContentManager::instance().userContent = {at("content")};
        if (ScanStates* states = ScanStates::getInstance()) states->includeFolder(at("content"), false);
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        createMediaResultLimit();
        if (FileSystemCache* cache = FileSystemCache::getInstance()) cache->setThreadPacing(0, 0);
    }
    // The order matters. Browser threads and the saver are waited for while the cache still
    // exists, the display is unhooked before the member it points to is destroyed, and the cache
    // is released before the folder with its files goes.
    ~RoadWorld()
    {
        // A closed browser's cleanup thread still takes leave of the cache.
        waitForMediaBrowserThreads();
        if (ScanStates* states = ScanStates::getInstance()) states->waitForSaver();
        UPlatformDisplay::set(nullptr);
        FileSystemCache::releaseInstance();
        Platform::setVolumeSources("", "");
        if (ownFiles) ownFiles->releaseRef();
    }
    // Not to be copied: one object sets the process-wide state and undoes it, and a copy would
    // undo it a second time.
    RoadWorld(const RoadWorld&) = delete;
    RoadWorld& operator=(const RoadWorld&) = delete;

    std::string at(const std::string& relative) const { return top + "/" + relative; }
    // The constructor cannot report a failure, so the tests assert this first. It is false when
    // there is no cache or when the temporary folder could not be made.
    bool ready() const { return FileSystemCache::getInstance() != nullptr && !top.empty(); }

    // A browser configuration over the user content.
    static MediaBrowserConfiguration configuration(const char* location, uint32 flags)
    {
        // The name is the key the browser stores its state under; the tests that read the stored
        // state back use the same one.
        MediaBrowserConfiguration made("roadTest");
        made.flags = flags | MediaBrowserController::kContentLocationsFlag;
        made.location = location;
        return made;
    }
    // The browser configured, then its views made (which navigates the tree
    // and so runs the first query).
    MediaBrowserController* open(const MediaBrowserConfiguration& given)
    {
        // The configuration comes before the views, since creating the tree's view is what
        // navigates to the configured location. The views are remembered for close(), and the
        // caller hands the browser back there.
        auto* browser = new MediaBrowserController;
        browser->setConfiguration(given);
        FViewNode treeNode(FViewNode::kView, MediaTreeController::kTreeViewName, nullptr, URect(0, 0, 200, 300));
        views.push_back(browser->getTree()->createView(MediaTreeController::kTreeViewName, &treeNode));
        FViewNode listNode(0, "MediaList", "", URect(0, 0, 300, 300));
        views.push_back(browser->getMediaList()->createView("MediaList", &listNode));
        return browser;
    }
    // As a dialog whose skin shows no location tree: only the list's view
    // is made.
    MediaBrowserController* openWithoutTree(const MediaBrowserConfiguration& given)
    {
        // Leaves out the tree's view, so nothing but the configuration itself can make the browser
        // go to its location.
        auto* browser = new MediaBrowserController;
        browser->setConfiguration(given);
        FViewNode listNode(0, "MediaList", "", URect(0, 0, 300, 300));
        views.push_back(browser->getMediaList()->createView("MediaList", &listNode));
        return browser;
    }
    void close(MediaBrowserController* browser)
    {
        // The query's work ends first: the scan that follows a look-up
        // still delivers into the list.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The wait pumps, because the results are taken in on this thread and the browser would
        // stay busy without it. It gives up after a minute, so a stuck query shows as a failure
        // elsewhere and not as a hang here.
        while (browser->findValue("isBusy")->getValue() != 0 && std::chrono::steady_clock::now() < deadline)
        {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The views go before the browser whose controllers they show. Clearing the list lets one
        // world open several browsers in turn.
        for (UView* view : views)
            if (view) view->releaseRef();
        views.clear();
        browser->releaseRef();
        // Delivers what the closing left queued, so that it does not reach the next browser's part
        // of the test.
        pump();
    }
    // The database has written what the scans found: later look-ups find
    // it there.
    static void settle()
    {
        // Does nothing when there is no database yet. A failed wait is reported but ends this
        // helper alone, not the calling test.
        if (MediaBase* base = MediaBase::existingInstance()) ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }
    // The browser page's templates, as the program's skin has them.
    static void parseBrowserPageTemplates()
    {
        // The templates are joined and parsed as one skin, since they refer to each other by name.
        std::string templates;
        for (const char* name : {"MediaBrowserWindow", "MediaBrowserDropTarget", "MediaListAndFilter",
                                 "MultiAttributeFilter", "NameFilter", "ValueListFilter", "ValueMatrixFilter"})
            templates += BrowserTesting::programTemplate(name);
        UIWizard::instance()->parseText(("<skin><templates>" + templates + "</templates></skin>").c_str());
    }

    static void pump()
    {
        // One round of the GUI thread's work. Deferred notices are flushed again at the end,
        // because delivering the messages can cause new ones. Some changes need two rounds: a
        // message posted while another is delivered may wait for the next.
        UController::instance().idle();
        FDependencies::instance()->flushDeferred();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        FDependencies::instance()->flushDeferred();
    }
    // Pumps the GUI thread's work, as its idle handling does, until the
    // browser's list shows the names (sorted) or a minute has passed.
    static std::vector<std::string> waitForListed(MediaBrowserController& browser,
                                                  const std::vector<std::string>& expected)
    {
        // The expected names must be in sorted order, as listed() gives them. The last names seen
        // are returned even after a timeout, so the caller's EXPECT_EQ prints what the list really
        // showed.
        std::vector<std::string> names;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pump();
            // The list takes in new results when it hears "Idle", which pump() alone does not send
            // to it, so the message is given to it directly.
            FMessage idle("Idle");
            browser.getMediaList()->notify(idle);
            names = listed(browser);
            if (names == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return names;
    }
    // The preview's delivery, once its timer has run: the names it shows.
    static std::vector<std::string> waitForPreviewed(MediaBrowserController& browser)
    {
        // Waits until no delivery is pending, then reads what the preview holds. An empty answer
        // therefore means that nothing was delivered, not that the test looked too early.
        auto* preview = static_cast<PPreviewContainer*>(browser.getMediaPreview());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (preview->countPendingDeliveries() > 0 && std::chrono::steady_clock::now() < deadline)
        {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<std::string> names;
        for (CmObject* medium : preview->getSelection())
        {
            void* face = nullptr;
            // A successful queryInterface adds a reference, which is given back after the name has
            // been read.
            if (medium && medium->queryInterface(IMedium::iid, &face) == Veltraxon::kResultOk && face)
            {
                names.push_back(roadName(static_cast<IMedium*>(face)));
                static_cast<IMedium*>(face)->release();
            }
        }
        return names;
    }
    static std::vector<std::string> listed(MediaBrowserController& browser)
    {
        // Answers an empty list while the browser has no media list yet. The sort makes the result
        // independent of the list's own order; capitals come first, so "Sub" stands before
        // "kick.wav".
        std::vector<std::string> names;
        MediaList* shown = browser.getMediaList()->getMediaList();
        for (int32 i = 0; shown && i < shown->count(); ++i)
            names.push_back(roadName(shown->getMedium(i)));
        std::sort(names.begin(), names.end());
        return names;
    }
    // The listed media of those names become the list's selection, and the
    // list tells the browser.
    static void select(MediaBrowserController& browser, const std::vector<std::string>& names)
    {
        MediaListController* list = browser.getMediaList();
        // The old selection is dropped first, so the names given are the whole new selection, and
        // an empty vector deselects. A name that is not listed is passed over without a word, so
        // callers wait for the list beforehand.
        list->dropSelection();
        MediaList* shown = list->getMediaList();
        for (int32 i = 0; shown && i < shown->count(); ++i)
            if (std::find(names.begin(), names.end(), roadName(shown->getMedium(i))) != names.end())
                list->getSelection()->addMedium(shown->getMedium(i));
        // Adding media to the selection does not tell the browser; this call does, and the
        // inspector, preview and client react to it.
        browser.update(list, MediaListController::kSelectionChanged);
    }

private:
    // Declared first and so destroyed last, after the members that set folders inside it.
    std::unique_ptr<QuivraTesting::TempFolder> folder;

public:
    // Stands between two private parts because it must be initialized after `folder`, whose path
    // it copies; members are initialized in the order they are declared.
    const std::string top;

private:
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedXdgFolders xdg{folder->path + "/xdg"};
    FNFileSystem* ownFiles = nullptr;
    Platform::HeadlessDisplay display;
    // The references from createView(), given back in close().
    std::vector<UView*> views;
};

constexpr uint32 kRoadNewFlags = MediaBrowserConfiguration::kDefaultFlags;
// The folder itself with flat mode off: the two files and the sub-folder as an entry, but not the
// "hat.wav" inside it.
const std::vector<std::string> kDrums{"Sub", "kick.wav", "snare.wav"};
// The same folder in flat mode: the file from "Sub" has come up and the entry "Sub" is gone.
const std::vector<std::string> kDrumsFlat{"hat.wav", "kick.wav", "snare.wav"};
const std::vector<std::string> kKeys{"piano.wav"};
const std::vector<std::string> kSub{"hat.wav"};

// Looks for a negated condition on "MediaType" directly in the compound filter, not in filters
// nested deeper. This is how the tests see that flat mode leaves folders out. No filter counts as
// no such condition.
bool roadExcludesFolders(CompoundFilter* filter)
{
    for (int32 i = 0; filter && i < filter->countFilters(); ++i)
        if (auto* condition = dynamic_cast<Condition*>(filter->getFilter(i)))
            if (utf8Of(condition->attribId) == "MediaType" && condition->negate) return true;
    return false;
}

TEST(MediaBrowserRoad, ANewConfigurationHasTheBrowsersDefaultFlags)
{
    // 0x11C is 0x100 + 0x10 + 0x8 + 0x4. The 0x10 in it is the bit without which the conditions
    // test below sees "noPreview".
    EXPECT_EQ(MediaBrowserConfiguration().flags, 0x11Cu);
}

// Scan, query, result list, idle, selection, inspector and preview.
TEST(MediaBrowserRoad, AFolderIsListedWithItsFoldersThenFlatWithoutThemAndTheSelectionReachesInspectorAndPreview)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserController* browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums)
                << "0x100 with flat mode off lists the folder";
            EXPECT_FALSE(roadExcludesFolders(browser->getQueryFilter()));
            // The counts are compared with this value and not with fixed numbers, so the test does
            // not depend on how many queries the opening took.
            const int32 before = browser->countQueries();

            // editValue() acts like the user's click. The filter and the query count change within
            // the call, before anything is pumped; just the results need waiting for.
            browser->findValue("flatMode")->editValue(1);
            EXPECT_TRUE(roadExcludesFolders(browser->getQueryFilter()));
            EXPECT_EQ(browser->countQueries(), before + 1);
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kDrumsFlat), kDrumsFlat);

            InspectorController* inspector = browser->getInspector();
            RoadWorld::select(*browser, {"kick.wav"});
            ASSERT_NE(inspector->getMedium(), nullptr);
            // The same object, not an equal one: the inspector edits the list's selection itself,
            // even when it holds a single medium.
            EXPECT_EQ(dynamic_cast<ListMedium*>(inspector->getMedium()), browser->getMediaList()->getSelection())
                << "without a client the inspector shows the selection as one medium";
            EXPECT_EQ(RoadWorld::waitForPreviewed(*browser), std::vector<std::string>{"kick.wav"})
                << "one file goes to the preview";

            RoadWorld::select(*browser, {"kick.wav", "snare.wav"});
            auto* both = dynamic_cast<ListMedium*>(inspector->getMedium());
            ASSERT_NE(both, nullptr);
            EXPECT_EQ(both->count(), 2);
            // Starts at 0, so the bit checked below must come from the call. The two file names
            // differ, which is what sets it.
            uint32 flags = 0;
            both->getAttributeFlags("FileName", flags);
            EXPECT_NE(flags & 0x10, 0u) << "differing values show as \"Mixed\"";
            EXPECT_TRUE(RoadWorld::waitForPreviewed(*browser).empty()) << "two files preview nothing";

            RoadWorld::select(*browser, {});
            EXPECT_EQ(inspector->getMedium(), nullptr);
            // Selected and dropped again before anything is pumped: a preview that was already on
            // its way for "snare.wav" must not arrive afterwards.
            RoadWorld::select(*browser, {"snare.wav"});
            RoadWorld::select(*browser, {});
            EXPECT_TRUE(RoadWorld::waitForPreviewed(*browser).empty()) << "nothing selected previews nothing";
            world.close(browser);
        });
}

// A dialog may show the list alone: the browser still navigates its tree to
// the configured location and lists what is there, also once it is
// configured again.
TEST(MediaBrowserRoad, ABrowserWhoseTreeHasNoViewListsItsLocationAndFollowsANewOne)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            // Without a tree view nothing on the screen navigates, so this list can fill only if
            // the browser follows the configuration on its own.
            MediaBrowserController* browser =
                world.openWithoutTree(RoadWorld::configuration("Qeb Sound/User Content/Keys", kRoadNewFlags));
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kKeys), kKeys);
            EXPECT_GE(browser->countQueries(), 1);

            // A new configuration for a browser that is already open. Its location lies two levels
            // deeper than the user content, and the tree still has no view to show it.
            browser->setConfiguration(RoadWorld::configuration("Qeb Sound/User Content/Drums/Sub", kRoadNewFlags));
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kSub), kSub);
            world.close(browser);
        });
}

// The cache's look-up thread held: the GUI thread goes on pumping and the
// look-up ran elsewhere.
class RoadHeldLookup : public IFolderScan
{
public:
    // Keeps the cache's own scan to pass the calls on to. It has to be built before
    // setFolderScan() puts this object in its place, or it would forward to itself.
    explicit RoadHeldLookup(FileSystemCache& cache) : own(*cache.getFolderScan()) {}
    void scanItem(FNPath& path, ScanFileSysArgs& args) override { own.scanItem(path, args); }
    void scanFolder(FNPath& path, ScanFileSysArgs& args) override { own.scanFolder(path, args); }
    // Stops the look-up until release() is called. The inner block ends the lock before the real
    // look-up runs, so the test can take the mutex while that is at work.
    void lookupMedia(ScanFileSysArgs& args) override
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Recorded under the lock together with `entered`, so a test that sees `entered` also
            // sees the thread.
            thread = std::this_thread::get_id();
            entered = true;
            wake.notify_all();
            // The condition is checked before the first wait, so a release() that came earlier is
            // not missed.
            wake.wait(lock, [this] { return released; });
        }
        own.lookupMedia(args);
    }
    void scanPaths(ScanFileSysArgs& args) override { own.scanPaths(args); }
    // Sets the flag under the lock and then wakes the waiting thread. The flag stays set, so later
    // look-ups pass straight through.
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        wake.notify_all();
    }
    IFolderScan& own;
    // Guards `thread`, `entered` and `released`, which the look-up thread and the GUI thread
    // share.
    std::mutex mutex;
    std::condition_variable wake;
    std::thread::id thread;
    bool entered = false;
    bool released = false;
};

TEST(MediaBrowserRoad, TheQueryRunsOnTheCachesThreadWhileTheGuiThreadKeepsPumping)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            FileSystemCache* cache = FileSystemCache::getInstance();
            RoadHeldLookup held(*cache);
            // Hooked in before the browser opens, so its very first look-up is already held.
            cache->setFolderScan(&held);
            MediaBrowserController* browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Keys", kRoadNewFlags));
            // The tree's location notice comes deferred; the query is handed
            // over and the GUI thread returns while the look-up is held.
            for (;;)
            {
                // Pumped without the lock, since the look-up thread needs the mutex to report that
                // it has arrived.
                RoadWorld::pump();
                std::unique_lock<std::mutex> lock(held.mutex);
                if (held.entered) break;
                // Gives up the lock while it waits, but for 10 ms at most: the query may still
                // depend on a message that the next pump has to deliver.
                held.wake.wait_for(lock, std::chrono::milliseconds(10));
            }
            RoadWorld::pump();
            EXPECT_GE(browser->countQueries(), 1);
            // The look-up ran on another thread. The query is already counted and the list is
            // still empty, so handing over a query and getting its results are two separate steps.
            EXPECT_NE(held.thread, std::this_thread::get_id());
            EXPECT_TRUE(RoadWorld::listed(*browser).empty());
            held.release();
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kKeys), kKeys);
            world.close(browser);
            // `held` is destroyed at the end of this block before `world`, whose cache lives on
            // until then, so the cache has to let go of it here.
            cache->setFolderScan(nullptr);
        });
}

TEST(MediaBrowserRoad, AConfigurationAppliedToAnOpenBrowserQueriesOnceOnThePostedMessage)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserController* browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            const int32 before = browser->countQueries();

            MediaBrowserConfiguration next = RoadWorld::configuration("Qeb Sound/User Content/Keys", kRoadNewFlags | 0x1);
            // The cast chooses the form of setConfiguration() that takes the interface. On an open
            // browser it posts the change instead of applying it at once, as the pending state
            // shows.
            browser->setConfiguration(static_cast<IKarnboxConfiguration*>(&next));
            EXPECT_TRUE(browser->isConfigurationPending());
            // The tree's and the filter's notices on the way query nothing.
            browser->update(browser->getTree(), MediaTreeController::kLocationChanged);
            // Sent by hand while the configuration is pending. If they counted as changes, one new
            // configuration would cost up to three queries.
            browser->update(browser->getFilter(), FilterController::kFilterChanged);
            EXPECT_EQ(browser->countQueries(), before);
            RoadWorld::pump();
            EXPECT_FALSE(browser->isConfigurationPending());
            EXPECT_EQ(browser->countQueries(), before + 1);
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kKeys), kKeys);
            // A second round shows that nothing was left behind that would query again.
            RoadWorld::pump();
            EXPECT_EQ(browser->countQueries(), before + 1);

            // The message form hands its reference over.
            auto* handed = new MediaBrowserConfiguration(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            FMessage message("SetConfiguration");
            // The configuration travels as an object in the message. After this the test does not
            // release it, as the message's receiver has taken over the reference.
            message.setObject("configuration", handed, 0);
            EXPECT_TRUE(browser->notify(message));
            RoadWorld::pump();
            // One more query for the message form, so both ways of setting a configuration cost
            // the same: one each.
            EXPECT_EQ(browser->countQueries(), before + 2);
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            world.close(browser);
        });
}

TEST(MediaBrowserRoad, GoingBackAndResettingTheFilterFollowTheHistory)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserController* browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            RoadWorld::settle();
            UValue* canGoBack = browser->findValue("canGoBack");
            // Set by hand while the history is still empty, to show that going back then puts the
            // value right and does nothing else.
            canGoBack->setValue(1);
            const int32 before = browser->countQueries();
            browser->findValue("goBack")->editValue(1);
            EXPECT_EQ(canGoBack->getValue(), 0) << "an empty history only clears canGoBack";
            RoadWorld::pump();
            EXPECT_EQ(browser->countQueries(), before);
            EXPECT_EQ(browser->getConfiguration().location, "Qeb Sound/User Content/Drums");

            // Three states: Drums, then Keys, then Drums/Sub.
            for (const auto& [next, shown] : std::vector<std::pair<const char*, std::vector<std::string>>>{
                     {"Qeb Sound/User Content/Keys", kKeys}, {"Qeb Sound/User Content/Drums/Sub", kSub}, {"Qeb Sound/User Content/Keys", kKeys}})
            {
                // Saves the state being left, not the one being entered. The three passes save
                // Drums, Keys and Drums/Sub, while the browser ends up at Keys.
                browser->pushHistory();
                MediaBrowserConfiguration moved = RoadWorld::configuration(next, kRoadNewFlags);
                browser->setConfiguration(moved);
                RoadWorld::pump();
                ASSERT_EQ(RoadWorld::waitForListed(*browser, shown), shown) << next;
                RoadWorld::settle();
            }
            ASSERT_EQ(browser->countHistory(), 3);
            EXPECT_EQ(canGoBack->getValue(), 1);
            // Takes the newest of the three entries, Drums/Sub, and removes it, which leaves Drums
            // and Keys.
            browser->findValue("goBack")->editValue(1);
            RoadWorld::pump();
            EXPECT_EQ(browser->countHistory(), 2);
            EXPECT_EQ(browser->getConfiguration().location, "Qeb Sound/User Content/Drums/Sub") << "the newest entry";
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kSub), kSub);

            // Puts the current Drums/Sub back, so there are three entries again when the filter is
            // reset.
            browser->pushHistory();
            ASSERT_EQ(browser->countHistory(), 3);
            // Resetting the filter goes back to the oldest entry at once and drops the whole
            // history, unlike going back, which uses up one entry.
            browser->findValue("resetFilter")->editValue(1);
            RoadWorld::pump();
            EXPECT_EQ(browser->countHistory(), 0);
            EXPECT_EQ(canGoBack->getValue(), 0);
            EXPECT_EQ(browser->getConfiguration().location, "Qeb Sound/User Content/Drums") << "the oldest entry";
            // The query runs with the panel's filter as its reset made it.
            CompoundFilter* query = browser->getQueryFilter();
            ASSERT_NE(query, nullptr);
            ASSERT_GE(query->countFilters(), 1);
            // Compares pointers: the query must use the panel's current filter object, not one
            // kept from the history.
            EXPECT_EQ(query->getFilter(0), browser->getFilter()->getFilter());
            world.close(browser);
        });
}

TEST(MediaBrowserRoad, ASelectBrowserHandsOneFileToItsClientOnlyWhenAskedAndTwoNever)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            // Two ways to have a choice applied at once: the autoApply value or the flag 0x800.
            // With neither, one file is not applied; with both, two files still are not.
            const struct
            {
                uint32 flags;
                bool autoApply;
                std::vector<std::string> selected;
                std::vector<std::string> applied;
            } cases[] = {
                {0x80, false, {"kick.wav"}, {}},
                {0x80, true, {"kick.wav"}, {"kick.wav"}},
                {0x80 | 0x800, false, {"kick.wav"}, {"kick.wav"}},
                {0x80 | 0x800, true, {"kick.wav", "snare.wav"}, {}},
            };
            for (const auto& each : cases)
            {
                SCOPED_TRACE(testing::Message() << std::hex << each.flags << " autoApply " << each.autoApply);
                // A fresh client for each case, declared before the browser that points to it and
                // gone after that browser is closed.
                RoadClient client;
                MediaBrowserConfiguration given =
                    RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags | each.flags);
                // Sets or clears the flag as the case asks, whatever the default flags hold.
                given.setFlags(MediaBrowserController::kAutoApplyFlag, each.autoApply);
                given.setClient(&client);
                MediaBrowserController* browser = world.open(given);
                ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
                EXPECT_EQ(browser->findValue("autoApply")->getValue(), each.autoApply ? 1 : 0);
                RoadWorld::select(*browser, each.selected);
                // Checked without pumping: the client hears of the file while the selection is
                // being announced.
                EXPECT_EQ(client.applied, each.applied);
                EXPECT_TRUE(RoadWorld::waitForPreviewed(*browser).empty()) << "a client's browser never previews";
                if (each.selected.size() == 1 && !each.autoApply)
                    EXPECT_EQ(browser->getInspector()->getMedium(), browser->getMediaList()->getSelection()->getMedium(0))
                        << "with a client the inspector shows the medium itself";

                // Emptied so that the next count comes from the "apply" value alone and not from
                // the selection before it.
                client.applied.clear();
                browser->findValue("apply")->editValue(1);
                EXPECT_EQ(client.applied.size(), each.selected.size() == 1 ? 1u : 0u) << "apply wants one file";
                // Going back is passed on to the client once, no matter whether anything had been
                // applied.
                browser->findValue("resetApply")->editValue(1);
                EXPECT_EQ(client.reverts, 1);
                world.close(browser);
            }
        });
}

TEST(MediaBrowserRoad, TheConfigurationNameFamilySearchSwitchesTheListsFamilyValue)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserController* browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            UValue* family = browser->getMediaList()->findValue("showFamily");
            ASSERT_NE(family, nullptr);
            for (const auto& [name, expected] : std::vector<std::pair<std::string, int32>>{
                     {"FamilySearch", 1}, {"familysearch", 0}, {"FamilySearch", 1}, {"", 0}})
            {
                // The same location each time, so the configuration's name is the one thing that
                // changes from pass to pass.
                MediaBrowserConfiguration named = RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags);
                named.configurationName = name;
                browser->setConfiguration(named);
                // Read before the pump: the value follows the name within setConfiguration().
                // "familysearch" gives 0, because letter case counts, and an empty name switches
                // it off again.
                EXPECT_EQ(family->getValue(), expected) << name;
                RoadWorld::pump();
            }
            world.close(browser);
        });
}

std::string roadStoredLocation()
{
    // Reads the state as a new browser would, by the same name the closed one stored it under. The
    // marker text keeps "nothing stored" apart from an empty location.
    MediaBrowserConfiguration stored("roadTest");
    return stored.loadFromDefaults() ? stored.location : "<nothing stored>";
}

TEST(MediaBrowserRoad, ClosingStoresTheStateNowOrTheOneBeforeATemporaryChange)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserController* browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            // Moves the tree as a user would, without a new configuration. The stored location
            // must follow the tree and not what the browser was opened with.
            browser->getTree()->selectPath(Veltraxon::String("Qeb Sound/User Content/Keys"), false);
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kKeys), kKeys);
            RoadWorld::select(*browser, {"piano.wav"});
            world.close(browser);
            EXPECT_EQ(roadStoredLocation(), "Qeb Sound/User Content/Keys") << "the captured state of the tree";
            MediaBrowserConfiguration stored("roadTest");
            ASSERT_TRUE(stored.loadFromDefaults());
            // The selection is stored as well, as a list of paths, so the one entry is read as a
            // path and not as a medium.
            ASSERT_NE(stored.getSelectedMedia(), nullptr);
            ASSERT_EQ(stored.getSelectedMedia()->count(), 1);
            EXPECT_EQ(std::filesystem::path(roadText(static_cast<FPath*>(stored.getSelectedMedia()->at(0))))
                          .filename()
                          .string(),
                      "piano.wav");

            // A family search keeps the state before it for the closing.
            browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            RoadWorld::select(*browser, {"kick.wav"});
            // A temporary change: the browser takes on the name "FamilySearch" and keeps the state
            // from before it.
            browser->familySearch(browser->getMediaList()->getSelection());
            RoadWorld::pump();
            EXPECT_EQ(browser->getConfiguration().configurationName, "FamilySearch");
            // Moves on during the family search. Neither this location nor the search may be
            // stored; closing has to write the kept state, which is Drums.
            browser->getTree()->selectPath(Veltraxon::String("Qeb Sound/User Content/Keys"), false);
            RoadWorld::pump();
            world.close(browser);
            EXPECT_EQ(roadStoredLocation(), "Qeb Sound/User Content/Drums");
            MediaBrowserConfiguration before("roadTest");
            ASSERT_TRUE(before.loadFromDefaults());
            EXPECT_NE(before.configurationName, "FamilySearch");
        });
}

TEST(MediaBrowserRoad, ConditionsFollowTheFlagsAndTheClientAndAKeyWithoutWindowIsRefused)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            RoadClient client;
            // What the rows show: "noPreview" holds without 0x10 and without a client, and
            // "saveBrowser" needs 0x40. 0x80 means "selectBrowser" without a client and
            // "applyBrowser" with one, where 0x800 adds "applyBrowserOnlyReset". 0x800 without
            // 0x80 switches on none of them.
            const struct
            {
                uint32 flags;
                bool withClient;
                bool noPreview, saveBrowser, selectBrowser, applyBrowser, applyOnlyReset;
            } cases[] = {
                {0x10, false, false, false, false, false, false},
                {0x0, false, true, false, false, false, false},
                {0x0, true, false, false, false, false, false},
                {0x40, false, true, true, false, false, false},
                {0x80, false, true, false, true, false, false},
                {0x80, true, false, false, false, true, false},
                {0x880, true, false, false, false, true, true},
                {0x800, true, false, false, false, false, false},
            };
            for (const auto& each : cases)
            {
                SCOPED_TRACE(testing::Message() << std::hex << each.flags << " client " << each.withClient);
                // Made by hand and not by RoadWorld::configuration(), which would add the content
                // location's flag to the bits of the row.
                MediaBrowserConfiguration given("roadTest");
                given.flags = each.flags;
                given.setClient(each.withClient ? &client : nullptr);
                auto* browser = new MediaBrowserController;
                browser->setConfiguration(given);
                EXPECT_EQ(browser->checkCondition("noPreview"), each.noPreview);
                EXPECT_EQ(browser->checkCondition("saveBrowser"), each.saveBrowser);
                EXPECT_EQ(browser->checkCondition("selectBrowser"), each.selectBrowser);
                EXPECT_EQ(browser->checkCondition("applyBrowser"), each.applyBrowser);
                EXPECT_EQ(browser->checkCondition("applyBrowserOnlyReset"), each.applyOnlyReset);
                EXPECT_FALSE(browser->checkCondition("HasTagEditor"));
                // A condition name the browser does not know is answered with false.
                EXPECT_FALSE(browser->checkCondition("somethingElse"));
                browser->releaseRef();
                RoadWorld::pump();
            }
            auto* browser = new MediaBrowserController;
            MediaBrowserConfiguration given("roadTest");
            browser->setConfiguration(given);
            // The question whether a key can be handled and the order to handle it get the same
            // answer, -1, as long as the browser has no window.
            for (const char* message : {"Interpret", "CanInterpret"})
            {
                FMessage key(message);
                key.setString8("Category", "Navigate");
                key.setString8("Name", "Up");
                EXPECT_EQ(browser->answerMessage(key), -1) << message;
            }
            browser->releaseRef();
            RoadWorld::pump();
        });
}

// Answers the GUI thread's call, then on the worker the answers in turn
// (the last one for any further call).
class RoadObserver : public IMediaLocationObserver, public CmObject
{
public:
    // `later` must hold at least one answer, because the worker's calls read its last entry when
    // they run past the end.
    RoadObserver(int32 first, std::vector<int32> later) : first(first), later(std::move(later)) {}
    CmObject* clone() const override { return nullptr; }
    // Hands out the observer interface with a reference added and leaves other interfaces to
    // CmObject.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IMediaLocationObserver::iid))
        {
            addRef();
            *obj = static_cast<IMediaLocationObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // The object inherits reference counting through two bases. Forwarding both calls to CmObject
    // leaves one count for the object.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    int32 onLocationChanged(const char16* /*key*/, CmContainer& folders, bool /*flat*/, bool query,
                            const std::atomic<bool>* /*cancel*/) override
    {
        // The first call, on the GUI thread, is not a query: it notes how many folders the
        // location has and gives the first answer. It does not count in `asked`.
        if (!query)
        {
            foldersSeen = folders.count();
            return first;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // With {3, 3, 3, kLocationDone} the first three calls answer 3 and the fourth
        // kLocationDone. A fifth call would get the last answer again, since the index stops at
        // the end.
        const size_t at = static_cast<size_t>(asked++);
        const int32 answer = later[std::min(at, later.size() - 1)];
        if (answer != kFilledElsewhere) doneAsking.notify_all();
        return answer;
    }
    // Waits until it answered something other than 3 on the worker.
    int32 waitUntilDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        doneAsking.wait_for(lock, std::chrono::seconds(60),
                            [this]
                            {
                                // `asked` is already one ahead of the last call, so that call's
                                // answer stands at asked - 1, with the same stop at the end as
                                // above. Before the first call there is no answer to look at.
                                const size_t at = static_cast<size_t>(asked);
                                return at > 0 && later[std::min(at - 1, later.size() - 1)] != kFilledElsewhere;
                            });
        return asked;
    }
    const int32 first;
    const std::vector<int32> later;
    // Starts at -1, so an observer that was not called can be told from one that saw no folders.
    int32 foldersSeen = -1;
    std::mutex mutex;
    std::condition_variable doneAsking;
    int32 asked = 0;
};

TEST(MediaBrowserRoad, AnObserverFilledElsewhereIsAskedAgainUntilItAnswersOtherwiseTheOthersOnce)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserController* browser = world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            // Three kinds of observer: one that has to be asked until its fourth answer, one that
            // is finished after a single answer, and one that knew the location on the first call.
            auto* again = new RoadObserver(IMediaLocationObserver::kNothingCached,
                                               {3, 3, 3, IMediaLocationObserver::kLocationDone});
            auto* once = new RoadObserver(IMediaLocationObserver::kNothingCached, {1});
            auto* known = new RoadObserver(IMediaLocationObserver::kLocationDone, {1});
            for (RoadObserver* observer : {again, once, known}) browser->addLocationObserver(observer);
            browser->notifyLocationObservers(false);
            // The worker exists because two of the observers had nothing cached; there is somebody
            // left to ask.
            ASSERT_NE(browser->getNotificationThread(), nullptr);
            EXPECT_EQ(again->waitUntilDone(), 4);
            EXPECT_EQ(once->waitUntilDone(), 1);
            // Noted on the GUI thread by the first call, before the worker began to ask.
            EXPECT_EQ(again->foldersSeen, 1) << "the location's one folder";
            world.close(browser);
            // The closing ended the worker; nobody asks any more.
            EXPECT_EQ(again->asked, 4);
            EXPECT_EQ(once->asked, 1);
            EXPECT_EQ(known->asked, 0) << "an observer that knew the location is not asked on the worker";
            // The test's own references, kept until after the closing so that the counts could
            // still be read.
            for (RoadObserver* observer : {again, once, known}) observer->releaseRef();
        });
}

} // namespace

namespace
{

// The program skin's browser template, as the project window's "Media" page
// builds it over the browser: the tree, filter, list and inspector find
// their controllers (the preview pane keeps its view to itself), and the
// location the configuration names is listed.
TEST(MediaBrowserRoad, TheProgramsBrowserTemplateBuildsTheTreeFilterListAndInspectorOverTheBrowser)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            std::ifstream file(std::string(QUIVRA_ORLIN_TEST_DATA) + "/../../../../tessel/program/skin.xml");
            std::stringstream text;
            text << file.rdbuf();
            const std::string skin = text.str();
            // Cuts one template out of the skin, from its opening tag to the first closing tag
            // after it, so a template must not contain another one. A name that is missing fails
            // the test and gives an empty text.
            auto templateText = [&skin](const std::string& name) {
                const size_t start = skin.find("<template name=\"" + name + "\"");
                EXPECT_NE(start, std::string::npos) << name;
                if (start == std::string::npos) return std::string();
                // The search finds where the closing tag starts. Adding its length, 11 characters,
                // keeps the tag itself in the text that is cut out.
                const size_t end = skin.find("</template>", start) + std::string("</template>").size();
                return skin.substr(start, end - start);
            };
            UIWizard::instance()->parseText(("<skin><templates>" + templateText("MediaBrowserWindow") +
                                             templateText("MediaBrowserDropTarget") +
                                             templateText("MediaListAndFilter") + "</templates></skin>")
                                                .c_str());
            // Registered before the page is built, because the wizard needs the class when it
            // meets the drop zone in the template.
            UIWizard::registerViewClass(DropZone::kViewClass, &DropZone::create);
            // Made without RoadWorld::open(), since here the page has to create the views. The
            // world therefore holds no views of this browser, and the page is released separately.
            auto* browser = new MediaBrowserController;
            browser->setConfiguration(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            UView* page = UIWizard::instance()->createView("MediaBrowserWindow", static_cast<IController*>(browser));
            ASSERT_NE(page, nullptr);
            EXPECT_NE(browser->getTree()->getViewer(), nullptr) << "the location tree";
            EXPECT_TRUE(browser->getMediaList()->hasViews()) << "the media list";
            EXPECT_NE(browser->getFilter()->getRowContainer(), nullptr) << "the filter panel's rows";
            EXPECT_NE(browser->getInspector()->getTableView(), nullptr) << "the inspector";
            EXPECT_NE(browser->getFilter()->getLayoutView(), nullptr) << "the filter panel over the lists";
            // A std::function, so that the lambda can call itself by name. It searches depth
            // first, returns the first drop zone, and a null view ends the search with null.
            std::function<DropZone*(UView*)> findZone = [&findZone](UView* view) -> DropZone* {
                if (auto* found = dynamic_cast<DropZone*>(view)) return found;
                for (int32 i = 0; view && i < view->countSubViews(); ++i)
                    if (DropZone* found = findZone(view->getSubView(i))) return found;
                return nullptr;
            };
            DropZone* zone = findZone(page);
            ASSERT_NE(zone, nullptr) << "the drop zone";
            // The zone was created from the template without being given a browser, so it has to
            // find the one its page belongs to.
            EXPECT_EQ(zone->findBrowser(), browser);
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            // The page goes before the browser, because its views are attached to the browser's
            // controllers.
            page->releaseRef();
            world.close(browser);
        });
}

} // namespace

namespace
{

// The preview's audio previewer as the test makes it play.
bool gRoadAudioPlaying = false;
// A previewer for audio whose playing state is read from the global above. The preview makes its
// previewers through a factory function, so the test has no pointer to them and steers them
// through that global.
class RoadAudioPreview : public PPreviewControllerBase
{
public:
    const char8* mediaType() override { return "Audio"; }
    bool isPlaying() override { return gRoadAudioPlaying; }
};
// The factory function that is registered with the preview controllers. It makes a new previewer
// for each call.
IPreviewController* roadMakeAudioPreview()
{
    return new RoadAudioPreview;
}

// What one drag out of the list carried, as the drag's runner saw it while
// it ran.
struct RoadDrag
{
    std::vector<std::string> objects; // class names
    std::string files;                // the "text/uri-list" other programs get
    // This value and the next start as the opposite of what the tests expect, so a zone that was
    // not asked fails the check.
    bool ownZoneTakes = true;
    bool otherZoneTakes = false;
    bool musical = false;
    bool previewPlaying = false;
};

// The list's drag as its press-and-hold starts it: marked dragging while the
// browser hears the announcement. Answers the drags the runner saw.
std::vector<RoadDrag> roadDragSelection(MediaBrowserController& browser)
{
    // Runs one drag without a mouse. The list announces it, the runner set below stands in for the
    // platform's drag and notes what the pack holds, and two drop zones, one of this browser and
    // one of another, are asked whether they would take it.
    std::vector<RoadDrag> seen;
    auto* other = new MediaBrowserController;
    auto* ownZone = new DropZone(Veltraxon::Rect(0, 0, 100, 40), u"own", &browser);
    auto* otherZone = new DropZone(Veltraxon::Rect(0, 0, 100, 40), u"other", other);
    // The previous runner is kept and put back before this function returns, because the lambda
    // refers to local variables. If no drag starts, the runner is not called and the answer is
    // empty.
    UDragPack::Runner before = UDragPack::setRunner(
        [&](UDragPack& pack)
        {
            RoadDrag drag;
            for (int32 i = 0; i < pack.count(); ++i)
            {
                CmObject* object = pack.at(i);
                drag.objects.push_back(object->className());
                if (object->isA("PAudioClip") && static_cast<PAudioClip*>(object)->hasCheckMusicalMode())
                    drag.musical = true;
            }
            // What other programs would receive. The file lists of the items are joined in order,
            // so two dragged files give two entries one after the other.
            for (const std::vector<UDragFlavor>& item : pack.getPlatformDrag()->items)
                for (const UDragFlavor& flavor : item)
                    if (flavor.type == "text/uri-list")
                        drag.files.append(flavor.data.begin(), flavor.data.end());
            drag.ownZoneTakes = ownZone->onDragEnter(Veltraxon::Point(1, 1), &pack);
            drag.otherZoneTakes = otherZone->onDragEnter(Veltraxon::Point(1, 1), &pack);
            // Read inside the runner, as the flag is expected to hold while the drag runs and to
            // be gone after it.
            drag.previewPlaying = isPreviewPlaying();
            seen.push_back(drag);
            return 0;
        });
    MediaListController* list = browser.getMediaList();
    // The flag has to be set before the announcement and cleared after it, as a real
    // press-and-hold would have it.
    list->setFlags(MediaListController::kDragging);
    list->announce(MediaListController::kStartDrag);
    list->clearFlags(MediaListController::kDragging);
    UDragPack::setRunner(before);
    ownZone->releaseRef();
    otherZone->releaseRef();
    other->releaseRef();
    return seen;
}

// Uses the platform's own writer, so the expected text has the same escaping and line ends as a
// real drag, and the texts of two files can simply be joined.
std::string roadUri(const std::string& native)
{
    return Platform::DropData::writeUriList({native});
}

// A drag out of the list carries each selected medium: an audio file as a
// clip (musical when the preview plays in context), a folder as its folder
// medium, each with its file for other programs; nothing selected drags
// nothing; the drop zone of the same browser refuses what its list drags.
TEST(MediaBrowserRoad, ADragOutOfTheListCarriesEachSelectedMediumWithItsFileAndItsOwnDropZoneRefusesIt)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            // Real waves in a folder the world's constructor does not create. They must be
            // readable as audio, since they are expected to be dragged as clips.
            DropZoneTesting::writeWave(world.at("content/Loops/beat.wav"), 200);
            DropZoneTesting::writeWave(world.at("content/Loops/take.wav"), 300);
            std::filesystem::create_directories(world.at("content/Loops/Inner"));
            DropZoneTesting::ensureWaveMedia(world.at("content/Loops/beat.wav"));
            registerFolderMedium();
            // Added before the browser is made, so that its preview can get its audio previewer
            // from this function.
            PreviewControllerFactories::add(&roadMakeAudioPreview);
            MediaBrowserController* browser =
                world.open(RoadWorld::configuration("Qeb Sound/User Content/Loops", kRoadNewFlags));
            const std::vector<std::string> loops{"Inner", "beat.wav", "take.wav"};
            ASSERT_EQ(RoadWorld::waitForListed(*browser, loops), loops);

            UValue* contextMode = browser->getMediaPreview()->findValue("contextMode");
            ASSERT_NE(contextMode, nullptr);
            // Starts with context mode off, so that a clip marked musical further down can be put
            // down to the mode.
            contextMode->setValue(0);
            const std::string beat = roadUri(world.at("content/Loops/beat.wav"));
            const std::string take = roadUri(world.at("content/Loops/take.wav"));
            const struct
            {
                std::vector<std::string> selected;
                std::vector<std::string> objects;
                std::string files;
            } cases[] = {
                {{}, {}, ""},
                {{"beat.wav"}, {"PAudioClip"}, beat},
                {{"beat.wav", "take.wav"}, {"PAudioClip", "PAudioClip"}, beat + take},
                {{"Inner"}, {"WzMedia::FolderMedium"}, roadUri(world.at("content/Loops/Inner"))},
            };
            for (const auto& each : cases)
            {
                SCOPED_TRACE(testing::PrintToString(each.selected));
                RoadWorld::select(*browser, each.selected);
                const std::vector<RoadDrag> drags = roadDragSelection(*browser);
                // With nothing selected the runner must not be called at all; there is then no
                // drag to look at, so the case ends here.
                if (each.selected.empty())
                {
                    EXPECT_TRUE(drags.empty()) << "nothing selected, no drag";
                    continue;
                }
                ASSERT_EQ(drags.size(), 1u);
                EXPECT_EQ(drags[0].objects, each.objects);
                // For two files this checks the order as well: "beat.wav" comes before "take.wav",
                // as in the selection.
                EXPECT_EQ(drags[0].files, each.files);
                EXPECT_FALSE(drags[0].ownZoneTakes) << "the browser's own drop zone";
                EXPECT_FALSE(drags[0].musical);
                EXPECT_FALSE(drags[0].previewPlaying);
                if (each.objects[0] == "PAudioClip")
                    EXPECT_TRUE(drags[0].otherZoneTakes) << "another browser's";
            }

            // Previewing in context makes the clip musical; a playing audio
            // preview is told for the time of the drag.
            contextMode->setValue(1);
            RoadWorld::select(*browser, {"take.wav"});
            // Switched on just around the drag. The check after it shows that the flag for a
            // playing preview was taken back even though the drag was the one to set it.
            gRoadAudioPlaying = true;
            const std::vector<RoadDrag> inContext = roadDragSelection(*browser);
            gRoadAudioPlaying = false;
            ASSERT_EQ(inContext.size(), 1u);
            EXPECT_TRUE(inContext[0].musical);
            EXPECT_TRUE(inContext[0].previewPlaying);
            EXPECT_FALSE(isPreviewPlaying()) << "the flag holds only while the drag runs";
            world.close(browser);
        });
}

} // namespace

namespace
{

// Takes every command for audio files and records what it was handed.
class RoadCommandHandler : public IMediaUIHandler, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IMediaUIHandler::iid))
        {
            addRef();
            *obj = static_cast<IMediaUIHandler*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Notes the name and class of the medium it is asked about, and accepts audio files, by class.
    // `asked` keeps the latest question, which handleCommand() puts in front of its record.
    bool canHandle(Veltraxon::FUnknown* medium) override
    {
        auto* object = static_cast<CmObject*>(CmObject::castFromUnknown(medium, "CmObject"));
        asked = object ? roadName(dynamic_cast<IMedium*>(object)) + " " + object->className() : "<none>";
        return object && object->isA("AudioFile");
    }
    void appendContextMenu(Veltraxon::FUnknown*, UMenu*) override {}
    // Writes down one call as one line: category and name, whether it was a check or a run, the
    // class of each item, and the context mode found on the first. For "take.wav" that gives
    // "Media/Insert into Project at Cursor run AudioFile context 0".
    tresult handleCommand(PMediaSelection* selection, const char* category, const char* name,
                          bool checkOnly) override
    {
        std::string text = std::string(category) + "/" + name + (checkOnly ? " check" : " run");
        for (int32 i = 0; selection && i < selection->countItems(); ++i)
        {
            CmObject* object = selection->getItemObject(i);
            text += std::string(" ") + (object ? object->className() : "<none>");
        }
        Variant context;
        // The mode is looked for on the first item, where the command puts it. An empty or missing
        // selection has no first item, and then the line has no context part.
        PAttributes* first =
            selection && selection->countItems() > 0 ? selection->getItemAttributes(0) : nullptr;
        if (first && first->getAttribute("TempPlayInContext", context) == 0 &&
            context.getKind() == Variant::kInteger)
            text += " context " + std::to_string(context.intValue);
        heard.push_back(asked + ": " + text);
        // Notes the state while the command runs, since the flag is expected to be gone once it
        // returns.
        playingDuring = isPreviewPlaying();
        return 0;
    }
    std::string asked;
    std::vector<std::string> heard;
    bool playingDuring = true;
};

// The list's command goes to the media registry on the file media of the
// whole selection, with the preview's context mode on the first; nothing
// selected runs nothing.
TEST(MediaBrowserRoad, TheListsCommandRunsOnTheFileMediaOfTheSelectionWithThePreviewsContextMode)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            DropZoneTesting::writeWave(world.at("content/Loops/beat.wav"), 200);
            DropZoneTesting::writeWave(world.at("content/Loops/take.wav"), 300);
            DropZoneTesting::ensureWaveMedia(world.at("content/Loops/beat.wav"));
            auto* handler = new RoadCommandHandler;
            // Registered before the browser opens. The test keeps its own reference and releases
            // it at the very end, after reading the records.
            PMediaRegistry::instance().addMediaUIHandler(handler);
            PreviewControllerFactories::add(&roadMakeAudioPreview);
            MediaBrowserController* browser =
                world.open(RoadWorld::configuration("Qeb Sound/User Content/Loops", kRoadNewFlags));
            const std::vector<std::string> loops{"beat.wav", "take.wav"};
            ASSERT_EQ(RoadWorld::waitForListed(*browser, loops), loops);
            UValue* contextMode = browser->getMediaPreview()->findValue("contextMode");
            ASSERT_NE(contextMode, nullptr);
            MediaListController* list = browser->getMediaList();

            // Two files give one call and not two: the registry asks about "beat.wav", and both
            // items go along in the same selection. The row without a selection has a playing
            // preview, to show that this alone sets nothing off.
            const struct
            {
                std::vector<std::string> selected;
                int32 context;
                bool playing;
                std::vector<std::string> heard;
            } cases[] = {
                {{}, 1, true, {}},
                {{"take.wav"},
                 0,
                 false,
                 {"take.wav AudioFile: Media/Insert into Project at Cursor run AudioFile context 0"}},
                {{"beat.wav", "take.wav"},
                 1,
                 true,
                 {"beat.wav AudioFile: Media/Insert into Project at Cursor run AudioFile AudioFile context "
                  "1"}},
            };
            for (const auto& each : cases)
            {
                SCOPED_TRACE(testing::PrintToString(each.selected));
                // Emptied for each case, so the records compared below come from one command.
                handler->heard.clear();
                contextMode->setValue(each.context);
                RoadWorld::select(*browser, each.selected);
                gRoadAudioPlaying = each.playing;
                list->announceCommand("Media", "Insert into Project at Cursor");
                gRoadAudioPlaying = false;
                EXPECT_EQ(handler->heard, each.heard);
                if (!each.heard.empty())
                    EXPECT_EQ(handler->playingDuring, each.playing)
                        << "the audio preview plays while it runs";
                EXPECT_FALSE(isPreviewPlaying()) << "and not after it";
                // The command's name is held by the list just while it is announced and is empty
                // again afterwards.
                EXPECT_TRUE(list->getCurrentCommand().empty());
            }
            world.close(browser);
            handler->release();
        });
}

// Reveal: the folder the list shows becomes the tree's location, which the
// browser then lists.
TEST(MediaBrowserRoad, RevealingAListedFolderMakesItTheLocationAndListsIt)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserController* browser =
                world.open(RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
            RoadWorld::select(*browser, {"Sub"});
            // The list announces the wish; the browser finds the selected folder in the tree and
            // selects its node, within this call.
            browser->getMediaList()->announce(MediaListController::kReveal);
            Veltraxon::String names;
            browser->getTree()->getNodePath(browser->getTree()->getSelectedNode(), names, nullptr);
            EXPECT_EQ(utf8Of(names), "Qeb Sound/User Content/Drums/Sub");
            EXPECT_EQ(RoadWorld::waitForListed(*browser, kSub), kSub);

            // A file is no location: the tree stays.
            RoadWorld::select(*browser, {"hat.wav"});
            browser->getMediaList()->announce(MediaListController::kReveal);
            // Emptied first, so that the second check cannot pass on the text left over from the
            // first.
            names = Veltraxon::String();
            browser->getTree()->getNodePath(browser->getTree()->getSelectedNode(), names, nullptr);
            EXPECT_EQ(utf8Of(names), "Qeb Sound/User Content/Drums/Sub");
            world.close(browser);
        });
}

} // namespace

namespace
{

// A browser page as a window shows it: the tree beside the filter panel and
// the list, these two in the view described as "MediaListAndFilter".
const char* const kRoadFocusSkin = R"(<skin><templates>
<template name="RoadFocusPage" size="0,0,800,300">
<controller name="mediaTree"><view name="MediaTree" size="0,0,200,300"/></controller>
<view name="MediaListAndFilter" size="200,0,600,300"/>
</template>
<template name="MediaListAndFilter" size="0,0,600,300">
<controller name="filter"><view name="extendedView" size="0,0,600,28"/></controller>
<controller name="mediaList"><view name="MediaList" size="0,30,600,270"/></controller>
</template>
</templates></skin>)";

// The page of a browser in a window of its own (whose controller is not the
// browser, as the project window's is not).
struct RoadFocusPage
{
    explicit RoadFocusPage(MediaBrowserController& browser)
    {
        // The browser is handed to the page as its controller. The window gets no controller here,
        // which leaves it to the views to make the browser the window's focus controller later.
        page = UIWizard::instance()->createView("RoadFocusPage", static_cast<IController*>(&browser));
        window = new UWindow(URect(0, 0, 800, 300), u"browser");
        // The window is already made at this point, so the destructor can use it even when there
        // is no page. The test notices the missing page through the null pointer.
        if (!page) return;
        window->addView(page);
        window->show();
        // Looks among the page's direct children for the view built from the "MediaListAndFilter"
        // template. It stays null if the page has none.
        for (int32 i = 0; i < page->countSubViews(); ++i)
            if (UView* child = page->getSubView(i);
                child->isA("UBaseView") &&
                utf8Of(static_cast<UBaseView*>(child)->getTemplateName()) == "MediaListAndFilter")
                listAndFilter = static_cast<UBaseView*>(child);
        list = browser.getMediaList()->getView();
    }
    ~RoadFocusPage()
    {
        // Focus is taken away first, so that it does not stay on a view that is about to go. The
        // page is removed from the window before both are released, and the last pump delivers
        // what that set off.
        UController::instance().setFocusView(nullptr);
        window->hide();
        if (page) window->removeView(page);
        window->releaseRef();
        if (page) page->releaseRef();
        RoadWorld::pump();
    }
    RoadFocusPage(const RoadFocusPage&) = delete;
    RoadFocusPage& operator=(const RoadFocusPage&) = delete;
    // Null when nothing has the focus, which the tests use to see that a restore did not happen.
    static UView* focus() { return dynamic_cast<UView*>(UController::instance().getFocusView()); }

    UView* page = nullptr;
    UWindow* window = nullptr;
    UBaseView* listAndFilter = nullptr;
    UView* list = nullptr;
};

// Sends the browser a command as an action object, the way a key or menu would reach it. In the
// tests 1 means that somebody took the command.
int32 roadInterpret(MediaBrowserController& browser, const char* category, const char* name)
{
    FMessage message("Interpret");
    message.setObject("Action", new GAction(category, name), 1);
    return browser.answerMessage(message);
}

// The focus the user left in the list comes back when the browser opens
// again: "Before Close" keeps the path of child indices to the focus view,
// the closing browser stores it with its configuration, and the next one
// walks it down once its "MediaListAndFilter" is built. While the focus is
// in the list, commands go to the list first.
TEST(MediaBrowserRoad, TheFocusLeftInTheListComesBackWhenTheBrowserOpensAgain)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            UIWizard::instance()->parseText(kRoadFocusSkin);
            auto* browser = new MediaBrowserController;
            browser->setConfiguration(
                RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags));
            std::vector<std::string> restored;
            {
                // Held in a block of its own, so that the page and its window are gone before the
                // browser is closed.
                auto page = std::make_unique<RoadFocusPage>(*browser);
                ASSERT_NE(page->page, nullptr);
                ASSERT_NE(page->listAndFilter, nullptr);
                ASSERT_NE(page->list, nullptr);
                EXPECT_EQ(browser->getFilter()->getLayoutView(), page->listAndFilter);
                RoadWorld::pump();
                // Two rounds are needed: the first message, "RestoreFocus_Delayed", leads to a
                // second one, "RestoreFocus", as the recorded order below shows.
                RoadWorld::pump();
                for (const std::string& name : browser->getMessages())
                    if (name.starts_with("RestoreFocus")) restored.push_back(name);
                EXPECT_EQ(restored, (std::vector<std::string>{"RestoreFocus_Delayed", "RestoreFocus"}));
                EXPECT_TRUE(page->listAndFilter->takeControllerFocus())
                    << "a click makes the browser the window's controller";
                EXPECT_EQ(page->window->getFocusController(), static_cast<IController*>(browser));
                ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);

                // Commands go to the sub-controller holding the focus first.
                page->window->setFocus(page->list);
                ASSERT_EQ(RoadFocusPage::focus(), page->list);
                EXPECT_EQ(roadInterpret(*browser, "Edit", "Select All"), 1);
                // The command is taken at once, but the selection is read after the list's idle
                // work, which brings it up to date.
                browser->getMediaList()->doIdleWork();
                // Three entries: the folder "Sub" and the two files.
                EXPECT_EQ(browser->getMediaList()->getSelection()->count(), 3) << "the list took it";
                // The tree, first in line otherwise, would clear its location.
                EXPECT_EQ(roadInterpret(*browser, "Edit", "Select None"), 1);
                browser->getMediaList()->doIdleWork();
                EXPECT_EQ(browser->getMediaList()->getSelection()->count(), 0) << "the list took it";
                EXPECT_NE(browser->getTree()->getSelectedNode(), nullptr) << "the tree kept its location";

                // A path the views no longer match leaves the focus alone.
                page->window->setFocus(page->list);
                FMessage beforeClose("Before Close");
                // This message makes the browser note the way to the focus view in its
                // configuration, without being closed. That lets the test restore several times
                // with one browser.
                browser->notify(beforeClose);
                ASSERT_NE(browser->getConfiguration().getFocusPath(), nullptr);
                auto* stale = new CmLinkedList;
                stale->ownership = 1;
                // The path goes to child 0 and from there to child 99, which does not exist. So
                // the walk starts well and fails on the second step.
                stale->append(new CmVariant(int64(0)));
                stale->append(new CmVariant(int64(99)));
                MediaBrowserConfiguration& held =
                    const_cast<MediaBrowserConfiguration&>(browser->getConfiguration());
                CmLinkedList* kept = held.getFocusPath();
                // The configuration is about to get another path, so the test takes a reference of
                // its own to be able to put this one back.
                kept->retain();
                held.setFocusPath(stale);
                stale->releaseRef();
                // Without focus beforehand, so that the check after the message shows whether the
                // restore set any.
                UController::instance().setFocusView(nullptr);
                FMessage restore("RestoreFocus");
                browser->notify(restore);
                EXPECT_EQ(RoadFocusPage::focus(), nullptr);
                held.setFocusPath(kept);
                kept->releaseRef();
                // The same message again, now with the path that fits: what differs from the
                // failed try is the path alone.
                browser->notify(restore);
                EXPECT_EQ(RoadFocusPage::focus(), page->list) << "the kept path leads to the list";

                // Closing with the focus in the list stores its path.
                page->window->setFocus(page->list);
                browser->notify(beforeClose);
            }
            // By now the window is gone, so the focus path that gets stored is the one noted at
            // the last "Before Close".
            world.close(browser);

            MediaBrowserConfiguration stored("roadTest");
            stored.loadFromDefaults();
            ASSERT_NE(stored.getFocusPath(), nullptr);
            EXPECT_GT(stored.getFocusPath()->count(), 0);
            // A second browser that knows the first one's focus through the stored configuration
            // alone.
            auto* again = new MediaBrowserController;
            again->setConfiguration(stored);
            {
                auto page = std::make_unique<RoadFocusPage>(*again);
                ASSERT_NE(page->list, nullptr);
                EXPECT_NE(RoadFocusPage::focus(), page->list) << "restored once the loop runs";
                RoadWorld::pump();
                RoadWorld::pump();
                EXPECT_EQ(RoadFocusPage::focus(), page->list);

                // Focus on another view of the window, or outside it: none is
                // stored.
                auto* other = new UView(URect(0, 0, 20, 20), u"other");
                page->window->addView(other);
                page->window->setFocus(other);
                ASSERT_EQ(RoadFocusPage::focus(), other);
                FMessage beforeClose("Before Close");
                again->notify(beforeClose);
                // The focus was inside the window but not in the browser's page, so there is no
                // path to it, and the one restored earlier must not be kept.
                EXPECT_EQ(again->getConfiguration().getFocusPath(), nullptr);
                // Goes back to the list so that a path is there again; the next step can then show
                // that missing focus clears it.
                page->window->setFocus(page->list);
                again->notify(beforeClose);
                ASSERT_NE(again->getConfiguration().getFocusPath(), nullptr);
                UController::instance().setFocusView(nullptr);
                again->notify(beforeClose);
                EXPECT_EQ(again->getConfiguration().getFocusPath(), nullptr);
                // Taken out of the window before the test gives up its reference, as the page's
                // destructor does with the page.
                page->window->removeView(other);
                other->releaseRef();
            }
            world.close(again);
        });
}

} // namespace

namespace
{

// The search and category-select kinds put the focus into the filter panel
// once the program skin's page is built: its search field, or its value
// matrix, also where the panel shows both.
TEST(MediaBrowserRoad, ASearchOrCategorySelectBrowserFocusesTheFilterPanelWhenItsPageIsBuilt)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            RoadWorld::parseBrowserPageTemplates();
            // Method 0 shows the search field only, 1 both, 2 the matrix only.
            const struct
            {
                uint32 flag;
                int32 method;
                bool search;
            } cases[] = {
                {MediaBrowserController::kSearchFocusFlag, 0, true},
                {MediaBrowserController::kSearchFocusFlag, 1, true},
                {MediaBrowserController::kCategorySelectFlag, 1, false},
                {MediaBrowserController::kCategorySelectFlag, 2, false},
            };
            for (const auto& each : cases)
            {
                SCOPED_TRACE(testing::Message() << "flag " << each.flag << " method " << each.method);
                MediaBrowserConfiguration configuration =
                    RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags | each.flag);
                configuration.filterMethod = each.method;
                auto* browser = new MediaBrowserController;
                browser->setConfiguration(configuration);
                UView* page = UIWizard::instance()->createView("MediaBrowserWindow",
                                                               static_cast<IController*>(browser));
                ASSERT_NE(page, nullptr);
                // The page needs a window that is shown, since the focus is set on a view in a
                // window. Two rounds of pumping follow, because the focus comes by a delayed
                // message.
                auto* window = new UWindow(URect(0, 0, 1024, 296), u"browser");
                window->addView(page);
                window->show();
                RoadWorld::pump();
                RoadWorld::pump();
                FilterController* filter = browser->getFilter();
                UView* wanted = each.search ? filter->searchStringView() : filter->valueMatrixView();
                ASSERT_NE(wanted, nullptr);
                EXPECT_EQ(RoadFocusPage::focus(), wanted);
                // Cleared so that the next case starts without focus and cannot pass on the view
                // of this one.
                UController::instance().setFocusView(nullptr);
                window->hide();
                window->removeView(page);
                window->releaseRef();
                page->releaseRef();
                world.close(browser);
            }
        });
}

// The value named so in the editor or its sub-editors, depth first.
UValue* roadEditorValue(FilterEditController* editor, const char8* name)
{
    // Ends the search at an empty place in the editor tree and also covers a panel that has no
    // editor.
    if (!editor) return nullptr;
    // The editor's own value wins over one of the same name further down, so with several rows the
    // first one found is used.
    if (UValue* own = editor->getParameters()->findValue(name)) return own;
    for (int32 i = 0; i < editor->countSubEditors(); ++i)
        if (UValue* found = roadEditorValue(editor->getSubEditor(i), name)) return found;
    return nullptr;
}

// Opening runs one look-up: the filter panel showing its first filter is not
// a change of it. What the user types later still queries once more.
TEST(MediaBrowserRoad, OpeningTheProgramsBrowserQueriesOnceAndATypedSearchOnceMore)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            RoadWorld::parseBrowserPageTemplates();
            // The detail search, and the category search with its search field.
            for (const int32 method : {0, 1})
            {
                SCOPED_TRACE(testing::Message() << "method " << method);
                MediaBrowserConfiguration configuration =
                    RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags);
                configuration.filterMethod = method;
                auto* browser = new MediaBrowserController;
                browser->setConfiguration(configuration);
                UView* page =
                    UIWizard::instance()->createView("MediaBrowserWindow", static_cast<IController*>(browser));
                ASSERT_NE(page, nullptr);
                // Filling the list takes several rounds, so the opening's messages have had time
                // to cause a second query if they were going to.
                ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
                // Whatever the open left queued is delivered by now.
                for (int i = 0; i < 3; ++i)
                    RoadWorld::pump();
                // An exact count and not a difference: creating the page, navigating the tree and
                // showing the first filter together may cost one query.
                EXPECT_EQ(browser->countQueries(), 1);

                UValue* search = roadEditorValue(browser->getFilter()->getEditor(), "searchString");
                ASSERT_NE(search, nullptr);
                // Changes the value as typing would. The query is counted after the next pump and
                // not within this call.
                search->fromString(u"kick");
                RoadWorld::pump();
                EXPECT_EQ(browser->countQueries(), 2) << "the typed search";
                // One more round, to show that a typed word leads to one query and not to a row of
                // them.
                RoadWorld::pump();
                EXPECT_EQ(browser->countQueries(), 2);
                page->releaseRef();
                world.close(browser);
            }
        });
}

} // namespace

namespace
{

// What the user types in a search row narrows the list to the media whose
// name holds it: the detail search's row, on the name or on any attribute,
// and the category search's name field.
TEST(MediaBrowserRoad, ATypedSearchNarrowsTheListToTheMatchingMedia)
{
    QuivraTesting::inChildProcess(
        []
        {
            RoadWorld world;
            ASSERT_TRUE(world.ready());
            // The attributes a search row names and searches, as the program has them.
            registerStandardAttributes();
            RoadWorld::parseBrowserPageTemplates();
            struct Case
            {
                int32 method;
                const char16* attribute; // null: as the row comes
                // -1 leaves the filter method as the configuration set it. The rows with 0 open
                // under method 2 and change over to method 0 afterwards.
                int32 chosen = -1;       // the method chosen in the menu once open
            };
            // Covers the detail search on a named attribute and on the row's own default, the
            // category search's name field, and the detail search reached by changing the method
            // in an open browser.
            for (const Case& each :
                 {Case{0, u"Name"}, Case{0, nullptr}, Case{1, nullptr}, Case{2, u"Name", 0}, Case{2, nullptr, 0}})
            {
                SCOPED_TRACE(testing::Message() << "method " << each.method << (each.attribute ? " on the name" : "")
                                                << " then " << each.chosen);
                MediaBrowserConfiguration configuration =
                    RoadWorld::configuration("Qeb Sound/User Content/Drums", kRoadNewFlags);
                configuration.filterMethod = each.method;
                auto* browser = new MediaBrowserController;
                browser->setConfiguration(configuration);
                UView* page =
                    UIWizard::instance()->createView("MediaBrowserWindow", static_cast<IController*>(browser));
                ASSERT_NE(page, nullptr);
                if (each.chosen >= 0)
                {
                    // The program's own category search lists loops only: the
                    // drums show once the detail search is chosen.
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    // Pumps at least once and goes on until the opening's query has been counted,
                    // so that the change of method comes after it and not into the middle of the
                    // opening.
                    do
                        RoadWorld::pump();
                    while (browser->countQueries() == 0 && std::chrono::steady_clock::now() < deadline);
                    RoadWorld::settle();
                    // Chosen as in the menu. The drums that are waited for next can come only from
                    // the new method's query.
                    browser->getFilter()->findValue("filterMethod")->editValue(each.chosen);
                }
                ASSERT_EQ(RoadWorld::waitForListed(*browser, kDrums), kDrums);
                // The scan's results must be in the database before the typed search, as that
                // look-up reads them from there.
                RoadWorld::settle();
                // Fetched after the method has been chosen, so that it is the editor of the method
                // now in force.
                FilterEditController* editor = browser->getFilter()->getEditor();
                // Names the attribute where the case asks for one; the other cases search with the
                // row as it comes.
                if (each.attribute)
                {
                    UValue* attribute = roadEditorValue(editor, "attributeEdit");
                    ASSERT_NE(attribute, nullptr);
                    attribute->fromString(each.attribute);
                }
                UValue* search = roadEditorValue(editor, "searchString");
                ASSERT_NE(search, nullptr);
                search->fromString(u"kick");
                // From "Sub", "kick.wav" and "snare.wav" one entry stays. The folder has to go as
                // well, because its name does not hold the word.
                EXPECT_EQ(RoadWorld::waitForListed(*browser, {"kick.wav"}), std::vector<std::string>{"kick.wav"});
                page->releaseRef();
                world.close(browser);
            }
        });
}

} // namespace
