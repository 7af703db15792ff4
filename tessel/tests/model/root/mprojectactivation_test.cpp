// The project list switching its active root: the order of the roots, what
// the listeners hear, the studio's state kept by an inactive root, the
// transport held while the switch runs, the windows, the action history and
// the current context handed over to other threads.

#include "../devices/studiotesting.h"
#include "base/actions/gactionprocessor.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmref.h"
#include "base/object/cmuid.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/ucursor.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/uwindowmanager.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/psolomanager.h"
#include "support/testpool.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mroottransport.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace StudioTesting;

namespace
{

// Writes what the transport is asked into the studio journal, so that its
// order against the devices' suspend and resume shows.
class ProjectSwitchTransport : public MRootTransport
{
public:
    bool isRecording() override { return false; }
    double getPosition() override { return 0.0; }
    void refreshLocators() override {}
    void setProjectLength(double) override {}
    bool isRunning() override { return running; }
    void start() override { journal().push_back("transport start"); }
    void stop() override { journal().push_back("transport stop"); }
    void lockCommands() override { journal().push_back("transport lock"); }
    void unlockCommands() override { journal().push_back("transport unlock"); }
    void waitForCommands() override { journal().push_back("transport wait"); }

    // Set by the test alone. stop and start write to the journal without changing it, so isRunning
    // gives the same answer throughout a switch.
    bool running = false;
};

// The controller class whose windows wait for the switch. Its own namespace
// keeps it apart from other files' stand-ins of the same name (the code under
// test knows the class by that name).
namespace SwitchTesting
{
class PTimeEditController : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PTimeEditController, CmObject)
    PTimeEditController() = default;
    PTimeEditController(const PTimeEditController&) = default;
};
} // namespace SwitchTesting

// Logs each event with the label of its root and samples states that exist just while a switch
// runs. It is not reference counted, so the fixture has to take it off the list before it goes.
class ProjectSwitchListener : public Veltraxon::IProjectNotification2
{
public:
    explicit ProjectSwitchListener(MProject& projects) : projects(projects) {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IProjectNotification2::iid))
        {
            *obj = static_cast<Veltraxon::IProjectNotification2*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void projectActivated(Veltraxon::IProject2* project) override
    {
        note("activated", project);
        // The hook runs after the entry is logged and still inside the running activation, so a
        // test can use it to call back into the project list or to look at the transport in
        // mid-switch.
        if (onActivated) onActivated();
    }
    void projectDeactivated(Veltraxon::IProject2* project) override { note("deactivated", project); }
    void projectAdded(Veltraxon::IProject2* project) override { note("added", project); }
    void projectRemoved(Veltraxon::IProject2* project) override { note("removed", project); }
    tresult canCloseProject(Veltraxon::IProject2*) override { return Veltraxon::kResultOk; }
    void projectWillActivate(Veltraxon::IProject2* project) override
    {
        note("will activate", project);
        // The solo manager's busy state and the window's lock are over by the time activateRoot
        // returns, so they are recorded here for later checks.
        soloBusy = PSoloManager::instance().isSwitchingProjects();
        if (window) windowLocked = window->isUpdateLocked();
    }

    void note(const char* what, Veltraxon::IProject2* project)
    {
        std::string name = "?";
        // The list hands out interface pointers, so each root is converted to IProject2 before the
        // comparison. A project without a label is logged as "?".
        for (auto& [root, label] : names)
            if (project == static_cast<Veltraxon::IProject2*>(root)) name = label;
        log.push_back(std::string(what) + " " + name);
    }

    MProject& projects;
    std::vector<std::pair<MRoot*, std::string>> names;
    std::vector<std::string> log;
    std::function<void()> onActivated;
    UWindow* window = nullptr;
    bool soloBusy = false;
    bool windowLocked = false;
};

class ProjectSwitchTest : public StudioTest
{
protected:
    // Prepares the two roots but adds neither to the list, so each test decides on the order of
    // adding and activating. The labels are set before any event can arrive; otherwise the log
    // would show "?".
    void SetUp() override
    {
        StudioTest::SetUp();
        MRootTransport::install(&transport);
        a = new MRoot(&documentA);
        b = new MRoot(&documentB);
        listener.names = {{a, "A"}, {b, "B"}};
        projects.addNotification(&listener);
    }

