// After the start-up records ran, the commands of the audio edit methods are
// program commands, and one fired by an editor reaches the edit methods:
// "Remove Hitpoints" takes the hit points of the selected event's clip.

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/object/finitializer.h"
#include "gui/commands/gcommandmanager.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

// Checks the registered names first, then builds a small project by hand and sends one command
// through the manager, with the test's edit unit standing in for an editor.
TEST(AudioEditCommandsStartUp, AnEditorsCommandReachesTheAudioEditMethods)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    FPostInitializer::runAll();
    GCommandManager& commands = GCommandManager::instance();
    // EXPECT rather than ASSERT, so one run reports each missing command by its name.
    for (const char* name : {"Divide Audio Events at Hitpoints", "Remove Hitpoints"})
        EXPECT_NE(commands.findCommand("Hitpoints", name), nullptr) << name;
    for (const char* name : {"Create Warp Tabs from Hitpoints", "Unstretch Audio", "Quantize Audio",
                             "Freeze Timestretch and Transpose"})
        EXPECT_NE(commands.findCommand("Audio Realtime Processing", name), nullptr) << name;
    for (const char* name : {"To Origin", "Freeze Edits", "Bounce", "Set Tempo From Event"})
        EXPECT_NE(commands.findCommand("Audio", name), nullptr) << name;
    EXPECT_NE(commands.findCommand("Process", "Reverse"), nullptr);

    GDocument document;
    auto* root = new MRoot(&document);
    auto* node = new MListNode(u"Audio");
    node->setRoot(root);
    auto* context = new MContext(root, node);
    auto* file = new AudioFile(nullptr, true);
    // 44100 frames at 44100 Hz make one second of audio.
    file->setSampleRate(44100.0f);
    file->setFrameCount(44100);
    auto* clip = new PAudioClip(file);
    file->releaseRef();
    {
        // The block ends the write accessor's life before the event and the command use the clip.
        MAudioClipAccessor writer(clip, MAccessor::kWrite, nullptr);
        ASSERT_TRUE(writer.insert(new MHitPointEvent(1000, 0.9f, 0)));
    }
    auto* event = new MAudioEvent(clip);
    event->setLength(1.0);
    // The test's own reference, given back by releaseRef during the clean-up, keeps the pointer
    // valid for the checks in between.
    event->retain();
    ASSERT_TRUE(node->insertEvent(event));

    ModelTesting::TestEditUnit unit(root);
    // The unit supplies what the command works on: the context and the one selected event.
    unit.firstContext = context;
    unit.selected = {event};
    auto* action = new GAction("Hitpoints", "Remove Hitpoints");
    // The executor ties the action to the editor; the loose action further down has the same names
    // but no executor.
    action->setExecutorPointer(&unit);
    EXPECT_TRUE(commands.canInterpret(action));
    // One means the command was carried out. The same action is then asked about again, and its
    // answer changes because the clip's hit points are gone.
    EXPECT_EQ(commands.interpret(action), 1);
    EXPECT_FALSE(clip->hasHitPoints(false));
    EXPECT_FALSE(commands.canInterpret(action)) << "nothing left to remove";
    action->releaseRef();

    // An action no editor fired is not the audio edit methods' to take.
    auto* loose = new GAction("Hitpoints", "Remove Hitpoints");
    EXPECT_EQ(commands.interpret(loose), 0);
    loose->releaseRef();

    // Cleared before the releases, as a recorded step may still refer to the event or its clip.
    MCommand::historyOf(root)->clear();
    event->releaseRef();
    node->setRoot(nullptr);
    node->releaseRef();
    clip->releaseRef();
    context->releaseRef();
    // Empties the queue while the root still exists, so no pending update outlasts it.
    root->clearUpdateQueue();
    root->releaseRef();
}
