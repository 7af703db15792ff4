#pragma once
// PVirtualKeyboardDevice, the MIDI source behind the virtual keyboard: the
// notes it is asked for go in at the output of "All MIDI Inputs", so every
// track listening to all MIDI inputs hears them as it hears a MIDI keyboard.
// It is no device of the studio's list. Everything goes out on channel 1.
//
// GUI thread only.

#include "model/devices/nodes/pdevice.h"

class PMergedMidiInput;
class UWindow;

class PVirtualKeyboardDevice : public PDevice
{
    CM_DECLARE_CLASS_IDENTITY(PVirtualKeyboardDevice, PDevice)

    static constexpr const char8* kDeviceName = "Virtual Keyboard";
    // Marks a note-on made here.
    static constexpr uint32 kNoteOnFlag = 0x200;
    static constexpr const char8* kTemplateName = "VirtualKeyboardTemplate";

    PVirtualKeyboardDevice();
    PVirtualKeyboardDevice(const PVirtualKeyboardDevice&) = delete;
    PVirtualKeyboardDevice& operator=(const PVirtualKeyboardDevice&) = delete;
    ~PVirtualKeyboardDevice() override;
    CmObject* clone() const override { return nullptr; }

    const char8* getDeviceKind() override { return "MIDI"; }

    // Nothing without "All MIDI Inputs".
    void sendNote(bool on, int32 pitch, int32 velocity);
    void sendController(int32 number, int32 value);
    // 0 to 16383; beyond either end the end.
    void sendPitchBend(int32 value);
    bool hasOutput() const { return output != nullptr; }

    // Kind 0 only: the open keyboard window, else a new one over the skin's
    // "VirtualKeyboardTemplate"; null without that template.
    UWindow* openEditor(int32 kind);

private:
    void send(uint8 status, int32 data1, int32 data2, uint32 flags);

    PMergedMidiInput* output = nullptr;
};
