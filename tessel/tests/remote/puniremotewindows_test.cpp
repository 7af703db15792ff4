// The generic remote's status and setup windows on the headless display: the
// setup toggle, the one setup window of all remotes, the shared positions
// kept per device, the device window the studio lists, the windows closed
// with their remote, and the radio-group value.
#include "remotetesting.h"

#include "base/messages/fmessage.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/windows/udesktop.h"
#include "model/devices/studio/pdevicepanel.h"
#include "base/files/fnfilesystem.h"
#include "platform/files/standardfolders.h"
#include "midi/pmididevice.h"
#include "remote/pquickcontrolremote.h"
#include "remote/puniremote.h"
#include "testsupport/testsupport.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/puniremotepanels.h"
#include "remote/puniremotewindows.h"
#include "remote/remotetext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RemoteTesting;
using RemoteText::utf8Of;

namespace
{

// Fixture for the headless tests. Remotes made with addRemote stay in the studio until TearDown
// removes them, so a test that removes one itself has to take it out of the list first.
class RemoteWindows : public RemoteStudioTest
{
protected:
    void SetUp() override
    {
        RemoteStudioTest::SetUp();
        // The two locations are shared by all remotes and outlive a test, so they go back to 50,
        // 50 here; otherwise a window moved in one test would shift the start positions of the
        // next.
        UniRemoteWindows::statusWindowLocation() = UPoint(50, 50);
        UniRemoteWindows::setupWindowLocation() = UPoint(50, 50);
    }
    void TearDown() override
    {
        // The remotes go while the studio still exists, and the idle pass lets pending work finish
        // before the check that no setup window has outlived its remote.
        for (PUniRemote* remote : remotes) studio->removeDevice(remote);
        idlePass();
        EXPECT_EQ(PUniRemoteSetupWindow::getOpen(), nullptr);
        RemoteStudioTest::TearDown();
    }
    // The remote joins the studio first and only then activates its ports, which is also the step
    // that reads stored window positions back. The check on addDevice is an EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    PUniRemote* addRemote(const char* base)
    {
        auto* remote = new PUniRemote(uniqueName(base).c_str());
        EXPECT_TRUE(studio->addDevice(remote, 0));
        remote->activatePorts();
        remote->reset();
        remotes.push_back(remote);
        return remote;
    }
    PUniRemoteStatusWindow* statusOf(PUniRemote* remote)
    {
        // createView hands back a plain CmObject, so the class is asked before the cast; a missing
        // or different view gives null, which the tests can assert on.
        CmObject* made = remote->createView(PUniRemote::kStatusViewKind, 0);
        return made && made->isA("PUniRemoteStatusWindow") ? static_cast<PUniRemoteStatusWindow*>(made) : nullptr;
    }
    // The toggle tells its change at once.
    static void toggle(PUniRemoteStatusWindow* status, int32 on) { status->getSetupToggle()->setValue(on); }
    static UPoint positionOf(UWindow* window)
    {
        UPoint at;
        window->getPosition(at);
        return at;
    }

    // The remotes TearDown still has to remove from the studio.
    std::vector<PUniRemote*> remotes;
};

} // namespace

TEST_F(RemoteWindows, AFirstStartShowsBothWindowsAt50And50WithTheirTitles)
{
    PUniRemote* remote = addRemote("Window Remote");
    PUniRemoteStatusWindow* status = statusOf(remote);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(statusOf(remote), status) << "made once and kept";
    EXPECT_EQ(positionOf(status).x, 50);
    EXPECT_EQ(positionOf(status).y, 50);
    EXPECT_EQ(utf8Of(status->getTitle()), remote->getDeviceName());
    ASSERT_NE(status->getBankMenu(), nullptr);
    // Addresses are compared, not numbers: the menu has to work on the remote's own bank value, so
    // that a choice in the menu is a change of the remote.
    EXPECT_EQ(status->getBankMenu()->getValue(), &remote->getBankValue());

    toggle(status, 1);
    PUniRemoteSetupWindow* setup = PUniRemoteSetupWindow::getOpen();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getRemote(), remote);
    EXPECT_EQ(positionOf(setup).x, 50);
    EXPECT_EQ(positionOf(setup).y, 50);
    EXPECT_EQ(utf8Of(setup->getTitle()), remote->getDeviceName() + " Setup");
    // The setup view: the port selection above the table panel above the
    // bank panel.
    UView* container = setup->getFirstSubView();
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(container->isA("PUniRemoteContainerView"));
    UView* ports = container->getFirstSubView();
    ASSERT_NE(ports, nullptr);
    ASSERT_TRUE(ports->isA("PMidiSetupView"));
    EXPECT_EQ(static_cast<PMidiSetupView*>(ports)->getDevice(), remote);
    UView* first = container->getNextSubView(ports);
    ASSERT_NE(first, nullptr);
    EXPECT_LE(ports->getFrameRect().bottom, first->getFrameRect().top);
    EXPECT_TRUE(first->isA("PUniCtrlEntryListView"));
    UView* second = container->getNextSubView(first);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isA("PUniBankEntryListView"));
    // Bottom of the upper panel at or above the top of the lower one: the panels may touch but not
    // overlap.
    EXPECT_LE(first->getFrameRect().bottom, second->getFrameRect().top);
    EXPECT_NE(remote->getControlMap()->getLearnRecord(), nullptr) << "the setup view installs a learn record";
    toggle(status, 0);
    EXPECT_EQ(PUniRemoteSetupWindow::getOpen(), nullptr);
}

