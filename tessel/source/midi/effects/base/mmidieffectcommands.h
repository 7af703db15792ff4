#pragma once
// The undoable commands of effect slots: MMidiEffectSetActiveCommand
// switches an effect's slot off (undo puts back the state it found),
// MMidiEffectResetCommand returns an effect's parameters to their defaults
// (undo restores the settings it kept as an XML snapshot).

#include "model/commands/mcommand.h"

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
