// Handing a preset to live input: the MIDI side runs the clone published
// last, keeps its history across publishes, honours a reset request, and
// never sees an edit that was not published.

#include "midi/logical/logicallivepreset.h"

#include "base/containers/cmlinkedlist.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

TEST(LogicalLivePreset, TheMidiSideRunsThePublishedCloneAndKeepsItsHistory)
{
    LogicalLivePreset live;
    EXPECT_EQ(live.acquire(), nullptr) << "nothing published yet";

    logicalPreset edited(u"( Type is 144 )", u"Value1 add 12", logicalPreset::kDelete, 0);
    live.publish(edited);
    logicalPreset* first = live.acquire();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, &edited);
    EXPECT_EQ(first->getFunction(), logicalPreset::kDelete);
    EXPECT_EQ(live.acquire(), first) << "the same clone until the next publish";

    // An edit the MIDI side has not been handed does not reach it.
    edited.setFunction(logicalPreset::kTransform);
    EXPECT_EQ(live.acquire()->getFunction(), logicalPreset::kDelete);

    PMidiEvent on(0x90, 60, 100);
    first->updateHistory(leEventRef::ofMessage(&on));
    ASSERT_EQ(first->getHistory().second[60], 1);

    live.publish(edited);
    logicalPreset* second = live.acquire();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getFunction(), logicalPreset::kTransform);
    EXPECT_EQ(second->getHistory().second[60], 1) << "the history stays with the MIDI side";
    EXPECT_EQ(second->getConditions().count(), 3);
    EXPECT_EQ(edited.getHistory().second[60], 0) << "and never reaches the editor's preset";

    live.requestHistoryReset();
    EXPECT_EQ(live.acquire()->getHistory().second[60], 0);
    EXPECT_EQ(live.acquire()->getHistory().wasReset, 1);
}

// A clone published twice before the MIDI side came is replaced: the side
// takes the newest one only.
TEST(LogicalLivePreset, AnUntakenCloneIsReplaced)
{
    LogicalLivePreset live;
    logicalPreset edited;
    edited.setFunction(logicalPreset::kInsert);
    live.publish(edited);
    edited.setFunction(logicalPreset::kCopy);
    live.publish(edited);
    ASSERT_NE(live.acquire(), nullptr);
    EXPECT_EQ(live.acquire()->getFunction(), logicalPreset::kCopy);
    live.collect();
    EXPECT_EQ(live.acquire()->getFunction(), logicalPreset::kCopy);
}
