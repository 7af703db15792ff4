// Media put into the project: the "Edit"/"Insert" action the project window
// is asked to interpret, its rows' times at the origin (a day folded once),
// the left locator, the track flags by command name, and the refusals that
// show nothing.

#include "audio/pool/ppool.h"

#include "audio/events/pmediadescriptor.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace PoolInsertTest
{

// What the project window was asked to insert.
struct Heard
{
    std::vector<CmObject*> media;
    std::vector<double> times;
    // Stays empty when the action has no TTime under "Time", so a missing time can be told from a
    // time of 0.0.
    std::optional<double> time;
    int64 selectedTrack = -1;
    int64 newTracks = -1;
};

class InsertWindow : public UWindow
{
public:
    InsertWindow() : UWindow(URect(0, 0, 200, 100), u"Project") {}
    // Plays the project window. Messages other than "Interpret" go to the base class, and an
    // action other than "Edit"/"Insert" is turned down with false and leaves no record.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return UWindow::notify(message);
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action || !action->isAction("Edit", "Insert")) return false;
        Heard heard;
        // The rows are copied out during the call because the transfer is gone once it returns;
        // without a matrix both lists stay empty.
        if (auto* matrix = dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")))
            for (int32 i = 0; i < matrix->getTransferEvents().count(); ++i)
            {
                const MTransferEvent* row = *matrix->getTransferEvents().at(i);
                heard.media.push_back(row->getObject());
                heard.times.push_back(row->getTime());
            }
        if (auto* time = dynamic_cast<TTime*>(action->getObject("Time"))) heard.time = time->seconds();
        action->getInt("SelectedTrack", heard.selectedTrack);
        action->getInt("NewTracks", heard.newTracks);
        inserts.push_back(heard);
        return GCommandManager::answer(message, 1);
    }
    std::vector<Heard> inserts;
};

class PoolInsertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new MRoot(&document);
        pool = new PPool(root);
        // The root keeps the pool alive from here on, so the test gives up its own reference and
        // goes on using the plain pointer.
        root->setPool(pool);
        pool->releaseRef();
        // The active root and the transport device are shared by the whole process. The old ones
        // are kept so that TearDown can put them back for the tests that follow.
        before = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
        window = new InsertWindow;
        window->setModel(&document);
        UDesktop::addWindow(window);
        previousDevice = TransportDevice::getInstance();
        device = new TransportDevice;
        TransportDevice::setInstance(device);
        // The list takes over the reference that addMedium creates, so clearing it also gives up
        // the media.
        media.ownership = 1;
    }
    // Takes SetUp apart so that no shared pointer is left on a released object: the device is
    // replaced before its release, and the active root before the root goes.
    void TearDown() override
    {
        media.removeAll();
        TransportDevice::setInstance(previousDevice);
        device->releaseRef();
        if (window) UDesktop::removeWindow(window);
        MProject::instance()->setActiveRoot(before);
        root->setPool(nullptr);
        root->releaseRef();
    }

    PMediaDescriptor* addMedium(double origin)
    {
        auto* medium = new PMediaDescriptor(u"take");
        medium->setOriginTime(origin);
        media.append(medium);
        return medium;
    }
    // The project starts at `seconds` of the time code.
    void startProjectAt(double seconds)
    {
        // Rows at the origin are counted from this offset: an origin of 3605.0 in a project at
        // 3600.0 gives 5.0.
        device->setTimecodeOffset(TTime(TTimeDomain::secondsDomain, seconds));
    }

    GDocument document;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    MRoot* before = nullptr;
    InsertWindow* window = nullptr;
    TransportDevice* previousDevice = nullptr;
    TransportDevice* device = nullptr;
    CmLinkedList media;
};

