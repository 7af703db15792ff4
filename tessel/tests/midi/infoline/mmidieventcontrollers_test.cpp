// The info line of MIDI events: values typed into the note and event
// controllers change every selected event, relatively to the shown one or
// all alike, and any event out of range cancels the whole edit.

#include "../model/midiparttesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include "base/components/fcomponentregistry.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/views/uview.h"
#include "midi/infoline/mmidieventcontrollers.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "midi/trackservices/pmidiinputvaluebox.h"
#include "model/contexts/mcontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace MidiPartTesting;

namespace
{

// Counts the calls of infoLineAudition(). Every InfoLineProject sets it back to zero when it
// installs that sink, so a test reads the number of sounded notes since its own project was built.
int32 gInfoLineAuditions = 0;

// The feedback sink is handed nothing but the event and has no place for state of its own, which
// is why the count lives in a global.
void infoLineAudition(MMidiEvent*)
{
    ++gInfoLineAuditions;
}

// A part of notes in an arrangement whose edit unit shows the selection.
struct InfoLineProject
{
    // On a MIDI track when asked, else on a plain track.
    explicit InfoLineProject(bool onMidiTrack = false) : unit(tree.root)
    {
        // Edits need a lane to hold the part: the lane of the tree by default, or the child node
        // of a MIDI track event when one is put in between. Only with the latter do the input
        // fields find a track to listen to.
        MDataNode* lane = tree.lane;
        if (onMidiTrack)
        {
            midiTrack = MMidiTrackEvent::create(tree.root);
            insert(tree.top, midiTrack);
            lane = midiTrack->getChildNode();
        }
        tree.root->tempo = &tempo;
        // A clock that moves on, so that no two edits unite.
        tree.root->testHistory->setClock(+[]
                                         {
                                             // A lambda turned into a function pointer can't
                                             // capture, so the time is a static. It is shared by
                                             // all projects and grows by 10000 with each call:
                                             // 10000, 20000 and so on.
                                             static int64 now = 0;
                                             return now += 10000;
                                         });
        // All notes of the tests must start within these 10 units of length; the latest one starts
        // at 5.0.
        part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setLength(10.0);
        insert(lane, part);
        // The content context is built on the parent context of the lane, so the parent has to
        // exist first. The destructor releases the two in reverse.
        parent = MContext::createContext(lane);
        content = new MContext(*parent, part);
        unit.firstContext = content;
        unit.timeView = &view;
        // The sink is shared by all info controllers, so the former one is kept and put back by
        // the destructor. Otherwise later tests would go on counting here.
        previousSink = MMidiInfoController::setFeedbackSink(&infoLineAudition);
        gInfoLineAuditions = 0;
    }
    ~InfoLineProject()
    {
        // The modifiers belong to the one UController instance and outlive this project. A case
        // that sets the same-value modifiers would otherwise turn the relative edits of the next
        // case into absolute ones.
        UController::instance().setModifiers(0);
        MMidiInfoController::setFeedbackSink(previousSink);
        content->releaseRef();
        parent->releaseRef();
        // The root holds the plain address of a member of this object, so the pointer is cleared
        // before that member goes away.
        tree.root->tempo = nullptr;
    }
    InfoLineProject(const InfoLineProject&) = delete;
    InfoLineProject& operator=(const InfoLineProject&) = delete;

    // Puts the event into the part and appends it to the selection. The order of the calls
    // matters: the event added first is the one whose values the controllers show, whatever its
    // start time.
    MMidiEvent* add(MMidiEvent* event)
    {
        insert(part->getChildNode(), event);
        events.push_back(event);
        return event;
    }
    // Makes a controller of the asked type for all events added so far. The caller owns the result
    // and has to call releaseRef() on it.
    template <typename Controller> Controller* selectAll()
    {
        auto* controller = new Controller;
        controller->setSelection(&events, &unit);
        return controller;
    }
    // Types a value into a field, as a value box does.
    static void type(UValue* field, int32 value)
    {
        // The tests read the events right after this call, so immediate notification is switched
        // on before the value is edited.
        field->setImmediateNotify(true);
        field->editValue(value);
    }
    int32 undoCount() const { return tree.root->testHistory->countUndo(); }

