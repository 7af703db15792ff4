#pragma once
// The driver side of the device model: one PDroskDevice for each audio device
// opened through the driver component, a child of the driver manager, and one
// PDroskDevicePort for each of the component's ports, so that buses, aliases
// and the routing window connect to the hardware as to any other port.
//
// A device survives the loss of its hardware: it then has no driver device,
// its ports have no driver ports but keep their names, labels, roles and
// connections, and when the hardware comes back (or another device replaces
// it) the ports are matched again by driver port and name. A driver port runs
// (`setActive(true)`) only while an enabled port is connected to it, so the
// component fills and drains only the buffers the engine uses.

#include "audio/drosk/idrosk.h"
#include "audio/drosk/idroskdevice.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pport.h"

namespace Veltraxon
{
class ISyncClock;
class ITimeCodeInterpreter;

} // namespace Veltraxon

class FArchive;

class PDroskDevicePort : public PPort, public Veltraxon::IAudioPort
{
    CM_DECLARE_CLASS(PDroskDevicePort, PPort)

    // Flag bits set at construction besides the direction.
    static constexpr uint32 kConstructionFlags = kMulti | kTerminal;

    PDroskDevicePort();
    // Holds a reference to the driver port (may be null); named after it.
    PDroskDevicePort(FNode* owner, Veltraxon::Drosk::IPort* driverPort, bool input);
    // Takes its own reference to the driver port; the connections stay behind.
    PDroskDevicePort(const PDroskDevicePort& other);
    ~PDroskDevicePort() override;

    // The driver port's identifier answers the driver port; IAudioPort this port.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    const char8* getType() override { return "audio"; }
    const char8* getSubType() override { return "system"; }
    // Any change of the connections re-evaluates whether the driver port runs.
    bool addConnection(PPort* other) override;
    bool removeConnection(PPort* other) override;
    void connectionStateChanged(PPort* other) override;
    // The port's state, then "Role" when the role is defined.
    bool storeState(FAttributes& attributes) override;
    // A "Role" name not in the speaker table leaves the role as it is.
    bool restoreState(FAttributes& attributes) override;

    // ----- IAudioPort -----
    int32 reservedAudioQuery1() override { return 0; }
    int32 reservedAudioQuery2() override { return 0; }
    void reservedAudioHook() override {}
    int32 reservedAudioQuery3() override { return 0; }
    // The role's speaker name; null when undefined.
    const char8* getRole() override { return getRoleName(); }

    // ----- Own operations -----
    // The driver port's buffer of this block; null without a driver port.
    float* getBuffer();
    // The low 32 bits of the device's latency of this port's direction.
    int32 getLatency();
    void setRole(int32 code) { role = code; }
    int32 getRoleCode() const { return role; }
    const char8* getRoleName() const;
    // The driver port's channel index; false when it offers none or a negative one.
    bool getDriverPortIndex(int32& out);

    Veltraxon::Drosk::IPort* getDriverPort() const { return driverPort; }
    // The same port changes nothing (true); a port of another name is refused.
    // Null drops the driver port; the connections stay.
    bool setDriverPort(Veltraxon::Drosk::IPort* port);
    // Runs the driver port while an enabled port is connected, else stops it
    // and marks this port inactive.
    void updateActivation();

    // One record of the older binary device block.
    bool readRecord(FArchive& archive);

private:
    Veltraxon::Drosk::IPort* driverPort = nullptr;
    int32 role = 0x7fffffff;
};

class PDroskDevice : public PDevice
{
    CM_DECLARE_CLASS(PDroskDevice, PDevice)

    // Older device blocks below this version are not read.
    static constexpr int32 kBlockVersion = 131072;

    PDroskDevice();
    // Named after the component's device; builds both port lists and
    // restores the device's settings. The driver device is not held: the
    // manager opens and closes it.
    PDroskDevice(const char16* name, Veltraxon::Drosk::IDevice* driverDevice);
    // The same driver device and interpreter (a reference of its own).
    PDroskDevice(const PDroskDevice& other);
    ~PDroskDevice() override;

