// "CreateAutomation": device tracks filed into the automation folder of their
// kind of device, instruments one level deeper; the folders made on first
// use, found again, converted from older projects and renamed into the
// current language.

#include "tessel/tests/app/project/arrangementtesting.h"

#include "audio/channels/asynthslot.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "editors/midi/pmiditrackcontroller.h"
#include "gui/controller/ucontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/logical/letokens.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/idevice.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/tracks/mdevicetrackevent.h"
#include <cstring>

using namespace ArrangementTesting;

namespace
{

// A mixer channel of a kind and an order number, as the engine's are.
class AutomationChannel : public PMixerChannel
{
public:
    AutomationChannel(int32 kind, int32 order, const char16* name)
        : PMixerChannel("Channel", name, nullptr, order), kind(kind)
    {
    }
    AutomationChannel(const AutomationChannel& other) = default;
    CmObject* clone() const override { return new AutomationChannel(*this); }
    int32 getChannelKind() const override { return kind; }

private:
    int32 kind;
};

class ArrangementAutomationTest : public ArrangementTest
{
protected:
    void SetUp() override
    {
        ArrangementTest::SetUp();
        document = new PArrangement(nullptr);
        root = document->getRoot();
    }
    void TearDown() override
    {
        document->releaseRef();
        for (CmObject* node : nodes)
            node->releaseRef();
        ArrangementTest::TearDown();
    }

    template <class T>
    T* keep(T* node)
    {
        nodes.push_back(node);
        return node;
    }

    int32 automate(CmObject* node)
    {
        FMessage message("CreateAutomation");
        if (node) message.setObject("DeviceNode", node, 0);
        return document->createAutomation(message);
    }

    MDataNode* tracks() const { return root->getChildNode(); }

    // The track at the index of a track list, in the list's order; null
    // beyond its end.
    static MEvent* at(MDataNode* node, int32 index)
    {
        MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
        if (!accessor) return nullptr;
        MEvent* found = nullptr;
        for (int32 i = 0; i <= index; ++i)
            found = accessor->next();
        accessor->release();
        return found;
    }

    static std::string nameOf(MEvent* event) { return event ? utf8(event->getName()) : "(none)"; }

    GActionProcessor* history() const { return root->getActionHistory(); }

    PArrangement* document = nullptr;
    MRoot* root = nullptr;
    std::vector<CmObject*> nodes;
};

TEST_F(ArrangementAutomationTest, TheFolderKindsAreTheDeviceTrackKinds)
{
    const struct
    {
        int32 kind;
        const char* code;
        const char* name;
    } cases[] = {
        {1, "GrAF", "Group Tracks"},          {2, "EfAF", "Effect Automation"},
        {3, "MsAF", "Input/Output Channels"}, {4, "InAF", "QEB Instruments"},
        {5, "InAF", "QEB Instruments"},       {6, "RwAF", "Inter-App Channels"},
        {7, "FxAF", "FX Channels"},           {8, "MDAF", "MIDI Device Automation"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.kind);
        uint32 code = 0;
        Veltraxon::String name;
        ASSERT_TRUE(PArrangement::getAutomationFolderInfo(entry.kind, code, name));
        EXPECT_EQ(std::memcmp(&code, entry.code, 4), 0)
            << "the code's bytes are its characters in memory order";
        EXPECT_EQ(utf8(name.text16()), entry.name);
    }
    uint32 code = 0;
    Veltraxon::String name;
    EXPECT_FALSE(PArrangement::getAutomationFolderInfo(0, code, name));
    EXPECT_FALSE(PArrangement::getAutomationFolderInfo(9, code, name));
    EXPECT_EQ(fourCharId("GrAF"), 0x46417247u);
}

TEST_F(ArrangementAutomationTest, NodesWithoutAKindAreRefused)
{
    EXPECT_EQ(automate(nullptr), -1);
    EXPECT_EQ(automate(keep(new AutomationChannel(0, 1, u"Audio 1"))), -1) << "no device track kind";
    // An insert effect of an audio track's channel automates with its channel,
    // which has no kind.
    auto* channel = keep(new AutomationChannel(0, 1, u"Audio 1"));
    auto* effect = new QebCtrlEffect(2);
    ASSERT_TRUE(channel->addChild(effect));
    EXPECT_EQ(automate(effect), -1);
    EXPECT_EQ(tracks()->count(), 0) << "nothing was made";
}

TEST_F(ArrangementAutomationTest, TheFirstFxChannelAutomationMakesItsFolderInOneUndoStep)
{
    auto* channel = keep(new AutomationChannel(PMixerChannel::kFxMixer, 3, u"FX 1"));
    ASSERT_EQ(automate(channel), 1);
    ASSERT_EQ(tracks()->count(), 1);
    MEvent* folder = at(tracks(), 0);
    EXPECT_EQ(nameOf(folder), "FX Channels");
    EXPECT_TRUE(PArrangement::isAutomationFolder(folder));
    EXPECT_EQ(folder->IDList::getIntOrZero(PArrangement::kDeviceFolderId), fourCharId("FxAF"));
    EXPECT_EQ(folder->IDList::getIntOrZero(PArrangement::kFixedHeightId), 20);
    MEvent* track = at(folder->getChildNode(), 0);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->isA("MDeviceTrackEvent"));
    EXPECT_EQ(static_cast<MDeviceTrackEvent*>(track)->getKind(), 7);
    EXPECT_EQ(static_cast<MDeviceTrackEvent*>(track)->getDevice(), channel);
    EXPECT_EQ(nameOf(track), "FX 1");

