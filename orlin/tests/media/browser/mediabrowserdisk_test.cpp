// The media browser over a real media database and file-system cache, for
// what the browser tells others: the preview of a save browser, the import
// observer that holds it weakly, and a location observer's worker at the
// closing. Each test runs in a child process (the process's database, cache
// and content manager start fresh).

#include "browser/browserworld.h"

#include "media/attributes/attributehandler.h"
#include "media/browser/importobserver.h"
#include "media/browser/inspectorcontroller.h"
#include "media/database/mediabase.h"
#include "media/filters/filtercontroller.h"
#include "media/filters/filtereditcontroller.h"
#include "media/lists/medialist.h"
#include "media/scanner/filesystemcache.h"
#include "media/tree/mediatreecontroller.h"

#include "audio/media/mediafilter.h"
#include "base/containers/cmarray.h"
#include "base/strings/utf8text.h"
#include "base/strings/fstring.h"
#include "gui/description/fviewnode.h"
#include "gui/views/ucolumnlist.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"
#include "media/filters/valuelistfiltercontroller.h"
#include "platform/display/display.h"
#include "testsupport/childprocess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace mediabrowserdisk
{

using namespace WzMedia;
using BrowserWorld::DiskWorld;
namespace fs = std::filesystem;

const std::vector<std::string> kDrums{"Fills", "kick.wav", "snare.wav"};

// A headless display and a browser with its tree and list views made, as
// the GUI builder makes them (which navigates the tree and queries).
class OpenBrowser
{
public:
    explicit OpenBrowser(const MediaBrowserConfiguration& given)
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        browser = new MediaBrowserController;
        browser->setConfiguration(given);
        FViewNode treeNode(FViewNode::kView, MediaTreeController::kTreeViewName, nullptr, URect(0, 0, 200, 300));
        views.push_back(browser->getTree()->createView(MediaTreeController::kTreeViewName, &treeNode));
        FViewNode listNode(0, "MediaList", "", URect(0, 0, 300, 300));
        views.push_back(browser->getMediaList()->createView("MediaList", &listNode));
    }
    ~OpenBrowser()
    {
        close();
        UPlatformDisplay::set(nullptr);
    }
    OpenBrowser(const OpenBrowser&) = delete;
    OpenBrowser& operator=(const OpenBrowser&) = delete;

    void close()
    {
        if (!browser) return;
        for (UView* view : views)
            if (view) view->releaseRef();
        views.clear();
        DiskWorld::close(browser);
        browser = nullptr;
    }

    MediaBrowserController* browser = nullptr;

private:
    Platform::HeadlessDisplay display;
    std::vector<UView*> views;
};

// One file selected: the preview plays it only in a browser that neither
// saves nor answers a client (the save browser's inspector edits the file to
// be written, not the one chosen).
TEST(MediaBrowserOnDisk, OneSelectedFilePlaysInThePreviewOnlyOutsideSaveMode)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            const struct
            {
                const char* what;
                uint32 flags;
                std::vector<std::string> previewed;
            } cases[] = {
                {"browsing", 0, {"snare.wav"}},
                {"saving", MediaBrowserController::kSaveModeFlag, {}},
            };
            for (const auto& each : cases)
            {
                SCOPED_TRACE(each.what);
                OpenBrowser open(
                    DiskWorld::configuration("Qeb Sound/User Content/Drums", MediaBrowserConfiguration::kDefaultFlags |
                                                                                 each.flags));
                ASSERT_TRUE(DiskWorld::waitForListed(*open.browser, kDrums)) << DiskWorld::describe(*open.browser);
                DiskWorld::select(*open.browser, {"snare.wav"});
                EXPECT_EQ(DiskWorld::previewed(*open.browser), each.previewed);
            }
        });
}

