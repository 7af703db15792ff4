// The browser's observed result list: it hears the media database from
// startObserving until it is destroyed, a report only queues (whatever
// thread makes it), and the GUI thread's idle pass applies what is queued
// and announces 101 once when the list changed, never when it did not.

#include "media/browser/observedmedialist.h"

#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"

#include "attributes/attributetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

WzMedia::PMedium* observedMedium(const std::string& path, const char16* style)
{
    auto* attributes = new WzMedia::PAttributes;
    auto* file = new FNPath(FNPath::fromNative(path, FPath::kFile));
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
    std::u16string name(path.begin() + static_cast<long>(path.rfind('/') + 1), path.end());
    attributes->setAttribute("FileName", Variant(name.c_str()), 0);
    attributes->setAttribute("MusicalStyle", Variant(style), 0);
    auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    return medium;
}

// Records the notices of the list: each code and whether it came on the
// GUI thread.
class ListDependent : public CmObject
{
public:
    using CmObject::update;
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code != ObservedMediaList::kDatabaseChanges) return;
        ++announced;
        onGuiThread = onGuiThread && std::this_thread::get_id() == guiThread;
    }
    CmObject* clone() const override { return nullptr; }

    std::thread::id guiThread = std::this_thread::get_id();
    int announced = 0;
    bool onGuiThread = true;
};

class ObservedMediaListTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        WzMedia::createMediaResultLimit();
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo",
                                   folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        dependent = new ListDependent;
    }
    void TearDown() override
    {
        dependent->releaseRef();
        base.reset();
        Platform::setVolumeSources("", "");
        WzMedia::releaseMediaResultLimit();
        StandardRegistry::TearDown();
    }
    // A list of the folder "/m" showing what is "Rock".
    ObservedMediaList* makeList()
    {
        auto* list = new ObservedMediaList;
        list->setDatabase(base.get());
        FNPath location = FNPath::fromNative("/m", FPath::kFolder);
        list->setLocation(static_cast<FPath*>(location.clone()));
        list->getLocation()->releaseRef();
        list->setFilter(
            new WzMedia::Condition("MusicalStyle", Variant(u"Rock"), WzMedia::Condition::kEquals, false));
        list->getFilter()->releaseRef();
        return list;
    }
    // One report of the writer: an update of the path in that style.
    void report(const std::string& path, const char16* style)
    {
        CmArray changes(0, 4);
        changes.ownership = 1;
        WzMedia::PMedium* medium = observedMedium(path, style);
        changes.add(new WzMedia::UpdateWork(medium, base->getVolumes(), true));
        medium->release();
        base->notifyObservers(changes);
    }
    void reportFromAnotherThread(const std::string& path, const char16* style)
    {
        std::thread writer([&] { report(path, style); });
        writer.join();
    }
    // What the GUI thread's idle pass does for the list.
    static void idlePass()
    {
        FMessenger::instance()->deliverMessages();
        FDependencies::instance()->flushDeferred();
    }
    static std::vector<std::string> shown(ObservedMediaList& list)
    {
        std::vector<std::string> paths;
        for (int32 i = 0; i < list.count(); ++i)
            paths.push_back(WzMedia::MediaItem::pathKeyOf(list.itemAt(i)->getAttributes()));
        return paths;
    }

    QuivraTesting::TempFolder folder{"observedlist"};
    std::unique_ptr<WzMedia::MediaBase> base;
    ListDependent* dependent = nullptr;
};

TEST_F(ObservedMediaListTest, ItHearsTheDatabaseFromStartObservingUntilItIsDestroyed)
{
    ObservedMediaList* list = makeList();
    EXPECT_FALSE(list->isObserving());
    report("/m/before.wav", u"Rock");
    idlePass();
    EXPECT_EQ(list->count(), 0) << "not observing yet";

    ASSERT_TRUE(list->startObserving(base.get()));
    EXPECT_TRUE(list->isObserving());
    EXPECT_TRUE(list->startObserving(base.get())) << "a second call changes nothing";
    report("/m/after.wav", u"Rock");
    idlePass();
    EXPECT_EQ(shown(*list), std::vector<std::string>{"/m/after.wav"});

    // A copy shows the same but hears nothing: it was never registered.
    auto* copy = static_cast<ObservedMediaList*>(list->clone());
    EXPECT_STREQ(copy->className(), "ObservedMediaList");
    EXPECT_TRUE(copy->isA("WzMedia::MediaList"));
    EXPECT_FALSE(copy->isObserving());
    EXPECT_EQ(shown(*copy), std::vector<std::string>{"/m/after.wav"});
    report("/m/copy.wav", u"Rock");
    idlePass();
    EXPECT_EQ(copy->count(), 1);
    EXPECT_EQ(list->count(), 2);
    copy->releaseRef();

    // Gone, it is no longer told; another list still is.
    ObservedMediaList* other = makeList();
    ASSERT_TRUE(other->startObserving(base.get()));
    list->releaseRef();
    report("/m/later.wav", u"Rock");
    idlePass();
    EXPECT_EQ(shown(*other), std::vector<std::string>{"/m/later.wav"});

    // A database that closes first leaves nothing to unregister from.
    base.reset();
    EXPECT_FALSE(other->isObserving());
    other->releaseRef();
}