TEST_F(RemoteWindows, TheToggleFrontsTheOpenSetupWindowEvenForAnotherRemoteAndTheCloseBoxTurnsItOff)
{
    PUniRemote* one = addRemote("Front Remote");
    PUniRemote* two = addRemote("Other Remote");
    PUniRemoteStatusWindow* first = statusOf(one);
    PUniRemoteStatusWindow* second = statusOf(two);
    toggle(first, 1);
    PUniRemoteSetupWindow* open = PUniRemoteSetupWindow::getOpen();
    ASSERT_NE(open, nullptr);
    // Taken before the second toggle, so the later comparison sees only the raising that toggle
    // causes.
    const int32 fronted = open->getFrontCount();
    toggle(second, 1);
    EXPECT_EQ(PUniRemoteSetupWindow::getOpen(), open) << "no second setup window";
    EXPECT_EQ(open->getRemote(), one);
    EXPECT_GT(open->getFrontCount(), fronted);

    // The close box: the window goes and the toggle that opened it goes off.
    EXPECT_TRUE(open->close());
    EXPECT_EQ(PUniRemoteSetupWindow::getOpen(), nullptr);
    // The window belongs to the first remote although the second one's toggle was used last, so it
    // is the first toggle that has to fall back to 0.
    EXPECT_EQ(first->getSetupToggle()->getValue(), 0);
}

TEST_F(RemoteWindows, PositionsAreKeptWhenAShownWindowGoesAndReadBackPerDevice)
{
    PUniRemote* remote = addRemote("Position Remote");
    PUniRemoteStatusWindow* status = statusOf(remote);
    // The window is really shown here because its position is kept only when a visible window
    // goes; the last part of this test shows the opposite case.
    status->show();
    toggle(status, 1);
    PUniRemoteSetupWindow* setup = PUniRemoteSetupWindow::getOpen();
    ASSERT_NE(setup, nullptr);
    // Four different numbers, so a mix-up of the two windows or of x and y would show in the
    // checks.
    setup->setPosition(Veltraxon::Point(300, 200));
    status->setPosition(Veltraxon::Point(120, 80));
    // Two ways for a window to go, closing and hiding, and both have to write the shared location.
    setup->close();
    status->hide();
    EXPECT_EQ(UniRemoteWindows::setupWindowLocation().x, 300);
    EXPECT_EQ(UniRemoteWindows::setupWindowLocation().y, 200);
    EXPECT_EQ(UniRemoteWindows::statusWindowLocation().x, 120);
    EXPECT_EQ(UniRemoteWindows::statusWindowLocation().y, 80);

    // Stored in the device's group, read back at its next activation.
    remote->storeDeviceSettings();
    // Back to the defaults, so that 120 and 200 can only come from the stored group after the next
    // activation.
    UniRemoteWindows::statusWindowLocation() = UPoint(50, 50);
    UniRemoteWindows::setupWindowLocation() = UPoint(50, 50);
    // Deactivation closes the status window, so the old status pointer must not be used after this
    // line; it is fetched again below.
    remote->deactivatePorts();
    remote->activatePorts();
    EXPECT_EQ(UniRemoteWindows::statusWindowLocation().x, 120);
    EXPECT_EQ(UniRemoteWindows::setupWindowLocation().y, 200);
    // A hidden window moved programmatically keeps nothing.
    status = statusOf(remote);
    // This new status window has not been shown, so 400 is dropped and the 120 read back from the
    // group stays.
    status->setPosition(Veltraxon::Point(400, 400));
    status->hide();
    EXPECT_EQ(UniRemoteWindows::statusWindowLocation().x, 120);
}