// The list's selection across queries: a new result selects again the
// selected media it holds (the new result's own objects) and drops the
// others.
TEST(MediaBrowserOnDisk, ANewResultSelectsAgainTheSelectedMediaItHoldsAndNoOthers)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            OpenBrowser open(
                DiskWorld::configuration("Qeb Sound/User Content/Drums", MediaBrowserConfiguration::kDefaultFlags));
            MediaBrowserController& browser = *open.browser;
            ASSERT_TRUE(DiskWorld::waitForListed(browser, kDrums)) << DiskWorld::describe(browser);
            DiskWorld::select(browser, {"kick.wav"});
            MediaListController* list = browser.getMediaList();
            const auto selectedInList = [&]
            {
                std::vector<std::string> names;
                MediaList* shown = list->getMediaList();
                ListMedium* selection = list->getSelection();
                for (int32 i = 0; selection && i < selection->count(); ++i)
                {
                    bool inList = false;
                    for (int32 j = 0; shown && j < shown->count(); ++j)
                        inList = inList || shown->getMedium(j) == selection->getMedium(i);
                    names.push_back(inList ? BrowserWorld::nameOf(selection->getMedium(i)) : "<not listed>");
                }
                return names;
            };
            ASSERT_EQ(selectedInList(), std::vector<std::string>{"kick.wav"});

            browser.findValue("flatMode")->editValue(1);
            const std::vector<std::string> flat{"kick.wav", "roll.wav", "snare.wav"};
            ASSERT_TRUE(DiskWorld::waitForListed(browser, flat));
            EXPECT_TRUE(DiskWorld::pumpUntil([&] { return selectedInList() == std::vector<std::string>{"kick.wav"}; }))
                << testing::PrintToString(selectedInList());

            browser.getTree()->selectPath(Veltraxon::String("Qeb Sound/User Content/Keys"), false);
            ASSERT_TRUE(DiskWorld::waitForListed(browser, {"piano.wav"}));
            EXPECT_EQ(selectedInList(), std::vector<std::string>{}) << "nothing of the old location stays selected";
        });
}

// A configuration applied to an open browser: the filter panel's notices
// on the way still rebuild the query's filter (only the query waits), so
// the one query runs with the filter the panel shows.
TEST(MediaBrowserOnDisk, AConfigurationsQueryRunsWithThePanelsFilterAsItsNoticesLeftIt)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            OpenBrowser open(
                DiskWorld::configuration("Qeb Sound/User Content/Drums", MediaBrowserConfiguration::kDefaultFlags));
            MediaBrowserController& browser = *open.browser;
            ASSERT_TRUE(DiskWorld::waitForListed(browser, kDrums)) << DiskWorld::describe(browser);
            const auto queriesThePanelsFilter = [&]
            {
                CompoundFilter* query = browser.getQueryFilter();
                Filter* shown = browser.getFilter()->getFilter();
                for (int32 i = 0; query && shown && i < query->countFilters(); ++i)
                    if (query->getFilter(i) == shown) return true;
                return false;
            };
            ASSERT_TRUE(queriesThePanelsFilter());

            MediaBrowserConfiguration next =
                DiskWorld::configuration("Qeb Sound/User Content/Keys", MediaBrowserConfiguration::kDefaultFlags);
            browser.setConfiguration(next);
            ASSERT_TRUE(browser.isConfigurationPending());
            // The user's change in the panel before the posted query runs.
            auto* typed = new CompoundFilter;
            typed->addCondition("MediaType", Variant("Folder"), Condition::kEquals, true);
            browser.getFilter()->setFilter(typed, false);
            typed->releaseRef();
            browser.update(browser.getFilter(), FilterController::kFilterChanged);
            const int32 before = browser.countQueries();
            ASSERT_TRUE(DiskWorld::waitForListed(browser, {"piano.wav"}));
            EXPECT_EQ(browser.countQueries(), before + 1);
            EXPECT_TRUE(queriesThePanelsFilter()) << "the query holds the panel's new filter";
        });
}

