// The studio: adding under unique titles, removing, finding, creating through
// the interface, starting and stopping, opening, detection, messages and the
// device panels.

#include "base/actions/gaction.h"
#include "base/components/fapplicationhooks.h"
#include "base/notify/fhostclasses.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "gui/windows/uwindowmanager.h"
#include "model/devices/channels/psolohandler.h"
#include "model/devices/channels/psolomanager.h"
#include "studiotesting.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;
using namespace StudioTesting;

namespace
{

std::string titleOf(PDevice* device)
{
    return text8(device->getTitleString());
}

int32 countIn(const std::vector<std::string>& entries, const std::string& entry)
{
    return static_cast<int32>(std::count(entries.begin(), entries.end(), entry));
}

// Records the start-up status.
class StatusHooks : public FApplicationHooks
{
public:
    StatusHooks() : previous(FApplicationHooks::current()) { FApplicationHooks::install(this); }
    ~StatusHooks() { FApplicationHooks::install(previous); }
    StatusHooks(const StatusHooks&) = delete;
    StatusHooks& operator=(const StatusHooks&) = delete;
    void showStartStatus(const char16_t* text) override { shown.emplace_back(text); }
    std::vector<std::u16string> shown;

private:
    FApplicationHooks* previous;
};

// The views the panel functions make, by owner word.
UView* makePanelView(int32 owner)
{
    if (owner == 0) return nullptr;
    if (owner == 9) return new UPanel(URect{0, 0, 50, 50}, 0, u"Floating");
    auto* view = new UView(URect{0, 0, 120, 80});
    view->setTitle(u"Panel");
    return view;
}

class PanelListener : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        names.push_back(message.getName());
        ids.push_back(message.getString8("ID") ? message.getString8("ID") : "");
        windows.push_back(message.getObject("Window"));
        return true;
    }
    std::vector<std::string> names;
    std::vector<std::string> ids;
    std::vector<CmObject*> windows;
};

} // namespace

using PStudioTest = StudioTest;

TEST_F(PStudioTest, TitlesAreMadeUniqueAndADeviceIsAddedOnce)
{
    EXPECT_EQ(PStudio::instance(), studio);
    ChangeRecorder studioChanges;
    ChangeRecorder rootChanges;
    studio->addDependent(&studioChanges);
    studio->getDeviceTree()->getRoot()->addDependent(&rootChanges);

    StudioDevice* first = add("Synth", 0, u"Synth");
    StudioDevice* second = add("Synth", 0, u"Synth");
    StudioDevice* third = add("Synth", 0, u"Synth");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(titleOf(first), "Synth");
    EXPECT_EQ(titleOf(second), "Synth 2");
    EXPECT_EQ(titleOf(third), "Synth 3");
    // Identities are made unique among the root's children too.
    EXPECT_EQ(std::string(second->getID().text8()), "Synth 2");
    EXPECT_EQ(studio->countDevices(), 3);
    EXPECT_EQ(studioChanges.count(102), 3);
    EXPECT_EQ(rootChanges.count(1), 3);

    // The same device again: false, nothing changes.
    EXPECT_FALSE(studio->addDevice(second, 0x100));
    EXPECT_EQ(studio->countDevices(), 3);
    EXPECT_EQ(second->getNodeFlags(), 0u);
    EXPECT_EQ(studioChanges.count(102), 3);
    EXPECT_FALSE(studio->addDevice(nullptr, 0));

    // The flags are added to the device's.
    StudioDevice* flagged = add("Flagged", 0x900);
    EXPECT_EQ(flagged->getNodeFlags(), 0x900u);
    studio->removeDependent(&studioChanges);
    studio->getDeviceTree()->getRoot()->removeDependent(&rootChanges);
}

TEST_F(PStudioTest, NumberedDevicesEndInTheNextNumber)
{
    auto* device = new StudioDevice("Keys", u"Keys");
    ASSERT_TRUE(studio->addDeviceNumbered(device, 2, true));
    EXPECT_EQ(std::string(device->getID().text8()), "Keys 3");
    EXPECT_EQ(titleOf(device), "Keys 3");
    EXPECT_EQ(device->getNodeFlags(), 0x200u);
    // Again with the same number: the device already has that identity.
    EXPECT_FALSE(studio->addDeviceNumbered(device, 2, true));

    auto* hidden = new StudioDevice("Pad", u"Pad");
    ASSERT_TRUE(studio->addDeviceNumbered(hidden, 0, false));
    EXPECT_EQ(titleOf(hidden), "Pad");
    EXPECT_EQ(hidden->getNodeFlags(), 0x202u);
}

