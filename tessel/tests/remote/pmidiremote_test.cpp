// The remote base and the MIDI remote: command assignments in the
// preferences, suspend and resume, the input queue between the MIDI thread and
// the idle pass, stored port connections, "ResetAll" and "ReleaseLocks".
#include "remotetesting.h"

#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmididevice.h"
#include "remote/pmidiremote.h"
#include "remote/premotecontrol.h"
#include "remote/premotesetupcontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RemoteTesting;

namespace
{

std::string mrText8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Records what reaches it; counts resets and lock releases.
class MrRecordingRemote : public PMidiRemote
{
public:
    explicit MrRecordingRemote(const char8* name) : PMidiRemote(name) {}

    void handleMidiEvent(PMidiEvent* event) override
    {
        handled.push_back({event->getStatusByte(), event->getData1(), event->getData2()});
        times.push_back(event->getTime());
        // Would deadlock if handlers ran under the queue's lock; arrives in
        // the next pass.
        if (feedBack)
        {
            feedBack = false;
            auto* again = new PMidiEvent(0xB0, 99, 1);
            receive(0, again);
            again->releaseRef();
        }
    }
    void reset() override { ++resets; }
    void releaseLocks() override { ++releases; }

    std::vector<Bytes> handled;
    std::vector<double> times;
    bool feedBack = false;
    int resets = 0;
    int releases = 0;
};

// A remote with two hardware command buttons.
class MrButtonRemote : public PRemote
{
public:
    explicit MrButtonRemote(const char8* name) : PRemote(name)
    {
        static const char8* const table[] = {"Play", "Transport", "Start", "Blank", "", ""};
        addCommandButtons(buttons, table, 2);
    }
    PRemoteCommandButton buttons[2];
};

std::pair<std::string, std::string> storedAssignment(const std::string& group, const char8* key)
{
    CmObject* object = PStudio::getPreferenceObject(group.c_str(), key, "CmObject");
    if (!object || !object->isA("PCommandDesc")) return {"<none>", "<none>"};
    auto* desc = static_cast<PCommandDesc*>(object);
    return {mrText8(desc->category), mrText8(desc->command)};
}

} // namespace

using PRemoteAssignments = RemoteStudioTest;

TEST_F(PRemoteAssignments, FirstActivationSeedsThePoolAndLaterOnesReadItBack)
{
    const std::string name = uniqueName("Button Remote");
    auto* remote = new MrButtonRemote(name.c_str());
    EXPECT_EQ(std::u16string(remote->getCategory()), u"Remote Devices");
    EXPECT_EQ(remote->createView(100, 0), nullptr);
    // The buttons by index, the first at 0; nothing outside.
    ASSERT_EQ(remote->getControlCount(), 2);
    EXPECT_EQ(remote->getControl(0), &remote->buttons[0]);
    EXPECT_EQ(remote->getControl(1), &remote->buttons[1]);
    EXPECT_EQ(remote->getControl(2), nullptr);
    EXPECT_EQ(remote->getControl(-1), nullptr);
    remote->activatePorts();
    EXPECT_EQ(storedAssignment(name, "Play"), (std::pair<std::string, std::string>{"Transport", "Start"}));
    // A button without category and command stores an empty assignment.
    EXPECT_EQ(storedAssignment(name, "Blank"), (std::pair<std::string, std::string>{"", ""}));

    // The user assigns another command; the next activation takes it.
    auto* edited = new PCommandDesc;
    edited->category.assign("Edit");
    edited->command.assign("Undo");
    PStudio::setPreferenceObject(name.c_str(), "Play", edited);
    remote->activatePorts(); // already active: nothing is read
    EXPECT_EQ(mrText8(remote->buttons[0].getCommand()), "Start");
    remote->deactivatePorts();
    remote->activatePorts();
    EXPECT_EQ(mrText8(remote->buttons[0].getCategory()), "Edit");
    EXPECT_EQ(mrText8(remote->buttons[0].getCommand()), "Undo");

    // Reset stores the factory assignments again; the buttons take them at
    // the next activation.
    remote->resetCommandAssignment();
    EXPECT_EQ(storedAssignment(name, "Play"), (std::pair<std::string, std::string>{"Transport", "Start"}));
    EXPECT_EQ(mrText8(remote->buttons[0].getCommand()), "Undo");
    remote->deactivatePorts();
    remote->releaseRef();
}

