#pragma once
// What the document model sees of the engine's mixer channels and plug-in
// devices: the channel type, whether the channel has its processing object,
// the instrument slot of a synth channel and the plug-in device's type. The
// engine's channels and devices take these classes over; the model only
// recognises them by class name.

#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevicenode.h"

class QebCtrlEffect : public PDeviceNode
{
    CM_DECLARE_CLASS_NO_RECORD(QebCtrlEffect, PDeviceNode)

    explicit QebCtrlEffect(int32 type = 0, const char8* name = nullptr) : PDeviceNode(name), type(type) {}
    QebCtrlEffect(const QebCtrlEffect& other) = default;

    int32 getType() const { return type; }
    void setType(int32 value) { type = value; }
    // Set while the slot holds an instrument that produces sound.
    bool getSlotFlag() const { return slotFlag; }
    void setSlotFlag(bool state) { slotFlag = state; }

private:
    int32 type;
    bool slotFlag = false;
};

class QEBChannel : public PMixerChannel
{
    CM_DECLARE_CLASS_NO_RECORD(QEBChannel, PMixerChannel)

    enum Type : int32
    {
        kSubmixer = 2,
        kSynth = 3,
        kRewire = 5,
        kFxMixer = 6,
        kInput = 7,
        kOutput = 8,
    };

    explicit QEBChannel(int32 type = 0) : type(type) {}
    QEBChannel(const QEBChannel& other) = default;

    int32 getType() const { return type; }
    void setType(int32 value) { type = value; }
    // Whether the engine made the channel's processing object.
    bool hasProcessor() const { return processor; }
    void setProcessor(bool state) { processor = state; }

private:
    int32 type;
    bool processor = false;
};

class QEBSynthChannel : public QEBChannel
{
    CM_DECLARE_CLASS_NO_RECORD(QEBSynthChannel, QEBChannel)

    QEBSynthChannel() : QEBChannel(kSynth) {}
    QEBSynthChannel(const QEBSynthChannel& other) = default;

    // Not held.
    QebCtrlEffect* getInstrumentSlot() const { return instrument; }
    void setInstrumentSlot(QebCtrlEffect* slot) { instrument = slot; }

private:
    QebCtrlEffect* instrument = nullptr;
};