    ASSERT_NE(history()->getUndoAction(), nullptr);
    EXPECT_EQ(utf8(history()->getUndoAction()->getTitle().text16()), "Add Track");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(tracks()->count(), 0) << "undo removes the folder and the track";
    EXPECT_EQ(history()->getUndoAction(), nullptr);

    // The folder is found again rather than made twice.
    ASSERT_TRUE(history()->redo());
    ASSERT_EQ(automate(keep(new AutomationChannel(PMixerChannel::kFxMixer, 4, u"FX 2"))), 1);
    EXPECT_EQ(tracks()->count(), 1);
    EXPECT_EQ(folder->getChildNode()->count(), 2);
}

TEST_F(ArrangementAutomationTest, ChannelTracksStayInChannelOrder)
{
    // The project numbers the channels of its tracks as it numbers the
    // tracks: a new channel numbered below them goes first, one above them
    // last.
    const struct
    {
        int32 order;
        const char16* name;
    } channels[] = {{50, u"Middle"}, {100000, u"Last"}, {-5, u"First"}};
    for (const auto& entry : channels)
        ASSERT_EQ(automate(keep(new AutomationChannel(PMixerChannel::kSubmixer, entry.order, entry.name))),
                  1);
    MEvent* folder = at(tracks(), 0);
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> names;
    for (int32 i = 0; MEvent* track = at(folder->getChildNode(), i); ++i)
        names.push_back(nameOf(track));
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Middle", "Last"}));
}

TEST_F(ArrangementAutomationTest, TheFirstInstrumentAutomationFilesItUnderItsSlotWithoutUndo)
{
    auto* slot = keep(new ASynthSlot);
    slot->setIndex(1);
    auto* instrument = new QebCtrlEffect(8, "Synth");
    instrument->setTitle(u"Synth");
    ASSERT_TRUE(slot->addChild(instrument));
    ASSERT_EQ(automate(instrument), 1);
    EXPECT_EQ(history()->getUndoAction(), nullptr) << "instrument folders are no undo step";
    ASSERT_EQ(tracks()->count(), 1);
    MEvent* folder = at(tracks(), 0);
    EXPECT_EQ(nameOf(folder), "QEB Instruments");
    MEvent* sub = at(folder->getChildNode(), 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isA("MFolderTrack"));
    EXPECT_EQ(nameOf(sub), "Synth");
    EXPECT_EQ(sub->IDList::getIntOrZero(PArrangement::kDeviceFolderId), 2) << "the slot number";
    EXPECT_EQ(sub->IDList::getIntOrZero(PArrangement::kFixedHeightId), 20);
    EXPECT_FALSE(PArrangement::isAutomationFolder(at(sub->getChildNode(), 0)));
    EXPECT_TRUE(at(sub->getChildNode(), 0) && at(sub->getChildNode(), 0)->isA("MDeviceTrackEvent"));

    // The sub-folder follows the instrument's name.
    instrument->setTitle(u"Bass");
    ASSERT_EQ(automate(instrument), 1);
    EXPECT_EQ(folder->getChildNode()->count(), 1);
    EXPECT_EQ(nameOf(sub), "Bass");
    EXPECT_EQ(sub->getChildNode()->count(), 2);
}