// Reset puts every button back to its factory state: a button that came
// without an assignment is stored cleared, not left with the user's one.
TEST_F(PRemoteAssignments, ResetStoresAButtonWithoutAFactoryAssignmentCleared)
{
    const std::string name = uniqueName("Reset Remote");
    auto* remote = new MrButtonRemote(name.c_str());
    remote->activatePorts();
    const auto assign = [&](const char8* key, const char8* category, const char8* command)
    {
        auto* desc = new PCommandDesc;
        desc->category.assign(category);
        desc->command.assign(command);
        PStudio::setPreferenceObject(name.c_str(), key, desc);
    };
    assign("Play", "Edit", "Undo");
    assign("Blank", "Edit", "Redo");
    remote->deactivatePorts();
    remote->activatePorts();
    ASSERT_EQ(mrText8(remote->buttons[1].getCommand()), "Redo");

    remote->resetCommandAssignment();
    struct Case
    {
        const char8* key;
        std::pair<std::string, std::string> stored;
    };
    const Case cases[] = {{"Play", {"Transport", "Start"}}, {"Blank", {"", ""}}};
    for (const Case& c : cases)
        EXPECT_EQ(storedAssignment(name, c.key), c.stored) << c.key;
    // The buttons take it at the next activation.
    remote->deactivatePorts();
    remote->activatePorts();
    for (int32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(mrText8(remote->buttons[i].getCategory()), cases[i].stored.first) << cases[i].key;
        EXPECT_EQ(mrText8(remote->buttons[i].getCommand()), cases[i].stored.second) << cases[i].key;
    }
    remote->deactivatePorts();
    remote->releaseRef();
}

TEST_F(PRemoteAssignments, ARenamedDeviceSeedsItsNewGroupAndADamagedEntryIsReplaced)
{
    const std::string name = uniqueName("Renamed Remote");
    const std::string renamed = uniqueName("Renamed Remote New");
    // Something else than an assignment under the key (a damaged file).
    PStudio::setPreferenceObject(name.c_str(), "Play", new CmString("not an assignment"));
    auto* remote = new MrButtonRemote(name.c_str());
    remote->activatePorts();
    EXPECT_EQ(storedAssignment(name, "Play"), (std::pair<std::string, std::string>{"Transport", "Start"}));
    remote->deactivatePorts();

    Veltraxon::String title(renamed.c_str());
    title.toWideString();
    remote->setTitle(title.text16());
    remote->buttons[0].setCommand("Edit", "Redo");
    remote->activatePorts();
    EXPECT_EQ(storedAssignment(renamed, "Play"), (std::pair<std::string, std::string>{"Edit", "Redo"}));
    remote->deactivatePorts();
    remote->releaseRef();
}

TEST_F(PRemoteAssignments, SuspendAndResumePutBackTheStateFound)
{
    for (bool activeBefore : {false, true})
    {
        SCOPED_TRACE(activeBefore);
        auto* remote = new MrButtonRemote(uniqueName("Suspended Remote").c_str());
        if (activeBefore) remote->activatePorts();
        remote->suspendProcessing();
        EXPECT_FALSE(remote->isActive());
        remote->resumeProcessing();
        EXPECT_EQ(remote->isActive(), activeBefore);
        remote->deactivatePorts();
        remote->releaseRef();
    }
}

using PMidiRemoteLoopback = RemoteStudioTest;

