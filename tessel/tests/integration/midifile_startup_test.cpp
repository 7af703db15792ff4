// After the program's start-up a user can export MIDI files: the command is
// known to the command manager and its interpreter answers for the active
// project.

#include "base/actions/gaction.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/nodes/mdatanode.h"
#include "base/object/finitializer.h"
#include "gui/commands/gcommandmanager.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

TEST(MidiFileStartUp, TheExportCommandIsThereAndAsksForAMidiTrack)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    GCommandManager& commands = GCommandManager::instance();
    EXPECT_NE(commands.findCommand("File", "Export MIDI File"), nullptr);

    auto* root = new MRoot(static_cast<PArrangement*>(nullptr));
    MProject* projects = MProject::instance();
    ASSERT_TRUE(projects->addRoot(root));
    ASSERT_TRUE(projects->activateRoot(root));
    GAction action("File", "Export MIDI File");
    // The project has no MIDI track yet: the export is not offered.
    EXPECT_FALSE(commands.canInterpret(&action));
    MMidiTrackEvent* track = MMidiTrackEvent::create(root);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(root->getChildNode()->insertEvent(track));
    EXPECT_TRUE(commands.canInterpret(&action));
    projects->removeRoot(root);
    root->releaseRef();
}