    FixedTempo tempo{120.0};
    // Must stay declared above unit, which is constructed from tree.root: members are initialised
    // in the order of their declaration.
    PartTree tree;
    MMidiPartEvent* part;
    MContext* parent;
    MContext* content;
    ModelTesting::TestEditUnit unit;
    ModelTesting::TestTimeView view;
    // The selection, which can be smaller than the content of the part: clearing this list leaves
    // the events themselves in the part.
    std::vector<MEvent*> events;
    MMidiInfoController::FeedbackSink previousSink;
    // Stays null when the part lies on a plain track.
    MMidiTrackEvent* midiTrack = nullptr;
};

// Reads the second data value of each event, which is the velocity for a note, in selection order.
// The cast is unchecked, so the list must hold MIDI events only.
std::vector<int32> infoLineVelocities(const std::vector<MEvent*>& events)
{
    std::vector<int32> out;
    for (MEvent* event : events)
        out.push_back(static_cast<MMidiEvent*>(event)->getData2());
    return out;
}

} // namespace

TEST(MMidiInfoLine, TypedVelocitiesMoveWithTheShownNoteOrNotAtAll)
{
    // Each case starts from the velocities 100, 90 and 20 with 100 shown. Typing 110 adds 10 to
    // each and gives 110, 100 and 30. Typing 30 would take 70 away from each and give 30, 20 and
    // -50, so the edit is dropped as a whole. With the same-value modifiers, 64 is stored in all
    // three.
    struct Case
    {
        int32 typed;
        bool sameValue;
        std::vector<int32> expected;
        // What the field shows afterwards. After a cancelled edit it has to return to the stored
        // 100 rather than keep the typed number.
        int32 shown;
    };
    for (const Case& c : {Case{110, false, {110, 100, 30}, 110},
                          // The third would become -50: nothing changes.
                          Case{30, false, {100, 90, 20}, 100},
                          Case{64, true, {64, 64, 64}, 64}})
    {
        InfoLineProject project;
        // The start times come out as 5.0, 4.5 and 1.0, so the shown note is the first of the
        // selection although it is the last in time.
        for (int32 velocity : {100, 90, 20})
            project.add(note(0.5 * velocity / 10.0, 0.25, 60, velocity));
        auto* controller = project.selectAll<MMidiNoteController>();
        UValue* velocity = controller->getValue("velocity");
        ASSERT_NE(velocity, nullptr);
        EXPECT_TRUE(velocity->isA("UInfoValueDecorator"));
        EXPECT_EQ(velocity->getValue(), 100);
        // Set before the value is typed, since the modifiers decide how that edit is applied. The
        // destructor of the project clears them.
        if (c.sameValue) UController::instance().setModifiers(MEventInfoController::sameValueModifiers());
        InfoLineProject::type(velocity, c.typed);
        EXPECT_EQ(infoLineVelocities(project.events), c.expected) << c.typed;
        EXPECT_EQ(velocity->getValue(), c.shown) << c.typed;
        // The first expected velocity tells whether the edit went through: a change of three notes
        // makes one undo step, a cancelled edit makes none.
        EXPECT_EQ(project.undoCount(), c.expected[0] != 100 ? 1 : 0) << c.typed;
        if (project.undoCount() == 1)
        {
            EXPECT_EQ(std::u16string(project.tree.root->testHistory->getUndoAction()->getTitle().text16()), u"Set Note Velocity");
        }
        EXPECT_EQ(gInfoLineAuditions, 0) << "typing does not sound the note";
        // Released inside the loop, while the project whose events and edit unit it was given
        // still exists.
        controller->releaseRef();
    }
}

TEST(MMidiInfoLine, NoteFieldsLoadAndSetPitchChannelAndOffVelocity)
{
    InfoLineProject project;
    MMidiEvent* first = project.add(note(0.5, 0.25, 60, 100));
    MMidiEvent* second = project.add(note(1.0, 0.25, 64, 80));
    // Channels are stored from 0 and shown from 1: the stored 2 reads as 3 below, and a typed 10
    // is stored as 9. The two notes differ so that the test can tell setting alike from moving by
    // the same amount.
    first->setChannel(2);
    second->setChannel(5);
    auto* controller = project.selectAll<MMidiNoteController>();
    UValue* channel = controller->getValue("channel");
    UValue* pitch = controller->getValue("pitch");
    UValue* off = controller->getValue("noteOffVelocity");
    ASSERT_TRUE(channel && pitch && off);
    EXPECT_EQ(channel->getValue(), 3);
    EXPECT_EQ(channel->getMin(), 1);
    EXPECT_EQ(channel->getMax(), 16);
    EXPECT_EQ(pitch->getValue(), 60);
    // getDefault() reports by its result whether the field has a default and writes the value
    // through the reference.
    int32 standard = 0;
    ASSERT_TRUE(controller->getValue("velocity")->getDefault(standard));
    EXPECT_EQ(standard, 64);
    // A channel is set as typed on every selected event.
    InfoLineProject::type(channel, 10);
    EXPECT_EQ(first->getChannel(), 9);
    EXPECT_EQ(second->getChannel(), 9);
    // A pitch moves every note by as much as the shown one.
    InfoLineProject::type(pitch, 62);
    // The shown pitch goes from 60 to 62, a move of 2, so the other note goes from 64 to 66.
    EXPECT_EQ(first->getData1(), 62);
    EXPECT_EQ(second->getData1(), 66);
    InfoLineProject::type(off, 70);
    EXPECT_EQ(first->getData3(), 70);
    const std::vector<std::u16string> titles = {u"Set Event Channel", u"Set Note Pitch", u"Set Off Velocity"};
    // Three fields were edited, each as a step of its own. This count relies on the moving clock
    // of the project, which keeps neighbouring edits from uniting.
    EXPECT_EQ(project.undoCount(), 3);
    EXPECT_EQ(std::u16string(project.tree.root->testHistory->getUndoAction()->getTitle().text16()), titles[2]);
    controller->releaseRef();
}

