#include "../model/midiparttesting.h"

#include "midi/filters/mmidieventfilters.h"
#include "midi/filters/mmidieventselection.h"
#include "midi/model/mscaleevent.h"
#include "model/editing/meditunit.h"
#include "tessel/tests/model/support/testeditunit.h"
#include "model/tracks/trackloophandler.h"

#include <gtest/gtest.h>

using namespace MidiPartTesting;


TEST(MMidiEventFilters, ClassFilters)
{
    Held<MMidiNote> plain(note(0.0, 1.0));
    Held<MChordEvent> chord(new MChordEvent);
    Held<MScaleEvent> scale(new MScaleEvent);
    Held<MMidiController> volume(controller(0.0, 0, 7, 100));

    MMidiNoteFilter notes;
    MMidiNoteOrChordFilter notesOrChords;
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
    MMidiNote* before = note(1.0, 1.0);
    MMidiNote* atStart = note(2.0, 1.0);
    MMidiNote* inside = note(2.5, 1.0);
    MMidiNote* atEnd = note(3.0, 1.0);
    for (MEvent* event : {static_cast<MEvent*>(before), static_cast<MEvent*>(atStart),
                          static_cast<MEvent*>(inside), static_cast<MEvent*>(atEnd)})
        insert(node, event);

    ModelTesting::TestEditUnit unit;

    unit.selectedByFlag = true;
    MTimeView view;
    unit.timeView = &view;
    {
        RangeSelectionEventFilter noRange(&unit, part, node);
        EXPECT_FALSE(noRange.isActive());
        for (MEvent* event : {static_cast<MEvent*>(before), static_cast<MEvent*>(atEnd)})
            EXPECT_FALSE(noRange.accepts(event));
    }
    unit.setTimeViewRange(TTime(TTimeDomain(), 2.0), TTime(TTimeDomain(), 3.0));
    RangeSelectionEventFilter filter(&unit, part, node);
    EXPECT_TRUE(filter.isActive());
    EXPECT_TRUE(filter.accepts(before));
    EXPECT_FALSE(filter.accepts(atStart));
    EXPECT_FALSE(filter.accepts(inside));
    EXPECT_TRUE(filter.accepts(atEnd));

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
    Held<MMidiNote> loose(note(1.0, 1.0));
    MTrackLoopEventFilter filter;
    TrackLoopHandler* loop = tree.track->getLoopHandler();
    ASSERT_NE(loop, nullptr);

    struct Case
    {
        const char* what;
        bool on;
        double start;
        double end;
        bool accepted;
    };
    for (const Case& c : {Case{"off", false, 0.0, 4.0, false}, Case{"on", true, 0.0, 4.0, true},
                          Case{"empty loop", true, 2.0, 2.0, false}})
    {
        loop->set(c.on, c.start, c.end);
        tree.track->setLoopActive(c.on);
        EXPECT_EQ(filter.accepts(inPart), c.accepted) << c.what;
        EXPECT_EQ(filter.accepts(part), c.accepted) << c.what;
        EXPECT_FALSE(filter.accepts(loose.get())) << c.what;
    }
}

TEST(MMidiEventSelection, TheSelectionCoversTheLanesInUse)
{
    Held<MMidiNote> a(note(0.0, 1.0));
    Held<MMidiNote> b(note(1.0, 1.0));
    Held<MMidiController> c(controller(0.0, 0, 7, 1));
    Held<MMidiController> d(controller(1.0, 0, 1, 1));
    Held<MMidiController> e(controller(2.0, 0, 1, 1));
    for (MEvent* event : {static_cast<MEvent*>(a.get()), static_cast<MEvent*>(c.get()),
                          static_cast<MEvent*>(d.get()), static_cast<MEvent*>(e.get())})
        event->setSelected(true);
    ModelTesting::TestEditUnit keys;
    keys.selectedByFlag = true;
    keys.selected = {a.get(), b.get()};
    ModelTesting::TestEditUnit volumeLane;
    volumeLane.selectedByFlag = true;
    volumeLane.selected = {c.get()};
    ModelTesting::TestEditUnit modulationLane;
    modulationLane.selectedByFlag = true;
    modulationLane.selected = {d.get()};
    ModelTesting::TestEditUnit hiddenLane;
    hiddenLane.selectedByFlag = true;
    hiddenLane.selected = {e.get()};
    Held<PMidiViewer> viewer(new PMidiViewer(&keys));
    viewer->getAttachedViews().push_back({1, &volumeLane});
    viewer->getAttachedViews().push_back({1, &modulationLane});
    viewer->getAttachedViews().push_back({0, &hiddenLane});

    Held<MMidiEventSelection> selection(new MMidiEventSelection(viewer.get()));
    selection->countSelected();
    EXPECT_EQ(selection->getCount(), 3);
    selection->collectSelected();
    EXPECT_EQ(selection->getSelected(), (std::vector<MEvent*>{a.get(), c.get(), d.get()}));
    selection->clearSelectedFlags();
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(c->isSelected());
    EXPECT_FALSE(d->isSelected());
    EXPECT_TRUE(e->isSelected());
}