    void TearDown() override
    {
        // The listener leaves first: its hook may hold references to locals of a test body that
        // has already ended, and the removals below would otherwise still be reported to it.
        projects.removeNotification(&listener);
        for (MRoot* root : {a, b})
        {
            // Tests may leave the roots listed, removed or never added. removeRoot answers false
            // for a root that is not in the list, so the call fits each case, and the release that
            // follows gives back the reference from SetUp.
            projects.removeRoot(root);
            root->clearUpdateQueue();
            root->releaseRef();
        }
        GActionProcessor::setCurrentHistory(nullptr);
        // The installed transport is a member of this fixture, so it has to be taken out before
        // the fixture is destroyed.
        MRootTransport::install(nullptr);
        StudioTest::TearDown();
    }

    // Entries of the journal that start with the text, in order.
    static int32 indexOf(const std::string& entry)
    {
        auto found = std::find(journal().begin(), journal().end(), entry);
        return found == journal().end() ? -1 : static_cast<int32>(found - journal().begin());
    }

    // The project list is shared by the whole program, so whatever a test leaves in it would reach
    // the next one. It stands before the listener because members are initialised in this order
    // and the listener takes the reference.
    MProject& projects = *MProject::instance();
    ProjectSwitchTransport transport;
    ProjectSwitchListener listener{projects};
    // The roots are built on these documents and released in TearDown, while the documents are
    // destroyed with the fixture afterwards, so no root outlives its document.
    GDocument documentA;
    GDocument documentB;
    MRoot* a = nullptr;
    MRoot* b = nullptr;
};

} // namespace

TEST_F(ProjectSwitchTest, RootsComeToTheFrontAndListenersHearEverySwitch)
{
    EXPECT_FALSE(projects.addRoot(nullptr));
    // Menus depend on the presence of a root in the list, not on an active one: they come on with
    // the first addRoot, before anything is activated.
    EXPECT_FALSE(UWindowManager::instance()->areMenusEnabled());
    ASSERT_TRUE(projects.addRoot(a));
    EXPECT_TRUE(UWindowManager::instance()->areMenusEnabled());
    ASSERT_TRUE(projects.addRoot(b));
    EXPECT_FALSE(projects.addRoot(b));
    // A new root goes to the front of the list, so B precedes A although it was added later.
    // Activating a root moves it to the front as well, which puts A back at index 0 below.
    EXPECT_EQ(projects.getRootAt(0), b);
    EXPECT_EQ(projects.getRootAt(2), nullptr);

    EXPECT_FALSE(projects.activateRoot(nullptr));
    EXPECT_FALSE(a->hasBeenActivated());
    ASSERT_TRUE(projects.activateRoot(a));
    EXPECT_TRUE(a->hasBeenActivated());
    EXPECT_EQ(projects.getRoot(), a);
    EXPECT_TRUE(a->isActive());

    // The active root again: true, and nobody hears of it.
    const size_t heard = listener.log.size();
    EXPECT_TRUE(projects.activateRoot(a));
    EXPECT_EQ(listener.log.size(), heard);

    ASSERT_TRUE(projects.activateRoot(b));
    ASSERT_TRUE(projects.activateRoot(a));
    EXPECT_EQ(projects.getRootAt(0), a);
    EXPECT_EQ(projects.getRootAt(1), b);
    EXPECT_EQ(projects.getActiveProject(), static_cast<Veltraxon::IProject2*>(a));
    // The old root is reported as deactivated before the new one is announced and then activated.
    // The first switch has no such entry, because no root was active, and the repeated activation
    // of A left no trace.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"added A", "added B", "will activate A", "activated A",
                                                      "deactivated A", "will activate B", "activated B",
                                                      "deactivated B", "will activate A", "activated A"}));
    EXPECT_FALSE(a->isActivating());
    EXPECT_FALSE(projects.isActivating());
}

TEST_F(ProjectSwitchTest, RemovingTheActiveRootLeavesNoneActiveAndTheLastClearsProjectPresence)
{
    projects.addRoot(a);
    projects.addRoot(b);
    // B is activated before A, so it is a root that has been active before; even so, it is not
    // made active when A goes.
    projects.activateRoot(b);
    projects.activateRoot(a);
    listener.log.clear();

    MRoot stranger;
    EXPECT_FALSE(projects.removeRoot(&stranger));
    ASSERT_TRUE(projects.removeRoot(a));
    EXPECT_EQ(projects.getRoot(), nullptr);
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(projects.getRootCount(), 1);
    EXPECT_TRUE(a->isClosing());
    // Removing the active root is reported as a removal alone, without a deactivation before it.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"removed A"}));
    EXPECT_TRUE(UWindowManager::instance()->areMenusEnabled());
    // The closing root keeps no snapshot of the studio.
    EXPECT_EQ(a->getStudioAttributes(), nullptr);

    ASSERT_TRUE(projects.removeRoot(b));
    EXPECT_FALSE(UWindowManager::instance()->areMenusEnabled());
    EXPECT_FALSE(projects.removeRoot(b));
}

