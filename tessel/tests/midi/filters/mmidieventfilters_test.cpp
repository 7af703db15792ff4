#include "../model/midiparttesting.h"

#include "midi/filters/mmidieventfilters.h"
#include "midi/filters/mmidieventselection.h"
#include "midi/model/mscaleevent.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "tessel/tests/model/support/testeditunit.h"
#include "model/tracks/trackloophandler.h"

#include <gtest/gtest.h>

using namespace MidiPartTesting;

namespace
{

// A viewer's face with its own unit and the lanes in use.
class MidiFilterViewerUnits : public IMidiViewerUnits
{
public:
    // Keeps plain pointers and owns none of the units, so they must outlive the viewer.
    MidiFilterViewerUnits(MEditUnit* own, std::vector<MEditUnit*> lanes) : own(own), lanes(std::move(lanes)) {}
    MEditUnit* getViewerEditUnit() const override { return own; }
    void collectAttachedUnits(std::vector<MEditUnit*>& units) const override
    {
        // Appends to the caller's list and leaves what is already in it.
        units.insert(units.end(), lanes.begin(), lanes.end());
    }

private:
    MEditUnit* own;
    std::vector<MEditUnit*> lanes;
};

} // namespace


TEST(MMidiEventFilters, ClassFilters)
{
    Held<MMidiNote> plain(note(0.0, 1.0));
    Held<MChordEvent> chord(new MChordEvent);
    Held<MScaleEvent> scale(new MScaleEvent);
    Held<MMidiController> volume(controller(0.0, 0, 7, 100));

    MMidiNoteFilter notes;
    MMidiNoteOrChordFilter notesOrChords;
    // Built without a class name, this filter passes nothing. With "MMidiEvent" it passes all four
    // events, although each is of a more specific class: here the test is by kind, not by exact
    // class.
    MEventTypeFilter nothing;
    MEventTypeFilter midi("MMidiEvent");
    struct Case
    {
        const char* what;
        MEvent* event;
        bool note;
        bool noteOrChord;
        bool midi;
    };
    // The scale passes the note-or-chord filter along with the chord, while the plain note filter
    // refuses both.
    for (const Case& c :
         {Case{"note", plain.get(), true, true, true}, Case{"chord", chord.get(), false, true, true},
          Case{"scale", scale.get(), false, true, true},
          Case{"controller", volume.get(), false, false, true}})
    {
        EXPECT_EQ(notes.accepts(c.event), c.note) << c.what;
        EXPECT_EQ(notesOrChords.accepts(c.event), c.noteOrChord) << c.what;
        EXPECT_EQ(midi.accepts(c.event), c.midi) << c.what;
        EXPECT_FALSE(nothing.accepts(c.event)) << c.what;
    }
}

TEST(MMidiEventFilters, AMacroFilterNeedsEveryMember)
{
    // Each of the two refused events meets one condition and lacks the other: one is a note but
    // not selected, the other is selected but a chord. A filter that was content with one member
    // would pass them.
    Held<MMidiNote> selectedNote(note(0.0, 1.0));
    selectedNote->setSelected(true);
    Held<MMidiNote> otherNote(note(0.0, 1.0));
    Held<MChordEvent> selectedChord(new MChordEvent);
    selectedChord->setSelected(true);

    MEventMacroFilter empty;
    EXPECT_TRUE(empty.accepts(otherNote.get()));

    MEventIsSelected selected;
    MMidiNoteFilter notes;
    MEventMacroFilter both;
    both.add(&selected);
    both.add(&notes);
    EXPECT_TRUE(both.accepts(selectedNote.get()));
    EXPECT_FALSE(both.accepts(otherNote.get()));
    EXPECT_FALSE(both.accepts(selectedChord.get()));
}

TEST(MMidiEventFilters, TheRangeFilterPassesWhatLiesOutsideTheRange)
{
    PartTree tree;
    auto* part = new MMidiPartEvent(u"Range", TTimeDomain());
    part->setLength(100.0);
    insert(tree.lane, part);
    MDataNode* node = part->getChildNode();
    // All four last one unit, so they cover 1 to 2, 2 to 3, 2.5 to 3.5 and 3 to 4 against a range
    // from 2 to 3. The third one sticks out past the end.
    MMidiNote* before = note(1.0, 1.0);
    MMidiNote* atStart = note(2.0, 1.0);
    MMidiNote* inside = note(2.5, 1.0);
    MMidiNote* atEnd = note(3.0, 1.0);
    for (MEvent* event : {static_cast<MEvent*>(before), static_cast<MEvent*>(atStart),
                          static_cast<MEvent*>(inside), static_cast<MEvent*>(atEnd)})
        insert(node, event);

    ModelTesting::TestEditUnit unit;

    unit.selectedByFlag = true;
    ModelTesting::TestTimeView view;
    unit.timeView = &view;
    {
        // The unit has a time view but no range yet. The filter then reports itself inactive and
        // refuses everything, including events that pass once a range is set.
        RangeSelectionEventFilter noRange(&unit, part, node);
        EXPECT_FALSE(noRange.isActive());
        for (MEvent* event : {static_cast<MEvent*>(before), static_cast<MEvent*>(atEnd)})
            EXPECT_FALSE(noRange.accepts(event));
    }
    unit.setTimeViewRange(TTime(TTimeDomain(), 2.0), TTime(TTimeDomain(), 3.0));
    // The start of the event decides, and the range includes its left edge but not its right one.
    // The note at 2 counts as inside and is refused, the note at 3 counts as outside and passes,
    // and the one at 2.5 is refused although it ends at 3.5.
    RangeSelectionEventFilter filter(&unit, part, node);
    EXPECT_TRUE(filter.isActive());
    EXPECT_TRUE(filter.accepts(before));
    EXPECT_FALSE(filter.accepts(atStart));
    EXPECT_FALSE(filter.accepts(inside));
    EXPECT_TRUE(filter.accepts(atEnd));

    // With no unit to ask for a range, even the note that just passed is refused.
    RangeSelectionEventFilter withoutUnit(nullptr, part, node);
    EXPECT_FALSE(withoutUnit.accepts(before));
}

