/*
 * Carries out undoable edits of MIDI events, parts, notes and meta events. Most commands work by
 * exchange: doIt writes the stored value into the target and keeps the target's former one, so
 * running it a second time restores the first state. After the write the node is told, so that
 * whatever follows it sees the new value. Freezing a note is the exception, with an undoIt of its
 * own, because it writes fixed zeros. The plain event commands can also be made through a function
 * that is handed to MMidiEvent during static initialisation.
 */
#include "midi/commands/mmidicommands.h"

#include "base/containers/cmcontainer.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/model/msmfevent.h"
#include "midi/psysexevent.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"

CM_IMPLEMENT_CLASS(MMidiChannelCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiData1Command, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiData2Command, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiData3Command, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiCVerticalCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPartTransposeCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPartTransposeLockCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPartRootKeyCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPartVelocityCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiSysexCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MNoteQuantizeCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MNoteFreezeCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPitchCommand, MVerticalCommand, 1);
CM_IMPLEMENT_CLASS(MSmfBufferCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MSmfTypeCommand, MCommand, 1);

namespace
{

// Either container may be null when the caller wants only the other kind, and a null node or
// target is left out rather than added.
void addTo(CmContainer* nodes, CmContainer* events, MDataNode* node, CmObject* target)
{
    if (nodes && node) nodes->add(node);
    if (events && target) events->add(target);
}

// The history offers only commands of exactly the same class.
template <class Command>
bool sameTarget(const Command& older, MCommand* newer)
{
    // The class test must come first, since the static_cast below relies on it.
    if (!newer || !newer->isA(older.className())) return false;
    const auto* other = static_cast<const Command*>(newer);
    // Uniting copies no value. If a channel goes 1, 5, 9 in two commands, the older one holds 1
    // and the newer one 5 once both have run; keeping just the older one therefore undoes straight
    // back to 1.
    return other->getTarget() == older.getTarget() && other->getNode() == older.getNode();
}

// Steps 4 and 6 of every exchange.
void announce(MDataNode* node, MEvent* target)
{
    // Without a node the target's edit still stands, but nobody is told of it.
    if (!node) return;
    node->notifyEventChanged(target, true);
    node->changed(1);
}

// Every note of the part's content: its sounding pitch follows the part.
void announceNotes(MMidiPartEvent* part)
{
    // The notes live in the part's child node, so the notices go to that node and not to the one
    // holding the part. A part without content, or one that gives no accessor, is passed over.
    MDataNode* content = part->getChildNode();
    MAccessor* accessor = content ? content->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
        if (event->isA("MMidiNote")) content->notifyEventChanged(event, false);
    accessor->release();
}

// Chooses the command class by field number; a field that is not one of the four gives null, so
// the caller must be ready for no command.
MCommand* makeEventCommand(MMidiEvent* event, MDataNode* node, int32 field, int32 value)
{
    switch (field)
    {
    case MMidiEvent::kChannelField:
        return new MMidiChannelCommand(event, node, value);
    case MMidiEvent::kData1Field:
        return new MMidiData1Command(event, node, value);
    case MMidiEvent::kData2Field:
        return new MMidiData2Command(event, node, value);
    case MMidiEvent::kData3Field:
        return new MMidiData3Command(event, node, value);
    default:
        return nullptr;
    }
}

std::vector<uint8> bytesOf(const uint8* bytes, int32 count)
{
    // A null pointer or a count of 0 or less gives an empty vector, so the pointer arithmetic runs
    // only on real bytes.
    return bytes && count > 0 ? std::vector<uint8>(bytes, bytes + count) : std::vector<uint8>();
}

std::vector<uint8> dataOf(const MSmfEvent& event)
{
    return bytesOf(event.getData(), event.getDataSize());
}

// The comma expression exists for its side effect: initialising this constant registers
// makeEventCommand, and the constant itself is just true.
const bool makerInstalled = (MMidiEvent::setEditCommandMaker(makeEventCommand), true);

} // namespace

// Expects members called node and target. Commands that hold a note, or that have their own rule
// for uniting, write these methods out instead.
#define QUIVRA_MIDI_COMMAND_COMMON(Name)                                                                     \
    void Name::collectObjects(CmContainer* nodes, CmContainer* events)                                       \
    {                                                                                                        \
        addTo(nodes, events, node, target);                                                                  \
    }                                                                                                        \
    bool Name::uniteWith(MCommand* newer)                                                                    \
    {                                                                                                        \
        return sameTarget(*this, newer);                                                                     \
    }