// A root released without removal must not stay listed or active: the list
// would point at freed memory.
TEST_F(ProjectSwitchTest, ARootReleasedWithoutRemovalLeavesTheList)
{
    // Declared ahead of the root that uses it, so that it is still alive when the root is released
    // below.
    GDocument document;
    auto* going = new MRoot(&document);
    ASSERT_TRUE(projects.addRoot(a));
    ASSERT_TRUE(projects.addRoot(going));
    projects.setActiveRoot(going);
    const int32 listed = projects.getRootCount();
    going->clearUpdateQueue();
    // This gives back the last reference, so the root's destruction itself has to take it out of
    // the list and clear the active root.
    going->releaseRef();
    EXPECT_EQ(projects.getRootCount(), listed - 1);
    EXPECT_EQ(projects.getActiveRoot(), nullptr);
    // The call on every remaining entry reaches into the object, so a pointer left behind would be
    // followed here and not just counted.
    for (int32 i = 0; i < projects.getRootCount(); ++i)
        EXPECT_TRUE(projects.getRootAt(i)->isA("MRoot"));
    EXPECT_EQ(projects.getRootAt(0), a);
    EXPECT_TRUE(projects.activateRoot(a));
}

TEST_F(ProjectSwitchTest, ActivationAndRemovalAreRefusedWhileAnActivationRuns)
{
    projects.addRoot(a);
    projects.addRoot(b);
    // Both flags start as true, so finding them false proves that the hook ran and that the list
    // refused the calls.
    bool removed = true;
    bool activated = true;
    listener.onActivated = [&]
    {
        removed = projects.removeRoot(b);
        activated = projects.activateRoot(b);
    };
    ASSERT_TRUE(projects.activateRoot(a));
    EXPECT_FALSE(removed);
    EXPECT_FALSE(activated);
    EXPECT_EQ(projects.getRootCount(), 2);
    EXPECT_EQ(projects.getRoot(), a);
}

TEST_F(ProjectSwitchTest, TheStudioStateOfAnInactiveRootComesBackAtItsNextActivationOnce)
{
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    projects.addRoot(a);
    projects.addRoot(b);
    ASSERT_TRUE(projects.activateRoot(a));
    synth->level = 7;

    journal().clear();
    ASSERT_TRUE(projects.activateRoot(b));
    // Leaving A stored the studio's state in A, with the synth at level 7. The level is then set
    // to 0 under B, so the 7 found after the return can come from nowhere but the snapshot, which
    // is used up by that activation.
    ASSERT_NE(a->getStudioAttributes(), nullptr);
    // B has no snapshot: its devices are reset.
    EXPECT_GE(indexOf("Synth reset"), 0);
    synth->level = 0;

    ASSERT_TRUE(projects.activateRoot(a));
    EXPECT_EQ(synth->level, 7);
    EXPECT_EQ(a->getStudioAttributes(), nullptr);
    EXPECT_NE(b->getStudioAttributes(), nullptr);

    // A failing restore is the activation's answer.
    synth->failLoad = true;
    // A failed restore does not undo the switch: the answer is false, yet B is the active root
    // afterwards.
    EXPECT_FALSE(projects.activateRoot(b));
    EXPECT_EQ(projects.getRoot(), b);
}

