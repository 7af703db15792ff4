#pragma once
// An instrument slot of the mixer's instrument rack. The instrument in it
// (an `APluginSlot` plug-in) may have several outputs; each output that is
// in use has a synth channel of the mixer, which the slot owns in the sense
// that the channel belongs to it: removing the slot's instrument or
// resetting the rack takes those channels away. The slot also carries the
// read and write enable of the instrument's automation and the freeze
// players of its frozen outputs.
//
// Change notices to the instrument's process unit (its dependent): 1007 and
// 1012 before the instrument changes, 1009 when the active state toggles,
// 1010 and 1013 after it changed (check the latency).

#include "audio/channels/aslot.h"

#include <vector>

class QEBChannel;
class QEBSynthChannel;
class QebOpFreezePlayer;

class ASynthSlot : public APluginSlot
{
    CM_DECLARE_CLASS_IDENTITY(ASynthSlot, APluginSlot)
    // Not a copy of an insert slot.
    CmObject* clone() const override { return nullptr; }

public:
    // The most outputs an instrument has.
    static constexpr int32 kMaxOutputs = 16;

    ASynthSlot();
    // Gives back the freeze players; the synth channels stay the mixer's.
    ~ASynthSlot() override;

    // Outputs of the instrument in the slot: its operator's output count,
    // at least the highest attached output + 1; 0 while empty and unattached.
    int32 countOutputs() const;

    // The synth channel of output n, or null.
    QEBSynthChannel* getSynthChannel(int32 output) const;
    // The synth channel of output n, made through the mixer device when the
    // output has none yet; null for an output out of range or without a
    // mixer device.
    QEBSynthChannel* activateOutput(int32 output);
    // Makes `channel` output n of the slot (a channel already there is let
    // go). False for an output out of range, a null channel, or a channel
    // that another output of the slot already has; the caller then removes
    // the channel.
    bool attachChannel(int32 output, QEBSynthChannel* channel);
    // Forgets the channel (it was removed); true when it was one of ours. A
    // channel that goes away is forgotten by itself.
    bool detachChannel(const QEBChannel* channel);
    bool ownsChannel(const QEBChannel* channel) const;

    // The automation enables of the instrument (tags 4014 and 4013).
    UValue* getReadEnable() { return &readEnable; }
    UValue* getWriteEnable() { return &writeEnable; }

    // The freeze players of frozen outputs, in output order.
    int32 countFreezePlayers() const;
    QebOpFreezePlayer* getFreezePlayer(int32 index) const;
    // Takes one reference; null takes the player of that output away.
    bool setFreezePlayer(int32 output, QebOpFreezePlayer* player);
    // Some freeze player plays a file.
    bool hasFreezeFiles() const;

    // Takes the instrument out and forgets the output channels (removing
    // them is the mixer's, which removes all channels after a rack reset);
    // the enables return to on, the freeze players go.
    void reset() override;

    // The output channels follow the instrument device.
    void setPlugin(PDevice* pluginDevice, QebOperator* pluginOperator) override;
    void removePlugin() override;

    // An output channel leaving the mixer (its "going" notice) or being
    // destroyed (code 2).
    void update(CmObject* sender, int32 code) override;

private:
    void forgetChannel(QEBSynthChannel* channel);

    // Not held: the mixer owns its channels; the slot listens for their end.
    std::vector<QEBSynthChannel*> outputs;
    std::vector<QebOpFreezePlayer*> freezePlayers;
    UValue readEnable;
    UValue writeEnable;
};
