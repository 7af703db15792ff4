// The header controllers of MIDI and instrument tracks: the start-up's
// registrations, the name a row shows and renames the track with (one undo
// step), the channel switches a row binds to before and after the channel
// comes, and the instrument channel controller the MIDI track's keeps.

#include "editors/midi/pinstrumenttrackcontroller.h"
#include "editors/midi/pmiditrackcontroller.h"

#include "audio/channels/qebinstrumentchannel.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/application/gdocument.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/logical/letokens.h"
#include "midi/trackservices/pqebichannelcontroller.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/psolomanager.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/root/mrootupdater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class MidiTrackHeaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        MInstrumentTrack::startUp();
        root = new MRoot(&document);
    }
    void TearDown() override
    {
        for (CmObject* controller : held)
            controller->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
    }
    // Into the root's track list, which takes over the reference.
    template <class Track>
    Track* insert(Track* track)
    {
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(track);
        accessor->release();
        return track;
    }
    // Held to the end: a release that leaves only the track's cache entry
    // drops the controller.
    template <class Controller>
    Controller* controllerOf(MEvent* track)
    {
        CmObject* made = track->getController();
        if (made) held.push_back(made);
        return dynamic_cast<Controller*>(made);
    }
    static UValue* targetOf(UValue* value)
    {
        return value && value->isA("UValueProxy") ? static_cast<UValueProxy*>(value)->getTarget() : value;
    }

    GDocument document;
    MRoot* root = nullptr;
    std::vector<CmObject*> held;
};

} // namespace

// Each kind gets its own controller by its exact class: an instrument track
// is a MIDI track, but not the other way round.
TEST_F(MidiTrackHeaderTest, TheStartUpGivesMidiAndInstrumentTracksTheirControllers)
{
    MMidiTrackEvent* midi = insert(MMidiTrackEvent::create(root));
    MInstrumentTrackEvent* instrument = insert(MInstrumentTrackEvent::create(root));
    auto* midiController = controllerOf<PMidiTrackController>(midi);
    ASSERT_NE(midiController, nullptr);
    EXPECT_FALSE(midiController->isA("PInstrumentTrackController"));
    EXPECT_EQ(midiController->getTrack(), midi);
    auto* instrumentController = controllerOf<PInstrumentTrackController>(instrument);
    ASSERT_NE(instrumentController, nullptr);
    EXPECT_EQ(instrumentController->getEvent(), instrument);
    EXPECT_TRUE(instrumentController->handlesName("freeze"));
    EXPECT_TRUE(instrumentController->handlesName("instrument"));
    EXPECT_FALSE(instrumentController->handlesName("volume"));
    EXPECT_EQ(instrumentController->getFlags() & PInstrumentTrackController::kInstrumentFlag, 0x1u);
    EXPECT_EQ(instrumentController->getObservedObject(), nullptr);
    CmObject* again = instrument->getController();
    EXPECT_EQ(again, static_cast<CmObject*>(instrumentController)) << "kept by the track";
    if (again) again->releaseRef();
}

// Both kinds: the row shows the name, follows a rename made elsewhere, and
// a name typed into the row renames the track as one undo step.
TEST_F(MidiTrackHeaderTest, TheNameShowsTheTrackAndAnEditRenamesItAsOneStep)
{
    std::vector<MEvent*> tracks = {insert(MMidiTrackEvent::create(root)),
                                   insert(MInstrumentTrackEvent::create(root))};
    for (MEvent* track : tracks)
    {
        SCOPED_TRACE(track->className());
        auto* controller = controllerOf<PMidiTrackController>(track);
        ASSERT_NE(controller, nullptr);
        UValue* value = controller->getValue("name");
        ASSERT_TRUE(value && value->isA("UStringValue"));
        auto* name = static_cast<UStringValue*>(value);
        EXPECT_EQ(name->getTag(), PMidiTrackController::kNameTag);
        EXPECT_EQ(std::u16string(name->getString().text16()), std::u16string(track->getName()));
        EXPECT_EQ(controller->getValue("name"), value) << "made once";

        track->setName(u"Keys");
        track->changed(1);
        EXPECT_EQ(std::u16string(name->getString().text16()), u"Keys");

        GActionProcessor* history = root->getActionHistory();
        const int32 before = history->countUndo();
        name->setString(u"Lead");
        name->signalEdit();
        EXPECT_EQ(std::u16string(track->getName()), u"Lead");
        ASSERT_EQ(history->countUndo(), before + 1);
        EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Set Track Name");
        history->undo();
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(std::u16string(track->getName()), u"Keys");
        EXPECT_EQ(std::u16string(name->getString().text16()), u"Keys") << "the row follows the undo";
    }
}