TEST_F(ArrangementAutomationTest, AnOldEffectsFolderIsConvertedAndFoldersFollowTheLanguage)
{
    auto* old = new MFolderTrack(root, u"Alte Effekte");
    old->IDList::setInt(fourCharId("EfAF"), 1);
    ASSERT_TRUE(tracks()->insertEvent(old));
    ASSERT_EQ(automate(keep(new QebCtrlEffect(2, "Delay"))), 1);
    EXPECT_EQ(tracks()->count(), 1) << "the old folder is used";
    EXPECT_EQ(old->IDList::getIntOrZero(PArrangement::kDeviceFolderId), fourCharId("EfAF"));
    EXPECT_EQ(old->IDList::indexOf(fourCharId("EfAF")), -1) << "the old mark is gone";
    EXPECT_EQ(nameOf(old), "Alte Effekte") << "a converted folder keeps its name";
    EXPECT_EQ(old->getChildNode()->count(), 1);

    // A folder named in the language the project was saved in takes the
    // current language's name.
    auto* groups = new MFolderTrack(root, u"Gruppenspuren");
    groups->IDList::setInt(PArrangement::kDeviceFolderId, fourCharId("GrAF"));
    ASSERT_TRUE(tracks()->insertEvent(groups));
    ASSERT_EQ(automate(keep(new AutomationChannel(PMixerChannel::kSubmixer, 2, u"Group 2"))), 1);
    EXPECT_EQ(document->findAutomationFolder(1), groups);
    EXPECT_EQ(nameOf(groups), "Group Tracks");
    EXPECT_EQ(groups->getChildNode()->count(), 1);
}

TEST_F(ArrangementAutomationTest, NothingIsMadeWhileTheProjectActivates)
{
    root->setActivating(true);
    EXPECT_EQ(automate(keep(new AutomationChannel(PMixerChannel::kFxMixer, 1, u"FX 1"))), 0);
    root->setActivating(false);
    EXPECT_EQ(tracks()->count(), 0);
}

// The application as far as a device node's request goes: "CreateAutomation"
// reaches the project document, as the program's application hands it on.
class AutomationApplication : public CmObject
{
public:
    explicit AutomationApplication(PArrangement* document)
        : document(document), previous(UController::instance().getApplication())
    {
        UController::instance().setApplication(this);
    }
    ~AutomationApplication() override
    {
        UController::instance().setApplication(previous);
        // A closing project posts to the application.
        FMessenger::instance()->cancelMessages(this, nullptr);
    }
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override { return document->notify(message); }

private:
    PArrangement* document;
    CmObject* previous;
};

// A single click on the W of a MIDI track's channel whose lanes were never
// shown: the channel asks for its automation, the track's own node takes the
// channel (its first automation track made, as showing its lanes does), and
// writing stays on, also once the lanes are shown; the next click ends it.
// A channel that a track plays through gets no device track, however often
// it asks.
TEST_F(ArrangementAutomationTest, TheWriteSwitchOfATracksChannelWithoutLanesBindsTheTracksNodeAndStaysOn)
{
    AutomationApplication application(document);
    auto* track = new MMidiTrackEvent(root, PConnectionInfo(), u"Bass");
    ASSERT_TRUE(tracks()->insertEvent(track));
    PMidiChannel* channel = track->getMidiTrack()->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    MAutomationNode* node = track->getAutomationNode();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(channel->getAutomationLink(), nullptr) << "no lane was shown yet";

    channel->getWriteEnableValue()->setValueAndUpdate(1);
    EXPECT_TRUE(channel->isWriteEnabled()) << "the switch fell back";
    IDeviceAutomation* link = channel->getAutomationLink();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isWrite());
    EXPECT_EQ(node->getTrackDevice(0), channel);
    EXPECT_EQ(node->countTracks(), 1);
    EXPECT_EQ(tracks()->count(), 1) << "no folder and no device track";
    EXPECT_EQ(history()->getUndoAction(), nullptr) << "binding the node is no edit";

    node->setExpanded(true);
    EXPECT_TRUE(channel->isWriteEnabled()) << "showing the lanes set the switch back";
    EXPECT_TRUE(channel->getAutomationLink()->isWrite());

    // A further request finds the same track: nothing more is made.
    EXPECT_EQ(automate(channel), 1);
    EXPECT_EQ(node->countTracks(), 1);
    EXPECT_EQ(tracks()->count(), 1);

    channel->getWriteEnableValue()->setValueAndUpdate(0);
    EXPECT_FALSE(channel->isWriteEnabled());
    EXPECT_FALSE(channel->getAutomationLink()->isWrite());
}