TEST_F(PStudioTest, RemovingRespectsTheNotRemovableFlagAndMembership)
{
    StudioDevice* fixed = add("Transport", 0x182, u"Transport");
    EXPECT_FALSE(studio->removeDevice(fixed));
    EXPECT_EQ(alerts(), (std::vector<std::u16string>{u"This device \"Transport\" can not be removed."}));
    EXPECT_EQ(studio->countDevices(), 1);
    // Through the interface: 2, no alert.
    alerts().clear();
    Veltraxon::IDeviceList2* list = studio->getDeviceListInterface();
    EXPECT_EQ(list->removeDevice(static_cast<CmObject*>(fixed)), Veltraxon::kInvalidArgument);
    auto* notADevice = new CmObject;
    EXPECT_EQ(list->removeDevice(notADevice), Veltraxon::kInvalidArgument);
    notADevice->releaseRef();
    EXPECT_TRUE(alerts().empty());

    // A device that is not in the studio: false, nothing happens.
    ASSERT_TRUE(studio->startDevices());
    runIdle();
    ChangeRecorder changes;
    studio->addDependent(&changes);
    auto* stranger = new StudioDevice("Stranger");
    journal().clear();
    EXPECT_FALSE(studio->removeDevice(stranger));
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(changes.codes.empty());
    EXPECT_EQ(list->removeDevice(static_cast<CmObject*>(stranger)), Veltraxon::kResultFalse);
    stranger->releaseRef();

    // A member while started: its ports go out of service, 102 is announced,
    // and only the studio's reference goes.
    StudioDevice* member = add("Member");
    member->retain();
    journal().clear();
    changes.clear();
    EXPECT_EQ(list->removeDevice(static_cast<CmObject*>(member)), Veltraxon::kResultOk);
    EXPECT_EQ(journal(), (std::vector<std::string>{"Member deactivate"}));
    EXPECT_EQ(changes.count(102), 1);
    EXPECT_EQ(member->getParent(), nullptr);
    EXPECT_EQ(member->getRefCount(), 1);
    member->releaseRef();
    studio->removeDependent(&changes);
}

TEST_F(PStudioTest, FindsDevicesByIdentityTitleClassAndPath)
{
    StudioDevice* synth = add("Synth", 0, u"Lead");
    synth->setTitle(u"Renamed");
    StudioDevice* mixer = add("Mixer");
    auto* channel = new PDeviceNode("Audio 1", u"Vocals");
    mixer->addChannel(channel);

    EXPECT_EQ(studio->lookupDevice("Synth"), synth);
    EXPECT_EQ(studio->lookupDevice("Renamed"), synth);
    EXPECT_EQ(studio->lookupDevice(nullptr), nullptr);
    EXPECT_EQ(studio->findDeviceByName(u"Renamed"), synth);
    EXPECT_EQ(studio->findDeviceByName(u"Lead"), nullptr);
    EXPECT_EQ(studio->lookupNode("Mixer\\Channels\\Audio 1"), channel);
    EXPECT_EQ(studio->lookupNode("Mixer\\Nothing"), nullptr);
    EXPECT_EQ(studio->findNodeByName("Channels"), mixer->getChannelsNode());
    EXPECT_EQ(studio->findNodeByName("Mixer\\Channels"), nullptr);
    EXPECT_EQ(studio->findDeviceNodeById("Mixer"), mixer);
    EXPECT_EQ(studio->findDeviceNodeByName("Channels"), mixer->getChannelsNode());
    EXPECT_EQ(studio->findDeviceOfClass("PDevice"), synth);
    EXPECT_EQ(studio->deviceAt(1), mixer);
    EXPECT_EQ(studio->deviceAt(2), nullptr);

    // By construction name, whatever the title became.
    EXPECT_EQ(studio->countDevicesOfClass("Synth"), 1);
    EXPECT_EQ(studio->countDevicesOfClass("Renamed"), 0);
    EXPECT_EQ(studio->getDeviceOfClass("Synth", 0), synth->getDeviceInterface());
    EXPECT_EQ(studio->getDeviceOfClass("Synth", 1), nullptr);
    EXPECT_EQ(studio->getDeviceOfClass("Drums", 0), nullptr);
    EXPECT_EQ(studio->getDevice(0), synth->getDeviceInterface());
    EXPECT_EQ(studio->getDevice(5), nullptr);

    // The port registry finds devices for stored connections through the studio.
    EXPECT_EQ(PPortRegistry::getStudioLookup(), static_cast<PPortRegistry::StudioLookup*>(studio));
}