TEST(MMidiInfoLine, DisplayTranspositionShowsAndTakesPitchesMoved)
{
    InfoLineProject project;
    MMidiEvent* played = project.add(note(0.5, 0.25, 60, 100));
    // The transposition is set on the time view of the edit unit before the controller loads its
    // fields. It is added for display, 60 + 12 = 72, and taken off again on input, 74 - 12 = 62,
    // so the stored pitch is never the shown one.
    project.view.setDisplayTransposed(true);
    project.view.setDisplayTransposition(12);
    auto* controller = project.selectAll<MMidiNoteController>();
    UValue* pitch = controller->getValue("pitch");
    EXPECT_EQ(pitch->getValue(), 72);
    InfoLineProject::type(pitch, 74);
    EXPECT_EQ(played->getData1(), 62);
    controller->releaseRef();
    // Off, the pitch shows as stored.
    project.view.setDisplayTransposed(false);
    auto* plain = project.selectAll<MMidiNoteController>();
    EXPECT_EQ(plain->getValue("pitch")->getValue(), 62);
    plain->releaseRef();
}

TEST(MMidiInfoLine, OneArrowStepSoundsTheShownNote)
{
    InfoLineProject project;
    MMidiEvent* only = project.add(note(0.5, 0.25, 60, 100));
    auto* controller = project.selectAll<MMidiNoteController>();
    UValue* velocity = controller->getValue("velocity");
    UValue* pitch = controller->getValue("pitch");
    velocity->setImmediateNotify(true);
    pitch->setImmediateNotify(true);
    // Stepping goes through increment() and decrement() instead of editValue(). That path, not the
    // size of the change, is what makes the note sound.
    velocity->increment();
    EXPECT_EQ(only->getData2(), 101);
    EXPECT_EQ(gInfoLineAuditions, 1);
    pitch->decrement();
    EXPECT_EQ(only->getData1(), 59);
    EXPECT_EQ(gInfoLineAuditions, 2);
    // A value typed one away is no step.
    InfoLineProject::type(velocity, 102);
    EXPECT_EQ(only->getData2(), 102);
    EXPECT_EQ(gInfoLineAuditions, 2);
    controller->releaseRef();
}

TEST(MMidiInfoLine, LockedEventsAndContextsOutsideAProjectTakeNoEdit)
{
    InfoLineProject project;
    MMidiEvent* open = project.add(note(0.5, 0.25, 60, 100));
    MMidiEvent* locked = project.add(note(1.0, 0.25, 62, 100));
    // A locked event is passed over and does not cancel the edit, unlike an event that would leave
    // its range: the open note still goes from 100 to 90.
    locked->setLockFlag(MEvent::kLocked, true);
    auto* controller = project.selectAll<MMidiNoteController>();
    InfoLineProject::type(controller->getValue("velocity"), 90);
    EXPECT_EQ(open->getData2(), 90);
    EXPECT_EQ(locked->getData2(), 100);
    controller->releaseRef();
    // Shown, a locked note's fields are disabled.
    std::vector<MEvent*> lockedOnly = {locked};
    auto* shown = new MMidiNoteController;
    // The selection is given by hand, as selectAll() would take both notes and show the open one
    // first.
    shown->setSelection(&lockedOnly, &project.unit);
    EXPECT_FALSE(shown->getValue("velocity")->isEnabled());
    EXPECT_TRUE(shown->getValue("pitch") != nullptr);
    shown->releaseRef();
}

