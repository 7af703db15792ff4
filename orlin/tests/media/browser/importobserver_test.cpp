// The import observer: which database notices count for a drop (kinds,
// stamps across the 31-bit wrap, paths named twice or in another case),
// the one "SetConfiguration" it posts to its browser once every path has
// arrived through a real media database, and its leaving the database when
// the browser or the database goes. The multi-step hook's dialog counts
// steps on its step bar.

#include "media/browser/importobserver.h"

#include "media/browser/mediabrowsercontroller.h"
#include "media/scanner/filescanner.h"

#include "browser/browsertesting.h"

#include "audio/files/audiofile.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/umultistepdialoghook.h"
#include "gui/dialogs/uprogressdialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace
{

using WzMedia::IDataBaseChangeItem;
using WzMedia::ImportObserver;

// A browser that counts the configurations posted to it.
class CountingBrowser : public WzMedia::MediaBrowserController
{
public:
    // Messages of other kinds go on to the base controller. A configuration message is reported as
    // handled even when its object is absent or of another type, but then no name is recorded, so
    // a wrong payload shows up as a missing entry in names.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("SetConfiguration")) return MediaBrowserController::notify(message);
        auto* given = dynamic_cast<WzMedia::MediaBrowserConfiguration*>(message.getObject("configuration"));
        if (given)
        {
            names.push_back(given->configurationName);
            given->releaseRef(); // handed over with the message
        }
        return true;
    }
    std::vector<std::string> names;
};

// Stands in for a database change with chosen kind, path and stamp. It inherits reference counting
// from two sides, so both the interface and CmObject must lead to one count.
class FakeChange : public IDataBaseChangeItem, public CmObject
{
public:
    FakeChange(int32 kind, const std::string& native, int32 time) : kind(kind), time(time)
    {
        // An empty string leaves path null, which is how a test makes a change that names no file.
        if (!native.empty()) path = new FNPath(FNPath::fromNative(native, FPath::kFile));
    }
    ~FakeChange() override
    {
        if (path) path->releaseRef();
    }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IDataBaseChangeItem::iid))
        {
            // The caller gets a reference of its own and must release it. The cast matters because
            // the interface part of the object need not sit at the same address as its CmObject
            // part.
            addRef();
            *obj = static_cast<IDataBaseChangeItem*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Forwarding both calls to CmObject keeps a single count, whichever base the caller holds the
    // object by.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    int32 getChangeKind() override { return kind; }
    FPath* getPath() override { return path; }
    FPath* getOldPath() override { return nullptr; }
    int32 getTime() override { return time; }
    WzMedia::IMedium* getMedium() override { return nullptr; }

    int32 kind;
    int32 time;
    FPath* path = nullptr;
};

CmArray pathsOf(const std::vector<std::string>& natives)
{
    CmArray paths(0, 10);
    // The new paths are never released here, so the array has to be their owner.
    paths.ownership = 1;
    for (const std::string& native : natives) paths.add(new FNPath(FNPath::fromNative(native, FPath::kFile)));
    return paths;
}

// Takes over the freshly made changes: the caller keeps no pointer and the returned array owns
// them.
CmArray changesOf(std::vector<FakeChange*> made)
{
    CmArray changes(0, 10);
    changes.ownership = 1;
    for (FakeChange* change : made) changes.add(change);
    return changes;
}

class ImportObserverTest : public BrowserTesting::BrowserDialogTest
{
protected:
    // Queued messages are delivered while the browser still exists, then the browser is released,
    // and the base fixture goes last. A test that releases the browser itself must set the pointer
    // to null, or it would be released twice here.
    void TearDown() override
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        if (browser) browser->releaseRef();
        BrowserDialogTest::TearDown();
    }
    // Returns an observer holding its creation reference, which registerWith takes over. A test
    // that looks at the observer after it has left the database must therefore call retain first.
    // The browser is made on the first call and reused afterwards.
    ImportObserver* make(const std::vector<std::string>& natives, int32 since)
    {
        if (!browser) browser = new CountingBrowser;
        auto* configuration = new WzMedia::MediaBrowserConfiguration("mediaBrowserTest");
        configuration->configurationName = "ImportSearch";
        CmArray paths = pathsOf(natives);
        auto* observer = new ImportObserver(browser, paths, configuration, since);
        // Drops the creation reference, so from here the configuration lives by what the observer
        // holds.
        configuration->releaseRef();
        return observer;
    }
    // Runs the queued messages at once. Both the posted configuration and the release of the
    // registration's reference take effect here, not when mediaChanged returns.
    void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    CountingBrowser* browser = nullptr;
};