TEST_F(PStudioTest, TheInterfaceCreatesDevicesFromComponents)
{
    Veltraxon::IDeviceList2* list = studio->getDeviceListInterface();
    Veltraxon::IDevice2* made = list->createDevice(kTestCategory, "Synth", 0, true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getName(), "Synth");
    EXPECT_EQ(studio->deviceAt(0)->getNodeFlags(), 0x200u);
    Veltraxon::IDevice2* numbered = list->createDeviceByClassID(kSynthClassID.toTUID(), 1, false);
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(std::string(studio->deviceAt(1)->getID().text8()), "Synth 2");
    EXPECT_EQ(studio->deviceAt(1)->getNodeFlags(), 0x202u);

    EXPECT_EQ(list->createDevice(kTestCategory, "Not A Device", 0, true), nullptr);
    EXPECT_EQ(list->createDevice(kTestCategory, "Missing", 0, true), nullptr);
    EXPECT_EQ(list->createDevice(nullptr, "Synth", 0, true), nullptr);
    EXPECT_EQ(list->createDevice(kTestCategory, nullptr, 0, true), nullptr);
    const Veltraxon::FUID none;
    EXPECT_EQ(list->createDeviceByClassID(none.toTUID(), 0, true), nullptr);
    EXPECT_EQ(studio->countDevices(), 2);
    EXPECT_EQ(list->countDevices(), 2);
    EXPECT_EQ(list->countDevicesOfClass("Synth"), 2);

    // Components ask the host classes for the list.
    FHostClasses::runRegistrars();
    for (const Veltraxon::FUID* iid : {&Veltraxon::IDeviceList2::iid, &Veltraxon::IDeviceList::iid})
    {
        Veltraxon::FUnknown* offered = FHostClasses::getInstance(*iid);
        EXPECT_EQ(offered, static_cast<Veltraxon::FUnknown*>(list));
        if (offered) offered->release();
    }
    void* asked = nullptr;
    ASSERT_EQ(studio->queryInterface(Veltraxon::IDeviceList::iid, &asked), Veltraxon::kResultOk);
    EXPECT_EQ(asked, static_cast<void*>(list));
    list->release();
}

TEST_F(PStudioTest, StartingAndStoppingHappenOnceEach)
{
    StatusHooks status;
    StudioDevice* good = add("Good");
    StudioDevice* failing = add("Failing");
    failing->failActivate = true;
    EXPECT_TRUE(studio->stopDevices());
    EXPECT_TRUE(journal().empty());

    FDefaultPool::instance()->setInt("MIDIPortReassign", "Port", 1);
    ASSERT_NE(FDefaultPool::instance()->getDefaults("MIDIPortReassign", 0, false), nullptr);
    EXPECT_TRUE(studio->startDevices());
    EXPECT_TRUE(studio->isStarted());
    EXPECT_EQ(FDefaultPool::instance()->getDefaults("MIDIPortReassign", 0, false), nullptr);
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"Good activate", "Failing activate", "Good reset", "Failing reset"}));
    EXPECT_EQ(status.shown, (std::vector<std::u16string>{u"Good", u"Failing"}));
    EXPECT_EQ(failing->getNodeFlags() & PStudio::kFailedToStart, PStudio::kFailedToStart);
    EXPECT_TRUE(GCommandManager::instance().isInterpreter(studio));

    journal().clear();
    EXPECT_TRUE(studio->startDevices());
    EXPECT_TRUE(journal().empty());

    // A device added while started comes into service at once.
    StudioDevice* late = add("Late");
    EXPECT_EQ(journal(), (std::vector<std::string>{"Late activate", "Late reset"}));

    journal().clear();
    EXPECT_TRUE(studio->stopDevices());
    // From the last to the first; the failed one is left alone.
    EXPECT_EQ(journal(), (std::vector<std::string>{"Late deactivate", "Good deactivate"}));
    EXPECT_FALSE(studio->isStarted());
    EXPECT_FALSE(GCommandManager::instance().isInterpreter(studio));
    journal().clear();
    EXPECT_TRUE(studio->stopDevices());
    EXPECT_TRUE(journal().empty());
    (void)good;
    (void)late;
}