TEST(MMidiEventFilters, TheLoopFilterAsksTheTrackOfTheEvent)
{
    PartTree tree;
    auto* part = new MMidiPartEvent(u"Loop", TTimeDomain());
    insert(tree.lane, part);
    MMidiNote* inPart = note(1.0, 1.0);
    insert(part->getChildNode(), inPart);
    // Never inserted anywhere, so it has no track whose loop could be asked; it is refused in all
    // three cases.
    Held<MMidiNote> loose(note(1.0, 1.0));
    MTrackLoopEventFilter filter;
    TrackLoopHandler* loop = tree.track->getLoopHandler();
    // An ASSERT, because the loop below uses the pointer directly.
    ASSERT_NE(loop, nullptr);

    struct Case
    {
        const char* what;
        bool on;
        double start;
        double end;
        bool accepted;
    };
    // Passing takes both an active loop and some length: a loop from 2 to 2 is switched on and
    // still refuses.
    for (const Case& c : {Case{"off", false, 0.0, 4.0, false}, Case{"on", true, 0.0, 4.0, true},
                          Case{"empty loop", true, 2.0, 2.0, false}})
    {
        // The handler holds the range and its switch, and the track has an active flag of its own.
        // Both get the same value in each case, so the two never disagree here.
        loop->set(c.on, c.start, c.end);
        tree.track->setLoopActive(c.on);
        EXPECT_EQ(filter.accepts(inPart), c.accepted) << c.what;
        // The part lies on the track itself and the note one level deeper, in the part's node.
        // Both have to lead to the same track.
        EXPECT_EQ(filter.accepts(part), c.accepted) << c.what;
        EXPECT_FALSE(filter.accepts(loose.get())) << c.what;
    }
}

TEST(MMidiEventSelection, TheSelectionCoversTheLanesInUse)
{
    // One part for the keys, one per lane; the modulation lane also shows
    // the keys' part, whose events still count once.
    PartTree tree;
    std::vector<MMidiPartEvent*> parts;
    std::vector<MContext*> contexts;
    for (const char16* name : {u"Keys", u"Volume", u"Modulation", u"Hidden"})
    {
        auto* part = new MMidiPartEvent(name, TTimeDomain());
        part->setLength(100.0);
        insert(tree.lane, part);
        parts.push_back(part);
        // Parts and contexts are filled in step, so the same index names a part and the context
        // over its node. Each context is created with a reference that the end of the test gives
        // back.
        contexts.push_back(new MContext(tree.root, part->getChildNode()));
    }
    MMidiNote* a = note(0.0, 1.0);
    MMidiNote* b = note(1.0, 1.0);
    insert(parts[0]->getChildNode(), a);
    insert(parts[0]->getChildNode(), b);
    MMidiController* c = controller(0.0, 0, 7, 1);
    insert(parts[1]->getChildNode(), c);
    MMidiController* d = controller(1.0, 0, 1, 1);
    insert(parts[2]->getChildNode(), d);
    MMidiController* e = controller(2.0, 0, 1, 1);
    insert(parts[3]->getChildNode(), e);
    // The second keys note, b, is left unselected on purpose: it sits in a visited context and
    // must not be counted.
    for (MEvent* event : std::initializer_list<MEvent*>{a, c, d, e})
        event->setSelected(true);

    ModelTesting::TestEditUnit keys, volumeLane, modulationLane, hiddenLane;
    keys.contextList = {contexts[0]};
    volumeLane.contextList = {contexts[1]};
    modulationLane.contextList = {contexts[2], contexts[0]};
    hiddenLane.contextList = {contexts[3]};
    // The hidden lane is out of use: the viewer leaves it out.
    MidiFilterViewerUnits viewer(&keys, {&volumeLane, &modulationLane});

    Held<MMidiEventSelection> selection(new MMidiEventSelection(nullptr, &viewer));
    // The keys unit gives a, the volume lane c and the modulation lane d. The modulation lane also
    // meets a again through the keys context; counting it twice would give 4.
    EXPECT_EQ(selection->count(), 3);
    std::vector<MEvent*> listed;
    selection->collectEvents(listed);
    // The order is that of the units: the viewer's own first, then the lanes as the viewer lists
    // them.
    EXPECT_EQ(listed, (std::vector<MEvent*>{a, c, d}));
    // Takes the events out of the selection without deleting them; their flags are read right
    // after this, and the count drops to 0.
    selection->removeAll();
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(c->isSelected());
    EXPECT_FALSE(d->isSelected());
    EXPECT_TRUE(e->isSelected()) << "a lane out of use keeps its selection";
    EXPECT_EQ(selection->count(), 0);
    for (MContext* context : contexts)
        context->releaseRef();
}
