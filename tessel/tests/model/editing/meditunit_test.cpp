// The edit unit's context list: the current context leads, making another
// current rotates the list and tells both, removing the current one hands
// over first; the lookup from an object; editability with the active context
// only; walks over shared nodes; the context of an event.

#include "editing/editunittesting.h"

#include "model/editing/meventselection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EditUnitTesting;

namespace
{

// Four parts A B C D on the first track, each with one event.
struct ContextListFixture
{
    // The parts start at 0, 10, 20 and 30 and are 10 long, so they lie end to end without
    // overlapping.
    ContextListFixture()
    {
        for (int32 i = 0; i < 4; ++i)
        {
            MContext* part = project.addPart(0, 10.0 * i, 10.0);
            project.addEvent(part, 1.0, 1.0);
            contexts.push_back(part);
        }
    }
    // The letters of the unit's contexts, current first.
    std::string order(const MEditUnit& unit) const
    {
        std::vector<MContext*> list;
        unit.getContexts(list);
        std::string letters;
        for (MContext* context : list)
            letters += letter(context);
        return letters;
    }
    char letter(MContext* context) const
    {
        for (size_t i = 0; i < contexts.size(); ++i)
            if (contexts[i] == context) return char('A' + i);
        // A context that is not one of the four shows as a question mark, which makes a string
        // comparison fail visibly.
        return '?';
    }
    // The activation notices the track heard, as "A-" (off) and "C+" (on).
    std::string notices()
    {
        std::string text;
        auto* data = static_cast<ModelTesting::TestTrackData*>(project.tracks[0]->data);
        for (const auto& call : data->calls)
        {
            // The log names the part and not the context, so the letter is found through the
            // context's owner.
            for (MContext* context : contexts)
                if (context->getOwner() == call.part) text += letter(context);
            text += call.current ? "+" : "-";
            // Adds a question mark when the flag is off. The expected strings contain none, so
            // they also check the flag of each notice.
            text += call.flag ? "" : "?";
            text += " ";
        }
        data->calls.clear();
        return text;
    }
    void fill(MEditUnit& unit, const std::string& letters)
    {
        // Expects letters from A to D; the letter is turned straight into an index.
        for (char c : letters)
            unit.addContext(contexts[size_t(c - 'A')]);
    }
    MContext* at(char c) const { return contexts[size_t(c - 'A')]; }

    EditProject project;
    std::vector<MContext*> contexts;
};

} // namespace

TEST(MEditUnit, MakingAContextCurrentRotatesTheListAndTellsBoth)
{
    struct Case
    {
        const char* list;
        char target;
        bool answer;
        const char* order;
        const char* notices;
    };
    // The list is turned, not reordered: making C current in ABCD moves A and B behind D, giving
    // CDAB. Choosing the context that is already current succeeds without notices, and one that is
    // not in the list is refused and changes nothing.
    for (const Case& c :
         {Case{"ABCD", 'C', true, "CDAB", "A- C+ "}, Case{"ABCD", 'D', true, "DABC", "A- D+ "},
          Case{"ABCD", 'B', true, "BCDA", "A- B+ "}, Case{"ABCD", 'A', true, "ABCD", ""},
          Case{"ABC", 'D', false, "ABC", ""}})
    {
        SCOPED_TRACE(std::string(c.list) + " at " + c.target);
        // Declared before the unit, so the unit is destroyed first and gives back its contexts
        // while the project still exists.
        ContextListFixture f;
        ProbeUnit unit;
        f.fill(unit, c.list);
        EXPECT_EQ(f.notices(), "") << "adding tells nobody";
        EXPECT_EQ(unit.setCurrentContext(f.at(c.target)), c.answer);
        EXPECT_EQ(f.order(unit), c.order);
        EXPECT_EQ(f.notices(), c.notices);
        // The first letter of the expected order is the current context, also after a refusal.
        EXPECT_EQ(unit.getFirstContext(), f.at(c.order[0]));
    }
}