// Every activation tells the devices that the project's devices are in place
// once its tracks are connected (so a device may resolve what its restored
// state names), under the wait cursor and before the devices are refreshed;
// also when the state comes back from the project's own snapshot.
TEST_F(ProjectSwitchTest, TheDevicesHearThatTheProjectIsLoadedAfterItsStateBeforeTheirRefresh)
{
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    projects.addRoot(a);
    projects.addRoot(b);
    // The third round is the one with a snapshot: A and B are first activated without one, and
    // leaving A for B stores the state that A gets back at the end.
    for (MRoot* root : {a, b, a})
    {
        journal().clear();
        // Cleared in each round, so the depth checked below was noted in this activation and not
        // in an earlier one.
        synth->waitDepth = 0;
        ASSERT_TRUE(projects.activateRoot(root));
        const int32 loaded = indexOf("Synth loaded");
        ASSERT_GE(loaded, 0) << "the devices are told the project is loaded";
        EXPECT_EQ(std::count(journal().begin(), journal().end(), "Synth loaded"), 1);
        EXPECT_LT(loaded, indexOf("Synth refresh"));
        EXPECT_GT(synth->waitDepth, 0) << "under the wait cursor";
    }
}

TEST_F(ProjectSwitchTest, SwitchingLeavesTheModifiedStateAsItWas)
{
    projects.addRoot(a);
    projects.addRoot(b);
    // A is modified before its first activation and B never is. The three switches store and
    // restore studio state for both, and neither step may set the flag on B or clear it on A.
    a->setModified();
    projects.activateRoot(a);
    projects.activateRoot(b);
    EXPECT_TRUE(a->getRootState() & MRoot::kRootModified);
    EXPECT_FALSE(b->getRootState() & MRoot::kRootModified);
    projects.activateRoot(a);
    EXPECT_TRUE(a->getRootState() & MRoot::kRootModified);
    EXPECT_FALSE(b->getRootState() & MRoot::kRootModified);
}

TEST_F(ProjectSwitchTest, ARunningTransportIsStoppedHeldUntilTheDevicesResumeAndStartedAgain)
{
    add("Synth");
    projects.addRoot(a);
    transport.running = true;
    journal().clear();
    ASSERT_TRUE(projects.activateRoot(a));

    const int32 stop = indexOf("transport stop");
    const int32 lock = indexOf("transport lock");
    const int32 suspend = indexOf("Synth suspend");
    const int32 resume = indexOf("Synth resume");
    const int32 unlock = indexOf("transport unlock");
    const int32 start = indexOf("transport start");
    const int32 wait = indexOf("transport wait");
    // Checking the first index is enough: each later one must be greater than the one before, so
    // an entry missing from the journal, at -1, breaks the chain.
    ASSERT_GE(stop, 0);
    EXPECT_LT(stop, lock);
    EXPECT_LT(lock, suspend);
    EXPECT_LT(suspend, resume);
    EXPECT_LT(resume, unlock);
    EXPECT_LT(unlock, start);
    EXPECT_LT(start, wait);

    // A stopped transport is only held.
    transport.running = false;
    projects.addRoot(b);
    journal().clear();
    projects.activateRoot(b);
    EXPECT_EQ(indexOf("transport stop"), -1);
    EXPECT_EQ(indexOf("transport start"), -1);
    EXPECT_LT(indexOf("transport lock"), indexOf("transport unlock"));
}

TEST_F(ProjectSwitchTest, TimeEditWindowsWaitForTheSwitchAndTheSoloManagerIsBusyMeanwhile)
{
    SwitchTesting::PTimeEditController controller;
    CmObject other;
    auto* timeWindow = new UDocWindow(URect{0, 0, 100, 100}, 0, u"Arrange");
    auto* plainWindow = new UDocWindow(URect{0, 0, 100, 100}, 0, u"Other");
    // The two windows differ in their controllers' class, and that alone decides which of them is
    // held during the switch.
    timeWindow->setController(&controller);
    plainWindow->setController(&other);
    UDesktop::addWindow(timeWindow);
    UDesktop::addWindow(plainWindow);
    listener.window = timeWindow;

    projects.addRoot(a);
    ASSERT_TRUE(projects.activateRoot(a));
    EXPECT_TRUE(listener.windowLocked);
    EXPECT_FALSE(timeWindow->isUpdateLocked());
    // The held window is refreshed once when the lock ends, however much changed in between. The
    // plain window gets no refresh from the switch.
    EXPECT_EQ(timeWindow->getRefreshCount(), 1);
    EXPECT_EQ(plainWindow->getRefreshCount(), 0);
    EXPECT_TRUE(listener.soloBusy);
    EXPECT_FALSE(PSoloManager::instance().isSwitchingProjects());
    EXPECT_EQ(UWaitCursor::getDepth(), 0);

    // Both controllers live on this test's stack, so the windows pointing to them leave the
    // desktop before the test ends.
    UDesktop::removeWindow(timeWindow);
    UDesktop::removeWindow(plainWindow);
}