TEST_F(PStudioTest, APortRegisteredWhileStartedPostsOneDetectionPerNotice)
{
    auto& counts = detectorCounts();
    counts.clear();
    StudioDevice* device = add("Ports");
    studio->startDevices();
    // Starting posts one detection.
    runIdle();
    EXPECT_EQ(counts["Remote Devices/Plug and Play"].detected, 1);

    auto* port = new TestOutput(device, "Out", "audio");
    device->addOutputPort(port, true);
    // The registry's notice and the detection both wait for the idle cycle;
    // then the devices hear the notice too.
    EXPECT_EQ(counts["Remote Devices/Plug and Play"].detected, 1);
    runIdle();
    EXPECT_EQ(counts["Remote Devices/Plug and Play"].detected, 2);
    EXPECT_EQ(std::count(device->updates.begin(), device->updates.end(), 100), 1);
    // Only the detector of that category and name runs; every initialised one
    // is terminated; one without plug-in base or refusing to start is passed.
    EXPECT_EQ(counts["Remote Devices/Other"].detected, 0);
    EXPECT_EQ(counts["Audio/Plug and Play"].detected, 0);
    EXPECT_EQ(counts["Remote Devices/No Base"].initialized, 0);
    EXPECT_EQ(counts["Remote Devices/Refusing"].initialized, 2);
    EXPECT_EQ(counts["Remote Devices/Refusing"].terminated, 0);
    EXPECT_EQ(counts["Remote Devices/Plug and Play"].terminated,
              counts["Remote Devices/Plug and Play"].initialized);

    device->removeOutputPort(port);
    runIdle();
    EXPECT_EQ(counts["Remote Devices/Plug and Play"].detected, 3);

    // Stopped, the studio does not listen.
    studio->stopDevices();
    auto* later = new TestOutput(device, "Later", "audio");
    device->addOutputPort(later, true);
    runIdle();
    EXPECT_EQ(counts["Remote Devices/Plug and Play"].detected, 3);
    device->removeOutputPort(later);

    // Without a name every detector of the category runs.
    studio->detectDevices("Remote Devices", nullptr);
    EXPECT_EQ(counts["Remote Devices/Other"].detected, 1);
    EXPECT_EQ(counts["Remote Devices/Plug and Play"].detected, 4);
}

TEST_F(PStudioTest, OpeningCallsEveryDeviceOnceEvenWhenAHookChangesTheList)
{
    StudioDevice* first = add("First");
    StudioDevice* second = add("Second");
    add("Third");
    // The second device's hook adds a device and removes the first.
    second->onOpen = [&]
    {
        add("Added");
        studio->removeDevice(first);
    };
    studio->openDevices();
    EXPECT_TRUE(studio->isOpened());
    std::vector<std::string> opened;
    for (const std::string& entry : journal())
        if (entry.size() > 5 && entry.substr(entry.size() - 5) == " open") opened.push_back(entry);
    EXPECT_EQ(opened, (std::vector<std::string>{"First open", "Second open", "Third open", "Added open"}));

    // A device whose hook removes itself ends the walk all the same.
    journal().clear();
    studio->closeDevices();
    EXPECT_EQ(journal(), (std::vector<std::string>{"Added close", "Third close", "Second close"}));
    second->onOpen = [&] { studio->removeDevice(second); };
    journal().clear();
    studio->openDevices();
    EXPECT_EQ(journal(), (std::vector<std::string>{"Second open", "Third open", "Added open"}));
    journal().clear();
    studio->openDevices();
    EXPECT_TRUE(journal().empty());
}