// A MIDI track's switches are its MIDI channel's, found by tag where the
// channel names them otherwise.
TEST_F(MidiTrackHeaderTest, AMidiTracksMuteAndSoloAreItsMidiChannelsSwitches)
{
    MMidiTrackEvent* track = insert(MMidiTrackEvent::create(root));
    auto* controller = controllerOf<PMidiTrackController>(track);
    ASSERT_NE(controller, nullptr);
    auto* midi = static_cast<MMidiTrack*>(track->getTrack());
    ASSERT_NE(midi, nullptr);
    PMidiChannel* channel = midi->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    UValue* mute = controller->getValue("mute");
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(targetOf(mute), channel->getParameterByTag(PTrackController::kMuteTag));
    EXPECT_NE(targetOf(mute), nullptr);
    EXPECT_EQ(targetOf(controller->getValue("solo")), channel->getParameterByTag(PTrackController::kSoloTag));
    EXPECT_NE(targetOf(controller->getValue("solo")), nullptr);
    EXPECT_EQ(targetOf(controller->getValue("monitor")), channel->findValueByPath("monitor"));
    EXPECT_EQ(controller->getValue("mute"), mute) << "made once";
}

// The key S reaches the row's controller as the "Solo" action: it solos the
// track through its channel's switch, and again takes the solo away.
TEST_F(MidiTrackHeaderTest, TheSoloActionSolosTheMidiTrackAndTakesItAway)
{
    MMidiTrackEvent* track = insert(MMidiTrackEvent::create(root));
    auto* controller = controllerOf<PMidiTrackController>(track);
    ASSERT_NE(controller, nullptr);
    auto* midi = static_cast<MMidiTrack*>(track->getTrack());
    // Active, as a track in a shown project is: the solo manager knows it.
    midi->activate();
    UValue* solo = controller->getValue("solo");
    ASSERT_NE(targetOf(solo), nullptr);
    for (const bool soloed : {true, false})
    {
        SCOPED_TRACE(soloed);
        FMessage request("Interpret");
        request.setObject("Action", new GAction("Edit", "Solo"), 1);
        EXPECT_TRUE(controller->notify(request));
        EXPECT_EQ(midi->isSoloed(), soloed);
        EXPECT_EQ(solo->getValue(), soloed ? 1 : 0);
        EXPECT_EQ(PSoloManager::instance().isSoloActive(), soloed);
    }
    midi->deactivate();
}

// The logical editor's track operations switch the values the track's
// controller shows: Toggle flips, Enable sets, Disable clears, whatever the
// value was.
TEST_F(MidiTrackHeaderTest, LogicalTrackOperationsSwitchTheTracksValues)
{
    MMidiTrackEvent* track = insert(MMidiTrackEvent::create(root));
    auto* controller = controllerOf<PMidiTrackController>(track);
    ASSERT_NE(controller, nullptr);
    const struct
    {
        int32 operation;
        const char8* value;
        int32 mode;
        int32 before;
        int32 after;
    } cases[] = {
        {335, "mute", 2, 0, 1}, {335, "mute", 2, 1, 0}, {335, "mute", 0, 0, 1}, {335, "mute", 0, 1, 1},
        {335, "mute", 1, 1, 0}, {335, "mute", 1, 0, 0}, {333, "monitor", 2, 0, 1}, {333, "monitor", 2, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.value) + " mode " + std::to_string(c.mode) + " from " + std::to_string(c.before));
        UValue* value = controller->getValue(c.value);
        ASSERT_NE(value, nullptr);
        value->setValue(c.before);
        auto* line = new leActionTargetTrackOp;
        line->setOperation(128, c.operation);
        line->getParameter1()->setValue(c.mode);
        EXPECT_EQ(line->apply(leEventRef::ofOther(track)), 1);
        line->releaseRef();
        EXPECT_EQ(value->getValue(), c.after);
    }
}