TEST_F(ProjectSwitchTest, TheActiveRootsHistoryIsCurrentUntilTheRootIsRemoved)
{
    projects.addRoot(a);
    projects.addRoot(b);
    ASSERT_NE(a->getActionHistory(), nullptr);
    projects.activateRoot(a);
    EXPECT_EQ(GActionProcessor::getCurrentHistory(), a->getActionHistory());
    // Removing another root leaves it.
    projects.removeRoot(b);
    EXPECT_EQ(GActionProcessor::getCurrentHistory(), a->getActionHistory());
    projects.removeRoot(a);
    // The history belongs to the root, so once the root is removed the default history takes its
    // place and later actions do not end up with a closed project.
    EXPECT_EQ(GActionProcessor::getCurrentHistory(), &GActionProcessor::getDefault());
}

TEST_F(ProjectSwitchTest, TheCurrentContextFollowsTheActiveRootAndIsCopiedWithItsOwnReference)
{
    projects.addRoot(a);
    projects.addRoot(b);
    EXPECT_EQ(projects.copyCurrentContext(), nullptr);
    ASSERT_TRUE(projects.activateRoot(a));
    MEditContext* context = projects.getCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getRoot(), a);
    EXPECT_EQ(projects.getCurrentContextOwner(), a);
    // Setting the context that is already current changes nothing and is answered with false.
    EXPECT_FALSE(projects.setCurrentContext(context));

    MPlayContext* copy = projects.copyCurrentContext();
    ASSERT_NE(copy, nullptr);
    // getCurrentContext lends its pointer, while the copy comes with a reference the caller must
    // release. That is what lets the copy still name A after the list has moved on to B's context.
    EXPECT_EQ(copy->getOwner(), a);
    // The copy outlives the context it came from.
    projects.activateRoot(b);
    EXPECT_EQ(projects.getCurrentContext()->getRoot(), b);
    EXPECT_EQ(copy->getRoot(), a);
    copy->releaseRef();

    projects.removeRoot(b);
    EXPECT_EQ(projects.getCurrentContext(), nullptr);
}

TEST_F(ProjectSwitchTest, ContextCopiesOnAnotherThreadNeverMeetAContextThatGoes)
{
    projects.addRoot(a);
    projects.addRoot(b);
    projects.activateRoot(a);
    std::atomic<bool> done{false};
    std::atomic<int32> copies{0};
    // The reader copies, uses and releases contexts without pause while the main thread replaces
    // them. Nothing is checked about the number of copies, which depends on scheduling; what
    // counts is that no copy touches a context already freed.
    std::thread reader(
        [&]
        {
            while (!done.load())
                if (MPlayContext* copy = projects.copyCurrentContext())
                {
                    if (copy->getRoot()) copies++;
                    copy->releaseRef();
                }
        });
    for (int32 i = 0; i < 200; ++i)
    {
        // Even rounds take a context of B and odd rounds one of A. The test drops its own
        // reference right after handing the context over, so the next replacement can free it just
        // as the reader asks for it.
        MEditContext* fresh = (i % 2 ? a : b)->contextFor(i % 2 ? a : b);
        projects.setCurrentContext(fresh);
        fresh->releaseRef();
    }
    // The context is cleared while the reader still runs, so it also meets an empty list. done has
    // to be set before join, or the reader would never leave its loop.
    projects.setCurrentContext(nullptr);
    done.store(true);
    reader.join();
    EXPECT_EQ(projects.getCurrentContext(), nullptr);
}

TEST_F(ProjectSwitchTest, PlugInsFindTheProjectListThroughTheHostClasses)
{
    FHostClasses::runRegistrars();
    projects.addRoot(a);
    Veltraxon::FUnknown* found = FHostClasses::getInstance(Veltraxon::IProjectInformation::iid);
    // The host classes answer with the shared project list itself, unlike the time signatures,
    // which are made anew for each request.
    ASSERT_EQ(found, static_cast<Veltraxon::IProjectInformation*>(&projects));
    auto* information = static_cast<Veltraxon::IProjectInformation*>(found);
    EXPECT_EQ(information->getProjectCount(), 1);
    EXPECT_EQ(information->getProject(0), static_cast<Veltraxon::IProject2*>(a));
}