TEST_F(PStudioTest, GroupOperationsOverTheDevices)
{
    StudioDevice* project = add("Project", PStudio::kProjectState);
    StudioDevice* counted = add("Counted", PStudio::kModifiedCounts);
    StudioDevice* other = add("Other");

    // Modified marks count for devices of the project or flagged 0x800.
    other->setModified();
    EXPECT_FALSE(studio->isAnyDeviceModified());
    counted->setModified();
    EXPECT_TRUE(studio->isAnyDeviceModified());
    project->setModified();
    studio->clearDevicesModified();
    EXPECT_FALSE(project->isModified());
    EXPECT_FALSE(counted->isModified());
    EXPECT_TRUE(other->isModified());

    // Restoring a project: every device's hook under a wait cursor, then the
    // solo handling is told.
    class Solo : public PSoloHandler::Listener
    {
    public:
        void devicesRestored() override { restored++; }
        void refresh() override { refreshed++; }
        int32 restored = 0;
        int32 refreshed = 0;
    } solo;
    PSoloHandler::setListener(&solo);
    journal().clear();
    studio->devicesRestored();
    EXPECT_EQ(countIn(journal(), "Project loaded"), 1);
    EXPECT_EQ(countIn(journal(), "Other loaded"), 1);
    EXPECT_EQ(project->waitDepth, UWaitCursor::getDepth() + 1);
    EXPECT_EQ(solo.restored, 1);

    journal().clear();
    studio->refreshAfterActivation();
    EXPECT_EQ(journal(), (std::vector<std::string>{"Project refresh", "Counted refresh", "Other refresh"}));
    EXPECT_EQ(solo.refreshed, 1);
    journal().clear();
    studio->refreshPendingDevices();
    EXPECT_EQ(journal(), (std::vector<std::string>{"Project refresh", "Counted refresh"}));
    // The solo manager listens again, as it does in the program; tests after
    // this one rely on it.
    PSoloHandler::setListener(&PSoloManager::instance());

    // Suspending and resuming happen once each, resuming from the last.
    journal().clear();
    studio->suspendDevices();
    studio->suspendDevices();
    studio->resumeDevices();
    studio->resumeDevices();
    EXPECT_EQ(journal(), (std::vector<std::string>{"Project suspend", "Counted suspend", "Other suspend",
                                                   "Other resume", "Counted resume", "Project resume"}));
    // Suspending works while the devices are opened too.
    studio->openDevices();
    journal().clear();
    studio->suspendDevices();
    EXPECT_EQ(countIn(journal(), "Project suspend"), 1);
    studio->resumeDevices();

    // Resetting all ports happens only while started; a new project resets
    // the project's devices.
    journal().clear();
    studio->resetAllPorts();
    EXPECT_TRUE(journal().empty());
    studio->resetProjectDevices();
    EXPECT_EQ(journal(), (std::vector<std::string>{"Project reset"}));

    FMessage message("Hello");
    studio->broadcastMessage(message);
    EXPECT_EQ(other->messages, (std::vector<std::string>{"Hello"}));
    FMessage quitting("Quitting");
    EXPECT_TRUE(studio->notify(quitting));
    EXPECT_EQ(project->messages.back(), "Quitting");
}

