#pragma once
// PQuickControlRemote, the generic remote fixed to the quick controls: eight
// controls (controller 7 on MIDI channels 1-8 until the user changes them),
// one bank whose eight entries address "quickControls:QuickControl1" ... 8 of
// the mixer's selected channel, so the hardware follows the track the user
// selects, and a switch that ignores the hardware while it is off (values
// still go out). The MIDI assignment lives in "Quick Controls MIDI.xml" in
// the settings folder: read at activation, written at deactivation; no
// "RemoteScript" is kept. A new remote listens to the merged MIDI input.

#include "remote/puniremote.h"

class PQuickControlRemote : public PUniRemote
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PQuickControlRemote, PUniRemote)

    static constexpr const char8* kRemoteName = "Quick Controls";
    static constexpr const char8* kSettingsFileName = "Quick Controls MIDI.xml";
    static constexpr int32 kEnableTag = uniTag('E', 'N', 'B', 'L');

    PQuickControlRemote();
    ~PQuickControlRemote() override;

    bool notify(FMessage& message) override;
    UValue* findValueByPath(const char8* path) override;
    bool activatePorts() override;
    bool deactivatePorts() override;
    PUniRemoteControlMap* newControlMap(const char8* name) override;
    void descriptionImported() override;
    bool hasStatusWindow() const override { return false; }
    void controlChanged(int32 index, int32 value) override;
    // Makes the one quick-control bank when there is none; refuses every
    // other bank (always false).
    bool addBank(PUniRemoteBank* bank) override;

    UValue& getEnableValue() { return enableValue; }
    bool isEnabled() const { return enableValue.getIntValue() != 0; }
    // "Quick Controls MIDI.xml" in the settings folder.
    static FNPath getSettingsFile();

private:
    void padControls();

    UValue enableValue;
};