TEST(MEditUnit, RemovingAndInsertingKeepTheCurrentContextUnlessItGoes)
{
    ContextListFixture f;
    {
        // The inner block destroys this unit before the reference counts are checked at the end.
        ProbeUnit unit;
        f.fill(unit, "ABC");
        // The current context is switched off and its successor switched on before the list gets
        // shorter, so both notices appear.
        EXPECT_TRUE(unit.removeContext(f.at('A')));
        EXPECT_EQ(f.order(unit), "BC");
        EXPECT_EQ(f.notices(), "A- B+ ") << "the second became current first";
        EXPECT_TRUE(unit.removeContext(f.at('C')));
        EXPECT_EQ(f.order(unit), "B");
        EXPECT_EQ(f.notices(), "") << "a context behind the current one goes quietly";
        EXPECT_FALSE(unit.removeContext(f.at('D')));
        EXPECT_EQ(unit.getSecondContext(), nullptr);
        EXPECT_EQ(unit.getLastContext(), nullptr) << "one context has no last one";
        EXPECT_TRUE(unit.removeContext(f.at('B')));
        EXPECT_EQ(f.notices(), "") << "the only context goes without notice";
        EXPECT_EQ(unit.getFirstContext(), nullptr);
        EXPECT_EQ(unit.getFirstRoot(), nullptr);
        EXPECT_EQ(unit.contextOfEvent(nullptr), nullptr);
        EXPECT_EQ(unit.getAvailability(), 0);

        EXPECT_TRUE(unit.addContext(f.at('D')));
        EXPECT_EQ(unit.getFirstContext(), f.at('D')) << "the first context becomes current silently";
        EXPECT_EQ(f.notices(), "");
        EXPECT_EQ(unit.getAvailability(), 1);
        EXPECT_EQ(unit.getFirstRoot(), f.project.tree.root);
    }
    {
        ProbeUnit unit;
        f.fill(unit, "AB");
        // Nothing may come ahead of the current context by insertion, so C goes to the end of AB
        // instead.
        EXPECT_TRUE(unit.insertContext(f.at('C'), f.at('A')));
        EXPECT_EQ(f.order(unit), "ABC") << "in front of the current one appends";
        EXPECT_TRUE(unit.insertContext(f.at('D'), f.at('B')));
        EXPECT_EQ(f.order(unit), "ADBC");
        // Takes out D and C so that the next insertion has an anchor that is not in the list.
        unit.removeContext(f.at('D'));
        unit.removeContext(f.at('C'));
        // The answer is true even though D is not added; the order below is what shows that
        // nothing happened.
        EXPECT_TRUE(unit.insertContext(f.at('D'), f.at('C')));
        EXPECT_TRUE(unit.insertContext(f.at('D'), nullptr));
        EXPECT_EQ(f.order(unit), "AB") << "in front of a context not in the list: nothing";
        // Makes the list ABC again, so that the second and the last context are different ones.
        unit.addContext(f.at('C'));
        EXPECT_EQ(f.notices(), "");
        EXPECT_EQ(unit.getSecondContext(), f.at('B'));
        EXPECT_EQ(unit.getLastContext(), f.at('C'));
    }
    EXPECT_EQ(f.notices(), "") << "destruction sends no notices";
    for (MContext* context : f.contexts)
    {
        // Calling retain returns the new count: one reference remains from outside the units, plus
        // the one just taken. The release below undoes it.
        EXPECT_EQ(context->retain(), 2) << "the unit gave back its references";
        context->releaseRef();
    }
}

TEST(MEditUnit, TheUnitIsFoundFromTheObjectThatCarriesIt)
{
    ProbeUnit unit;
    // The lookup gets nothing but the base pointer, so it has to find the unit from the object
    // itself.
    CmObject* object = &unit;
    EXPECT_EQ(MEditUnit::fromObject(object), &unit);
    EXPECT_EQ(MEditUnit::toObject(&unit), object);
    CmObject plain;
    EXPECT_EQ(MEditUnit::fromObject(&plain), nullptr);
    EXPECT_EQ(MEditUnit::fromObject(static_cast<CmObject*>(nullptr)), nullptr);
    EXPECT_EQ(MEditUnit::toObject(nullptr), nullptr);
}