TEST_F(PStudioTest, DevicePanelsOpenActivateAndClose)
{
    PanelListener listener;
    studio->addPanelListener(&listener);
    ChangeRecorder changes;
    studio->addDependent(&changes);
    // Kept sorted by name.
    PPanelMaker::registerPanel("Delta", 3, &makePanelView, 0);
    PPanelMaker::registerPanel("Alpha", 1, &makePanelView, 0);
    PPanelMaker::registerPanel("Charlie", 9, &makePanelView, 0);
    PPanelMaker::registerPanel("Bravo", 0, &makePanelView, 0);
    EXPECT_EQ(changes.count(103), 4);
    ASSERT_EQ(studio->countDevicePanels(), 4);
    EXPECT_EQ(std::string(studio->getDevicePanel(0)->getName().text8()), "Alpha");
    EXPECT_EQ(std::string(studio->getDevicePanel(3)->getName().text8()), "Delta");
    const int32 windowsBefore = UDesktop::countWindows();

    // "MenuSelect" 0x12003 toggles the fourth panel: it opens in a window.
    FMessage select("MenuSelect");
    select.setInt("Tag", 0x12003);
    EXPECT_TRUE(studio->notify(select));
    PDevicePanel* delta = studio->getDevicePanel(3);
    ASSERT_NE(delta->getWindow(), nullptr);
    UWindow* window = delta->getWindow();
    EXPECT_EQ(window->getFrameRect(), (URect{100, 100, 220, 180}));
    EXPECT_EQ(window->getStyle(), 255 | 0x800); // resizable windows carry 0x800
    EXPECT_EQ(text16(window->getTitle()), u"Panel");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(UDesktop::countWindows(), windowsBefore + 1);
    EXPECT_EQ(listener.ids, (std::vector<std::string>{"Delta"}));
    EXPECT_EQ(listener.windows, (std::vector<CmObject*>{window}));

    // A window activates itself when shown. Not active: the next toggle
    // activates it; active: the toggle closes it and the listeners hear that
    // it closed.
    EXPECT_TRUE(window->isActive());
    window->deactivate();
    select.setInt("Tag", 0x12003);
    EXPECT_TRUE(studio->notify(select));
    EXPECT_TRUE(window->isActive());
    EXPECT_TRUE(studio->notify(select));
    EXPECT_EQ(delta->getWindow(), nullptr);
    EXPECT_EQ(UDesktop::countWindows(), windowsBefore);
    EXPECT_EQ(listener.ids, (std::vector<std::string>{"Delta", "Delta"}));
    EXPECT_EQ(listener.windows.back(), nullptr);

    // Another tag range is not handled.
    select.setInt("Tag", 0x13003);
    EXPECT_FALSE(studio->notify(select));
    // A panel whose function makes nothing stays closed; a floating panel
    // closes on the next toggle even while not active.
    EXPECT_EQ(studio->toggleDevicePanel(1), nullptr);
    UWindow* floating = studio->toggleDevicePanelByName("Charlie");
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->isA("UPanel"));
    EXPECT_EQ(studio->toggleDevicePanelByName("Charlie"), nullptr);
    EXPECT_EQ(studio->getDevicePanel(2)->getWindow(), nullptr);
    EXPECT_EQ(studio->toggleDevicePanelByName("Nobody"), nullptr);
    EXPECT_EQ(studio->toggleDevicePanel(7), nullptr);

    // "Interpret" actions of the category "Devices".
    auto* action = new GAction("Devices", "Alpha");
    FMessage interpret("Interpret");
    interpret.setObject("Action", action, 2);
    EXPECT_TRUE(studio->notify(interpret));
    EXPECT_NE(studio->getDevicePanel(0)->getWindow(), nullptr);
    action->releaseRef();
    for (const char* name : {"Setup", "Nobody"})
    {
        auto* other = new GAction("Devices", name);
        FMessage message("Interpret");
        message.setObject("Action", other, 1);
        EXPECT_FALSE(studio->notify(message));
    }
    // "CanInterpret" answers as "Interpret" would, and changes nothing: the
    // menu's items are enabled by it.
    const struct
    {
        const char* name;
        bool handled;
    } questions[] = {{"Show Panels", true}, {"Charlie", true}, {"Delta", true}, {"Setup", false},
                     {"Nobody", false}};
    for (const auto& question : questions)
    {
        SCOPED_TRACE(question.name);
        auto* asked = new GAction("Devices", question.name);
        FMessage message("CanInterpret");
        message.setObject("Action", asked, 1);
        EXPECT_EQ(studio->notify(message), question.handled);
        EXPECT_EQ(studio->getDevicePanel(2)->getWindow(), nullptr);
        EXPECT_EQ(studio->getDevicePanel(3)->getWindow(), nullptr);
        EXPECT_EQ(studio->getPanelsWindow(), nullptr);
    }
    auto* foreign = new GAction("Edit", "Alpha");
    FMessage foreignMessage("Interpret");
    foreignMessage.setObject("Action", foreign, 1);
    EXPECT_FALSE(studio->notify(foreignMessage));

    // Unregistering closes the open panel and announces 103.
    changes.clear();
    EXPECT_FALSE(studio->unregisterDevicePanel("Alpha", 2));
    EXPECT_TRUE(studio->unregisterDevicePanel("Alpha", 1));
    EXPECT_EQ(changes.count(103), 1);
    EXPECT_EQ(studio->countDevicePanels(), 3);
    EXPECT_EQ(UDesktop::countWindows(), windowsBefore);
    EXPECT_TRUE(studio->unregisterDevicePanel(nullptr, 3));
    FMessage unknown("Unknown");
    EXPECT_FALSE(studio->notify(unknown));
    studio->removePanelListener(&listener);
    studio->removeDependent(&changes);
}

