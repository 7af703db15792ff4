/*
 * Checks the clean-up of a MIDI part: dropping repeated controller values, thinning dense data,
 * adding reset events near the end and cutting the content to the played window. Each test builds
 * a part from a list of events, calls the clean-up under test and compares the content as text, so
 * values, channels, starts and order are checked together. Where a macro is passed, it holds
 * commands that the test can undo or perform. Thinning also needs the part to sit in a tree with a
 * tempo before its context is made.
 */
#include "midiparttesting.h"

#include "base/containers/cmlinkedlist.h"
#include "base/values/uvalue.h"
#include "midi/setup/pmidisetup.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"

#include <gtest/gtest.h>

#include <string>

using namespace MidiPartTesting;

namespace
{

// "B0 07 64/3@1.5": kind, data bytes, channel and start of each MIDI event.
std::vector<std::string> describe(MDataNode* node)
{
    std::vector<std::string> texts;
    for (MEvent* event : eventsOf(node))
    {
        // The cast is unchecked, so the node may hold MIDI events only. Lengths are not part of
        // the text and have to be compared separately.
        auto* midi = static_cast<MMidiEvent*>(event);
        char text[48];
        std::snprintf(text, sizeof(text), "%02X %02X %02X/%d@%g", midi->getStatus(), midi->getData1(),
                      midi->getData2(), midi->getChannel(), midi->getStart());
        texts.push_back(text);
    }
    return texts;
}

// The caller gets the creating reference and hands it to a Held. The offset stays 0 unless the
// test sets it, so the window is 0 to length.
MMidiPartEvent* cleanupPart(std::initializer_list<MEvent*> events, double length = 1000.0)
{
    auto* part = new MMidiPartEvent(u"Clean", TTimeDomain());
    for (MEvent* event : events)
        insert(part->getChildNode(), event);
    part->setLength(length);
    return part;
}

// The reset-events value of the MIDI setup, set for a scope.
class ResetEventsScope
{
public:
    explicit ResetEventsScope(bool on) : value(PMidiSetup::instance()->getResetEventsValue())
    {
        // The old value must be read before the new one is written, because the setup is shared
        // with the other tests.
        before = value->getValue();
        value->setValue(on ? 1 : 0);
    }
    ~ResetEventsScope() { value->setValue(before); }
    // A copy would write the old value back a second time, when its own scope ends.
    ResetEventsScope(const ResetEventsScope&) = delete;
    ResetEventsScope& operator=(const ResetEventsScope&) = delete;

private:
    UValue* value;
    int32 before;
};

} // namespace

// A value is redundant only if it equals the last one of the same controller on the same channel.
// The 100 at 10 and the 90 at 60 go; the 100 on channel 1 stays, and so does the second, equal
// note.
TEST(MMidiPartCleanup, RepeatedValuesOfAChannelGo)
{
    for (bool withMacro : {false, true})
    {
        Held<MMidiPartEvent> part(cleanupPart(
            {controller(0.0, 0, 7, 100), controller(10.0, 0, 7, 100), controller(20.0, 1, 7, 100),
             controller(30.0, 0, 7, 90), note(40.0, 5.0), note(50.0, 5.0), controller(60.0, 0, 7, 90)}));
        Held<MMacroCommand> macro(withMacro ? new MMacroCommand : nullptr);
        EXPECT_TRUE(part->removeRedundantEvents(macro.get(), true));
        EXPECT_EQ(describe(part->getChildNode()),
                  (std::vector<std::string>{"B0 07 64/0@0", "B0 07 64/1@20", "B0 07 5A/0@30", "90 3C 64/0@40",
                                            "90 3C 64/0@50"}))
            << withMacro;
        if (!withMacro) continue;
        // One command for each of the two removed events; undoing them brings the count from 5
        // back to 7.
        EXPECT_EQ(macro->countCommands(), 2);
        MCommand::performUndo(macro.get());
        EXPECT_EQ(part->getChildNode()->count(), 7);
    }
}

