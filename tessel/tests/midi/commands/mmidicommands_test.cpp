/*
 * Runs the commands that edit MIDI parts and events, and checks that perform, undo and redo give
 * back exactly the earlier state. The commands work by exchange: each holds the other state and
 * swaps it with the event's, so the same step serves both directions. Tests about history entries
 * run through CommandPart, whose tree root keeps the undo list and unites neighbouring steps on
 * one event. Others call perform and performUndo on the command itself, to look at what it stores
 * or how many changes it announces. The last test reaches the commands through the events' own
 * setters and a project edit.
 */
#include "../model/midiparttesting.h"

#include "base/containers/cmlinkedlist.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/msmfevent.h"
#include "midi/psysexevent.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/project/pprojectedit.h"

#include <gtest/gtest.h>

#include <string>

using namespace MidiPartTesting;

namespace
{

// A part on the tree's track, so that commands run through the root's history.
struct CommandPart
{
    // The part goes into the tree's lane before any event is added, and node is its child node,
    // the one the commands get as their accessor.
    CommandPart()
    {
        part = new MMidiPartEvent(u"Cmd", TTimeDomain());
        part->setLength(1000.0);
        insert(tree.lane, part);
        node = part->getChildNode();
    }

    MMidiNote* add(MMidiNote* event)
    {
        insert(node, event);
        return event;
    }

    // Uses up the caller's reference, so a command passed in must not be touched afterwards. The
    // result tells whether the command was recorded.
    bool execute(MCommand* command)
    {
        const bool recorded = MCommand::execute(command, nullptr, tree.root);
        command->releaseRef();
        return recorded;
    }

    PartTree tree;
    MMidiPartEvent* part;
    MDataNode* node;
};

// The length comes from the event's data size, as the bytes need no closing zero. An event without
// data gives an empty string.
std::string textOf(const MSmfEvent& event)
{
    return event.getData()
               ? std::string(reinterpret_cast<const char*>(event.getData()), std::size_t(event.getDataSize()))
               : std::string();
}

// Counts the events a node announces as changed.
class ChangeCounter : public MMidiPart
{
public:
    // Notes the event first and then passes the call on, so the part still behaves as usual. The
    // lists hold bare pointers and keep no event alive.
    void notifyEventChanged(MEvent* event, bool structural) override
    {
        (structural ? structuralChanges : plainChanges).push_back(event);
        MMidiPart::notifyEventChanged(event, structural);
    }
    std::vector<MEvent*> structuralChanges;
    std::vector<MEvent*> plainChanges;
};

} // namespace

// Two steps on the first note, 80 to 90 and 90 to 100, make one entry; the step on another note
// starts a second. Undoing the united entry therefore goes straight back to 80, without stopping
// at 90, and redo goes straight to 100.
TEST(MMidiCommands, ValueChangesOfOneEventUniteIntoOneUndo)
{
    CommandPart t;
    MMidiNote* first = t.add(note(0.0, 10.0, 60, 80));
    MMidiNote* second = t.add(note(20.0, 10.0, 62, 80));
    ASSERT_TRUE(t.execute(new MMidiData2Command(first, t.node, 90)));
    ASSERT_TRUE(t.execute(new MMidiData2Command(first, t.node, 100)));
    EXPECT_EQ(first->getData2(), 100);
    EXPECT_EQ(t.tree.root->testHistory->countUndo(), 1);
    ASSERT_TRUE(t.execute(new MMidiData2Command(second, t.node, 70)));
    EXPECT_EQ(t.tree.root->testHistory->countUndo(), 2);
    ASSERT_TRUE(t.tree.root->testHistory->undo());
    EXPECT_EQ(second->getData2(), 80);
    ASSERT_TRUE(t.tree.root->testHistory->undo());
    EXPECT_EQ(first->getData2(), 80);
    ASSERT_TRUE(t.tree.root->testHistory->redo());
    EXPECT_EQ(first->getData2(), 100);
}