TEST_F(PoolInsertTest, AtTheOriginADayOrMoreIsFoldedOnceAndAnEarlierOriginPassesOn)
{
    struct Case
    {
        const char* name;
        double projectStart;
        double origin;
        double row;
    };
    const double day = 86400.0;
    // The row is the origin less the project start, less one day when a day or more is left. Two
    // days and 5 s is 172805, and one fold leaves 86405, still over a day. An origin of 10 against
    // a start of 3600 gives -3590 and is not raised to 0.
    const Case cases[] = {
        {"23:59:50 in a project at 00:00:00", 0.0, day - 10.0, day - 10.0},
        {"exactly a day", 0.0, day, 0.0},
        {"a day and 30 s", 0.0, day + 30.0, 30.0},
        {"two days: folded only once", 0.0, 2 * day + 5.0, day + 5.0},
        {"after a project start of 01:00:00", 3600.0, 3605.0, 5.0},
        {"before the project start", 3600.0, 10.0, 10.0 - 3600.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Window and list outlive a case, so both are emptied; otherwise the size checks below
        // would count earlier cases as well.
        window->inserts.clear();
        media.removeAll();
        startProjectAt(c.projectStart);
        addMedium(c.origin);
        ASSERT_TRUE(PPool::insertIntoProject(pool, "Media", "Insert into Project at Origin", media, false));
        ASSERT_EQ(window->inserts.size(), 1u);
        const Heard& heard = window->inserts[0];
        ASSERT_EQ(heard.times.size(), 1u);
        EXPECT_DOUBLE_EQ(heard.times[0], c.row);
        EXPECT_EQ(heard.time, 0.0) << "the rows carry the origins";
        EXPECT_EQ(heard.selectedTrack, 1);
        EXPECT_EQ(heard.newTracks, -1);
    }
}

TEST_F(PoolInsertTest, TheCommandNameDecidesTimeAndTracks)
{
    // The pool is never handed this object, yet its left locator, 12.5, has to turn up as the
    // insert time. The right locator at 20.0 must show up nowhere.
    auto* transport = new TGTransport;
    transport->setLocators(TTime(TTimeDomain::secondsDomain, 12.5), TTime(TTimeDomain::secondsDomain, 20.0));
    PMediaDescriptor* first = addMedium(40.0);
    PMediaDescriptor* second = addMedium(50.0);
    struct Case
    {
        const char* name;
        std::optional<double> time;
        int64 selectedTrack;
        int64 newTracks;
        std::vector<double> rows;
    };
    // Only the origin command gives the rows their own times; for the others the rows are 0.0 and
    // the action's time, if there is one, says where. Upper and lower case count: the lower-case
    // origin name is handled like the cursor command, without a time. "On new track" swaps the two
    // track values from 1 and -1 to -1 and 1.
    const Case cases[] = {
        {"Insert into Project at Origin", 0.0, 1, -1, {40.0, 50.0}},
        {"Insert into Project at Left Locator", 12.5, 1, -1, {0.0, 0.0}},
        {"Insert on new track into Project at Left Locator", 12.5, -1, 1, {0.0, 0.0}},
        {"Insert into Project at Cursor", std::nullopt, 1, -1, {0.0, 0.0}},
        {"insert into project at origin", std::nullopt, 1, -1, {0.0, 0.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        window->inserts.clear();
        // The same two media serve in each case, so an insert must leave the list as it was.
        ASSERT_TRUE(PPool::insertIntoProject(pool, "Media", c.name, media, false));
        ASSERT_EQ(window->inserts.size(), 1u);
        const Heard& heard = window->inserts[0];
        EXPECT_EQ(heard.media, (std::vector<CmObject*>{first, second})) << "one row each, in list order";
        EXPECT_EQ(heard.times, c.rows);
        EXPECT_EQ(heard.time, c.time);
        EXPECT_EQ(heard.selectedTrack, c.selectedTrack);
        EXPECT_EQ(heard.newTracks, c.newTracks);
    }
    EXPECT_EQ(first->getRefCount(), 1) << "the transfer is gone after the call";

    // The action's names are the command's.
    window->inserts.clear();
    auto* action = new GAction("Media", "Insert on new track into Project at Left Locator");
    EXPECT_TRUE(PPool::executeInsertCommand(pool, action, media, false));
    action->releaseRef();
    ASSERT_EQ(window->inserts.size(), 1u);
    EXPECT_EQ(window->inserts[0].newTracks, 1);
    transport->releaseRef();
}

TEST_F(PoolInsertTest, WithoutRootMediaOrWindowNothingIsAskedAndTheAnswerIsFalse)
{
    addMedium(0.0);
    const char* name = "Insert into Project at Left Locator";
    EXPECT_TRUE(PPool::insertIntoProject(pool, "Media", name, media, true));
    EXPECT_TRUE(window->inserts.empty()) << "only asked";

    // No pool: the open project's root is taken.
    EXPECT_TRUE(PPool::insertIntoProject(nullptr, "Media", name, media, false));
    EXPECT_EQ(window->inserts.size(), 1u);
    window->inserts.clear();

    CmLinkedList none;
    EXPECT_FALSE(PPool::insertIntoProject(pool, "Media", name, none, true));
    EXPECT_FALSE(PPool::insertIntoProject(pool, "Media", name, none, false));

    // A pool without a root and no open project.
    PPool loose;
    // A null pool falls back on the active root, as the call further up shows, so that root has to
    // be cleared before a refusal can be expected.
    MProject::instance()->setActiveRoot(nullptr);
    EXPECT_FALSE(PPool::insertIntoProject(&loose, "Media", name, media, true));
    EXPECT_FALSE(PPool::insertIntoProject(nullptr, "Media", name, media, false));
    MProject::instance()->setActiveRoot(root);

    UDesktop::removeWindow(window);
    // Keeps TearDown from removing the window a second time.
    window = nullptr;
    EXPECT_FALSE(PPool::insertIntoProject(pool, "Media", name, media, true)) << "no project window";
    EXPECT_FALSE(PPool::insertIntoProject(pool, "Media", name, media, false));
}

TEST(PoolOriginTime, EachKindGivesItsOwnOrigin)
{
    PMediaDescriptor medium;
    medium.setOriginTime(7.25);
    // 7.25 has an exact binary form, so plain equality holds. An object that is no medium, or
    // null, counts as origin 0.0 instead of failing.
    EXPECT_EQ(PPool::getOriginTime(&medium), 7.25);
    CmObject plain;
    EXPECT_EQ(PPool::getOriginTime(&plain), 0.0);
    EXPECT_EQ(PPool::getOriginTime(nullptr), 0.0);
}

} // namespace PoolInsertTest