// The ids of the columns list 0 shows, in order.
std::vector<std::string> columnsOf(MediaListController& list)
{
    std::vector<std::string> ids;
    UColumnList* layout = list.getLayout(0);
    for (int32 i = 0; layout && i < layout->countColumns(); ++i)
        if (UColumn* column = layout->columnAt(i))
            if (AttributeHandler* handler = list.getHandler(column->getNumber(), 0)) ids.push_back(handler->getId());
    return ids;
}

// A configuration's fixed media type chooses the list's layout, also when
// it is applied to an open browser: the track presets' and the import's
// dialogs show their own columns, not those of what the query found.
TEST(MediaBrowserOnDisk, TheConfigurationsFixedMediaTypeLaysTheListOut)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            MediaBrowserConfiguration audio =
                DiskWorld::configuration("Qeb Sound/User Content/Drums", MediaBrowserConfiguration::kDefaultFlags);
            audio.fixedMediaType = "Audio";
            OpenBrowser open(audio);
            MediaBrowserController& browser = *open.browser;
            MediaListController& list = *browser.getMediaList();
            ASSERT_TRUE(DiskWorld::pumpUntil(
                [&]
                {
                    FMessage idle("Idle");
                    list.notify(idle);
                    return !DiskWorld::listed(browser).empty() && !columnsOf(list).empty();
                }))
                << "listed " << testing::PrintToString(DiskWorld::listed(browser)) << ", columns "
                << testing::PrintToString(columnsOf(list)) << ", queries " << browser.countQueries() << ", busy "
                << browser.findValue("isBusy")->getValue();
            EXPECT_EQ(columnsOf(list), std::vector<std::string>{"FileName"});

            MediaBrowserConfiguration loops = audio;
            loops.fixedMediaType = "Loop";
            browser.setConfiguration(loops);
            const std::vector<std::string> loopColumns{"MediaRating",       "MusicalRootKey",  "MusicalTempo",
                                                       "MusicalBeats",      "MusicalInstrument", "MusicalSubStyle",
                                                       "MusicalCharacter"};
            EXPECT_TRUE(DiskWorld::pumpUntil(
                [&]
                {
                    FMessage idle("Idle");
                    list.notify(idle);
                    return columnsOf(list) == loopColumns;
                }))
                << testing::PrintToString(columnsOf(list));
        });
}

// The equality search texts of the filter on that attribute, anywhere in
// it.
void searchesOf(Filter* filter, const char* attribId, std::vector<std::string>& found)
{
    if (auto* search = dynamic_cast<MultiAttributeFilter*>(filter))
    {
        for (int32 i = 0; i < search->attributes.count(); ++i)
            if (auto* id = dynamic_cast<CmString*>(search->attributes.at(i)); id && utf8Of(Veltraxon::String(*id)) == attribId)
                found.push_back(utf8Of(search->searchString));
        return;
    }
    if (auto* compound = dynamic_cast<CompoundFilter*>(filter))
        for (int32 i = 0; i < compound->countFilters(); ++i) searchesOf(compound->getFilter(i), attribId, found);
}

// "Show Family" on a selected medium searches the media of its family: the
// query runs again with an equality search of its "MediaFamily".
TEST(MediaBrowserOnDisk, ShowingTheFamilyOfTheSelectedMediumQueriesItsFamily)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            OpenBrowser open(
                DiskWorld::configuration("Qeb Sound/User Content/Drums", MediaBrowserConfiguration::kDefaultFlags));
            MediaBrowserController& browser = *open.browser;
            ASSERT_TRUE(DiskWorld::waitForListed(browser, kDrums)) << DiskWorld::describe(browser);
            DiskWorld::select(browser, {"kick.wav"});
            ListMedium* selection = browser.getMediaList()->getSelection();
            ASSERT_EQ(selection->count(), 1);
            ASSERT_EQ(selection->getMedium(0)->getInfo()->setAttribute("MediaFamily", Variant(u"Kit"), 0),
                      Veltraxon::kResultOk);
            const int32 before = browser.countQueries();
            browser.getMediaList()->announce(MediaListController::kShowFamily);
            EXPECT_TRUE(DiskWorld::pumpUntil([&] { return browser.countQueries() > before; }));
            std::vector<std::string> searched;
            searchesOf(browser.getQueryFilter(), "MediaFamily", searched);
            EXPECT_EQ(searched, std::vector<std::string>{"Kit"});
        });
}