TEST(MMidiCommands, EachFieldCommandExchangesItsField)
{
    struct Case
    {
        const char* what;
        std::function<MCommand*(MMidiEvent*, MDataNode*)> make;
        std::function<int32(MMidiEvent*)> read;
        int32 before;
        int32 after;
    };
    // For a note, the "value" row reads the velocity, 80 here, and "data1" and "pitch" are two
    // commands for the same byte.
    const Case cases[] = {
        {"channel", [](MMidiEvent* e, MDataNode* n) { return new MMidiChannelCommand(e, n, 9); },
         [](MMidiEvent* e) { return e->getChannel(); }, 0, 9},
        {"data1", [](MMidiEvent* e, MDataNode* n) { return new MMidiData1Command(e, n, 72); },
         [](MMidiEvent* e) { return e->getData1(); }, 60, 72},
        {"data3", [](MMidiEvent* e, MDataNode* n) { return new MMidiData3Command(e, n, 10); },
         [](MMidiEvent* e) { return e->getData3(); }, 64, 10},
        {"value", [](MMidiEvent* e, MDataNode* n) { return new MMidiCVerticalCommand(e, n, 33); },
         [](MMidiEvent* e) { return e->getValue(); }, 80, 33},
        {"pitch", [](MMidiEvent* e, MDataNode* n) { return new MMidiPitchCommand(e, n, 48); },
         [](MMidiEvent* e) { return e->getData1(); }, 60, 48},
    };
    for (const Case& c : cases)
    {
        // A fresh tree for each case means that the single undo below can only meet this case's
        // command.
        CommandPart t;
        MMidiNote* target = t.add(note(0.0, 10.0, 60, 80));
        ASSERT_TRUE(t.execute(c.make(target, t.node))) << c.what;
        EXPECT_EQ(c.read(target), c.after) << c.what;
        ASSERT_TRUE(t.tree.root->testHistory->undo()) << c.what;
        EXPECT_EQ(c.read(target), c.before) << c.what;
    }
}

// The offset is the initial position minus the current one, so start plus offset gives 100
// throughout: 96 + 4, then 90 + 10. The length works the same way, 48 + 2 = 50.
TEST(MMidiCommands, QuantizeKeepsTheInitialPositionAndFreezeMakesItTheNewOne)
{
    CommandPart t;
    MMidiNote* target = t.add(note(100.0, 50.0));
    ASSERT_TRUE(t.execute(new MNoteQuantizeCommand(target, t.node, 96.0, MNoteQuantizeCommand::kStart)));
    EXPECT_EQ(target->getStart(), 96.0);
    EXPECT_EQ(target->getInitialStartOffset(), 4.0);
    // A second start step unites with the first; a length step stays apart, so
    // that undoing gives both back.
    ASSERT_TRUE(t.execute(new MNoteQuantizeCommand(target, t.node, 90.0, MNoteQuantizeCommand::kStart)));
    EXPECT_EQ(target->getStart(), 90.0);
    // The second step measures from the initial 100 and not from the 96 that the first step left,
    // so the offset is 10 and not 6.
    EXPECT_EQ(target->getInitialStartOffset(), 10.0);
    EXPECT_EQ(t.tree.root->testHistory->countUndo(), 1);
    ASSERT_TRUE(t.execute(new MNoteQuantizeCommand(target, t.node, 48.0, MNoteQuantizeCommand::kLength)));
    EXPECT_EQ(target->getLength(), 48.0);
    EXPECT_EQ(target->getInitialLengthOffset(), 2.0);
    EXPECT_EQ(t.tree.root->testHistory->countUndo(), 2);

    // Freezing clears both offsets and leaves the note where it is. Its undo has to bring back
    // both, since the quantize entries below it in the history rely on them.
    ASSERT_TRUE(t.execute(new MNoteFreezeCommand(target, t.node)));
    EXPECT_EQ(target->getInitialStartOffset(), 0.0);
    EXPECT_EQ(target->getInitialLengthOffset(), 0.0);
    ASSERT_TRUE(t.tree.root->testHistory->undo());
    EXPECT_EQ(target->getInitialStartOffset(), 10.0);
    EXPECT_EQ(target->getInitialLengthOffset(), 2.0);

    // Two undos are enough for three quantize steps: the first takes back the length, the second
    // both start steps at once.
    ASSERT_TRUE(t.tree.root->testHistory->undo());
    ASSERT_TRUE(t.tree.root->testHistory->undo());
    EXPECT_EQ(target->getStart(), 100.0);
    EXPECT_EQ(target->getLength(), 50.0);
    EXPECT_EQ(target->getInitialStartOffset(), 0.0);
    EXPECT_EQ(target->getStart() + target->getInitialStartOffset(), 100.0);

    // Without an accessor nothing changes and the action is not kept.
    MMidiNote loose(60, 80);
    loose.setStart(10.0);
    auto* quantize = new MNoteQuantizeCommand(&loose, nullptr, 0.0, MNoteQuantizeCommand::kStart);
    MCommand::perform(quantize);
    EXPECT_FALSE(quantize->isUndoable());
    EXPECT_EQ(loose.getStart(), 10.0);
    quantize->releaseRef();
    auto* freeze = new MNoteFreezeCommand(&loose, nullptr);
    MCommand::perform(freeze);
    EXPECT_FALSE(freeze->isUndoable());
    freeze->releaseRef();
}