TEST_F(RemoteWindows, TheStatusWindowIsTheStudiosDeviceWindowUnderTheRemotesName)
{
    PUniRemote* remote = addRemote("Listed Remote");
    const int32 index = studio->findDevicePanel(remote->getDeviceName().c_str());
    ASSERT_GE(index, 0);
    // The panel list has to open the very window the remote holds, not a second one made for the
    // studio.
    UWindow* window = studio->toggleDevicePanel(index);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, remote->getStatusWindow());
    EXPECT_TRUE(window->isA("UPanel"));
    remote->deactivatePorts();
    // A negative index means that the studio no longer lists a window under this name.
    EXPECT_LT(studio->findDevicePanel(remote->getDeviceName().c_str()), 0);
    EXPECT_EQ(remote->getStatusWindow(), nullptr) << "deactivation closes the status window";
}

TEST_F(RemoteWindows, ARemoteThatGoesClosesItsWindows)
{
    PUniRemote* remote = addRemote("Going Remote");
    // The test removes the remote itself, so TearDown must not find it in the list and remove it a
    // second time.
    remotes.clear();
    PUniRemoteStatusWindow* status = statusOf(remote);
    toggle(status, 1);
    ASSERT_NE(PUniRemoteSetupWindow::getOpen(), nullptr);
    // Removed while its windows are open: nothing points at it afterwards.
    studio->removeDevice(remote);
    idlePass();
    EXPECT_EQ(PUniRemoteSetupWindow::getOpen(), nullptr);
}

TEST_F(RemoteWindows, TheQuickRemotesSetupViewHasNoBankPanelAndNoLearnRecord)
{
    // The quick remote keeps its controls in the settings folder.
    QuivraTesting::TempFolder settings("quickwindows");
    QuivraTesting::ScopedStandardFolders folders;
    ASSERT_TRUE(folders.set(Platform::kSettingsFolder, settings.get().string()));
    // A file system is made only if none exists yet. In that case the test holds the reference and
    // releases it at the end; otherwise the pointer is null and the existing instance is left
    // alone.
    FNFileSystem* files = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    groups.push_back(PQuickControlRemote::kRemoteName);
    // Made without addRemote and so not in the remotes list: this test has to deactivate and
    // remove it itself.
    auto* quick = new PQuickControlRemote;
    ASSERT_TRUE(studio->addDevice(quick, 0));
    quick->activatePorts();
    EXPECT_LT(studio->findDevicePanel(quick->getDeviceName().c_str()), 0) << "no status window";
    // Noted before the view is made, so the comparison below shows that making the view left the
    // record as it was, whether or not there was one.
    UniControlData* record = quick->getControlMap()->getLearnRecord();
    auto* view = static_cast<UView*>(quick->createView(PUniRemote::kSetupViewKind, 0));
    ASSERT_NE(view, nullptr);
    // The port selection and the table panel, nothing else.
    std::vector<UView*> children;
    for (UView* child : view->subViews()) children.push_back(child);
    ASSERT_EQ(children.size(), 2u);
    ASSERT_TRUE(children[0]->isA("PMidiSetupView"));
    EXPECT_EQ(static_cast<PMidiSetupView*>(children[0])->getDevice(), quick);
    ASSERT_TRUE(children[1]->isA("PUniCtrlEntryListView"));
    EXPECT_EQ(static_cast<PUniCtrlEntryListView*>(children[1])->getButton(PUniCtrlEntryListView::kAdd), nullptr);
    EXPECT_EQ(quick->getControlMap()->getLearnRecord(), record) << "no fresh learn record";
    // The view was made without a window around it, so the test releases it, and does so while its
    // device still exists.
    view->releaseRef();
    quick->deactivatePorts();
    studio->removeDevice(quick);
    if (files) files->releaseRef();
    folders.restore();
}