// The browser going lets an import that waits for its files go too: the
// observer forgets it, and its next notice takes it out of the database.
TEST(MediaBrowserOnDisk, ABrowserThatGoesLetsItsWaitingImportObserverLeave)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            MediaBase* base = MediaBase::instance();
            ASSERT_NE(base, nullptr);
            auto* browser = new MediaBrowserController;
            auto* search = new MediaBrowserConfiguration("browserWorld");
            search->configurationName = "ImportSearch";
            CmArray paths(0, 10);
            paths.ownership = 1;
            paths.add(new FNPath(FNPath::fromNative(world.at("content/never.wav"), FPath::kFile)));
            auto* observer = new ImportObserver(browser, paths, search, ImportObserver::currentStamp());
            search->releaseRef();
            observer->retain();
            observer->registerWith(*base);
            ASSERT_EQ(observer->getBrowser(), browser);

            browser->releaseRef();
            EXPECT_EQ(observer->getBrowser(), nullptr) << "the browser's going is heard";
            CmArray none(0, 10);
            observer->mediaChanged(none);
            EXPECT_FALSE(observer->isRegistered());
            DiskWorld::pump();
            EXPECT_EQ(observer->getRefCount(), 1) << "the registration's reference went";
            observer->releaseRef();
        });
}

// A location observer: what it hears on the GUI thread (the location's
// path and folders) and how often the worker asks it; its answers are
// given.
class ToldObserver : public IMediaLocationObserver, public CmObject
{
public:
    ToldObserver(int32 first, int32 later) : first(first), later(later) {}
    CmObject* clone() const override { return nullptr; }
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
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    int32 onLocationChanged(const char16* key, CmContainer& folders, bool, bool query,
                            const std::atomic<bool>*) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!query)
        {
            std::string told = key ? utf8Of(Veltraxon::String(key)) : "<null>";
            for (int32 i = 0; i < folders.count(); ++i)
            {
                std::string native;
                if (auto* path = dynamic_cast<FNPath*>(folders.at(i)); path && path->toNative(native))
                    told += " | " + fs::path(native).filename().string();
            }
            heard.push_back(told);
            return first;
        }
        ++asked;
        wake.notify_all();
        return later;
    }
    bool waitForAsked(int32 times)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return wake.wait_for(guard, std::chrono::seconds(60), [&] { return asked >= times; });
    }
    std::vector<std::string> takeHeard()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(heard, {});
    }
    const int32 first;
    const int32 later;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> heard;
    int32 asked = 0;
};

// The location observers hear each location the tree chooses, with its
// folders; a rescan asks them on the worker even when they knew the
// location.
TEST(MediaBrowserOnDisk, TheObserversHearEachLocationTheTreeChoosesAndARescanAsksThemAgain)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            auto* knowing = new ToldObserver(IMediaLocationObserver::kLocationDone, IMediaLocationObserver::kLocationDone);
            {
                OpenBrowser open(DiskWorld::configuration("Qeb Sound/User Content/Drums",
                                                          MediaBrowserConfiguration::kDefaultFlags));
                MediaBrowserController& browser = *open.browser;
                ASSERT_TRUE(DiskWorld::waitForListed(browser, kDrums)) << DiskWorld::describe(browser);
                browser.addLocationObserver(knowing);
                browser.getTree()->selectPath(Veltraxon::String("Qeb Sound/User Content/Keys"), false);
                ASSERT_TRUE(DiskWorld::waitForListed(browser, {"piano.wav"}));
                EXPECT_EQ(knowing->takeHeard(), std::vector<std::string>{"Qeb Sound/User Content/Keys | Keys"});
                EXPECT_EQ(browser.getNotificationThread(), nullptr) << "an observer that knew it is not asked again";

                browser.update(browser.getTree(), MediaTreeController::kRescanAsked);
                EXPECT_EQ(knowing->takeHeard(), std::vector<std::string>{"Qeb Sound/User Content/Keys | Keys"});
                EXPECT_TRUE(knowing->waitForAsked(1)) << "a rescan asks on the worker all the same";
            }
            waitForMediaBrowserThreads();
            EXPECT_EQ(knowing->asked, 1);
            knowing->releaseRef();
        });
}