TEST(MMidiCommands, TransposingAPartAnnouncesEveryNote)
{
    PartTree tree;
    auto* counter = new ChangeCounter;
    auto* part = new MMidiPartEvent;
    // The counting node takes the place of the part's own child node, so it hears what the
    // commands announce. The part holds it from then on, which is why the test can release its
    // reference and still use the pointer.
    part->setChildNode(counter);
    counter->releaseRef();
    insert(tree.lane, part);
    insert(counter, note(0.0, 1.0, 60));
    insert(counter, controller(0.5, 0, 7, 100));
    insert(counter, note(1.0, 1.0, 62));
    // Forgets what was noted while the part was filled, so the counts below come from the commands
    // alone.
    counter->plainChanges.clear();

    auto* transpose = new MMidiPartTransposeCommand(part, tree.lane, 5);
    MCommand::perform(transpose);
    EXPECT_EQ(part->getTranspose(), 5);
    // Of the three events only the two notes are announced; the controller isn't affected by a
    // transpose. Undo announces them again, which makes 4.
    EXPECT_EQ(counter->plainChanges.size(), 2u);
    MCommand::performUndo(transpose);
    EXPECT_EQ(part->getTranspose(), 0);
    EXPECT_EQ(counter->plainChanges.size(), 4u);
    transpose->releaseRef();

    counter->plainChanges.clear();
    // The root key is stored on the part but announces no event. A part without one reads -1, and
    // undo must return to that and not to 0, which is a key as well.
    auto* rootKey = new MMidiPartRootKeyCommand(part, tree.lane, 7);
    MCommand::perform(rootKey);
    EXPECT_EQ(part->getRootKey(), 7);
    EXPECT_TRUE(counter->plainChanges.empty());
    MCommand::performUndo(rootKey);
    EXPECT_EQ(part->getRootKey(), -1);
    rootKey->releaseRef();

    // Locking announces both notes, as transposing does. The count starts from zero here because
    // the root key command added nothing.
    auto* lock = new MMidiPartTransposeLockCommand(part, tree.lane, 1);
    MCommand::perform(lock);
    EXPECT_TRUE(part->isTransposeLocked());
    EXPECT_EQ(counter->plainChanges.size(), 2u);
    MCommand::performUndo(lock);
    EXPECT_FALSE(part->isTransposeLocked());
    lock->releaseRef();

    auto* velocity = new MMidiPartVelocityCommand(part, tree.lane, -20);
    MCommand::perform(velocity);
    EXPECT_EQ(part->getVelocity(), -20);
    MCommand::performUndo(velocity);
    EXPECT_EQ(part->getVelocity(), 0);
    velocity->releaseRef();
}

// The chunks change places as pointers and their bytes aren't copied, so the test compares
// addresses: after undo the event must hold the very chunk it began with.
TEST(MMidiCommands, SysexCommandsExchangeTheChunk)
{
    CommandPart t;
    auto* sysex = new MMidiSysex;
    const uint8 old[] = {0xF0, 1, 0xF7};
    sysex->setSysexData(old, 3, 3);
    insert(t.node, sysex);
    PSysexChunk* before = sysex->getSysexChunk();
    auto* chunk = new PSysexChunk;
    const uint8 bytes[] = {0xF0, 2, 3, 0xF7};
    chunk->replace(bytes, 4, 4);
    auto* command = new MMidiSysexCommand(sysex, t.node, chunk);
    // One reference is the test's and one the command's. Performing and undoing only move the
    // second between command and event, so the count is 2 again after undo and falls to 1 when the
    // command goes.
    EXPECT_EQ(chunk->getRefCount(), 2);
    MCommand::perform(command);
    EXPECT_EQ(sysex->getSysexChunk(), chunk);
    EXPECT_EQ(command->getStoredChunk(), before);
    MCommand::performUndo(command);
    EXPECT_EQ(sysex->getSysexChunk(), before);
    EXPECT_EQ(chunk->getRefCount(), 2);
    command->releaseRef();
    EXPECT_EQ(chunk->getRefCount(), 1);
    chunk->releaseRef();
}

