#pragma once
// The pieces the MIDI benchmarks share: a receiver that counts what reaches
// it, and the effect that hands what it receives straight on, as a track
// effect with neutral settings does (the least an insert of a channel costs).

#include "midi/channel/pmidichannel.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "model/devices/nodes/pdevice.h"

namespace MidiBench
{

class Counter : public IMidiEventReceiver
{
public:
    int32 onMidiEvent(std::intptr_t, PMidiEvent*) override
    {
        ++count;
        return 1;
    }
    int64 count = 0;
};

// An effect's output port hands events on as they are.
class PassOutput : public PMidiOutput
{
public:
    explicit PassOutput(FNode* device) : PMidiOutput(device, "Out") {}
    void putEvent(PMidiEvent* event) override
    {
        if (event) deliver(event);
    }
};

class PassEffect : public PDevice, public IMidiSlotEffect, public IMidiEventReceiver
{
public:
    PassEffect() : PDevice("Pass")
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
        output = new PassOutput(this);
        addOutputPort(output, false);
    }
    ~PassEffect() override { input->setReceiver(nullptr); }
    PDevice* getEffectDevice() override { return this; }
    void attach(PMidiChannel*, int32, bool, bool) override {}
    bool activate() override { return true; }
    bool deactivate() override { return true; }
    void deliverOutput(const PMidiSliceRecord&) override {}
    void resetOutput() override {}
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        output->send(event);
        return 1;
    }

    PMidiInput* input;
    PMidiOutput* output;
};

} // namespace MidiBench