TEST_F(ProjectSwitchTest, RootIdentifiersAreMadeOnceAndFoundByTheirBytes)
{
    projects.addRoot(a);
    projects.addRoot(b);
    EXPECT_EQ(projects.findRootByUID(nullptr), nullptr);
    EXPECT_FALSE(MProject::hasRootUID(a));
    CmUID* first = MProject::getOrCreateRootUID(a);
    ASSERT_NE(first, nullptr);
    // Asking again gives the same pointer, so an identifier stays fixed once made. hasRootUID
    // merely looks: asked before, it answered false and created nothing.
    EXPECT_EQ(MProject::getOrCreateRootUID(a), first);
    EXPECT_TRUE(MProject::hasRootUID(a));
    EXPECT_EQ(MProject::getOrCreateRootUID(nullptr), nullptr);

    // A copy at another address finds the root too, so the search compares the identifier's bytes
    // and not pointers.
    CmUID same(*first);
    EXPECT_EQ(projects.findRootByUID(&same), a);
    CmUID otherId = *MProject::getOrCreateRootUID(b);
    EXPECT_FALSE(otherId.isEqual(first));
    EXPECT_EQ(projects.findRootByUID(&otherId), b);
    CmUID unknown(1, 2, 3, 4);
    EXPECT_EQ(projects.findRootByUID(&unknown), nullptr);
}

TEST_F(ProjectSwitchTest, PoolsOfNoRootComeFirstThenThoseOfTheRootsInListOrder)
{
    projects.addRoot(a);
    projects.addRoot(b);
    auto* loose = new ModelTesting::TestPool;
    CmObject item;
    loose->addItem(&item, false);
    projects.addPool(loose);

    CmLinkedList pools;
    // The list merely refers to the pools, which stay with their roots and, for the loose one,
    // with this test.
    pools.ownership = 0;
    projects.collectPools(pools);
    ASSERT_EQ(pools.count(), 3);
    EXPECT_EQ(pools.at(0), loose);
    // B was added last and so heads the list of roots; its pool therefore comes before A's.
    EXPECT_EQ(pools.at(1), b->getPool());
    EXPECT_EQ(pools.at(2), a->getPool());
    EXPECT_EQ(projects.findPoolById(a->getPool()->getId()), a->getPool());
    EXPECT_EQ(projects.findPoolById(loose->getId()), loose);
    EXPECT_TRUE(projects.isInAnyPool(&item));
    CmObject stranger;
    EXPECT_FALSE(projects.isInAnyPool(&stranger));

    // The pool leaves the project list before the test gives back its own reference, so no search
    // can run into a pool that is gone.
    projects.removePool(loose);
    EXPECT_FALSE(projects.isInAnyPool(&item));
    loose->releaseRef();
}

namespace
{
// Tells how often the manager told it its mute.
class ProjectSwitchSoloHolder : public PSoloHandler
{
public:
    bool muteStateChanged(bool mute) override
    {
        ++told;
        return mute;
    }
    int32 told = 0;
};
} // namespace

TEST(PSoloManagerTest, HandlersRegisterOnceAndTheStudiosRefreshRecountsTheSolos)
{
    PSoloManager& manager = PSoloManager::instance();
    ProjectSwitchSoloHolder first;
    ProjectSwitchSoloHolder second;
    manager.addHandler(&first);
    // The second registration adds no second entry: the refresh below tells this handler once, and
    // one removal is enough to unregister it.
    manager.addHandler(&first);
    manager.addHandler(&second);
    EXPECT_FALSE(manager.addHandler(nullptr));

    EXPECT_FALSE(manager.setSolo(nullptr, true, 1));
    ASSERT_TRUE(manager.setSolo(&second, true, 1));
    EXPECT_TRUE(second.isSoloed());
    EXPECT_EQ(manager.getSoloCount(), 1);

    // The studio's refresh reaches the manager, which recounts and tells
    // every handler its mute anew.
    first.setSoloed(true);
    // Earlier calls may already have told the handler its mute, so the check counts from here.
    const int32 told = first.told;
    PSoloHandler::announceRefresh();
    EXPECT_EQ(manager.getSoloCount(), 2);
    EXPECT_EQ(first.told, told + 1);

    manager.setSolo(&second, false, 1);
    EXPECT_EQ(manager.getSoloCount(), 1);
    manager.deactivateAllSolo();
    EXPECT_EQ(manager.getSoloCount(), 0);
    // The manager is shared by the whole program and the handlers live on this stack, so they have
    // to be unregistered before the test ends.
    EXPECT_TRUE(manager.removeHandler(&first));
    EXPECT_TRUE(manager.removeHandler(&second));
    EXPECT_FALSE(manager.isRegistered(&first));
}