// Rows are built before the track is active: the values they bound to find
// the instrument channel when it comes, and the meter is its audio meter,
// not the MIDI channel's activity.
TEST_F(MidiTrackHeaderTest, AnInstrumentTracksSwitchesFollowTheInstrumentChannelWhenItComes)
{
    auto* event = new MInstrumentTrackEvent(nullptr, MInstrumentTrack::makeConnection(), u"Instrument Track");
    PInstrumentTrackController controller(event);
    UValue* mute = controller.getValue("mute");
    UValue* solo = controller.getValue("solo");
    ASSERT_NE(mute, nullptr);
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(targetOf(mute), nullptr) << "the instrument's MIDI channel hides its mute";
    EXPECT_EQ(controller.getValue("meter"), nullptr) << "no channel yet";
    EXPECT_EQ(controller.getValue(nullptr), nullptr);

    MInstrumentTrack* track = event->getInstrumentTrack();
    ASSERT_TRUE(track->activate());
    event->changed(1);
    QebInstrumentChannel* channel = track->getInstrumentChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(controller.getValueChannel(), static_cast<PMixerChannel*>(channel));
    EXPECT_EQ(targetOf(mute), channel->findValueByPath("mute"));
    EXPECT_EQ(targetOf(solo), channel->findValueByPath("solo"));
    EXPECT_NE(targetOf(solo), nullptr);
    UValue* audioMeter = channel->QEBSynthChannel::findValueByPath("meter");
    ASSERT_NE(audioMeter, nullptr);
    EXPECT_EQ(controller.getValue("meter"), audioMeter);
    EXPECT_NE(controller.getValue("meter"), track->getMidiChannelObject()->findValueByPath("meter"));
    track->deactivate();
    event->releaseRef();
}

// The row's "showAutomation" opens the track's lanes: the first one shown
// is the volume of the channel the track's level is, the MIDI channel's for
// a MIDI track and the instrument channel's (not its MIDI channel's, which
// hides its volume) for an instrument track. Lanes hidden elsewhere switch
// the value off again.
TEST_F(MidiTrackHeaderTest, TheAutomationSwitchShowsTheVolumeLaneOfTheChannelTheTrackIsHeardThrough)
{
    MMidiTrackEvent* midiTrack = insert(MMidiTrackEvent::create(root));
    auto* instrumentTrack =
        new MInstrumentTrackEvent(nullptr, MInstrumentTrack::makeConnection(), u"Instrument Track");
    ASSERT_TRUE(instrumentTrack->getInstrumentTrack()->activate());
    const struct
    {
        MMidiTrackEvent* track;
        PDeviceNode* heard;
    } cases[] = {
        {midiTrack, static_cast<MMidiTrack*>(midiTrack->getTrack())->getMidiChannelObject()},
        {instrumentTrack, instrumentTrack->getInstrumentTrack()->getInstrumentChannel()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.track->className());
        ASSERT_NE(c.heard, nullptr);
        auto* controller = controllerOf<PMidiTrackController>(c.track);
        ASSERT_NE(controller, nullptr);
        UValue* shown = controller->getValue("showAutomation");
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->isA("UValueProxy")) << "the controller's own, not a channel's";
        EXPECT_EQ(shown->getValue(), 0);
        MAutomationNode* node = c.track->getAutomationNode();
        ASSERT_NE(node, nullptr);

        // As a click edits it.
        shown->editValue(1);
        EXPECT_TRUE(node->isExpanded());
        EXPECT_EQ(node->getTrackDevice(0), c.heard);
        ASSERT_EQ(node->countShown(false), 1);
        MAutomationTrackEvent* lane = node->trackEventAt(0);
        ASSERT_NE(lane, nullptr);
        EXPECT_TRUE(lane->isLaneShown());
        EXPECT_EQ(lane->getTag(), PMixerChannel::kVolumeTag);

        // The node's change reaches the row by the root's update pass when
        // the track is in one.
        const auto announced = [&]
        {
            if (MRoot* in = node->getRoot()) in->getUpdater()->processQueue(in);
            FDependencies::instance()->flushDeferred();
        };
        node->setExpanded(false);
        announced();
        EXPECT_EQ(shown->getValue(), 0) << "follows the node";
        node->setExpanded(true);
        announced();
        EXPECT_EQ(shown->getValue(), 1);
        EXPECT_EQ(controller->getValue("showAutomation"), shown) << "made once";
    }
    instrumentTrack->getInstrumentTrack()->deactivate();
    instrumentTrack->releaseRef();
}