    // The driver device's identifier answers the driver device.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // The older binary device block; false for a version below 131072 and for
    // a block that ends early.
    bool readBinary(FArchive& archive) override;
    // The manager resets the driver device; the ports are rebuilt.
    bool resetPorts() override;
    // "ClockSourceIndex", "DirectMonitor" and "TimeCodeInput" (the name of
    // the time-code port, empty for none) in the group of the device's name.
    void storeDeviceSettings() override;
    // The translated "Qeb Tarquell".
    const char8* getDeviceKind() override;

    Veltraxon::Drosk::IDevice* getDriverDevice() const { return driverDevice; }
    // Takes a driver device back (or none): the ports keep their connections.
    void setDriverDevice(Veltraxon::Drosk::IDevice* device);
    // The device lost its hardware: it and every port drop their driver objects.
    void dropDriverDevice();
    const Veltraxon::String& getDeviceName() const { return getTitleString(); }

    // Matches the component's ports of a direction (0 outputs, 1 inputs) to
    // the device's ports by driver port, then by name; ports nobody matches
    // go, new driver ports get new ports.
    void buildPorts(int32 direction);
    void restoreSettings();
    // The driver's input that carries linear time code (its index among the
    // driver's inputs), -1 for none or a driver that reads none.
    int32 getTimeCodePort() const;
    bool setTimeCodePort(int32 index);
    bool canReadTimeCode() const;
    // The audio time-code interpreter as sync clock while enabled, else null.
    Veltraxon::ISyncClock* getTimeCodeSync(bool enable, int64 startSamples);
    // Hides the aliases of connected ports; the registry keeps them at destruction.
    void detachAliases();
    bool areAliasesDetached() const { return aliasesDetached; }

    // Each port of this device takes over the connections of one port of
    // `previous`: paired by label, then by defined role, then in order.
    void takeConnectionsFrom(PDroskDevice* previous);

    // The device's ports of a direction.
    int32 countPorts(int32 direction) const;
    PDroskDevicePort* getPort(int32 direction, int32 index) const;

private:
    // The set-up page's face, answered from our driver layer: the driver's
    // stream latencies plus the block size, one clock source "Internal", no
    // direct monitoring; the control panel is PDroskControlPanel.
    class SetupInterface final : public Veltraxon::IDroskDevice
    {
    public:
        explicit SetupInterface(PDroskDevice& device) : device(device) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return device.queryInterface(iid, obj);
        }
        uint32 addRef() override { return device.addRef(); }
        uint32 release() override { return device.release(); }
        tresult reserved1() override { return Veltraxon::kResultFalse; }
        tresult reserved2() override { return Veltraxon::kResultFalse; }
        tresult reserved3() override { return Veltraxon::kResultFalse; }
        // Our own dialog of the device's rate and block size.
        tresult openControlPanel() override;
        tresult getLatencies(int64& inputLatency, int64& outputLatency) override;
        tresult reserved4() override { return Veltraxon::kResultFalse; }
        tresult reserved5() override { return Veltraxon::kResultFalse; }
        int32 getClockSourceCount() override { return 1; }
        tresult getClockSourceName(int32 index, char16 name[128]) override;
        int32 getCurrentClockSource() override { return 0; }
        tresult setClockSource(int32 index) override;
        bool canDirectMonitor() override { return false; }
        tresult setDirectMonitor(bool) override { return Veltraxon::kResultFalse; }
        bool isDirectMonitorOn() override { return false; }

    private:
        PDroskDevice& device;
    };

    void addPort(PDroskDevicePort* port, int32 direction);
    void removePort(PPort* port, int32 direction);

    SetupInterface setupInterface{*this};
    Veltraxon::Drosk::IDevice* driverDevice = nullptr;
    Veltraxon::ITimeCodeInterpreter* interpreter = nullptr;
    bool aliasesDetached = false;
};
