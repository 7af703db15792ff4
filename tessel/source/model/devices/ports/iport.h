#pragma once
// The port interfaces offered to outside components, in their published slot
// order, and the registry's listener interface.

#include "base/object/funknown.h"

class PPort;

namespace Veltraxon
{

class IStringResult;

// A connection point of a device.
class IPort : public FUnknown
{
public:
    // Hands the identity text ("I|<device>|<port>") to the receiver; false
    // when the port has none or the receiver is null.
    virtual bool getIDText(IStringResult* receiver) = 0;
    virtual bool isType(const char8* type) = 0;
    virtual bool isSubType(const char8* subType) = 0;
    virtual bool isOutput() = 0;
    virtual const char16* getSystemNameText() = 0;
    virtual const char8* getDeviceNameText() = 0;
    virtual const char16* getDisplayNameText() = 0;
    virtual bool setUserNameAndConfirm(const char16* name) = 0;
    virtual bool isVisible() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isConnected() = 0;

    static const FUID iid;

protected:
    ~IPort() = default;
};

// The directory of the ports present in the studio. Result codes: 0 done,
// 1 nothing to do, 2 wrong argument.
class IPortRegistry : public FUnknown
{
public:
    virtual int32 getPortCount() = 0;
    // No reference added; null out of range.
    virtual IPort* getPort(int32 index) = 0;
    virtual IPort* findPort(const char8* id) = 0;
    virtual tresult unregisterPort(FUnknown* port) = 0;
    virtual tresult buildPortID(IStringResult* receiver, const char8* device, const char8* port,
                                bool output) = 0;

    static const FUID iid;

protected:
    ~IPortRegistry() = default;
};

// What an audio port offers beyond a port. The four operations before the
// role belong to the audio device ports; an alias answers them neutrally.
class IAudioPort : public FUnknown
{
public:
    virtual int32 reservedAudioQuery1() = 0;
    virtual int32 reservedAudioQuery2() = 0;
    virtual void reservedAudioHook() = 0;
    virtual int32 reservedAudioQuery3() = 0;
    // The port's role as 8-bit text.
    virtual const char8* getRole() = 0;

    static const FUID iid;

protected:
    ~IAudioPort() = default;
};

} // namespace Veltraxon

// Asks an object for its audio port interface; `out` (with a reference) is
// null when it offers none. True when it does.
bool queryAudioPort(Veltraxon::FUnknown* object, Veltraxon::IAudioPort*& out);

// Told of every change of the port registry: 100 a port was registered or
// removed, 101 a user name changed, 102 a visibility changed.
class IPortRegistryNotification
{
public:
    virtual void portRegistryChanged(PPort* port, int32 code) = 0;

protected:
    ~IPortRegistryNotification() = default;
};
