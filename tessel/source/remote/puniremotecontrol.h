#pragma once
// PUniRemoteControl, the binding of one control index of a generic remote to
// the value the active bank's entry addresses. A change of the value is sent
// to the surface at once (scaled into the control's range, meters in decibels,
// inverted entries turned round; a number already sent is not sent again). A
// number from the surface is mapped onto the value (absolute, button, toggle
// with the smart switch, catch, relative) and set with the plain setter while
// the value is held in an edit; the notifying set follows once per idle pass
// through the remote's pending sends, and the edit ends 1.5 s after the last
// message (150 ms for relative steps of time and wrapping values).
//
// Unlike the base control the binding holds no reference to its value: it is
// a dependent only, and the value's destruction unbinds it.

#include "remote/premotecontrol.h"
#include "remote/remoteclass.h"

class FMessage;
class PUniDescription;
class PUniRemote;
class PUniRemoteBankValueEntry;
class PUniRemoteControlEntry;

class PUniRemoteControl : public PRemoteControl
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniRemoteControl, PRemoteControl)

    static constexpr uint32 kIdleRegistered = 0x80;
    static constexpr uint32 kTimeValue = 0x100;
    static constexpr uint32 kTextValue = 0x200;
    static constexpr uint32 kBooleanValue = 0x1000;
    // How long a hardware gesture holds the value's edit after its last message.
    static constexpr uint32 kReleaseMilliseconds = 1500;
    static constexpr uint32 kStepReleaseMilliseconds = 150;

    explicit PUniRemoteControl(PUniRemote* remote = nullptr, int32 index = 0, const char8* name = nullptr,
                               UValue* value = nullptr);
    PUniRemoteControl(const PUniRemoteControl&) = delete;
    PUniRemoteControl& operator=(const PUniRemoteControl&) = delete;
    ~PUniRemoteControl() override;

    void update(CmObject* sender, int32 code) override;
    // "Idle", "setvalue" and "untouch"; answers false in every case.
    bool notify(FMessage& message) override;
    void valueChanged() override { transmit(); }
    void setValue(UValue* newValue) override;

    // One incoming number of the control.
    virtual void receive(int32 number);

    void transmit();
    void clearSurface();
    void notifyModifiers();

    // ----- The incoming mappings: each works on v in place and answers
    // whether the binding goes on to set the value -----
    bool mapAbsolute(int32& v);
    bool mapButton(int32& v);
    bool smartSwitch(int32& v);
    void toggleTarget(int32& v);
    bool catchValue(int32 v);
    bool mapRelative(int32& v);

    int32 getIndex() const { return index; }
    int32 getLastSent() const { return lastSent; }
    int32 getSwitchState() const { return switchState; }
    void detachRemote() { remote = nullptr; }

private:
    PUniRemoteControlEntry* controlEntry() const;
    PUniDescription* bankEntry() const;
    // The bank value entry's flags, 0 without one.
    uint32 entryFlags() const;
    uint32 entryCode() const { return (entryFlags() & 0xF0) >> 4; }
    void registerIdle();
    void unregisterIdle();
    void holdFor(uint32 milliseconds);

    PUniRemote* remote;
    int32 switchState = 0;
    double pressTime = 0.0;
    int32 index;
    int32 lastSent = -1;
    int32 lastReceived = -1;
    uint32 releaseTime = 0;
};
