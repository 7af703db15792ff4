// The event selection: the selected state lives in the events' flags; the
// selection counts lazily and exactly, lists in context order, counts a node
// shared by two contexts once, and deselects everything only when it may
// hold something.

#include "editing/editunittesting.h"

#include "model/editing/meventselection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace EditUnitTesting;

namespace
{

// Two parts with two events each, shown by a unit in the order second part
// first.
struct SelectionFixture
{
    SelectionFixture()
    {
        first = project.addPart(0, 0.0, 10.0);
        second = project.addPart(1, 0.0, 10.0);
        a = project.addEvent(first, 1.0, 1.0);
        b = project.addEvent(first, 2.0, 1.0);
        c = project.addEvent(second, 1.0, 1.0);
        d = project.addEvent(second, 2.0, 1.0);
        unit.addContext(second);
        unit.addContext(first);
        selection = new MEventSelection(&unit, &unit);
    }
    ~SelectionFixture() { selection->releaseRef(); }
    std::vector<MEvent*> listed() const
    {
        std::vector<MEvent*> out;
        selection->collectEvents(out);
        return out;
    }

    EditProject project;
    MContext* first;
    MContext* second;
    MEvent* a;
    MEvent* b;
    MEvent* c;
    MEvent* d;
    ProbeUnit unit;
    MEventSelection* selection;
};

} // namespace

TEST(MEventSelection, CountingIsLazyAndExact)
{
    SelectionFixture f;
    // Selected elsewhere before this selection existed: the first count finds it.
    f.a->setSelected(true);
    EXPECT_TRUE(f.selection->isDirty());
    EXPECT_EQ(f.selection->count(), 1);
    EXPECT_FALSE(f.selection->isDirty());
    EXPECT_EQ(f.selection->getSelectionKind(), GSelection::kObjectSelection);

    struct Step
    {
        const char* what;
        MEvent* SelectionFixture::*event;
        bool add;
        bool dirtyAfter;
        int32 count;
    };
    for (const Step& s : {Step{"a new event counts at once", &SelectionFixture::c, true, false, 2},
                          Step{"an event selected already marks dirty", &SelectionFixture::a, true, true, 2},
                          Step{"removing an unselected event marks dirty", &SelectionFixture::b, false, true, 2},
                          Step{"removing a selected event counts at once", &SelectionFixture::c, false, false, 1}})
    {
        SCOPED_TRACE(s.what);
        MEvent* event = f.*s.event;
        if (s.add)
            EXPECT_TRUE(f.selection->add(event));
        else
            EXPECT_FALSE(f.selection->remove(event));
        EXPECT_EQ(event->isSelected(), s.add);
        EXPECT_EQ(f.selection->contains(event), s.add);
        EXPECT_EQ(f.selection->isDirty(), s.dirtyAfter);
        EXPECT_EQ(f.selection->count(), s.count);
        EXPECT_EQ(f.selection->isEmpty(), s.count == 0);
    }
    EXPECT_FALSE(f.selection->add(&f.unit)) << "only events are selected";
}

TEST(MEventSelection, RemoveAllDeselectsOnlyWhenTheSelectionMayHoldSomething)
{
    SelectionFixture f;
    EXPECT_EQ(f.selection->count(), 0);
    // Selected behind the selection's back while it is clean and empty.
    f.d->setSelected(true);
    f.selection->removeAll();
    EXPECT_TRUE(f.d->isSelected()) << "a clean empty selection deselects nothing";

    f.selection->invalidate();
    f.a->setSelected(true);
    f.selection->removeAll();
    EXPECT_FALSE(f.a->isSelected());
    EXPECT_FALSE(f.d->isSelected()) << "a dirty selection clears every flag";
    EXPECT_FALSE(f.selection->isDirty());
    EXPECT_EQ(f.selection->count(), 0);
    EXPECT_TRUE(f.listed().empty());
}

TEST(MEventSelection, TheListFollowsTheContextOrderNotTheOrderOfAdding)
{
    SelectionFixture f;
    for (MEvent* event : {f.b, f.d, f.a})
        f.selection->add(event);
    EXPECT_EQ(f.listed(), (std::vector<MEvent*>{f.d, f.a, f.b}));
    // A change empties the list; the next walk rebuilds it.
    f.selection->remove(f.d);
    f.selection->add(f.c);
    EXPECT_EQ(f.listed(), (std::vector<MEvent*>{f.c, f.a, f.b}));
    // An iterator's removal deselects the event it stands on.
    std::unique_ptr<CmIterator> each(f.selection->newIterator());
    ASSERT_EQ(each->current(), f.c);
    EXPECT_FALSE(f.selection->removeAt(each.get()));
    EXPECT_FALSE(f.c->isSelected());
    EXPECT_EQ(f.selection->count(), 2);

    // A copy keeps the unit and the list.
    std::unique_ptr<MEventSelection, void (*)(MEventSelection*)> copy(
        static_cast<MEventSelection*>(f.selection->clone()), [](MEventSelection* s) { s->releaseRef(); });
    EXPECT_EQ(copy->getEditUnit(), &f.unit);
    EXPECT_EQ(copy->getOwner(), &f.unit);
    EXPECT_EQ(copy->count(), 2);
}

TEST(MEventSelection, AnEventOfANodeTwoContextsShowCountsOnce)
{
    SelectionFixture f;
    auto* again = new MContext(*f.project.trackContexts[0], f.first->getOwner());
    f.unit.addContext(again);
    again->releaseRef();
    f.a->setSelected(true);
    f.selection->invalidate();
    EXPECT_EQ(f.selection->count(), 1);
    EXPECT_EQ(f.listed(), std::vector<MEvent*>{f.a});
    // An event outside the unit's contexts can be flagged, but is not counted.
    ModelTesting::TimedEvent loose(0.0, 1.0);
    f.selection->add(&loose);
    EXPECT_TRUE(loose.isSelected());
    f.selection->invalidate();
    EXPECT_EQ(f.selection->count(), 1);
}