TEST(MMidiPartCleanup, ThinningAveragesEachCell)
{
    FixedTempo tempo(120.0); // 960 ticks a second: a 0.035 s cell is 33 ticks
    PartTree tree;
    // The tree only points to the tempo, which is declared first so that it outlives the tree.
    tree.root->tempo = &tempo;
    Held<MMidiPartEvent> part(cleanupPart({
        controller(0.001, 0, 1, 10), // first of its cell: keeps the average of the two others
        controller(0.010, 0, 1, 21),
        controller(0.020, 0, 1, 30),
        controller(0.100, 0, 1, 0), // a first value of 0 keeps the rest of its cell
        controller(0.102, 0, 1, 50),
        controller(0.200, 0, 64, 127), // above 63: never thinned
        controller(0.205, 0, 64, 0),
        controller(0.300, 2, 1, 40), // another channel is a cell of its own
        controller(0.302, 3, 1, 41),
        bend(0.400, 0, 10, 60),
        bend(0.402, 0, 64, 0), // (64, 0) is never taken
        bend(0.404, 0, 20, 70),
        bend(0.406, 0, 30, 80),
    }));
    // The lane takes over one reference and the Held releases another, so the part needs two.
    part->retain();
    ASSERT_TRUE(insert(tree.lane, part.get()));
    Held<MContext> context(MContext::createContext(part->getChildNode()));
    ASSERT_NE(context.get(), nullptr);

    Held<MMacroCommand> macro(new MMacroCommand);
    EXPECT_TRUE(part->thinOut(macro.get(), context.get()));
    // In the first cell (21 + 30) / 2 = 25.5 is cut to 25, hex 19. The first bend takes the
    // average of the last two: (20 + 30) / 2 = 25 and (70 + 80) / 2 = 75, hex 19 and 4B.
    EXPECT_EQ(describe(part->getChildNode()),
              (std::vector<std::string>{"B0 01 19/0@0.001", "B0 01 00/0@0.1", "B0 01 32/0@0.102",
                                        "B0 40 7F/0@0.2", "B0 40 00/0@0.205", "B0 01 28/2@0.3",
                                        "B0 01 29/3@0.302", "E0 19 4B/0@0.4", "E0 40 00/0@0.402"}));
    MCommand::performUndo(macro.get());
    EXPECT_EQ(part->getChildNode()->count(), 13);

    // Without a context nothing is thinned.
    Held<MMacroCommand> empty(new MMacroCommand);
    part->thinOutContinuousData(empty.get(), nullptr);
    EXPECT_TRUE(empty->isEmpty());
}

// 0.035 s at 4 ticks a second is 0.14 ticks, which would round down to a cell of no width; one
// tick is the lower limit.
TEST(MMidiPartCleanup, AVerySlowTempoKeepsCellsOfOneTick)
{
    FixedTempo tempo(0.5); // 4 ticks a second: a cell holds no whole tick
    PartTree tree;
    tree.root->tempo = &tempo;
    Held<MMidiPartEvent> part(
        cleanupPart({controller(0.0, 0, 1, 10), controller(0.01, 0, 1, 20), controller(0.3, 0, 1, 30)}));
    part->retain();
    ASSERT_TRUE(insert(tree.lane, part.get()));
    Held<MContext> context(MContext::createContext(part->getChildNode()));
    Held<MMacroCommand> macro(new MMacroCommand);
    part->thinOutContinuousData(macro.get(), context.get());
    // The collected commands are performed here before the content is read.
    MCommand::perform(macro.get());
    // The first two share tick 0; the third lies in tick 1.
    EXPECT_EQ(describe(part->getChildNode()), (std::vector<std::string>{"B0 01 14/0@0", "B0 01 1E/0@0.3"}));
}