TEST_F(ObservedMediaListTest, TheGuiThreadAppliesReportsAndAnnouncesOnlyAChange)
{
    ObservedMediaList* list = makeList();
    list->addDependent(dependent);
    ASSERT_TRUE(list->startObserving(base.get()));

    // Outside the filter and not shown: nothing changes, nothing is said.
    reportFromAnotherThread("/m/jazz.wav", u"Jazz");
    idlePass();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(dependent->announced, 0);

    // A report is only queued, on the writer's thread or on this one.
    reportFromAnotherThread("/m/a.wav", u"Rock");
    EXPECT_EQ(list->count(), 0);
    report("/m/b.wav", u"Rock");
    EXPECT_EQ(list->count(), 0);
    idlePass();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(dependent->announced, 1) << "one notice for everything one pass took in";
    EXPECT_TRUE(dependent->onGuiThread);
    idlePass();
    EXPECT_EQ(dependent->announced, 1);

    // A shown medium that leaves the filter changes the list.
    reportFromAnotherThread("/m/a.wav", u"Jazz");
    idlePass();
    EXPECT_EQ(shown(*list), std::vector<std::string>{"/m/b.wav"});
    EXPECT_EQ(dependent->announced, 2);
    EXPECT_TRUE(dependent->onGuiThread);

    list->removeDependent(dependent);
    list->releaseRef();
}

// Under the thread sanitizer: the writer reports while the GUI thread runs
// its idle passes and reads the items as drawing does.
TEST_F(ObservedMediaListTest, TheWriterReportsWhileTheGuiThreadReadsTheList)
{
    ObservedMediaList* list = makeList();
    list->addDependent(dependent);
    ASSERT_TRUE(list->startObserving(base.get()));
    constexpr int kReports = 40;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < kReports; ++i)
                report("/m/" + std::to_string(i) + ".wav", u"Rock");
            done = true;
        });
    size_t drawn = 0;
    while (!done || list->count() < kReports)
    {
        idlePass();
        for (const std::string& path : shown(*list))
            drawn += path.size();
        if (done && list->count() < kReports &&
            !FMessenger::instance()->hasMessages(static_cast<CmObject*>(list)))
            break;
    }
    writer.join();
    idlePass();
    EXPECT_EQ(list->count(), kReports);
    EXPECT_GT(drawn, 0u);
    EXPECT_GE(dependent->announced, 1);
    EXPECT_TRUE(dependent->onGuiThread);
    list->removeDependent(dependent);
    list->releaseRef();
}

// The database tells its observers without holding them: lists that go
// while the writer reports must never be reached once they are gone (the
// sanitizers see any use of a destroyed list).
TEST_F(ObservedMediaListTest, ListsComeAndGoWhileTheWriterReports)
{
    ObservedMediaList* kept = makeList();
    ASSERT_TRUE(kept->startObserving(base.get()));
    constexpr int kLists = 60;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; !done; ++i)
                report("/m/" + std::to_string(i % 8) + ".wav", u"Rock");
        });
    for (int i = 0; i < kLists; ++i)
    {
        ObservedMediaList* list = makeList();
        ASSERT_TRUE(list->startObserving(base.get()));
        if (i % 2)
        {
            // As the forgetter lets go: on a thread of its own.
            std::thread forgetter([list] { list->releaseRef(); });
            forgetter.join();
        }
        else
            list->releaseRef();
        idlePass();
    }
    done = true;
    writer.join();
    idlePass();
    EXPECT_EQ(kept->count(), 8);
    kept->releaseRef();
}

} // namespace