// The instrument channel controller is kept while it controls the observed
// track's instrument, made when the track has one and dropped otherwise.
TEST_F(MidiTrackHeaderTest, TheInstrumentControllerFollowsTheObservedTracksInstrument)
{
    auto* track = new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection());
    ASSERT_TRUE(track->activate());
    PMidiTrackController controller;
    track->retain();
    controller.setObservedObject(track);
    EXPECT_EQ(track->getRefCount(), 2);
    controller.updateInstrumentController();
    ASSERT_NE(controller.getInstrumentController(), nullptr);
    EXPECT_EQ(controller.getInstrumentController()->getControlled(), track->getInstrumentChannel());
    PQEBiChannelController* kept = controller.getInstrumentController();
    controller.updateInstrumentController();
    EXPECT_EQ(controller.getInstrumentController(), kept);

    // Another object without an instrument: the old one is let go of and the
    // controller dropped, never made.
    auto* plain = new CmObject;
    plain->retain();
    controller.setObservedObject(plain);
    EXPECT_EQ(track->getRefCount(), 1);
    controller.updateInstrumentController();
    EXPECT_EQ(controller.getInstrumentController(), nullptr);
    controller.setObservedObject(nullptr);
    EXPECT_EQ(plain->getRefCount(), 1);
    plain->releaseRef();
    track->deactivate();
    track->releaseRef();
}

namespace
{

// Counts who depends on it.
class MidiTrackObserved : public CmObject
{
public:
    void addDependent(CmObject* dependent) override
    {
        dependents.push_back(dependent);
        CmObject::addDependent(dependent);
    }
    void removeDependent(CmObject* dependent) override
    {
        std::erase(dependents, dependent);
        CmObject::removeDependent(dependent);
    }
    std::vector<CmObject*> dependents;
};

} // namespace

// The observed object: the new one gets the controller as a dependent and its
// reference is taken over; the old one loses the dependent and is released;
// the same object again keeps one reference; none clears; so does the
// controller's end.
TEST_F(MidiTrackHeaderTest, TheObservedObjectHoldsTheControllerAsItsDependentWhileObserved)
{
    auto* first = new MidiTrackObserved;
    auto* second = new MidiTrackObserved;
    {
        PMidiTrackController controller;
        const std::vector<CmObject*> onlyController = {static_cast<CmObject*>(&controller)};
        first->retain();
        controller.setObservedObject(first);
        EXPECT_EQ(first->dependents, onlyController);
        EXPECT_EQ(first->getRefCount(), 2);
        first->retain();
        controller.setObservedObject(first);
        EXPECT_EQ(first->getRefCount(), 2) << "the caller's second reference is given back";
        EXPECT_EQ(first->dependents, onlyController);

        second->retain();
        controller.setObservedObject(second);
        EXPECT_TRUE(first->dependents.empty());
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(second->dependents, onlyController);
        EXPECT_EQ(controller.getObservedObject(), second);

        controller.setObservedObject(nullptr);
        EXPECT_TRUE(second->dependents.empty());
        EXPECT_EQ(second->getRefCount(), 1);
        EXPECT_EQ(controller.getObservedObject(), nullptr);

        second->retain();
        controller.setObservedObject(second);
    }
    EXPECT_TRUE(second->dependents.empty()) << "the controller's end undoes it";
    EXPECT_EQ(second->getRefCount(), 1);
    first->releaseRef();
    second->releaseRef();
}