TEST(MMidiPartCleanup, ResetEventsReturnTheEndOfARecordedPartToNeutral)
{
    ResetEventsScope on(true);
    for (bool withMacro : {false, true})
    {
        // Seconds: epsilon 0.001; window end 10 + 2 - 0.001.
        Held<MMidiPartEvent> part(
            cleanupPart({controller(1.0, 0, 64, 127), bend(2.0, 0, 0, 80), controller(3.0, 0, 1, 30),
                         controller(3.5, 0, 7, 100), note(4.0, 1.0)},
                        10.0));
        // The offset moves the window to 2 to 12, which is why the late resets lie at 11.999 and
        // not at 9.999.
        part->setOffset(2.0);
        Held<MMacroCommand> macro(withMacro ? new MMacroCommand : nullptr);
        EXPECT_TRUE(part->insertResetEvents(macro.get()));
        // Controller 1 returns to 0 just after the last event ends, at 4 + 1 + 0.001. The bend and
        // controller 64 wait for the window end. Controller 7 gets no reset.
        EXPECT_EQ(describe(part->getChildNode()),
                  (std::vector<std::string>{"B0 40 7F/0@1", "E0 00 50/0@2", "B0 01 1E/0@3", "B0 07 64/0@3.5",
                                            "90 3C 64/0@4", "B0 01 00/0@5.001", "E0 00 40/0@11.999",
                                            "B0 40 00/0@11.999"}))
            << withMacro;
    }

    // A musical part ends its resets half a tick before its end.
    Held<MMidiPartEvent> musical(new MMidiPartEvent(u"Ticks", musicalDomain()));
    insert(musical->getChildNode(), controller(100.0, 0, 64, 127));
    musical->setLength(1920.0);
    EXPECT_TRUE(musical->insertResetEvents(nullptr));
    EXPECT_EQ(describe(musical->getChildNode()),
              (std::vector<std::string>{"B0 40 7F/0@100", "B0 40 00/0@1919.5"}));

    // An event past the window pulls the ordinary resets back before its end.
    Held<MMidiPartEvent> late(cleanupPart({controller(1.0, 0, 1, 30), note(4.0, 20.0)}, 10.0));
    EXPECT_TRUE(late->insertResetEvents(nullptr));
    // The note ends at 24, beyond the window. The reset therefore goes one more epsilon before the
    // window end: 10 - 0.001 - 0.001.
    EXPECT_EQ(describe(late->getChildNode()).back(), "B0 01 00/0@9.998");
}

TEST(MMidiPartCleanup, NoResetEventsWhenTheSetupSaysSo)
{
    ResetEventsScope off(false);
    Held<MMidiPartEvent> part(cleanupPart({controller(1.0, 0, 64, 127)}, 10.0));
    EXPECT_FALSE(part->insertResetEvents(nullptr));
    EXPECT_EQ(part->getChildNode()->count(), 1);

    CmLinkedList list;
    list.ownership = 1;
    // Collecting does not look at the setup value; only inserting does. The collected event still
    // starts at 0, since it has not been placed.
    EXPECT_TRUE(part->collectResetEvents(list));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(static_cast<MMidiEvent*>(list.at(0))->getStart(), 0.0);
    Held<MMidiPartEvent> quiet(cleanupPart({controller(1.0, 0, 7, 100), note(2.0, 1.0)}, 10.0));
    CmLinkedList none;
    none.ownership = 1;
    EXPECT_FALSE(quiet->collectResetEvents(none));
    EXPECT_EQ(none.count(), 0);
}

// The window is 2 to 12. Events that start outside it go, and the others move back by the offset:
// 2, 4 and 9 become 0, 2 and 7.
TEST(MMidiPartCleanup, NormalizeKeepsExactlyWhatThePartPlays)
{
    Held<MMidiPartEvent> part(
        cleanupPart({controller(1.5, 0, 7, 100), note(2.0, 3.0, 60), note(4.0, 20.0, 62),
                     controller(9.0, 0, 7, 90), note(13.0, 1.0, 64)},
                    10.0));
    part->setOffset(2.0);
    part->normalize();
    EXPECT_EQ(part->getOffset(), 0.0);
    EXPECT_EQ(describe(part->getChildNode()),
              (std::vector<std::string>{"90 3C 64/0@0", "90 3E 64/0@2", "B0 07 5A/0@7"}));
    const std::vector<MEvent*> events = eventsOf(part->getChildNode());
    EXPECT_EQ(events[0]->getLength(), 3.0);
    // The note from 4 to 24 is cut at the window end: 12 - 4 = 8.
    EXPECT_EQ(events[1]->getLength(), 8.0);
}
