#pragma once
// The undoable commands of effect slots: MMidiEffectSetActiveCommand
// switches an effect's slot off (undo puts back the state it found),
// MMidiEffectResetCommand returns an effect's parameters to their defaults
// (undo restores the settings it kept as an XML snapshot), and
// MMidiEffectChoiceCommand puts the effect chosen for a slot in (undo puts
// back the effect the slot held before, the same instance with its
// settings, and redo the one it held when it was undone).

#include "model/commands/mcommand.h"

class FComponentDescription;
class FMemoryStream;
class PMidiChannel;
class PMidiEffectBase;

class MMidiEffectSetActiveCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiEffectSetActiveCommand, MCommand)

    // Keeps a reference on the effect.
    explicit MMidiEffectSetActiveCommand(PMidiEffectBase* effect = nullptr);
    MMidiEffectSetActiveCommand(const MMidiEffectSetActiveCommand& other);
    ~MMidiEffectSetActiveCommand() override;

    void doIt() override;
    void undoIt() override;

    bool wasSlotOn() const { return wasActive; }

private:
    void setSlot(bool on);

    PMidiChannel* channel = nullptr;
    int32 insertIndex = -1;
    int32 sendIndex = -1;
    bool wasActive = false;
    PMidiEffectBase* effect = nullptr;
};

class MMidiEffectResetCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiEffectResetCommand, MCommand)

    static constexpr const char8* kSnapshotName = "MidiEffectTemp";

    // Keeps a reference on the effect and its settings as they are now.
    explicit MMidiEffectResetCommand(PMidiEffectBase* effect = nullptr);
    MMidiEffectResetCommand(const MMidiEffectResetCommand& other);
    ~MMidiEffectResetCommand() override;

    void doIt() override;
    void undoIt() override;

private:
    // Tells the channel whether its own effect's parameters are in use.
    void showTrackFxState(bool reset);

    PMidiEffectBase* effect = nullptr;
    FMemoryStream* snapshot = nullptr;
};

class MMidiEffectChoiceCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiEffectChoiceCommand, MCommand)

    // Holds the channel and both effects (either may be null: the slot
    // empty). Kind 0 an insert, 1 a send.
    MMidiEffectChoiceCommand(PMidiChannel* channel = nullptr, int32 kind = 0, int32 index = 0,
                             PMidiEffectBase* before = nullptr, PMidiEffectBase* after = nullptr);
    MMidiEffectChoiceCommand(const MMidiEffectChoiceCommand& other);
    ~MMidiEffectChoiceCommand() override;

    // Puts `after` in, `undoIt` puts `before` back, each keeping the effect
    // it takes out for the other. Nothing once the channel has lost the
    // track it had when the choice was made (the track went).
    void doIt() override;
    void undoIt() override;

    // A new effect of that class (null: the slot emptied) into the slot,
    // recorded as one step of the active project's history (without a
    // project it is only done). False when the class makes no effect or the
    // slot is outside the channel; the slot then stays as it was.
    static bool choose(PMidiChannel& channel, int32 kind, int32 index, FComponentDescription* description);
    // The effect in the slot now (no reference); null when empty.
    static PMidiEffectBase* effectIn(PMidiChannel& channel, int32 kind, int32 index);

private:
    void exchange(PMidiEffectBase*& away, PMidiEffectBase* effect);

    PMidiChannel* channel = nullptr;
    int32 kind = 0;
    int32 index = 0;
    bool hadTrack = false;
    PMidiEffectBase* before = nullptr;
    PMidiEffectBase* after = nullptr;
};
