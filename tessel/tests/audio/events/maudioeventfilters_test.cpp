// The audio event filters and the action identifiers of the undo history.

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/maudioeventfilters.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "base/actions/gaction.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mlistnode.h"

#include <gtest/gtest.h>

namespace
{

// An action holding the command (taken over) under "Command".
GAction* actionOf(MCommand* command)
{
    auto* action = new GAction(MCommand::kActionCategory, MCommand::kActionName);
    // A null command is allowed and leaves the action without a command; the tests use that as an
    // empty link in a tree and as the case that must not match.
    if (command)
    {
        MCommand::attachToAction(command, action, nullptr, nullptr);
        command->releaseRef();
    }
    return action;
}

class EventFilterTest : public testing::Test
{
protected:
    PAudioClip clip;
    PAudioClip other;
    MListNode node;
};

TEST_F(EventFilterTest, FiltersTakeEventsByNodeAndMute)
{
    MAudioEvent mine(&clip);
    MAudioEvent theirs(&other);
    MAudioEvent none;
    MEventNodeFilter byClip(&clip);
    EXPECT_TRUE(byClip.accepts(&mine));
    EXPECT_FALSE(byClip.accepts(&theirs));
    // `none` was made without a clip, so a filter for a given clip turns it away just as it does a
    // null event.
    EXPECT_FALSE(byClip.accepts(&none));
    EXPECT_FALSE(byClip.accepts(nullptr));

    MEventIsMuted muted;
    MEventNotMuted audible;
    mine.setMuted(true);
    EXPECT_TRUE(muted.accepts(&mine));
    EXPECT_FALSE(audible.accepts(&mine));
    EXPECT_FALSE(muted.accepts(&theirs));
    EXPECT_TRUE(audible.accepts(&theirs));
}

TEST_F(EventFilterTest, AnActionMatchesAnEventThatOneOfItsSubActionsTouched)
{
    MAudioEvent touched(&clip);
    MAudioEvent elsewhere(&clip);
    GAction* outer = actionOf(new MAudioVolumeCommand(&elsewhere, &node, 0.5));
    GAction* inner = actionOf(new MAudioVolumeCommand(&touched, &node, 0.25));
    // The tree is outer, then an action without a command, then inner. The search for `touched`
    // must therefore pass through the empty action and go two levels down.
    outer->addSubAction(actionOf(nullptr));
    outer->getSubAction(0)->addSubAction(inner);

    MEventActionIdentifier byTouched(&touched);
    EXPECT_TRUE(byTouched.matches(outer));
    MEventActionIdentifier byElsewhere(&elsewhere);
    EXPECT_TRUE(byElsewhere.matches(outer));
    // This event lies on the same clip as the other two, so a match by clip instead of by event
    // would show up here.
    MAudioEvent untouched(&clip);
    MEventActionIdentifier byUntouched(&untouched);
    EXPECT_FALSE(byUntouched.matches(outer));

    GAction* bare = actionOf(nullptr);
    EXPECT_FALSE(byTouched.matches(bare));
    bare->releaseRef();
    // The sub-actions were handed to `outer`, so the test releases just the root.
    outer->releaseRef();
}

TEST_F(EventFilterTest, AMacroThatChangedAnotherClipsEventBlocksTheRemoval)
{
    auto* command = new PAudioReplaceCommand(&clip, 0, 10, 0, nullptr);
    MAudioEvent ownEvent(&clip);
    MAudioEvent foreign(&other);

    struct Case
    {
        const char* name;
        MAudioEvent* alongside;
        bool blocked;
    };
    for (const Case& item : {Case{"an event of the command's clip", &ownEvent, false},
                             Case{"an event of another clip", &foreign, true}})
    {
        auto* macro = new MMacroCommand;
        // The macro takes over a reference with add(), so one is retained for it first. The test's
        // own reference keeps the command alive for the next round and the checks after the loop.
        command->retain();
        macro->add(command);
        macro->add(new MAudioVolumeCommand(item.alongside, &node, 0.5));
        GAction* action = actionOf(macro);
        // isBlocked() is read after matches() has gone through the macro. A new identifier for
        // each case keeps one answer from leaking into the next.
        PRemoveCommandIdentifier identifier(command);
        EXPECT_TRUE(identifier.matches(action)) << item.name;
        EXPECT_EQ(identifier.isBlocked(), item.blocked) << item.name;
        action->releaseRef();
    }

    // The command itself; a macro without it; no command at all.
    command->retain();
    GAction* alone = actionOf(command);
    PRemoveCommandIdentifier identifier(command);
    EXPECT_TRUE(identifier.matches(alone));
    EXPECT_FALSE(identifier.isBlocked());
    alone->releaseRef();
    auto* unrelated = new MMacroCommand;
    // This macro changes the foreign event too, but without the searched command in it there is no
    // match.
    unrelated->add(new MAudioVolumeCommand(&foreign, &node, 0.5));
    GAction* without = actionOf(unrelated);
    EXPECT_FALSE(identifier.matches(without));
    without->releaseRef();
    GAction* bare = actionOf(nullptr);
    EXPECT_FALSE(identifier.matches(bare));
    bare->releaseRef();
    command->releaseRef();
}

} // namespace