TEST(PUniRemoteContainerView, ApplyReachesEveryPanelAndChangesArePassedOn)
{
    auto* container = new PUniRemoteContainerView(URect(0, 0, 100, 100));
    struct Panel : UView
    {
        explicit Panel(int32& count) : UView(URect(0, 0, 10, 10)), count(count) {}
        bool notify(FMessage& message) override
        {
            // Both panels count into the same variable, and both answer false. A total of 2
            // therefore shows that a false answer does not stop the round, and the container's own
            // true does not depend on the panels.
            if (message.isMessage("Apply")) ++count;
            return false;
        }
        int32& count;
    };
    int32 applied = 0;
    auto* a = new Panel(applied);
    container->addView(a);
    container->addView(new Panel(applied));
    FMessage apply("Apply");
    EXPECT_TRUE(container->notify(apply));
    EXPECT_EQ(applied, 2);
    FMessage other("Other");
    EXPECT_FALSE(container->notify(other));
    struct Heard : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } heard;
    // The listener hears the container, while the change comes from panel a: code 1 can only
    // arrive if the container passes it on. It is looked for after an idle pass, and exactly one
    // entry means it came once.
    container->addDependent(&heard);
    a->changed(1);
    idlePass();
    EXPECT_EQ(heard.codes, (std::vector<int32>{1}));
    // The listener lives on the stack, so it is taken off before the container goes.
    container->removeDependent(&heard);
    container->releaseRef();
}

TEST(PRemoteRadioGroup, ChoicesFollowTheGroupAndAChosenOneStaysChosen)
{
    PRemoteRadioGroup group("Mode");
    EXPECT_EQ(group.getValue(), -1);
    EXPECT_EQ(group.getSelected(), -1);
    // Choices are numbered in the order they are added: Off is 0, Slow 1 and Fast 2, which makes
    // the maximum 2. Slow comes with true, so the selection and the value both move from -1 to 1.
    group.addChoice("Off", false);
    group.addChoice("Slow", true);
    group.addChoice("Fast", false);
    EXPECT_EQ(group.getMax(), 2);
    EXPECT_EQ(group.getSelected(), 1);
    EXPECT_EQ(group.getValue(), 1);
    EXPECT_EQ(group.findChoice("Slow")->getValue(), 1);
    EXPECT_EQ(group.findChoice("Nothing"), nullptr);

    // A click on the chosen choice keeps it chosen.
    UValue* slow = group.findChoice("Slow");
    slow->setValue(0);
    EXPECT_EQ(slow->getValue(), 1);
    EXPECT_EQ(group.getValue(), 1);

    // Another choice switches the others off.
    EXPECT_TRUE(group.selectByName("Fast"));
    EXPECT_EQ(group.getValue(), 2);
    EXPECT_EQ(slow->getValue(), 0);
    EXPECT_EQ(group.findChoice("Fast")->getValue(), 1);

    // select(-1) only clears the selection; out of range fails.
    EXPECT_TRUE(group.select(-1));
    EXPECT_EQ(group.getSelected(), -1);
    // Selection and value are separate: the selection is now -1, but the value keeps the 2 of
    // Fast.
    EXPECT_EQ(group.getValue(), 2);
    EXPECT_FALSE(group.select(3));
    EXPECT_FALSE(group.select(-2));
    EXPECT_TRUE(group.select(0));
    EXPECT_EQ(group.getValue(), 0);

    // Setting the number directly works like choosing: 1 turns Slow on, and Off, chosen just
    // before, goes to 0.
    group.setValue(1);
    EXPECT_EQ(group.getValue(), 1);
    EXPECT_EQ(group.findChoice("Off")->getValue(), 0);
}

TEST(PRemoteRadioGroup, ATargetIsMirroredAndADisabledTargetRefusesASwitchWhenAsked)
{
    // The same steps run with a fresh group for both settings; they differ only once the target is
    // disabled.
    for (bool refuse : {false, true})
    {
        PRemoteRadioGroup group("Target");
        group.addChoice("A", true);
        group.addChoice("B", false);
        UIntValue target(0, 1);
        // With immediate notification the group follows within setValue, so no idle pass is needed
        // before the checks.
        target.setImmediateNotify(true);
        group.setTarget(&target, true, refuse);
        EXPECT_EQ(group.getTarget(), &target);
        // The group follows the target.
        target.setValue(1);
        EXPECT_EQ(group.getValue(), 1) << refuse;
        // A choice sets the target.
        group.selectByName("A");
        EXPECT_EQ(target.getValue(), 0) << refuse;

        target.setEnabled(false);
        UValue* b = group.findChoice("B");
        b->setValue(1);
        // A was chosen last, so the group stands at 0. With refuse set, the click on B is undone
        // and both values stay 0; without it B is chosen and the group goes to 1 although the
        // target is disabled.
        EXPECT_EQ(b->getValue(), refuse ? 0 : 1) << refuse;
        EXPECT_EQ(group.getValue(), refuse ? 0 : 1) << refuse;
        // Locals are destroyed in reverse order, target before group, so the group lets go of the
        // target while it still exists.
        group.clearTarget();
        EXPECT_EQ(group.getTarget(), nullptr);
    }
}