TEST(MMidiInfoLine, EventValuesKeepTheRangeOfTheirKind)
{
    // The numbers min, max, shown and typed are as the field presents them; stored is what the
    // event returns from getValue() after the edit.
    struct Case
    {
        const char* name;
        MMidiEvent* event;
        int32 min;
        int32 max;
        int32 shown;
        int32 typed;
        int32 stored;
    };
    InfoLineProject project;
    // Pitch bend and pan are shown around their centre. The bend holds 64 * 128 = 8192, shown as
    // 0, so typing -8192 stores 0. Pan subtracts 64: the stored 64 shows as 0, and typing 63
    // stores 127. Volume is shown as it is stored.
    const std::vector<Case> cases = {
        {"pitch bend", bend(0.5, 0, 0, 64), -8192, 8191, 0, -8192, 0},
        {"pan", controller(0.5, 0, 10, 64), -64, 63, 0, 63, 127},
        {"volume", controller(0.5, 0, 7, 100), 0, 127, 100, 30, 30},
    };
    for (const Case& c : cases)
    {
        // Leaves one event in the selection, so the controller takes its range from the kind under
        // test. The events of earlier cases stay in the part.
        project.events.clear();
        project.add(c.event);
        // From here to the end of the loop body this name hides the controller() helper, so the
        // events have to be made before the loop.
        auto* controller = project.selectAll<MMidiEventController>();
        UValue* value = controller->getValue("value");
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->getMin(), c.min) << c.name;
        EXPECT_EQ(value->getMax(), c.max) << c.name;
        EXPECT_EQ(value->getValue(), c.shown) << c.name;
        InfoLineProject::type(value, c.typed);
        EXPECT_EQ(c.event->getValue(), c.stored) << c.name;
        EXPECT_EQ(std::u16string(project.tree.root->testHistory->getUndoAction()->getTitle().text16()), u"Edit Controller Data");
        controller->releaseRef();
    }
    // The type of a controller is its name; of any other kind its kind.
    project.events.clear();
    // Controller number 7 has the name Volume. The check looks for that word within the text, so
    // the text may hold more than the name.
    project.add(controller(1.0, 0, 7, 1));
    auto* named = project.selectAll<MMidiEventController>();
    Veltraxon::String text;
    named->getValue("type")->toString(text);
    EXPECT_NE(std::u16string(text.text16()).find(u"Volume"), std::u16string::npos);
    EXPECT_TRUE(named->hasProperty("midiinput"));
    EXPECT_FALSE(named->hasProperty("sysex"));
    named->releaseRef();
}

TEST(MMidiInfoLine, ControllersAreRegisteredForTheMidiKinds)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    MMidiInfoController::registerControllers();
    // The second call is deliberate: registering again must leave the lookups below working.
    MMidiInfoController::registerControllers();
    // Under both categories, one event and several, for each MIDI kind.
    MMidiNote* played = note(0.0, 1.0, 60, 100);
    struct Case
    {
        const char* category;
        const char* name;
        const char* made;
        bool selectionMode;
    };
    // The same note is passed in every case. The category and the name choose the factory, not the
    // class of the event: under MMidiEvent even a note gets the general event controller. The
    // category also decides whether the controller is in selection mode.
    for (const Case& c : {Case{"EventController", "MChordEvent", "MMidiNoteController", false},
                          Case{"EventController", "MMidiNote", "MMidiNoteController", false},
                          Case{"EventController", "MMidiEvent", "MMidiEventController", false},
                          Case{"MultiEventController", "MChordEvent", "MMidiNoteController", true},
                          Case{"MultiEventController", "MMidiNote", "MMidiNoteController", true},
                          Case{"MultiEventController", "MMidiEvent", "MMidiEventController", true}})
    {
        CmObject* made = registry->createComponent(static_cast<CmObject*>(played), c.category, c.name);
        ASSERT_NE(made, nullptr) << c.category << " " << c.name;
        EXPECT_TRUE(made->isA(c.made)) << c.category << " " << c.name;
        EXPECT_EQ(static_cast<MEventInfoController*>(made)->isSelectionMode(), c.selectionMode);
        made->releaseRef();
    }
    played->releaseRef();
    // The note factory refuses an event that is no note.
    MMidiController* notANote = controller(0.0, 0, 7, 1);
    EXPECT_EQ(registry->createComponent(static_cast<CmObject*>(notANote), "EventController", "MMidiNote"),
              nullptr);
    CmObject* made = registry->createComponent(static_cast<CmObject*>(notANote), "EventController", "MMidiEvent");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MMidiEventController"));
    made->releaseRef();
    notANote->releaseRef();
}