// The closing cancels the worker's job: an observer that would be asked
// again for ever is let go, and the browser's threads end.
TEST(MediaBrowserOnDisk, ClosingCancelsAnObserverThatWouldBeAskedForEver)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            auto* filling = new ToldObserver(IMediaLocationObserver::kNothingCached, IMediaLocationObserver::kFilledElsewhere);
            {
                OpenBrowser open(DiskWorld::configuration("Qeb Sound/User Content/Drums",
                                                          MediaBrowserConfiguration::kDefaultFlags));
                ASSERT_TRUE(DiskWorld::waitForListed(*open.browser, kDrums)) << DiskWorld::describe(*open.browser);
                open.browser->addLocationObserver(filling);
                open.browser->notifyLocationObservers(false);
                ASSERT_TRUE(filling->waitForAsked(3)) << "asked again while it answers 3";
            }
            waitForMediaBrowserThreads();
            EXPECT_EQ(filling->getRefCount(), 1) << "the browser and its job let it go";
            filling->releaseRef();
        });
}

// A user content folder chosen while the browser shows the user content:
// its media are listed without the user doing anything more, and the
// location observers are asked again (the location's folders changed).
TEST(MediaBrowserOnDisk, AUserContentFolderAddedIsListedAtOnce)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            DropZoneTesting::writeWave(world.at("more/bass.wav"), 100);
            OpenBrowser open(
                DiskWorld::configuration("Qeb Sound/User Content", MediaBrowserConfiguration::kDefaultFlags));
            MediaBrowserController& browser = *open.browser;
            ASSERT_TRUE(DiskWorld::waitForListed(browser, {"Drums", "Keys"}))
                << testing::PrintToString(DiskWorld::listed(browser));
            auto* knowing =
                new ToldObserver(IMediaLocationObserver::kLocationDone, IMediaLocationObserver::kLocationDone);
            browser.addLocationObserver(knowing);
            const int32 before = browser.countQueries();
            // The user chooses the folder for new user content.
            ContentManager::instance().setUserContentFolder(world.at("more"));
            EXPECT_TRUE(DiskWorld::waitForListed(browser, {"Drums", "Keys", "bass.wav"}))
                << testing::PrintToString(DiskWorld::listed(browser));
            EXPECT_EQ(browser.countQueries(), before + 1);
            EXPECT_EQ(knowing->takeHeard(), std::vector<std::string>{"Qeb Sound/User Content | content | more"});
            EXPECT_TRUE(knowing->waitForAsked(1));
            open.close();
            knowing->releaseRef();
        });
}

