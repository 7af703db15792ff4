#pragma once
// PMergedMidiInput, the studio's device "All MIDI Inputs": its input listens
// to every input socket of the system, and its output port 0 (subtype
// "merged") carries what any of them delivers to the receivers connected to
// it. Events the program makes itself (the virtual keyboard) are injected at
// that output, so they reach the same receivers and never go back to a
// system input.

#include "midi/imidieventreceiver.h"
#include "model/devices/nodes/pdevice.h"

class PMidiEvent;
class PMidiInput;
class PMidiOutput;

class PMergedMidiInput : public PDevice, public IMidiEventReceiver
{
    CM_DECLARE_CLASS(PMergedMidiInput, PDevice)

    static constexpr const char8* kDeviceName = "All MIDI Inputs";

    PMergedMidiInput();
    PMergedMidiInput(const PMergedMidiInput& other);
    ~PMergedMidiInput() override;

    const char8* getDeviceKind() override { return "MIDI"; }

    // Any thread: what the receivers of output port 0 do with it.
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;
    // The program's own events (virtual keyboard), to the receivers only.
    void inject(PMidiEvent* event);

    PMidiInput* getInput() const { return input; }
    PMidiOutput* getOutput() const { return output; }
    // Hears every event ahead of the output's receivers, which may take what
    // they get (a MIDI track takes every event): for listeners that must hear
    // each note and take none (tap tempo). Not one of the device's ports.
    PMidiOutput* getMonitor() const { return monitor; }

    // The one the studio holds; null before the start-up made it.
    static PMergedMidiInput* getInstance();
    static void startUp();

private:
    PMidiInput* input;
    PMidiOutput* output;
    PMidiOutput* monitor;
};