TEST_F(PMidiRemoteLoopback, EventsWaitForTheIdlePassOldestFirstAndNeverRunUnderTheLock)
{
    auto* remote = new MrRecordingRemote(uniqueName("Queue Remote").c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    ASSERT_TRUE(remote->connectInput(surfaceSource()));

    surfaceSends({0xB0, 7, 1}, 250000000);
    surfaceSends({0xB0, 7, 2, 0xB0, 7, 3}, 500000000);
    EXPECT_TRUE(remote->handled.empty()); // queued on the MIDI thread only
    EXPECT_EQ(remote->countQueuedEvents(), 3);
    remote->feedBack = true;
    idlePass();
    EXPECT_EQ(remote->handled, (std::vector<Bytes>{{0xB0, 7, 1}, {0xB0, 7, 2}, {0xB0, 7, 3}}));
    EXPECT_EQ(remote->times, (std::vector<double>{0.25, 0.5, 0.5}));
    // What arrived while the handlers ran waits for the next pass.
    EXPECT_EQ(remote->countQueuedEvents(), 1);
    idlePass();
    EXPECT_EQ(remote->handled.back(), (Bytes{0xB0, 99, 1}));

    // Deactivation releases what is queued, unhandled; an inactive remote
    // refuses events.
    surfaceSends({0xB0, 7, 4});
    EXPECT_EQ(remote->countQueuedEvents(), 1);
    remote->deactivatePorts();
    EXPECT_EQ(remote->countQueuedEvents(), 0);
    auto* late = new PMidiEvent(0xB0, 7, 5);
    EXPECT_FALSE(remote->receive(0, late));
    late->releaseRef();
    idlePass();
    EXPECT_EQ(remote->handled.size(), 4u);
    studio->removeDevice(remote);
}

TEST_F(PMidiRemoteLoopback, OnlyAConsumingRemoteOffTheMergedInputTakesItsEvents)
{
    auto* remote = new MrRecordingRemote(uniqueName("Consuming Remote").c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    auto* event = new PMidiEvent(0xB0, 1, 1);
    EXPECT_FALSE(remote->receive(0, event));
    remote->setConsumeInput(true);
    EXPECT_TRUE(remote->receive(0, event));

    // On "All MIDI Inputs" the remote never keeps an event for itself.
    auto* merged = new PMergedMidiInput;
    ASSERT_TRUE(studio->addDevice(merged, 0));
    ASSERT_TRUE(remote->connectInput(merged->getOutput()));
    remote->updateMergedFlag();
    EXPECT_TRUE(remote->isInputMerged());
    EXPECT_FALSE(remote->receive(0, event));
    event->releaseRef();
    remote->deactivatePorts();
    EXPECT_FALSE(remote->isInputMerged());
    studio->removeDevice(remote);
    studio->removeDevice(merged);
}

TEST_F(PMidiRemoteLoopback, ConnectsAreRememberedAndTwoBeforeAnIdlePassResetOnce)
{
    const std::string name = uniqueName("Stored Remote");
    auto* remote = new MrRecordingRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    EXPECT_EQ(remote->connect(static_cast<CmObject*>(surfaceSource())), Veltraxon::kResultOk);
    EXPECT_EQ(remote->connect(static_cast<CmObject*>(surfaceDestination())), Veltraxon::kResultOk);
    idlePass();
    EXPECT_EQ(remote->resets, 1);
    auto stored = [&](const char8* key) {
        CmObject* object = PStudio::getPreferenceObject(name.c_str(), key, "CmString");
        return object ? mrText8(*static_cast<CmString*>(object)) : std::string("<none>");
    };
    EXPECT_EQ(stored("InputDevice"), "Surface");
    EXPECT_EQ(stored("InputPort"), "Out");
    EXPECT_EQ(stored("OutputDevice"), "Surface");
    EXPECT_EQ(stored("OutputPort"), "In");

    // No port: nothing stored, still a reset.
    PStudio::setPreferenceObject(name.c_str(), "InputPort", new CmString("kept"));
    EXPECT_EQ(remote->connect(nullptr), Veltraxon::kResultOk);
    idlePass();
    EXPECT_EQ(remote->resets, 2);
    EXPECT_EQ(stored("InputPort"), "kept");
    PStudio::setPreferenceObject(name.c_str(), "InputPort", new CmString("Out"));

    // A failure of the device's connect stores nothing and resets nothing.
    CmObject notAPort;
    EXPECT_NE(remote->connect(&notAPort), Veltraxon::kResultOk);
    idlePass();
    EXPECT_EQ(remote->resets, 2);

    // After a restart the stored ports are connected again.
    remote->deactivatePorts();
    EXPECT_EQ(remote->getMidiInput()->getConnectionCount(), 0);
    remote->activatePorts();
    ASSERT_EQ(remote->getMidiInput()->getConnectionCount(), 1);
    EXPECT_EQ(remote->getMidiInput()->getConnection(0), surfaceSource());
    ASSERT_EQ(remote->getMidiOutput()->getConnectionCount(), 1);
    remote->sendController(17, 7, 100); // the channel keeps its low four bits
    EXPECT_EQ(surfaceGot(), (std::vector<Bytes>{{0xB1, 7, 100}}));

    // A renamed system port stays unconnected; the other direction connects.
    remote->deactivatePorts();
    ASSERT_TRUE(loopback.renameSource(kSurfaceOut, "Out 2"));
    PMidiSystem::instance().synchronize();
    remote->activatePorts();
    EXPECT_EQ(remote->getMidiInput()->getConnectionCount(), 0);
    EXPECT_EQ(remote->getMidiOutput()->getConnectionCount(), 1);
    remote->deactivatePorts();
    studio->removeDevice(remote);
}

// The setup pages begin with the port selection on the remote's own stored
// connection: a pick stores it as a connect does, connects at once and
// resets; "Not Connected" drops that side only.
TEST_F(PMidiRemoteLoopback, TheSetupPagesChooseTheRemotesPortsAndAPickConnectsAtOnce)
{
    const std::string name = uniqueName("Chosen Remote");
    auto* remote = new MrRecordingRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    auto stored = [&](const char8* key) {
        CmObject* object = PStudio::getPreferenceObject(name.c_str(), key, "CmString");
        return object ? mrText8(*static_cast<CmString*>(object)) : std::string("<none>");
    };
    auto pagesOf = [&] {
        CmObject* made = remote->createView(PMidiDevice::kSetupView, 0);
        EXPECT_TRUE(made && made->isA("PRemoteContainerView"));
        return static_cast<UView*>(made);
    };

    UView* pages = pagesOf();
    ASSERT_NE(pages, nullptr);
    UView* first = pages->getFirstSubView();
    ASSERT_TRUE(first && first->isA("PMidiSetupView"));
    auto* ports = static_cast<PMidiSetupView*>(first);
    EXPECT_EQ(ports->getDevice(), remote);
    EXPECT_EQ(pages->getNextSubView(first), nullptr) << "no command page without buttons";
    EXPECT_EQ(pages->getHeight(), ports->getHeight());
    ASSERT_NE(ports->getMenuValue(true), nullptr);
    ASSERT_NE(ports->getMenuValue(false), nullptr);
    EXPECT_EQ(ports->getMenuValue(true)->getValue(), 0) << "nothing stored: Not Connected";

    ports->getMenuValue(true)->setValueAndUpdate(1);  // "Surface - Out"
    ports->getMenuValue(false)->setValueAndUpdate(1); // "Surface - In"
    EXPECT_EQ(stored("InputDevice"), "Surface");
    EXPECT_EQ(stored("InputPort"), "Out");
    EXPECT_EQ(stored("OutputDevice"), "Surface");
    EXPECT_EQ(stored("OutputPort"), "In");
    ASSERT_EQ(remote->getMidiInput()->getConnectionCount(), 1);
    EXPECT_EQ(remote->getMidiInput()->getConnection(0), surfaceSource());
    idlePass();
    EXPECT_EQ(remote->resets, 1) << "two picks before an idle pass reset once";
    surfaceSends({0xB0, 7, 5});
    idlePass();
    EXPECT_EQ(remote->handled, (std::vector<Bytes>{{0xB0, 7, 5}}));
    remote->sendController(0, 7, 9);
    EXPECT_EQ(surfaceGot(), (std::vector<Bytes>{{0xB0, 7, 9}}));

    ports->getMenuValue(true)->setValueAndUpdate(0);
    EXPECT_EQ(remote->getMidiInput()->getConnectionCount(), 0);
    EXPECT_EQ(remote->getMidiOutput()->getConnectionCount(), 1) << "the output stays";
    EXPECT_EQ(stored("InputPort"), "");
    pages->releaseRef();

    // A page opened later shows what is stored; a restart connects it.
    pages = pagesOf();
    ASSERT_NE(pages, nullptr);
    ports = static_cast<PMidiSetupView*>(pages->getFirstSubView());
    EXPECT_EQ(ports->getMenuValue(true)->getValue(), 0);
    EXPECT_EQ(ports->getMenuValue(false)->getValue(), 1);
    pages->releaseRef();
    remote->deactivatePorts();
    remote->activatePorts();
    EXPECT_EQ(remote->getMidiInput()->getConnectionCount(), 0);
    ASSERT_EQ(remote->getMidiOutput()->getConnectionCount(), 1);
    EXPECT_EQ(remote->getMidiOutput()->getConnection(0), surfaceDestination());
    remote->deactivatePorts();
    studio->removeDevice(remote);
}

TEST_F(PMidiRemoteLoopback, EachStopOfPlaybackReleasesTheLocksOnce)
{
    auto* remote = new MrRecordingRemote(uniqueName("Transport Remote").c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    ITransport& listener = *remote;
    listener.start();
    idlePass();
    EXPECT_EQ(remote->releases, 0);
    listener.stop();
    listener.stop();
    idlePass();
    EXPECT_EQ(remote->releases, 2);
    remote->deactivatePorts();
    studio->removeDevice(remote);
}