TEST(MMidiInfoLine, FieldsThatTakePlayedMidiHearTheShownEventsTrack)
{
    struct Case
    {
        bool noteController;
        const char8* name;
        int32 kind; // -1: not such a field
    };
    // Pitch, velocity, off velocity and the controller value can be filled by playing. Channel and
    // type can't, so no input box may be made for them.
    for (const Case& c : {Case{true, "pitch", PMidiInputValueBox::kPitchInput},
                          Case{true, "velocity", PMidiInputValueBox::kVelocityInput},
                          Case{true, "noteOffVelocity", PMidiInputValueBox::kOffVelocityInput},
                          Case{true, "channel", -1}, Case{false, "value", PMidiInputValueBox::kValueInput},
                          Case{false, "channel", -1}, Case{false, "type", -1}})
    {
        // The input box is expected on both kinds of track; on a plain track it merely has no
        // track to listen to.
        for (bool onMidiTrack : {true, false})
        {
            InfoLineProject project(onMidiTrack);
            if (c.noteController)
                project.add(note(0.5, 0.25, 60, 100));
            else
                project.add(controller(0.5, 0, 7, 90));
            // Declared after the event is added, because the name hides the controller() helper
            // from here on. One branch is cast to the common base, as the conditional operator
            // needs a single type for both.
            MEventInfoController* controller =
                c.noteController ? static_cast<MEventInfoController*>(project.selectAll<MMidiNoteController>())
                                 : project.selectAll<MMidiEventController>();
            FViewNode node(FViewNode::kControl, c.name, "", URect(0, 0, 40, 16));
            UView* view = controller->createView(c.name, &node);
            auto* box = view && view->isA("PMidiInputValueBox") ? static_cast<PMidiInputValueBox*>(view) : nullptr;
            // A kind of zero or above marks a field that takes input. The comparison catches both
            // a missing box and a box where none belongs.
            EXPECT_EQ(box != nullptr, c.kind >= 0) << c.name;
            if (box)
            {
                EXPECT_EQ(box->getInputKind(), c.kind) << c.name;
                EXPECT_EQ(box->getStyle(), MMidiInfoController::kMidiInputStyle) << c.name;
                // The box has to work on the very value object of the controller, so that a played
                // value runs through the same edit as a typed one.
                EXPECT_EQ(box->getValue(), controller->getValue(c.name)) << c.name;
                CmObject* expected = onMidiTrack ? project.midiTrack->getMidiTrack() : nullptr;
                EXPECT_EQ(box->getTrack(), expected) << c.name;
            }
            // createView() may return null or another kind of view for the remaining fields, so
            // the release depends on the view and not on the box.
            if (view) view->releaseRef();
            controller->releaseRef();
        }
    }
}

TEST(MMidiInfoLine, APlayedVelocityEditsTheSelectionAsTypingDoes)
{
    // A MIDI track is needed here, since the box hears what arrives on the track of the shown
    // event.
    InfoLineProject project(true);
    for (int32 velocity : {100, 90, 20})
        project.add(note(0.5 * velocity / 10.0, 0.25, 60, velocity));
    auto* controller = project.selectAll<MMidiNoteController>();
    FViewNode node(FViewNode::kControl, "velocity", "", URect(0, 0, 40, 16));
    UView* view = controller->createView("velocity", &node);
    ASSERT_TRUE(view && view->isA("PMidiInputValueBox"));
    controller->getValue("velocity")->setImmediateNotify(true);

    // Played on the track's input (its input thread's entry), applied by the
    // idle pass: each note moves as much as the shown one, one undo step,
    // and a played value is no step, so nothing is auditioned.
    auto* played = new PMidiEvent(0x90, 64, 110);
    project.midiTrack->getMidiTrack()->onMidiEvent(0, played);
    // Released before the idle pass, so applying the value must not depend on this reference.
    played->releaseRef();
    UController::instance().idle();
    EXPECT_EQ(infoLineVelocities(project.events), (std::vector<int32>{110, 100, 30}));
    EXPECT_EQ(project.undoCount(), 1);
    EXPECT_EQ(gInfoLineAuditions, 0);

    // A played value that takes one event out of range changes none.
    played = new PMidiEvent(0x90, 64, 70);
    project.midiTrack->getMidiTrack()->onMidiEvent(0, played);
    played->releaseRef();
    UController::instance().idle();
    EXPECT_EQ(infoLineVelocities(project.events), (std::vector<int32>{110, 100, 30}));
    EXPECT_EQ(controller->getValue("velocity")->getValue(), 110);
    EXPECT_EQ(project.undoCount(), 1);
    // The view goes first, as it was made by the controller and shows one of its values.
    view->releaseRef();
    controller->releaseRef();
}