// Stamps compare by their distance modulo 2^31, not by size. From 0x7FFFFFF0 to 5 is 16 + 5 = 21
// steps forward, so the change counts, although 5 is the smaller number.
TEST(ImportObserverStamps, AChangeCountsFromTheStampOnAcrossTheWrap)
{
    // The last two rows pin the limit at half the range: a distance of 0x3FFFFFFF still counts as
    // later, while 0x40000000 already reads as earlier.
    struct Case
    {
        int32 stamp, since;
        bool counts;
    } cases[] = {
        {1000, 1000, true},
        {1001, 1000, true},
        {999, 1000, false},
        // The 31-bit count wrapped between the drop and the change.
        {5, 0x7FFFFFF0, true},
        // A change from before the wrap, the drop after it.
        {0x7FFFFFF0, 5, false},
        {0x3FFFFFFF + 1000, 1000, true},
        {0x40000000 + 1000, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportObserver::isNotBefore(c.stamp, c.since), c.counts) << c.stamp << " since " << c.since;
    const int32 now = ImportObserver::currentStamp();
    EXPECT_GE(now, 0);
    // The second reading may equal the first, which passes because an equal stamp counts.
    EXPECT_TRUE(ImportObserver::isNotBefore(ImportObserver::currentStamp(), now));
}

TEST_F(ImportObserverTest, OnlyInsertsAndUpdatesFromTheDropOnRemoveAPathOnce)
{
    ImportObserver* observer = make({"/u/a.wav", "/u/b.wav"}, 5000);
    observer->registerWith(*base);

    // Older than the drop, a removal, a move, another case, a change without a path.
    CmArray ignored = changesOf({new FakeChange(IDataBaseChangeItem::kInserted, "/u/a.wav", 4999),
                                 new FakeChange(IDataBaseChangeItem::kRemoved, "/u/a.wav", 6000),
                                 new FakeChange(IDataBaseChangeItem::kMoved, "/u/a.wav", 6000),
                                 new FakeChange(IDataBaseChangeItem::kInserted, "/u/A.wav", 6000),
                                 new FakeChange(IDataBaseChangeItem::kUpdated, "", 6000)});
    // The result is the number of paths still awaited. The last four changes carry stamp 6000,
    // later than 5000, so each is refused for its kind or its path and not for its age.
    EXPECT_EQ(observer->mediaChanged(ignored), 2);

    CmArray twice = changesOf({new FakeChange(IDataBaseChangeItem::kInserted, "/u/a.wav", 6000),
                               new FakeChange(IDataBaseChangeItem::kUpdated, "/u/a.wav", 6001)});
    // The insert takes a.wav off the list and the update then finds nothing to remove. Counting
    // notices instead of paths would give 2 - 2 = 0 and post before b.wav had arrived.
    EXPECT_EQ(observer->mediaChanged(twice), 1);
    EXPECT_EQ(observer->countPending(), 1);
    EXPECT_TRUE(observer->isRegistered());
    deliver();
    EXPECT_TRUE(browser->names.empty()) << "nothing is posted while a path is awaited";

    // Needed before the last path arrives, since the registration's reference goes at the next
    // delivery and the observer is still read after that.
    observer->retain();
    // Stamp 5000 equals the drop's own stamp, so this also checks that the limit is inclusive.
    CmArray last = changesOf({new FakeChange(IDataBaseChangeItem::kUpdated, "/u/b.wav", 5000)});
    EXPECT_EQ(observer->mediaChanged(last), 0);
    EXPECT_FALSE(observer->isRegistered());
    // A late notice (the database told its copy of the list) changes nothing.
    EXPECT_EQ(observer->mediaChanged(last), 0);
    deliver();
    EXPECT_EQ(observer->getRefCount(), 1) << "the registration's reference went on the GUI thread";
    // One entry, although mediaChanged returned 0 twice: reaching zero posts once, and a later
    // call with nothing pending does not post again.
    EXPECT_EQ(browser->names, std::vector<std::string>{"ImportSearch"});
    observer->releaseRef();
}

TEST_F(ImportObserverTest, TheDatabasesNoticesOfTheDroppedFilesPostTheConfigurationOnce)
{
    std::vector<std::string> natives;
    for (const char* name : {"one.wav", "two.wav"})
    {
        natives.push_back(folder.at(name));
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a medium is made from it.
        std::ofstream(natives.back()) << "x";
    }
    // The stamp is taken before the first insert, so the changes made below are not older than the
    // drop.
    ImportObserver* observer = make(natives, ImportObserver::currentStamp());
    observer->retain();
    observer->registerWith(*base);
    for (const std::string& native : natives)
    {
        FNPath path = FNPath::fromNative(native, FPath::kFile);
        WzMedia::IMedium* medium = WzMedia::createMedium(path, false);
        ASSERT_TRUE(medium);
        base->insert(medium, true);
        // Each file causes an insert and an update, so notices outnumber paths and the single post
        // at the end means something.
        base->update(medium, true);
        medium->release();
    }
    settle();
    EXPECT_EQ(observer->countPending(), 0);
    EXPECT_FALSE(observer->isRegistered());
    deliver();
    EXPECT_EQ(observer->getRefCount(), 1);
    EXPECT_EQ(browser->names, std::vector<std::string>{"ImportSearch"});
    observer->releaseRef();
}

// Losing the browser clears the observer's pointer at once, but it stays registered until the
// database next calls it.
TEST_F(ImportObserverTest, AnObserverWhoseBrowserWentLeavesAtTheNextNotice)
{
    ImportObserver* observer = make({"/u/a.wav"}, 0);
    observer->retain();
    observer->registerWith(*base);
    // What the browser announces as it goes.
    browser->changed(2);
    EXPECT_EQ(observer->getBrowser(), nullptr);
    browser->releaseRef();
    browser = nullptr;

    CmArray unrelated = changesOf({new FakeChange(IDataBaseChangeItem::kInserted, "/u/other.wav", 10)});
    // The path is not one of those awaited, so one stays pending. The observer leaves because its
    // browser is gone, not because its list is empty.
    EXPECT_EQ(observer->mediaChanged(unrelated), 1);
    EXPECT_FALSE(observer->isRegistered());
    deliver();
    EXPECT_EQ(observer->getRefCount(), 1);
    observer->releaseRef();
}

// An observer that counts the notices it hears.
class HearingImportObserver : public ImportObserver
{
public:
    using ImportObserver::ImportObserver;
    void update(CmObject* sender, int32 code) override
    {
        // Counted before the base class acts, since that call is where the observer drops its
        // browser.
        ++heard;
        ImportObserver::update(sender, code);
    }
    int32 heard = 0;
};

// The browser leaves its dependents' entries behind as it goes, so the
// observer leaves them itself: an entry of an observer gone since would
// reach the next object made at the browser's address.
TEST_F(ImportObserverTest, AnObserverLeavesTheDependentsOfABrowserThatGoes)
{
    // Built by hand because make() creates a plain ImportObserver, which does not count what it
    // hears.
    browser = new CountingBrowser;
    auto* configuration = new WzMedia::MediaBrowserConfiguration("mediaBrowserTest");
    CmArray paths = pathsOf({"/u/a.wav"});
    auto* observer = new HearingImportObserver(browser, paths, configuration, 0);
    configuration->releaseRef();
    observer->retain();
    observer->registerWith(*base);
    browser->changed(2);
    EXPECT_EQ(observer->heard, 1);
    EXPECT_EQ(observer->getBrowser(), nullptr);
    // The same announcement again: heard would rise to 2 if the observer were still a dependent.
    browser->changed(2);
    EXPECT_EQ(observer->heard, 1) << "no dependent of the browser any more";
    browser->releaseRef();
    browser = nullptr;
    // Even an empty list of changes is enough to make it leave, with its one path still pending.
    EXPECT_EQ(observer->mediaChanged(CmArray(0, 1)), 1);
    EXPECT_FALSE(observer->isRegistered());
    deliver();
    EXPECT_EQ(observer->getRefCount(), 1);
    observer->releaseRef();
}

// Destroying the database ends the registration, and the reference that went with it is dropped at
// the next delivery.
TEST_F(ImportObserverTest, AClosingDatabaseReleasesAnObserverStillWaiting)
{
    ImportObserver* observer = make({"/u/never.wav"}, 0);
    observer->retain();
    observer->registerWith(*base);
    base.reset();
    EXPECT_FALSE(observer->isRegistered());
    deliver();
    EXPECT_EQ(observer->getRefCount(), 1);
    observer->releaseRef();
    deliver();
    // The path never arrived, so leaving this way must not post the configuration.
    EXPECT_TRUE(browser->names.empty());
}

// The hook's position, maximum and advance act on the step bar, and the same calls must leave the
// detail bar alone.
TEST(MultiStepDialogHook, CountsStepsOnTheDialogsStepBar)
{
    UMultiStepDialogHook hook(u"Copying files ...", 3, UProgressDialog::kTimeLine);
    UProgressDialog* dialog = hook.getDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isA("UMultiStepProgressDialog"));
    UValue* step = dialog->getDialogController()->findValueByTag(UProcessDialogController::kStepProgressTag);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->getMax(), 3);
    hook.advance(1);
    hook.advance(1);
    EXPECT_EQ(hook.getPosition(), 2);
    EXPECT_EQ(step->getValue(), 2);
    hook.setPosition(0);
    hook.setMinimum(0);
    // Setting the maximum changes the number of steps, from 3 to 5 here. The position was put back
    // to 0 just before, so the next advance gives step 1.
    hook.setMaximum(5);
    EXPECT_EQ(step->getMax(), 5);
    hook.advance(1);
    EXPECT_EQ(dialog->getStep(), 1);
    // The detail bar is left to the step itself.
    UValue* detail = dialog->getDialogController()->findValueByTag(UProcessDialogController::kProgressTag);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->getValue(), 0);
    hook.end();
    // After end() the hook has no dialog, so the dialog and value pointers fetched above are not
    // used again. The hook itself still accepts calls, which then do nothing.
    EXPECT_EQ(hook.getDialog(), nullptr);
    hook.advance(1);
    hook.setSteps(9);
    EXPECT_EQ(hook.getPosition(), 0) << "nothing without the dialog";
}

} // namespace
