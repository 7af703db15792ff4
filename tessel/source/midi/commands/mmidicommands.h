#pragma once
// The undoable changes of one MIDI event, one MIDI part event or one meta
// event of a part. Each command holds its target and the node that holds it
// (neither counted) and one stored value: the new value before the first
// execution, the one it replaced after each. Every exchange is its own
// inverse, so undo runs it again. The single-field commands unite with an
// older command of the same class on the same target and node, so that a
// drag of one value undoes in one step.
//
// The commands of one MIDI event are also what its undoable setters (and so
// the plug-in interface) hand to a project edit; this file installs their
// maker at start-up.

#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"

#include <vector>

class MMidiEvent;
class MMidiNote;
class MMidiPartEvent;
class MMidiSysex;
class MSmfEvent;
class PSysexChunk;

// The base of the commands that exchange one value of one target.
#define QUIVRA_MIDI_VALUE_COMMAND(Name, Target, Value)                                                       \
    class Name : public MCommand                                                                             \
    {                                                                                                        \
        CM_DECLARE_CLASS(Name, MCommand)                                                                     \
                                                                                                             \
        Name() : Name(nullptr, nullptr, Value()) {}                                                          \
        Name(Target* target, MDataNode* node, Value value) : target(target), node(node), value(value) {}     \
        Name(const Name& other) = default;                                                                   \
                                                                                                             \
        void collectObjects(CmContainer* nodes, CmContainer* events) override;                               \
        void doIt() override;                                                                                \
        void undoIt() override { doIt(); }                                                                   \
        bool uniteWith(MCommand* newer) override;                                                            \
                                                                                                             \
        Target* getTarget() const { return target; }                                                         \
        MDataNode* getNode() const { return node; }                                                          \
        Value getStoredValue() const { return value; }                                                       \
                                                                                                             \
    private:                                                                                                 \
        Target* target;                                                                                      \
        MDataNode* node;                                                                                     \
        Value value;                                                                                         \
    };

QUIVRA_MIDI_VALUE_COMMAND(MMidiChannelCommand, MMidiEvent, int32)
QUIVRA_MIDI_VALUE_COMMAND(MMidiData1Command, MMidiEvent, int32)
QUIVRA_MIDI_VALUE_COMMAND(MMidiData2Command, MMidiEvent, int32)
QUIVRA_MIDI_VALUE_COMMAND(MMidiData3Command, MMidiEvent, int32)
// The event's value view (getValue / setValue).
QUIVRA_MIDI_VALUE_COMMAND(MMidiCVerticalCommand, MMidiEvent, int32)
// The part commands; the two transpose commands also announce every note of
// the content, whose sounding pitch changes.
QUIVRA_MIDI_VALUE_COMMAND(MMidiPartTransposeCommand, MMidiPartEvent, int16)
QUIVRA_MIDI_VALUE_COMMAND(MMidiPartTransposeLockCommand, MMidiPartEvent, uint8)
QUIVRA_MIDI_VALUE_COMMAND(MMidiPartRootKeyCommand, MMidiPartEvent, int16)
QUIVRA_MIDI_VALUE_COMMAND(MMidiPartVelocityCommand, MMidiPartEvent, int16)

#undef QUIVRA_MIDI_VALUE_COMMAND

// Exchanges the bytes (the chunk) of a system exclusive event; holds one
// reference to the chunk it stores.
class MMidiSysexCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiSysexCommand, MCommand)

    MMidiSysexCommand() : MMidiSysexCommand(nullptr, nullptr, nullptr) {}
    // Adds a reference to the chunk.
    MMidiSysexCommand(MMidiSysex* target, MDataNode* node, PSysexChunk* chunk);
    MMidiSysexCommand(const MMidiSysexCommand& other);
    ~MMidiSysexCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    PSysexChunk* getStoredChunk() const { return chunk; }

private:
    MMidiSysex* target;
    MDataNode* node;
    PSysexChunk* chunk;
};

// Moves a note's start (mode 0) or sizes its length (mode 1) while its
// initial position stays, so that quantizing and undoing never lose it.
class MNoteQuantizeCommand : public MCommand
{
    CM_DECLARE_CLASS(MNoteQuantizeCommand, MCommand)

    enum Mode : int32
    {
        kStart = 0,
        kLength = 1,
    };

    MNoteQuantizeCommand() : MNoteQuantizeCommand(nullptr, nullptr, 0.0, kStart) {}
    MNoteQuantizeCommand(MMidiNote* note, MDataNode* node, double position, int32 mode)
        : note(note), node(node), position(position), mode(mode)
    {
    }
    MNoteQuantizeCommand(const MNoteQuantizeCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

    double getStoredPosition() const { return position; }
    int32 getMode() const { return mode; }
    MMidiNote* getNote() const { return note; }
    MDataNode* getNode() const { return node; }

private:
    MMidiNote* note;
    MDataNode* node;
    double position;
    int32 mode;
};

// Makes a note's quantized position its initial one (both offsets 0.0);
// undo writes the offsets back.
class MNoteFreezeCommand : public MCommand
{
    CM_DECLARE_CLASS(MNoteFreezeCommand, MCommand)

    MNoteFreezeCommand() : MNoteFreezeCommand(nullptr, nullptr) {}
    MNoteFreezeCommand(MMidiNote* note, MDataNode* node) : note(note), node(node) {}
    MNoteFreezeCommand(const MNoteFreezeCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

private:
    MMidiNote* note;
    MDataNode* node;
    double startOffset = 0.0;
    double lengthOffset = 0.0;
};

// A note's pitch (its vertical value, data1).
class MMidiPitchCommand : public MVerticalCommand
{
    CM_DECLARE_CLASS(MMidiPitchCommand, MVerticalCommand)

    MMidiPitchCommand() = default;
    MMidiPitchCommand(MEvent* note, MDataNode* node, int32 pitch) : MVerticalCommand(note, node, pitch) {}
    MMidiPitchCommand(const MMidiPitchCommand& other) = default;
};

// Exchanges the data bytes of a meta event exactly, an empty array included,
// so that do and undo give back precisely what was there.
class MSmfBufferCommand : public MCommand
{
    CM_DECLARE_CLASS(MSmfBufferCommand, MCommand)

    MSmfBufferCommand() : MSmfBufferCommand(nullptr, nullptr, nullptr, 0) {}
    // Copies `count` bytes.
    MSmfBufferCommand(MSmfEvent* target, MDataNode* node, const uint8* bytes, int32 count);
    MSmfBufferCommand(const MSmfBufferCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    const std::vector<uint8>& getStoredBytes() const { return bytes; }

private:
    MSmfEvent* target;
    MDataNode* node;
    std::vector<uint8> bytes;
};

// Exchanges the type of a meta event and with it its data: a new type drops
// the data, and the stored bytes (when there are any) become the new data.
class MSmfTypeCommand : public MCommand
{
    CM_DECLARE_CLASS(MSmfTypeCommand, MCommand)

    MSmfTypeCommand() : MSmfTypeCommand(nullptr, nullptr, nullptr, 0, 0) {}
    MSmfTypeCommand(MSmfEvent* target, MDataNode* node, const uint8* bytes, int32 count, uint8 type);
    MSmfTypeCommand(const MSmfTypeCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    uint8 getStoredType() const { return type; }
    const std::vector<uint8>& getStoredBytes() const { return bytes; }

private:
    MSmfEvent* target;
    MDataNode* node;
    std::vector<uint8> bytes;
    uint8 type;
};