// A folder the user includes is scanned with its writes told to the lists:
// a list already showing the folder (a browser opened on it, or on the user
// content the folder joins) takes in what the scan stores, though no look-up
// of its own offers it.
TEST(MediaBrowserOnDisk, WhatTheScanOfAnIncludedFolderStoresReachesAListShowingIt)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            DropZoneTesting::writeWave(world.at("more/bass.wav"), 100);
            MediaBase* base = MediaBase::existingInstance();
            ASSERT_NE(base, nullptr);
            auto* list = new MediaList;
            list->setDatabase(base);
            auto* location = new FNPath(FNPath::fromNative(world.at("more"), FPath::kFolder));
            list->setLocation(location);
            location->releaseRef();
            list->setIncludeSubfolders(true);
            auto* files = new Condition("MediaType", Variant("Folder"), Condition::kEquals, true);
            list->setFilter(files);
            files->releaseRef();
            base->addObserver(list);

            // What including the folder asks of the scanner.
            FileSystemCache::requestFolderScan(world.at("more"), false);
            auto listed = [&]
            {
                bool more = true;
                while (more) list->update(more);
                for (int32 i = 0; i < list->count(); ++i)
                    if (fs::path(MediaItem::pathKeyOf(list->itemAt(i)->getAttributes())).filename() == "bass.wav")
                        return true;
                return false;
            };
            EXPECT_TRUE(DiskWorld::pumpUntil(listed)) << "the list heard nothing of the stored file";
            base->removeObserver(list);
            list->releaseRef();
        });
}

// A tree location of several folders (the user content of two folders, as
// a preset node of the factory's and the user's) has no single path; what a
// scan stores inside any of its folders reaches the list shown there without
// a look-up of its own, as it does for a location of one folder.
TEST(MediaBrowserOnDisk, WhatAScanStoresInAnyFolderOfALocationReachesTheListShowingIt)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            DropZoneTesting::writeWave(world.at("more/bass.wav"), 100);
            ContentManager::instance().userContent = {world.at("content"), world.at("more")};
            OpenBrowser open(
                DiskWorld::configuration("Qeb Sound/User Content", MediaBrowserConfiguration::kDefaultFlags));
            MediaBrowserController& browser = *open.browser;
            ASSERT_TRUE(DiskWorld::waitForListed(browser, {"Drums", "Keys", "bass.wav"}))
                << DiskWorld::describe(browser);
            ASSERT_TRUE(DiskWorld::pumpUntil([&] { return browser.findValue("isBusy")->getValue() == 0; }));
            const int32 queries = browser.countQueries();

            // Forced: the folder's time may not have moved on since its look-up.
            DropZoneTesting::writeWave(world.at("more/late.wav"), 100);
            FileSystemCache::requestFolderScan(world.at("more"), true);
            EXPECT_TRUE(DiskWorld::waitForListed(browser, {"Drums", "Keys", "bass.wav", "late.wav"}))
                << DiskWorld::describe(browser);
            EXPECT_EQ(browser.countQueries(), queries) << "the list heard the notice; nothing queried again";
            open.close();
        });
}

} // namespace mediabrowserdisk

namespace mediabrowserdisk
{

// The value named so in the filter editor or its sub-editors, depth first.
UValue* searchEditorValue(FilterEditController* editor, const char8* name)
{
    if (!editor) return nullptr;
    if (UValue* own = editor->getParameters()->findValue(name)) return own;
    for (int32 i = 0; i < editor->countSubEditors(); ++i)
        if (UValue* found = searchEditorValue(editor->getSubEditor(i), name)) return found;
    return nullptr;
}

// The open runs one look-up; a search typed into the panel afterwards runs
// one more, whose result lists only what matches.
TEST(MediaBrowserOnDisk, ASearchTypedAfterTheOpenQueriesOnceMoreAndListsWhatMatches)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            OpenBrowser open(
                DiskWorld::configuration("Qeb Sound/User Content/Drums", MediaBrowserConfiguration::kDefaultFlags));
            MediaBrowserController& browser = *open.browser;
            ASSERT_TRUE(DiskWorld::waitForListed(browser, kDrums)) << DiskWorld::describe(browser);
            DiskWorld::pump();
            EXPECT_EQ(browser.countQueries(), 1);
            UValue* search = searchEditorValue(browser.getFilter()->getEditor(), "searchString");
            ASSERT_NE(search, nullptr);
            search->fromString(u"kick");
            EXPECT_TRUE(DiskWorld::waitForListed(browser, {"kick.wav"})) << DiskWorld::describe(browser);
            EXPECT_EQ(browser.countQueries(), 2);
        });
}

} // namespace mediabrowserdisk