// The W of a channel no track plays through (an FX channel, reached by a
// remote's bank or the logical editor) in the active project: the first click
// files the channel's device track and binds its node, so that writing stays
// on, also once the lanes are shown. A device track whose lanes were never
// shown (a reopened project's) is bound in turn, not filed again.
TEST_F(ArrangementAutomationTest, TheWriteSwitchOfAChannelWithoutATrackBindsItsDeviceTrackAndStaysOn)
{
    AutomationApplication application(document);
    // As in the program, where the document's root is the active one.
    struct ActiveRoot
    {
        explicit ActiveRoot(MRoot* root) : before(MProject::instance()->getActiveRoot())
        {
            MProject::instance()->setActiveRoot(root);
        }
        ~ActiveRoot() { MProject::instance()->setActiveRoot(before); }
        MRoot* before;
    } active(root);
    for (bool filedBefore : {false, true})
    {
        SCOPED_TRACE(filedBefore ? "a device track filed before" : "no device track yet");
        auto* channel = keep(new AutomationChannel(PMixerChannel::kFxMixer, 3, u"FX 1"));
        if (filedBefore) ASSERT_EQ(automate(channel), 1);
        MEvent* folder = nullptr;
        for (int32 i = 0; MEvent* each = at(tracks(), i); ++i)
            if (nameOf(each) == "FX Channels") folder = each;
        const int32 before = folder ? folder->getChildNode()->count() : 0;
        ASSERT_EQ(channel->getAutomationLink(), nullptr);

        channel->getWriteEnableValue()->setValueAndUpdate(1);
        for (int32 i = 0; MEvent* each = at(tracks(), i); ++i)
            if (nameOf(each) == "FX Channels") folder = each;
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->getChildNode()->count(), filedBefore ? before : before + 1)
            << "one device track for the channel";
        MEvent* filed = at(folder->getChildNode(), folder->getChildNode()->count() - 1);
        ASSERT_TRUE(filed && filed->isA("MDeviceTrackEvent"));
        MAutomationNode* node = static_cast<MDeviceTrackEvent*>(filed)->getAutomationNode();
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(channel->isWriteEnabled()) << "the switch fell back";
        ASSERT_NE(channel->getAutomationLink(), nullptr) << "the switch is on, but nothing writes";
        EXPECT_TRUE(channel->getAutomationLink()->isWrite());
        EXPECT_EQ(node->getTrackDevice(0), channel);

        node->setExpanded(true);
        EXPECT_TRUE(channel->isWriteEnabled()) << "showing the lanes set the switch back";
        EXPECT_TRUE(channel->getAutomationLink()->isWrite());
        channel->getWriteEnableValue()->setValueAndUpdate(0);
        EXPECT_FALSE(channel->getAutomationLink()->isWrite());
        // The studio's channel outlives the project, whose closing lets it go.
        filed->invalidateContexts();
        EXPECT_EQ(channel->getAutomationLink(), nullptr);
    }
}

// The logical editor's track operation "Automation Write" reaches the same
// switch through the track's controller, as the track list's switches do:
// on a track whose lanes were never shown it stays on and binds the track's
// node.
TEST_F(ArrangementAutomationTest, ATrackOperationSwitchingWritingOnBindsTheTracksNodeAndStaysOn)
{
    PMidiTrackController::registerComponents();
    AutomationApplication application(document);
    auto* track = new MMidiTrackEvent(root, PConnectionInfo(), u"Bass");
    ASSERT_TRUE(tracks()->insertEvent(track));
    PMidiChannel* channel = track->getMidiTrack()->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    auto* line = new leActionTargetTrackOp;
    line->setOperation(128, 338);
    ASSERT_NE(line->getParameter1(), nullptr);
    line->getParameter1()->setValue(0); // "Enable"
    EXPECT_EQ(line->apply(leEventRef::ofOther(track)), 1);
    line->releaseRef();
    EXPECT_TRUE(channel->isWriteEnabled()) << "the switch fell back";
    ASSERT_NE(channel->getAutomationLink(), nullptr);
    EXPECT_TRUE(channel->getAutomationLink()->isWrite());
    EXPECT_EQ(tracks()->count(), 1) << "no folder and no device track";
    track->getAutomationNode()->setExpanded(true);
    EXPECT_TRUE(channel->isWriteEnabled()) << "showing the lanes set the switch back";
}

} // namespace

// The track stores the node's path from the studio's root; reconnecting it
// (as every activation of the project does) finds the node there again, also
// for a node below a device rather than directly below the root.
TEST_F(ArrangementAutomationTest, TheTrackFindsItsChannelAgainWhereverItLives)
{
    auto* device = new PDevice("AutomationRack");
    ASSERT_TRUE(studio->addDevice(device, 0));
    auto* channel = new AutomationChannel(PMixerChannel::kFxMixer, 1, u"FX 1");
    channel->setID("FxOne");
    ASSERT_TRUE(device->addChild(channel));
    ASSERT_EQ(automate(channel), 1);
    MEvent* track = at(at(tracks(), 0)->getChildNode(), 0);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->isA("MDeviceTrackEvent"));
    auto* deviceTrack = static_cast<MDeviceTrackEvent*>(track);
    MTrack* data = deviceTrack->getTrack();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->getConnectionInfo().deviceName.text8(), "AutomationRack\\FxOne");
    ASSERT_TRUE(data->connect() || data->isConnected());
    data->disconnect();
    ASSERT_TRUE(data->connect());
    EXPECT_EQ(deviceTrack->getDevice(), channel);
    data->disconnect();
    studio->removeDevice(device);
}
