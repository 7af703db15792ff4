// Device tracks: the kind a device gives its track, names kept equal in both
// directions, removal of the track (and of a folder it leaves empty) when its
// device goes away, and the edit solo of audio-producing tracks.

#include "model/tracks/mdevicetrackevent.h"

#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace ModelTesting;

namespace
{

// The MIDI device definitions live above the model, which knows their nodes
// by class name only.
class NamedMidiNode : public PDeviceNode
{
public:
    // The pointer is kept as it is, so the text has to outlive the node; the tests pass string
    // literals.
    explicit NamedMidiNode(const char* name) : name(name) {}
    const char* className() const override { return name; }
    bool isA(const char* other) const override
    {
        // Answers to the given class name as well as to the base classes, which is what lets
        // classifyDevice() recognise a MIDI device by name.
        return (other && std::strcmp(other, name) == 0) || PDeviceNode::isA(other);
    }

private:
    const char* name;
};

// Turns a null name into an empty string, so a missing name shows up as a failed comparison
// instead of a crash.
std::u16string m5devNameOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// An engine channel as the model sees it: a mixer channel with a kind, a
// process unit or not, and an instrument device.
class M5devChannel : public PMixerChannel
{
public:
    explicit M5devChannel(int32 kind = 0) : kind(kind) {}
    M5devChannel(const M5devChannel& other) = default;
    // The copy shares the instrument pointer with its source, since that pointer is borrowed.
    CmObject* clone() const override { return new M5devChannel(*this); }

    int32 getChannelKind() const override { return kind; }
    bool hasProcessUnit() const override { return processor; }
    CmObject* getInstrumentDevice() const override { return instrument; }

    void setKind(int32 value) { kind = value; }
    // A process unit is one of two ways to count as sounding for the edit solo; an instrument
    // device with its slot flag set is the other.
    void setProcessor(bool state) { processor = state; }
    void setInstrumentDevice(CmObject* device) { instrument = device; }

private:
    int32 kind;
    bool processor = false;
    CmObject* instrument = nullptr;
};

// A project with an empty track list and its history.
struct M5devProject
{
    M5devProject() : root(new MRoot(&document)) { root->markActivated(); }
    ~M5devProject()
    {
        // Pending updates are dropped while the root and its tracks still exist, and then the root
        // is released.
        root->clearUpdateQueue();
        root->releaseRef();
    }
    // Copies are ruled out because each one would release the same root in its destructor.
    M5devProject(const M5devProject&) = delete;
    M5devProject& operator=(const M5devProject&) = delete;

    MDataNode* tracks() const { return root->getChildNode(); }

    // A device track on the channel, inserted into the node and attached.
    MDeviceTrackEvent* addTrack(CmObject* device, MDataNode* node = nullptr, int32 kind = 0)
    {
        auto* track = new MDeviceTrackEvent(root, PConnectionInfo(), kind);
        // The device has to be set before the track is attached: refreshContent() below takes the
        // kind and the name from it.
        track->getTrack()->setChannel(device);
        Tree::insert(node ? node : tracks(), track);
        track->refreshContent();
        return track;
    }