TEST(MEditUnit, WithTheActiveContextOnlyOnlyTheCurrentContextIsEditedAndInverted)
{
    ContextListFixture f;
    ProbeUnit unit;
    f.fill(unit, "ABC");
    for (char c : {'A', 'B', 'C'})
        EXPECT_TRUE(unit.isContextEditable(f.at(c)));
    // The current context stays editable and the rest do not, although they remain in the list.
    unit.setEditActiveContextOnly(true);
    EXPECT_TRUE(unit.isContextEditable(f.at('A')));
    EXPECT_FALSE(unit.isContextEditable(f.at('B')));
    EXPECT_FALSE(unit.isContextEditable(nullptr));

    auto* selection = new MEventSelection(&unit, &unit);
    EXPECT_EQ(unit.invertSelection(false), -1) << "no selection shown: not for this unit";
    unit.selection = selection;
    // The answer 1 means that the unit would handle it; with true as argument the selection must
    // stay empty.
    EXPECT_EQ(unit.invertSelection(true), 1);
    EXPECT_EQ(selection->count(), 0) << "the test changed nothing";
    EXPECT_EQ(unit.invertSelection(false), 1);
    // One pair of notices for three calls: neither the call without a selection nor the test sent
    // one.
    EXPECT_EQ(unit.notices, (std::vector<std::string>{"will", "did"}));
    auto firstEvent = [](MContext* context) { return context->getContentNode()->eventAt(0); };
    EXPECT_TRUE(firstEvent(f.at('A'))->isSelected());
    EXPECT_FALSE(firstEvent(f.at('B'))->isSelected());
    EXPECT_FALSE(firstEvent(f.at('C'))->isSelected());
    EXPECT_EQ(selection->count(), 1);

    unit.setEditActiveContextOnly(false);
    // An event that is being recorded cannot be edited.
    static_cast<ModelTesting::TimedEvent*>(firstEvent(f.at('C')))->raise(MEvent::kRecording);
    // Inverting with all contexts editable switches A off and B on. C was off and would come on,
    // but it is recording and is left alone.
    EXPECT_EQ(unit.invertSelection(false), 1);
    EXPECT_FALSE(firstEvent(f.at('A'))->isSelected());
    EXPECT_TRUE(firstEvent(f.at('B'))->isSelected());
    EXPECT_FALSE(firstEvent(f.at('C'))->isSelected()) << "an event that cannot be edited is not selected";
    selection->releaseRef();
}

TEST(MEditUnit, AContextSharingANodeWithAnEarlierOneIsWalkedOnce)
{
    ContextListFixture f;
    // A second context over A's part.
    auto* again = new MContext(*f.project.trackContexts[0], f.at('A')->getOwner());
    ProbeUnit unit;
    f.fill(unit, "A");
    // Placed between A and B to show that the walk skips it and still goes on to B.
    unit.addContext(again);
    f.fill(unit, "B");
    // The unit keeps its own reference, so the one from creation can go while the context is still
    // listed.
    again->releaseRef();

    std::vector<std::pair<MEvent*, MContext*>> visits;
    // The lambda captures nothing, so it can serve as a plain callback; the result list travels
    // through the data pointer.
    auto record = [](MEvent* event, MContext* context, void* data)
    {
        static_cast<std::vector<std::pair<MEvent*, MContext*>>*>(data)->emplace_back(event, context);
        return true;
    };
    EXPECT_TRUE(unit.forEachEvent(record, &visits));
    MEvent* a = f.at('A')->getContentNode()->eventAt(0);
    MEvent* b = f.at('B')->getContentNode()->eventAt(0);
    // The shared event is reported once and with A, the earlier of the two contexts.
    EXPECT_EQ(visits, (std::vector<std::pair<MEvent*, MContext*>>{{a, f.at('A')}, {b, f.at('B')}}));

    // A visit that answers false stops the walk.
    visits.clear();
    auto stop = [](MEvent* event, MContext* context, void* data)
    {
        static_cast<std::vector<std::pair<MEvent*, MContext*>>*>(data)->emplace_back(event, context);
        return false;
    };
    // The false of the callback is handed on as the answer of the walk, after a single visit.
    EXPECT_FALSE(unit.forEachEvent(stop, &visits));
    EXPECT_EQ(visits.size(), 1u);

    // An inverted selection over the shared node still inverts it.
    auto* selection = new MEventSelection(&unit, &unit);
    unit.selection = selection;
    // Inverting the shared node once per context would switch the event on and off again, leaving
    // a unselected and a count of 1.
    EXPECT_EQ(unit.invertSelection(false), 1);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_EQ(selection->count(), 2);
    selection->releaseRef();
}