QUIVRA_MIDI_COMMAND_COMMON(MMidiChannelCommand)
QUIVRA_MIDI_COMMAND_COMMON(MMidiData1Command)
QUIVRA_MIDI_COMMAND_COMMON(MMidiData2Command)
QUIVRA_MIDI_COMMAND_COMMON(MMidiData3Command)
QUIVRA_MIDI_COMMAND_COMMON(MMidiCVerticalCommand)
QUIVRA_MIDI_COMMAND_COMMON(MMidiPartTransposeCommand)
QUIVRA_MIDI_COMMAND_COMMON(MMidiPartTransposeLockCommand)
QUIVRA_MIDI_COMMAND_COMMON(MMidiPartRootKeyCommand)
QUIVRA_MIDI_COMMAND_COMMON(MMidiPartVelocityCommand)

#undef QUIVRA_MIDI_COMMAND_COMMON

void MMidiChannelCommand::doIt()
{
    (void)makerInstalled;
    if (!target) return;
    // The old channel has to be read before the write. With value 5 and an event on 2, the first
    // run leaves the event on 5 and value at 2; the next run swaps them back.
    const int32 old = target->getChannel();
    target->setChannel(value);
    value = old;
    announce(node, target);
}

void MMidiData1Command::doIt()
{
    if (!target) return;
    const int32 old = target->getData1();
    // The cast keeps the low eight bits, so value has to lie in 0 to 255 to arrive unchanged.
    target->setData1(static_cast<uint8>(value));
    value = old;
    announce(node, target);
}

void MMidiData2Command::doIt()
{
    if (!target) return;
    const int32 old = target->getData2();
    target->setData2(static_cast<uint8>(value));
    value = old;
    announce(node, target);
}

void MMidiData3Command::doIt()
{
    if (!target) return;
    const int32 old = target->getData3();
    target->setData3(static_cast<uint8>(value));
    value = old;
    announce(node, target);
}

void MMidiCVerticalCommand::doIt()
{
    if (!target) return;
    const int32 old = target->getValue();
    // Passes the whole int32 on, without the narrowing to one byte that the data commands do.
    target->setValue(value);
    value = old;
    announce(node, target);
}

void MMidiPartTransposeCommand::doIt()
{
    if (!target) return;
    const auto old = static_cast<int16>(target->getTranspose());
    target->setTransposeValue(value);
    value = old;
    // Does the work of announce in two halves, so that the notes are announced after the part but
    // before the node's closing change notice. The notes are announced even when the part's own
    // node is null.
    if (node) node->notifyEventChanged(target, true);
    announceNotes(target);
    if (node) node->changed(1);
}

void MMidiPartTransposeLockCommand::doIt()
{
    if (!target) return;
    // The lock travels through the integer value as 0 or 1. Any nonzero value locks; after locking
    // an unlocked part, value is 0 and the next run unlocks it.
    const uint8 old = target->isTransposeLocked() ? 1 : 0;
    target->setTransposeLock(value != 0);
    value = old;
    if (node) node->notifyEventChanged(target, true);
    announceNotes(target);
    if (node) node->changed(1);
}

void MMidiPartRootKeyCommand::doIt()
{
    if (!target) return;
    const auto old = static_cast<int16>(target->getRootKey());
    target->setRootKey(value);
    value = old;
    // Tells only about the part; unlike a transpose, this sends no notice for its notes.
    announce(node, target);
}

void MMidiPartVelocityCommand::doIt()
{
    if (!target) return;
    const int16 old = target->getVelocityShift();
    target->setVelocityValue(value);
    value = old;
    announce(node, target);
}

// ---------------------------------------------------------------------------
// MMidiSysexCommand

MMidiSysexCommand::MMidiSysexCommand(MMidiSysex* target, MDataNode* node, PSysexChunk* chunk)
    : target(target), node(node), chunk(chunk)
{
    // The command owns one reference to its chunk for as long as it holds it, and the destructor
    // gives it back.
    if (chunk) chunk->retain();
}

MMidiSysexCommand::MMidiSysexCommand(const MMidiSysexCommand& other)
    : MCommand(other), target(other.target), node(other.node), chunk(other.chunk)
{
    // The copy shares the chunk but needs its own reference, because both commands release one
    // when they go.
    if (chunk) chunk->retain();
}

MMidiSysexCommand::~MMidiSysexCommand()
{
    if (chunk) chunk->releaseRef();
}

void MMidiSysexCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    addTo(nodes, events, node, target);
}

void MMidiSysexCommand::doIt()
{
    if (!target) return;
    PSysexChunk* old = target->getSysexChunk();
    // Retained before the exchange, as the target may drop its own reference when it takes the new
    // chunk. The command then gives up its reference to the new chunk and keeps this one, so it
    // still owns exactly one. This relies on setSysexChunk taking a reference for the target.
    if (old) old->retain();
    target->setSysexChunk(chunk);
    if (chunk) chunk->releaseRef();
    chunk = old;
    announce(node, target);
}