    // Declared before the root, which is constructed on it, and therefore destroyed after it.
    GDocument document;
    MRoot* root;
};

TEST(MDeviceTrackEvent, TheDeviceDecidesTheKind)
{
    struct Case
    {
        const char* what;
        // The devices are reference counted, so the pointer needs a deleter that releases instead
        // of the default delete.
        std::unique_ptr<CmObject, void (*)(CmObject*)> device;
        int32 kind;
    };
    auto own = [](CmObject* object)
    { return std::unique_ptr<CmObject, void (*)(CmObject*)>(object, [](CmObject* o) { o->releaseRef(); }); };
    // Each row gives a device and the track kind expected for it. Channels are judged by their
    // channel kind, so 2 gives 1 and 6 gives 7; input and output, 7 and 8, share kind 3. Effects
    // go by their type and MIDI nodes by class name, while everything unlisted falls to 0.
    Case cases[] = {
        {"submixer", own(new M5devChannel(2)), 1},
        {"synth channel", own(new M5devChannel(3)), 4},
        {"interapp", own(new M5devChannel(5)), 6},
        {"fx mixer", own(new M5devChannel(6)), 7},
        {"input", own(new M5devChannel(7)), 3},
        {"output", own(new M5devChannel(8)), 3},
        {"other channel type", own(new M5devChannel(4)), 0},
        {"effect device", own(new QebCtrlEffect(2)), 2},
        {"instrument device", own(new QebCtrlEffect(8)), 5},
        {"other device type", own(new QebCtrlEffect(3)), 0},
        {"midi device", own(new NamedMidiNode("Midi::Device::Device")), 8},
        {"midi device node", own(new NamedMidiNode("Midi::Device::NodeBase")), 8},
        {"plain mixer channel", own(new PMixerChannel), 0},
        {"plain device node", own(new PDeviceNode), 0},
    };
    for (const Case& item : cases)
        EXPECT_EQ(MDeviceTrackEvent::classifyDevice(item.device.get()), item.kind) << item.what;
    EXPECT_EQ(MDeviceTrackEvent::classifyDevice(nullptr), 0);
}

TEST(MDeviceTrackEvent, AttachingLearnsAnUnknownKindOnceAndKeepsAGivenOne)
{
    // Channels declared before the project are destroyed after it, so no track in the project
    // outlives its device.
    M5devChannel fx(6);
    M5devChannel group(2);
    M5devProject project;
    MDeviceTrackEvent* learned = project.addTrack(&fx);
    EXPECT_EQ(learned->getKind(), 7);
    // The kind stays once known, whatever the device becomes.
    learned->invalidateContexts();
    // Channel kind 2 would classify as 1, so the 7 found after attaching again proves that the
    // kind was not worked out a second time.
    fx.setKind(2);
    learned->refreshContent();
    EXPECT_EQ(learned->getKind(), 7);

    // The channel alone would give kind 1; the 3 passed at construction wins.
    MDeviceTrackEvent* given = project.addTrack(&group, nullptr, 3);
    EXPECT_EQ(given->getKind(), 3);

    MDeviceTrackEvent* none = project.addTrack(nullptr);
    EXPECT_EQ(none->getKind(), 0);
    // The tracks let go of their channels before the project is torn down.
    for (MEvent* track :
         {static_cast<MEvent*>(learned), static_cast<MEvent*>(given), static_cast<MEvent*>(none)})
        track->invalidateContexts();
}

TEST(MDeviceTrackEvent, EveryConstructionGivesAnUnrecordableTrackWithItsRowMark)
{
    M5devProject project;
    auto* made = new MDeviceTrackEvent(project.root, PConnectionInfo("Mixer"), 1);
    ASSERT_NE(made->getTrack(), nullptr);
    EXPECT_EQ(made->getTrack()->getTrackEvent(), made);
    EXPECT_TRUE(made->getTrack()->getConnectionInfo().deviceName == "Mixer");
    ASSERT_NE(made->getChildNode(), nullptr);
    EXPECT_TRUE(made->getChildNode()->isA("MListNode"));
    EXPECT_EQ(made->getChildNode()->getRoot(), project.root);
    ASSERT_NE(made->getAutomationNode(), nullptr);
    EXPECT_EQ(made->getAutomationNode()->getRoot(), project.root);

    // The default constructor and the copy take different paths from the constructor above, yet
    // all three must end with the same row mark and the same refusals.
    auto* empty = new MDeviceTrackEvent;
    auto* copy = static_cast<MDeviceTrackEvent*>(made->clone());
    EXPECT_EQ(copy->getKind(), 1);
    for (MDeviceTrackEvent* track : {made, empty, copy})
    {
        EXPECT_FALSE(track->isRecordable());
        EXPECT_FALSE(track->isDuplicable());
        EXPECT_EQ(track->getIntOrZero(MDeviceTrackEvent::kMinRowsId), 1);
    }
    EXPECT_TRUE(made->isKindOf("mdevicetrackevent"));
    EXPECT_TRUE(made->isKindOf("Track"));
    EXPECT_FALSE(made->isKindOf("MFolderTrack"));
    // None of these tracks was inserted into a tree, so the test holds the reference of each and
    // gives it back.
    for (MDeviceTrackEvent* track : {made, empty, copy})
        track->releaseRef();
}

TEST(MDeviceTrackEvent, InstrumentKindsCanNeverBeRemoved)
{
    for (int32 kind = 0; kind <= 8; ++kind)
    {
        MDeviceTrackEvent track(nullptr, PConnectionInfo(), kind);
        // Kinds 4 and 5 are the ones classifyDevice() gives for a synth channel and for an
        // instrument device.
        EXPECT_EQ(track.isTrackRemovable(), kind != 4 && kind != 5) << kind;
    }
}

TEST(MDeviceTrackEvent, TheTrackAndItsChannelShareOneName)
{
    M5devChannel channel(2);
    channel.setTitle(u"Group 1");
    M5devProject project;
    MDeviceTrackEvent* track = project.addTrack(&channel);
    // Attaching takes the channel's name.
    EXPECT_EQ(m5devNameOf(track->getChildNode()->getName().text16()), u"Group 1");

    // The track follows at once, without an idle pass, and both its own name and its node's name
    // change.
    channel.setTitle(u"Drums");
    EXPECT_EQ(m5devNameOf(track->getName()), u"Drums");
    EXPECT_EQ(m5devNameOf(track->getChildNode()->getName().text16()), u"Drums");

    // The other direction: a rename of the track reaches the channel's title as well as the node.
    track->setName(u"Strings");
    EXPECT_TRUE(channel.getTitleString() == u"Strings");
    EXPECT_EQ(m5devNameOf(track->getChildNode()->getName().text16()), u"Strings");

    // A disabled name value is not followed.
    channel.getTitleValue()->setEnabled(false);
    channel.setTitle(u"Ignored");
    EXPECT_EQ(m5devNameOf(track->getChildNode()->getName().text16()), u"Strings");
    // Enabling it again is a change of the value: the track takes the name.
    channel.getTitleValue()->setEnabled(true);
    EXPECT_EQ(m5devNameOf(track->getChildNode()->getName().text16()), u"Ignored");

    // Detached, the track no longer follows, and the channel leaves the mixer order.
    channel.findValueByPath("mixerIndex")->setValue(5);
    track->invalidateContexts();
    EXPECT_EQ(channel.getMixerIndex(), 0);
    channel.setTitle(u"Later");
    EXPECT_EQ(m5devNameOf(track->getChildNode()->getName().text16()), u"Ignored");
}

TEST(MDeviceTrackEvent, WithoutDeviceTheTrackKeepsItsOwnName)
{
    MDeviceTrackEvent track(nullptr, PConnectionInfo(), 0);
    track.setName(u"Alone");
    EXPECT_EQ(m5devNameOf(track.getName()), u"Alone");
    // Without a channel there is nothing that could be soloed, so null is the answer callers have
    // to expect.
    EXPECT_EQ(track.getSoloHandler(), nullptr);
}

TEST(MDeviceTrackEvent, TheSoloHandlerIsTheChannels)
{
    M5devChannel channel(2);
    QebCtrlEffect effect(2);
    M5devProject project;
    MDeviceTrackEvent* onChannel = project.addTrack(&channel);
    MDeviceTrackEvent* onEffect = project.addTrack(&effect);
    // The cast compares the pointers as solo handlers, since that base may lie at another address
    // inside the channel than the object itself.
    EXPECT_EQ(onChannel->getSoloHandler(), static_cast<PSoloHandler*>(&channel));
    EXPECT_EQ(onEffect->getSoloHandler(), nullptr);
    onChannel->invalidateContexts();
    onEffect->invalidateContexts();
}

TEST(MDeviceTrackEvent, ADeviceGoingAwayTakesItsTrackAndAutomationWithoutUndoStep)
{
    M5devProject project;
    // Both channels live on the heap, because the test has to end one of them in the middle of the
    // project's life.
    auto* kept = new M5devChannel(2);
    auto* doomed = new M5devChannel(2);
    MDeviceTrackEvent* keptTrack = project.addTrack(kept);
    MDeviceTrackEvent* doomedTrack = project.addTrack(doomed);
    auto* automation = new MAutomationTrackEvent;
    Tree::insert(doomedTrack->getAutomationNode(), automation);
    // Keeps the automation track readable after its parent track has gone.
    automation->retain();
    const int32 steps = project.root->getActionHistory()->countUndo();
    ASSERT_EQ(project.tracks()->count(), 2);

    // This is the last reference, so the device ends here and its track leaves the list within the
    // same call.
    doomed->releaseRef();
    ASSERT_EQ(project.tracks()->count(), 1);
    EXPECT_EQ(project.tracks()->eventAt(0), keptTrack);
    EXPECT_EQ(automation->getParentNode(), nullptr);
    // The removal follows the device and is not an edit, so undo must not be able to bring back a
    // track without its device.
    EXPECT_EQ(project.root->getActionHistory()->countUndo(), steps);
    automation->releaseRef();

    // Other notices of the device change nothing.
    kept->changed(1);
    kept->changed(7);
    EXPECT_EQ(project.tracks()->count(), 1);
    keptTrack->invalidateContexts();
    // The track is detached and its pointer cleared first; after that the release of the channel
    // no longer concerns it.
    keptTrack->getTrack()->setChannel(nullptr);
    kept->releaseRef();
}

TEST(MDeviceTrackEvent, AFolderLeftEmptyByTheDevicesEndGoesToo)
{
    for (bool second : {false, true})
    {
        M5devChannel other(2);
        M5devProject project;
        auto* folderNode = new MListNode(u"Folder");
        auto* folder = new MTrackEvent(folderNode, nullptr);
        // The folder track holds the node now. The plain pointer stays usable only as long as the
        // folder exists, which is why the check inside the last block is limited to the second
        // round.
        folderNode->releaseRef();
        Tree::insert(project.tracks(), folder);
        auto* device = new M5devChannel(2);
        project.addTrack(device, folderNode);
        MDeviceTrackEvent* neighbour = second ? project.addTrack(&other, folderNode) : nullptr;

        device->releaseRef();
        // Without a neighbour the folder is empty and goes as well, leaving 0; with one it stays
        // as the single entry.
        EXPECT_EQ(project.tracks()->count(), second ? 1 : 0) << second;
        if (second)
        {
            EXPECT_EQ(folderNode->count(), 1);
            neighbour->invalidateContexts();
        }
    }
}

TEST(MDeviceTrackEvent, EditSoloSolosSoundingTracksOnceAndTakesBackOnlyItsOwn)
{
    M5devChannel sounding(2);
    sounding.setProcessor(true);
    M5devChannel silent(2);
    M5devChannel synth(3);
    QebCtrlEffect instrument(8);
    // The synth channel has no process unit; its instrument, with this flag set, is what makes it
    // sounding.
    instrument.setSlotFlag(true);
    synth.setInstrumentDevice(&instrument);
    M5devChannel userSoloed(2);
    userSoloed.setProcessor(true);
    // Stands for a solo chosen by hand, which both the set and the reset pass must leave alone.
    userSoloed.setSoloed(true);
    M5devProject project;
    MDeviceTrackEvent* tracks[] = {project.addTrack(&sounding), project.addTrack(&silent),
                                   project.addTrack(&synth), project.addTrack(&userSoloed)};

    PSoloManager& manager = PSoloManager::instance();
    for (M5devChannel* channel : {&sounding, &silent, &synth, &userSoloed})
        manager.addHandler(channel);
    ASSERT_EQ(manager.getSoloCount(), 1);
    MSetEditSoloForAudio solo;
    // The second round meets tracks that are already marked and must not solo them again: 1 + 2 =
    // 3 after both rounds, not 5.
    for (int round = 0; round < 2; ++round)
        MTrackWalker::walk(solo, project.tracks());
    // One solo for each of the two sounding tracks, none in the second round.
    EXPECT_EQ(manager.getSoloCount(), 3);
    EXPECT_TRUE(sounding.isSoloed());
    EXPECT_FALSE(silent.isSoloed());
    EXPECT_TRUE(synth.isSoloed());
    EXPECT_EQ(tracks[0]->getIntOrZero(MDeviceTrackEvent::kEditSoloId), 1);
    EXPECT_EQ(tracks[1]->getIntOrZero(MDeviceTrackEvent::kEditSoloId), 0);
    // No mark is left on a track that was soloed beforehand; the reset relies on this to tell its
    // own solos apart.
    EXPECT_EQ(tracks[3]->getIntOrZero(MDeviceTrackEvent::kEditSoloId), 0);

    MResetEditSoloForAudio reset;
    MTrackWalker::walk(reset, project.tracks());
    // The two marked solos are taken back, 3 - 2 = 1, and the one set by hand remains.
    EXPECT_EQ(manager.getSoloCount(), 1);
    EXPECT_FALSE(sounding.isSoloed());
    EXPECT_FALSE(synth.isSoloed());
    EXPECT_TRUE(userSoloed.isSoloed());
    for (MDeviceTrackEvent* track : tracks)
    {
        // The mark is removed from the track altogether, not set to zero.
        EXPECT_EQ(track->indexOf(MDeviceTrackEvent::kEditSoloId), -1);
        track->invalidateContexts();
    }
    // The manager is shared by the whole program, so the solo count and the pointers to these
    // local channels must not outlast the test.
    manager.deactivateAllSolo();
    for (M5devChannel* channel : {&sounding, &silent, &synth, &userSoloed})
        manager.removeHandler(channel);
}

TEST(MDeviceTrackEvent, EditSoloLeavesOtherEventsAloneAndSkipsEventsWithoutContent)
{
    MSetEditSoloForAudio solo;
    TimedEvent note(0.0, 1.0);
    EXPECT_EQ(solo.visit(&note, nullptr), MTraversalTask::kSkip);
    MDeviceTrackEvent track(nullptr, PConnectionInfo(), 0);
    // A track without a device is nothing to solo, yet the walk goes on into it; the plain note
    // above is skipped.
    EXPECT_EQ(solo.visit(&track, nullptr), MTraversalTask::kContinue);
    MResetEditSoloForAudio reset;
    EXPECT_EQ(reset.visit(&note, nullptr), MTraversalTask::kSkip);
}

} // namespace