TEST_F(ProjectSwitchTest, TheGlobalTransportTakesTheActiveRootsTracksAndPlaysOnAfterTheSwitch)
{
    // SetUp installed the journal transport; with it taken out, the switch acts on the TGTransport
    // made below, as its requested states show.
    MRootTransport::install(nullptr);
    FHostClasses::runRegistrars();
    CmRef<TGTransport> global(new TGTransport);
    // Offline the transport carries its commands out at once, on this thread.
    global->setTransportState(TGTransport::kOffline);
    ASSERT_TRUE(global->start());
    ASSERT_EQ(global->getRequestedState(), TGTransport::kRequestPlay);

    projects.addRoot(a);
    projects.addRoot(b);
    int32 requestedMeanwhile = -1;
    // Taken from inside the activation, this shows the stop in the middle of the switch. After the
    // return the request is play again, because the transport had been started beforehand.
    listener.onActivated = [&] { requestedMeanwhile = global->getRequestedState(); };
    ASSERT_TRUE(projects.activateRoot(a));
    EXPECT_EQ(requestedMeanwhile, TGTransport::kRequestStop);
    Veltraxon::ITempoTrack* tempo = global->getTempoTrack();
    EXPECT_EQ(tempo, a->getTempoTrack());
    // The track getters hand out a reference, which the caller gives back; a null track is passed
    // over.
    if (tempo) tempo->release();
    Veltraxon::ISignatureTrack* signature = global->getSignatureTrack();
    EXPECT_EQ(signature, a->getSignatureTrack());
    if (signature) signature->release();
    EXPECT_EQ(global->getRequestedState(), TGTransport::kRequestPlay);
    EXPECT_FALSE(global->hasPendingCommands());

    ASSERT_TRUE(projects.activateRoot(b));
    tempo = global->getTempoTrack();
    EXPECT_EQ(tempo, b->getTempoTrack());
    if (tempo) tempo->release();

    // Without an active root the transport falls back to its own tracks.
    projects.removeRoot(b);
    tempo = global->getTempoTrack();
    // B is out of the list but still held by the fixture, so its tempo track can be compared here
    // without touching a freed root.
    EXPECT_NE(tempo, b->getTempoTrack());
    if (tempo) tempo->release();
    global->stop();
}

TEST_F(ProjectSwitchTest, AStudioSnapshotHeldElsewhereTooIsReleasedNotFreed)
{
    // A project file can name one attribute list for the devices and for a
    // second holder: the root gives back its reference at the activation
    // that uses the list, at a replacement and when it goes.
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    synth->level = 4;
    projects.addRoot(a);
    projects.addRoot(b);
    ASSERT_TRUE(projects.activateRoot(a));
    // The snapshot holds level 4, and the test keeps this reference to the end. Each later retain
    // adds one for a root to take over, so a count of 1 afterwards means that the root gave back
    // exactly its own.
    FAttributes* snapshot = a->createStudioAttributes();
    ASSERT_NE(snapshot, nullptr);
    ASSERT_TRUE(projects.activateRoot(b));
    synth->level = 0;

    snapshot->retain();
    // This replaces the snapshot A got when B was activated. The level is 0 by now, so the 4 found
    // after the activation comes from the list shared with the test.
    a->setStudioAttributes(snapshot);
    ASSERT_TRUE(projects.activateRoot(a));
    EXPECT_EQ(synth->level, 4);
    EXPECT_EQ(a->getStudioAttributes(), nullptr);
    ASSERT_EQ(snapshot->getRefCount(), 1);

    snapshot->retain();
    b->setStudioAttributes(snapshot);
    b->setStudioAttributes(nullptr);
    ASSERT_EQ(snapshot->getRefCount(), 1);

    snapshot->retain();
    // This root never joins the project list. It shows the last of the three ways: its destruction
    // releases the snapshot, whose entries the test can still read afterwards.
    auto* going = new MRoot(&documentA);
    going->setStudioAttributes(snapshot);
    going->releaseRef();
    EXPECT_EQ(snapshot->getRefCount(), 1);
    EXPECT_TRUE(snapshot->countEntries() > 0);
    snapshot->releaseRef();
}