// ---------------------------------------------------------------------------
// MNoteQuantizeCommand

void MNoteQuantizeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    addTo(nodes, events, node, note);
}

bool MNoteQuantizeCommand::uniteWith(MCommand* newer)
{
    if (!newer || !newer->isA(className())) return false;
    // Only the same field: a start and a length step standing for each other
    // would lose one of them on undo.
    const auto* other = static_cast<const MNoteQuantizeCommand*>(newer);
    // The older command already holds the position from before both steps, so nothing is taken
    // over from the newer one.
    return other->note == note && other->node == node && other->mode == mode;
}

void MNoteQuantizeCommand::doIt()
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    if (!accessor || !note)
    {
        if (accessor) accessor->release();
        // Nothing was changed and position holds no former value, so the command must not stay
        // undoable.
        clearFlags(kCommandUndoable);
        return;
    }
    double old = 0.0;
    if (mode == kStart)
    {
        old = note->getStart();
        // Taking it out gives the node's reference back; this one carries the
        // note across and goes back to the node with it.
        note->retain();
        // The note is out of the node while its start changes, so the node never holds it with a
        // start that moves under it. Without the retain above, the removal could free the note.
        accessor->remove(note);
        note->setStartKeepingOrigin(position);
        // On success the extra reference becomes the node's; on failure nobody takes it, so it is
        // released here.
        if (!accessor->insert(note)) note->releaseRef();
    }
    else if (mode == kLength)
    {
        old = note->getLength();
        // Announced both before and after the change, so that listeners can deal with the old
        // extent as well as the new one.
        node->notifyEventChanged(note, true);
        note->setLengthKeepingOrigin(position);
        node->notifyEventChanged(note, true);
    }
    // For a start of 485 quantized to 480, position now holds 485, and running the command again
    // moves the note back there.
    position = old;
    accessor->release();
}

// ---------------------------------------------------------------------------
// MNoteFreezeCommand

void MNoteFreezeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    addTo(nodes, events, node, note);
}

void MNoteFreezeCommand::doIt()
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    if (!accessor || !note)
    {
        if (accessor) accessor->release();
        clearFlags(kCommandUndoable);
        return;
    }
    // Read on every run rather than at construction, so a redo saves the offsets the note has at
    // that moment. They must be saved before the zeros below overwrite them.
    startOffset = note->getInitialStartOffset();
    lengthOffset = note->getInitialLengthOffset();
    note->setInitialStartOffset(0.0);
    note->setInitialLengthOffset(0.0);
    node->notifyEventChanged(note, true);
    accessor->release();
}

void MNoteFreezeCommand::undoIt()
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    if (!accessor || !note)
    {
        if (accessor) accessor->release();
        return;
    }
    // Writes back what the last doIt saved: a start offset of 5 that was frozen to 0 becomes 5
    // again. The saved values stay as they are.
    note->setInitialStartOffset(startOffset);
    note->setInitialLengthOffset(lengthOffset);
    node->notifyEventChanged(note, true);
    accessor->release();
}

// ---------------------------------------------------------------------------
// Meta events

MSmfBufferCommand::MSmfBufferCommand(MSmfEvent* target, MDataNode* node, const uint8* bytes, int32 count)
    : target(target), node(node), bytes(bytesOf(bytes, count))
{
}

void MSmfBufferCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    addTo(nodes, events, node, target);
}

void MSmfBufferCommand::doIt()
{
    if (!target) return;
    // A real copy, made before replaceData changes the bytes that the event's pointer leads to.
    std::vector<uint8> old = dataOf(*target);
    target->replaceData(bytes.empty() ? nullptr : bytes.data(), static_cast<int32>(bytes.size()));
    // The swap hands the former bytes to the command without copying them again, ready for the
    // next run.
    bytes.swap(old);
    announce(node, target);
}

MSmfTypeCommand::MSmfTypeCommand(MSmfEvent* target, MDataNode* node, const uint8* bytes, int32 count,
                                 uint8 type)
    : target(target), node(node), bytes(bytesOf(bytes, count)), type(type)
{
}

void MSmfTypeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    addTo(nodes, events, node, target);
}

void MSmfTypeCommand::doIt()
{
    if (!target) return;
    const uint8 oldType = target->getType();
    // Type and data are both saved before the first setter runs, so neither write can alter what
    // is kept for the way back.
    std::vector<uint8> old = dataOf(*target);
    target->setType(type);
    if (!bytes.empty()) target->setData(bytes.data(), static_cast<int32>(bytes.size()));
    bytes.swap(old);
    type = oldType;
    announce(node, target);
}