TEST(MMidiCommands, MetaEventExchangesAreExact)
{
    CommandPart t;
    // Starts with no buffer at all, to show that undo returns to size 0 and that giving text works
    // from nothing.
    auto* empty = new MSmfEvent(1, nullptr, 0, 0);
    insert(t.node, empty);
    const std::string text = "Verse";
    auto* give =
        new MSmfBufferCommand(empty, t.node, reinterpret_cast<const uint8*>(text.data()), int32(text.size()));
    MCommand::perform(give);
    EXPECT_EQ(textOf(*empty), "Verse");
    MCommand::performUndo(give);
    EXPECT_EQ(textOf(*empty), "");
    EXPECT_EQ(empty->getDataSize(), 0);
    // Performing once more after undo only works if the undo put "Verse" back into the command.
    MCommand::perform(give);
    EXPECT_EQ(textOf(*empty), "Verse");
    give->releaseRef();

    const std::string lyric = "la la";
    auto* song = new MSmfEvent(5, reinterpret_cast<const uint8*>(lyric.data()), int32(lyric.size()), 0);
    insert(t.node, song);
    // Changing the type also exchanges the bytes: with null and size 0 the event becomes type 6
    // and loses its text. Undo must bring back the type and "la la" together.
    auto* retype = new MSmfTypeCommand(song, t.node, nullptr, 0, 6);
    MCommand::perform(retype);
    EXPECT_EQ(song->getType(), 6);
    EXPECT_EQ(textOf(*song), "");
    MCommand::performUndo(retype);
    EXPECT_EQ(song->getType(), 5);
    EXPECT_EQ(textOf(*song), "la la");
    // A copy owns its own bytes.
    auto* copy = static_cast<MSmfTypeCommand*>(retype->clone());
    // After the undo the command holds the new state again, type 6 with no bytes, and that is what
    // the clone took over.
    EXPECT_EQ(copy->getStoredBytes().size(), 0u);
    EXPECT_EQ(copy->getStoredType(), 6);
    copy->releaseRef();
    retype->releaseRef();
}

TEST(MMidiCommands, TheEventSettersMakeTheirCommandsThroughAProjectEdit)
{
    CommandPart t;
    MMidiNote* target = t.add(note(0.0, 10.0, 60, 80));
    Held<MContext> context(MContext::createContext(t.node));
    ASSERT_NE(context.get(), nullptr);
    auto* edit = new PProjectEdit;
    Veltraxon::FUnknown* face = static_cast<Veltraxon::IProjectEdit2*>(edit);
    // Without a context the setter refuses with an error and leaves the note at 80.
    EXPECT_EQ(target->setData2(nullptr, 99, face), Veltraxon::kInvalidArgument);
    EXPECT_EQ(target->getData2(), 80);
    // In this mode a setter's command takes effect at once and is also kept in the edit's macro,
    // so both the new value and the collected command can be checked.
    ASSERT_EQ(edit->setMode(PProjectEdit::kPerformAndCollect), Veltraxon::kResultOk);
    EXPECT_EQ(target->setData2(static_cast<CmObject*>(context.get()), 99, face), Veltraxon::kResultOk);
    EXPECT_EQ(target->getData2(), 99);
    ASSERT_NE(edit->getMacro(false), nullptr);
    EXPECT_TRUE(edit->getMacro(false)->containsKind("MMidiData2Command"));
    // A setter on the part adds its command to the same macro that already holds the note's.
    EXPECT_EQ(t.part->setTranspose(static_cast<CmObject*>(context.get()), 3, face), Veltraxon::kResultOk);
    EXPECT_EQ(t.part->getTranspose(), 3);
    EXPECT_TRUE(edit->getMacro(false)->containsKind("MMidiPartTransposeCommand"));
    edit->releaseRef();
}