// Each panel is the window manager's factory of its window, under its name,
// and a command of the Devices category; the studio takes it out of the
// manager's list when it drops it, or a layout would reopen a panel the
// studio no longer knows.
TEST_F(PStudioTest, APanelIsTheWindowFactoryOfItsWindowAndACommand)
{
    UWindowManager* manager = UWindowManager::instance();
    const int32 factoriesBefore = manager->countFactories();
    PPanelMaker::registerPanel("Foxtrot", 3, &makePanelView, 0);
    PPanelMaker::registerPanel("Golf", 9, &makePanelView, 0);
    PPanelMaker::registerPanel("Hotel", 0, &makePanelView, 0);
    EXPECT_EQ(manager->countFactories(), factoriesBefore + 3);
    PDevicePanel* foxtrot = studio->getDevicePanel(0);
    EXPECT_EQ(manager->findFactory("Foxtrot"), foxtrot);
    EXPECT_NE(GCommandManager::instance().findCommand("Devices", "Golf"), nullptr);

    // Asked for its window, the panel opens it unshown; asked again, the same.
    const int32 windowsBefore = UDesktop::countWindows();
    UWindow* window = foxtrot->createWindow(nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(foxtrot->createWindow(nullptr), window);
    EXPECT_EQ(UDesktop::countWindows(), windowsBefore + 1);
    // It owns the window that holds its view, and no other.
    EXPECT_TRUE(foxtrot->ownsWindow(window));
    EXPECT_EQ(manager->findFactoryForWindow(window), foxtrot);
    auto* stranger = new UWindow(URect{0, 0, 40, 40}, 0, u"Stranger");
    EXPECT_FALSE(foxtrot->ownsWindow(stranger));
    EXPECT_FALSE(foxtrot->ownsWindow(nullptr));
    stranger->close();
    // A panel that is its own window owns it too; one that makes nothing has
    // none to give.
    PDevicePanel* golf = studio->getDevicePanel(1);
    UWindow* floating = golf->createWindow(nullptr);
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(golf->ownsWindow(floating));
    EXPECT_FALSE(golf->ownsWindow(window));
    EXPECT_EQ(studio->getDevicePanel(2)->createWindow(nullptr), nullptr);

    // Closing the window closes the panel: it then owns nothing.
    window->close();
    EXPECT_EQ(foxtrot->getWindow(), nullptr);
    EXPECT_FALSE(foxtrot->ownsWindow(window));
    floating->close();

    EXPECT_TRUE(studio->unregisterDevicePanel("Foxtrot", 3));
    EXPECT_EQ(manager->findFactory("Foxtrot"), nullptr);
    EXPECT_EQ(manager->countFactories(), factoriesBefore + 2);
    studio->releaseRef();
    EXPECT_EQ(manager->countFactories(), factoriesBefore) << "the studio's end takes its panels out";
    // The fixture's end stops a studio of its own.
    studio = new PStudio;
}

// Key commands and stored layouts may write a panel's name in another letter
// case; the exact name wins where both exist.
TEST_F(PStudioTest, PanelNamesAreFoundExactlyFirstThenInAnyLetterCase)
{
    PPanelMaker::registerPanel("Qeb Performance", 3, &makePanelView, 0);
    PPanelMaker::registerPanel("Qeb Instruments", 4, &makePanelView, 0);
    PPanelMaker::registerPanel("ALPHA", 5, &makePanelView, 0);
    PPanelMaker::registerPanel("Alpha", 6, &makePanelView, 0);
    const struct
    {
        const char* name;
        int32 owner; // -1: none found
    } cases[] = {
        {"Qeb Performance", 3}, {"QEB Performance", 3}, {"qeb instruments", 4}, {"QEB Instruments", 4},
        {"Alpha", 6},           {"ALPHA", 5},           {"alpha", 5},           {"QEB Perform", -1},
        {"", -1},               {nullptr, -1},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name ? each.name : "(null)");
        const int32 index = studio->findDevicePanel(each.name);
        EXPECT_EQ(index < 0 ? -1 : studio->getDevicePanel(index)->getOwner(), each.owner);
    }
    // The command of another spelling opens the same panel.
    auto* action = new GAction("Devices", "QEB Performance");
    FMessage interpret("Interpret");
    interpret.setObject("Action", action, 2);
    EXPECT_TRUE(studio->notify(interpret));
    action->releaseRef();
    UWindow* window = studio->getDevicePanel(studio->findDevicePanel("Qeb Performance"))->getWindow();
    ASSERT_NE(window, nullptr);
    window->close();
}