TEST(MEditUnit, TheContextOfAnEventIsTheFirstThatHoldsIt)
{
    ContextListFixture f;
    ProbeUnit unit;
    f.fill(unit, "ABC");
    MEvent* b = f.at('B')->getContentNode()->eventAt(0);
    MEvent* d = f.at('D')->getContentNode()->eventAt(0);
    EXPECT_EQ(unit.contextOfEvent(b), f.at('B'));
    EXPECT_EQ(unit.contextOfEvent(d), nullptr) << "a context the unit does not show";
    // Without an event the current context is the answer, and the edit methods below follow the
    // same rule.
    EXPECT_EQ(unit.contextOfEvent(nullptr), f.at('A'));
    EXPECT_EQ(unit.getEditMethods(nullptr), f.at('A')->getEditMethods());

    // A detached event is found by walking the nodes; none holds it.
    ModelTesting::TimedEvent loose(0.0, 1.0);
    EXPECT_EQ(unit.contextOfEvent(&loose), nullptr);

    MAccessor* accessor = unit.createAccessor(0, f.at('C'));
    ASSERT_NE(accessor, nullptr);
    // The accessor starts ahead of the first event, so the first step already yields the one event
    // of C.
    EXPECT_EQ(accessor->next(), f.at('C')->getContentNode()->eventAt(0));
    // The accessor belongs to the caller, who gives it back with its own release call.
    accessor->release();
}

TEST(MEditUnit, AContextBeginsAtItsOwnStartOrAtItsOwnerInTheParentWhenOffset)
{
    ContextListFixture f;
    ProbeUnit unit;
    f.fill(unit, "AB");
    auto* part = static_cast<MEditContext*>(f.at('C'));
    // Starts at -1, which is no valid result here, so an origin that was not written would be
    // noticed.
    TTime origin(TTimeDomain::secondsDomain, -1.0);
    unit.getContextOrigin(part, origin);
    // C is the third part, so its start is 10.0 * 2 = 20.
    EXPECT_DOUBLE_EQ(origin.value, 20.0) << "the context's own start";

    // An owner with an offset begins where it starts in its parent.
    static_cast<ModelTesting::TimedEvent*>(part->getOwner())->offset = 2.0;
    // Built after the offset was set and over the same owner, so that it is a context of an offset
    // event from the start.
    auto* offsetPart = new MEditContext(*f.project.trackContexts[0], part->getOwner());
    TTime shifted(TTimeDomain::secondsDomain, -1.0);
    unit.getContextOrigin(offsetPart, shifted);
    EXPECT_DOUBLE_EQ(shifted.value, f.project.trackContexts[0]->getEventStart(part->getOwner()));
    // The offset of 2 does not shift the origin: the result is the owner's start in the track, 20,
    // and not 18 or 22.
    EXPECT_DOUBLE_EQ(shifted.value, 20.0);
    offsetPart->releaseRef();

    EXPECT_EQ(unit.interpretOpen(nullptr, true), -1) << "\"Open\" passes on";
    EXPECT_EQ(unit.getExtension(), nullptr);
    EXPECT_EQ(unit.getContextRow(nullptr), 0);
}
