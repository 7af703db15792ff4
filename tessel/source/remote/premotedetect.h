#pragma once
// PRemoteDetect, the plug-and-play detector of one remote class: a "Device
// Detection" component that describes itself as a "Remote Devices" detector
// and carries the matching of one device instance to the system MIDI ports
// (`detectDevice`): both an input and an output whose names hold a text make
// the device exist and connected; a device left connected to no MIDI port at
// all goes. Its interface parts count their own references apart from the
// object's, as outside components expect.

#include "base/object/cmobject.h"
#include "base/services/ipluginbase.h"
#include "base/strings/fstring.h"
#include "model/devices/studio/idevicelist.h"

#include <atomic>

class PRemoteDetect : public CmObject, public Veltraxon::IPluginBase, public Veltraxon::IDeviceDetector
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteDetect, CmObject)

    static constexpr const char8* kKind = "Plug and Play";
    // Result codes beyond the base ones.
    static constexpr Veltraxon::tresult kNotImplemented = 3;
    static constexpr Veltraxon::tresult kNotInitialized = 5;

    PRemoteDetect();
    explicit PRemoteDetect(const char8* className);
    // The same context and class; the copy counts its interfaces from 1.
    PRemoteDetect(const PRemoteDetect& other);
    PRemoteDetect& operator=(const PRemoteDetect&) = delete;
    ~PRemoteDetect() override;
    CmObject* clone() const override { return new PRemoteDetect(*this); }

    // The root and IPluginBase give the IPluginBase part, IDeviceDetector its
    // own part; each answer adds an interface reference.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    // Deletes the object when the interface count reaches 0.
    uint32 release() override;

    Veltraxon::tresult initialize(Veltraxon::FUnknown* context) override;
    Veltraxon::tresult terminate() override;

    // Category "Remote Devices" and the kind the studio runs ("Plug and Play").
    Veltraxon::tresult getInfo(Veltraxon::DeviceDetectorInfo& info) override;
    Veltraxon::tresult detect() override { return kNotImplemented; }

    // Instance `index` (0 the bare class name, n the name and " n+1") made
    // and connected when a system MIDI input and output hold `text`; removed
    // when found connected to no MIDI port. 5 without a port registry or
    // device list, else 0.
    Veltraxon::tresult detectDevice(int32 index, const char8* text);

    const FString& getDeviceClassName() const { return deviceClassName; }
    Veltraxon::FUnknown* getHostContext() const { return hostContext; }
    int32 getInterfaceRefCount() const { return interfaceRefCount.load(); }

private:
    std::atomic<int32> interfaceRefCount{1};
    Veltraxon::FUnknown* hostContext = nullptr;
    FString deviceClassName;
};