TEST_F(PStudioTest, ThePanelsWindowIsShownOnceAndForgottenWhenItGoes)
{
    PPanelMaker::setPanelsWindowMaker(
        []() -> UWindow* {
            return new UWindow(URect{0, 0, 300, 200}, 0, u"Panels");
        });
    auto* show = new GAction("Devices", "Show Panels");
    FMessage message("Interpret");
    message.setObject("Action", show, 1);
    EXPECT_TRUE(studio->notify(message));
    UWindow* panels = studio->getPanelsWindow();
    ASSERT_NE(panels, nullptr);
    EXPECT_TRUE(panels->isVisible());
    EXPECT_TRUE(studio->notify(message));
    EXPECT_EQ(studio->getPanelsWindow(), panels);
    EXPECT_TRUE(panels->isActive());

    // A panel registered meanwhile rebuilds it.
    PPanelMaker::registerPanel("Echo", 5, &makePanelView, 0);
    EXPECT_NE(studio->getPanelsWindow(), nullptr);
    // Closed by the user, the studio forgets it.
    studio->getPanelsWindow()->close();
    EXPECT_EQ(studio->getPanelsWindow(), nullptr);
    // Stopping the devices closes an open panels window.
    studio->startDevices();
    studio->showPanels();
    ASSERT_NE(studio->getPanelsWindow(), nullptr);
    studio->stopDevices();
    EXPECT_EQ(studio->getPanelsWindow(), nullptr);
    PPanelMaker::setPanelsWindowMaker(nullptr);
}

TEST(PStudio, CategoriesAreKeptOnceAndTheGlobalGoesWithTheStudio)
{
    auto* studio = new PStudio;
    EXPECT_EQ(studio->countDeviceCategories(), 1);
    EXPECT_STREQ(studio->getDeviceCategory(0), "Device Class");
    studio->registerDeviceCategory("MIDI");
    studio->registerDeviceCategory("MIDI");
    studio->registerDeviceCategory("Device Class");
    EXPECT_EQ(studio->countDeviceCategories(), 2);
    studio->releaseRef();
    EXPECT_EQ(PStudio::instance(), nullptr);
    EXPECT_EQ(PPortRegistry::getStudioLookup(), nullptr);
}

TEST_F(PStudioTest, StoredConnectionsFindPortsOfTheStudiosDevices)
{
    StudioDevice* rack = add("Rack");
    auto* sampler = new StudioDevice("Sampler");
    rack->addChild(sampler);
    auto* hidden = new TestMultiInput(sampler, "Hidden In", "midi");
    sampler->addInputPort(hidden, false);
    StudioDevice* other = add("Other");
    auto* otherIn = new TestMultiInput(other, "Port", "midi");
    other->addInputPort(otherIn, false);
    DeviceHolder track("Track");
    auto* out = track.addOutput(new TestMultiOutput(track.get(), "Out", "midi"));

    // Neither port is registered: the studio finds the device by path, or
    // asks its devices in order.
    EXPECT_TRUE(registry->connectByRecord(out, PConnectionInfo("Rack\\Sampler", "Hidden In"), false));
    EXPECT_TRUE(out->isConnectedTo(hidden));
    EXPECT_TRUE(registry->connectByRecord(out, PConnectionInfo("Other", "Port"), false));
    EXPECT_TRUE(out->isConnectedTo(otherIn));
    EXPECT_FALSE(registry->connectByRecord(out, PConnectionInfo("Rack\\Missing", "Port"), false));
    out->disconnectAll();
}
