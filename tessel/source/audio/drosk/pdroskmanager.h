#pragma once
// PDroskManager, the device of the studio that owns the audio driver
// component ("Drosk", "Device Manager") and the audio devices opened through
// it, its children (child 0 is the current device). It opens the device the
// user chose last, keeps the project's sample rate when the device changes,
// follows the component's messages (a device removed or back, the driver
// stopped, a device reset) and stores its choice in the settings group
// "DROSK". Every other part of the engine reaches the driver through it, on
// the GUI thread; the component delivers its messages there too, since a
// removed device runs a modal dialog.

#include "audio/drosk/idrosk.h"
#include "base/messages/imessage.h"
#include "gui/values/fcontroller.h"
#include "model/devices/nodes/pdevice.h"

class FMessage;
class PDroskDevice;
class PDroskDeviceValue;
class UBitmap;
class UValueContainer;

namespace Veltraxon
{
class ISyncClock;
}

class PDroskManager : public PDevice, public Veltraxon::IMessageReceiver
{
    CM_DECLARE_CLASS(PDroskManager, PDevice)

    static constexpr uint32 kManagerFlag = 32;
    static constexpr uint32 kStudioFlags = 128;
    static constexpr const char8* kGroup = "DROSK";
    static constexpr const char8* kDeviceNameKey = "DeviceName";
    static constexpr const char8* kProcessLevelKey = "ProcessLevel";
    // The stored name of "no device".
    static constexpr const char8* kNoDevice = "null";
    static constexpr const char8* kDialogTemplate = "UnpluggedDroskDeviceDialog";

    // Without a component every operation gives its no-driver answer; this is
    // what the class record makes for an older archive, which keeps nothing.
    PDroskManager();
    // Over a given component object (held; may be null).
    explicit PDroskManager(CmObject* component);
    // A manager over the component registered as ("Drosk", "Device Manager").
    static PDroskManager* createWithDriver();
    // The same component and listener, each with a reference of its own; no children.
    PDroskManager(const PDroskManager& other);
    ~PDroskManager() override;

    // The process-wide manager; null before start-up made it and after it went.
    static PDroskManager* instance();
    // Start-up: a new manager, made the process-wide one and added to the studio.
    static PDroskManager* startUp();
    // Names another manager the process-wide one; answers the previous one.
    static PDroskManager* setInstance(PDroskManager* manager);

    // The component's device manager for its identifier, this object as message receiver.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IMessageReceiver -----
    tresult receiveMessage(Veltraxon::IMessage* message) override;

    // ----- Device operations -----
    // The older binary block: version, length and one value, skipped.
    bool readBinary(FArchive& archive) override;
    // Activation by the studio: restores the device and starts the driver.
    bool activatePorts() override;
    // Stops the driver and removes the devices.
    bool deactivatePorts() override;
    // Resets every device, then restarts the driver when started.
    bool resetPorts() override;
    // "DeviceName" and "ProcessLevel" in "DROSK", then each device's settings.
    void storeDeviceSettings() override;
    // The bitmap "bmAudioTrack" of the GUI description.
    UBitmap* getIcon();
    // The component's messages; always true.
    virtual bool onDriverMessage(FMessage& message);

    // ----- For the rest of the engine -----
    using PDevice::openDevice;
    using PDeviceNode::update;
    Veltraxon::Drosk::IDeviceManager* getDeviceManager() const { return deviceManager; }
    // The audio device, which hears the messages passed on; held.
    void setListener(CmObject* object);
    CmObject* getListener() const { return listener; }
    void setProcessor(Veltraxon::Drosk::IProcessor* processor);
    bool start();
    bool stop(bool wait);
    bool isStarted();
    bool isActivated() const { return started; }
    void setReleased(bool released);
    void setProcessorMask(uint64 mask);
    void update();
    bool setBoost(bool boost);
    int32 getProcessLevel();
    int32 getDeviceCount();
    // The driver lists its devices anew, when it can (the program's own
    // driver): the user is about to choose one.
    void rescanDevices();
    // Null without a driver or for an index the component does not know.
    bool getDeviceName(int32 index, Veltraxon::String& out);
    int32 getBlockSize();
    // False where the device's server fixes the block size (JACK).
    bool canSetBlockSize();
    // The running engine stops, the device takes the size, the buffers and
    // the engine follow ("blockSizeChanged"), and it runs again. False,
    // nothing changed, when the device cannot take it.
    bool setBlockSize(int32 frames);
    bool canRoute(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort);
    void setMonitorGain(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort, float gain);
    // Seconds of host time at which the routes sound; 0 without a driver. A
    // double: host time counts from boot, where a float's steps are already
    // milliseconds long after a few hours.
    double commitMonitoring();
    // 44100 when the component has no rate or there is no component.
    double getSampleRate();
    bool setSampleRate(double rate, double factor);
    double getRateFactor() const { return rateFactor; }
    double getEffectiveSampleRate() { return getSampleRate() * rateFactor; }
    bool isSampleRateSupported(double rate);
    bool isDirectMonitorOn();
    void sendBlockSizeChanged();
    void sendMonitoringActivation();

    // The new device, or null (also when no name is given: "no device").
    PDroskDevice* openDevice(const char16* name, bool replaceCurrent, Veltraxon::String* errorText);
    void restoreDevice();
    bool reopenDevices(int32 fromIndex);
    bool removeDevice(PDroskDevice* device);
    void deviceRemoved(PDroskDevice* device);
    PDroskDevice* findDevice(Veltraxon::Drosk::IDevice* driverDevice);
    bool isDeviceName(const char16* name);
    PDroskDevice* getDeviceByName(const char16* name);
    PDroskDevice* getCurrentDevice() const;
    PDroskDevice* getDeviceAt(int32 index) const;
    Veltraxon::ISyncClock* getTimeCodeSync(bool enable, int64 startSamples);

private:
    void attach(CmObject* object);
    void passOn(FMessage& message);
    void sendToListener(const char8* name);

    class Forwarder;

    CmObject* component = nullptr;
    Veltraxon::Drosk::IDeviceManager* deviceManager = nullptr;
    // The component holds its receiver by reference: this forwarder, not the
    // manager, so that the manager can go while the component lives.
    Forwarder* forwarder = nullptr;
    CmObject* listener = nullptr;
    double rateFactor = 1.0;
    bool started = false;
};

// The controller of the dialog shown when the current device was unplugged:
// a choice of device ("droskDevice", tag 100) and the message ("message").
// While the dialog runs it is an idle client and closes the dialog once the
// device has its hardware back.
class PDroskUnpluggedDialogController : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(PDroskUnpluggedDialogController, FController)

    static constexpr int32 kDeviceTag = 100;

    // Holds the device.
    PDroskUnpluggedDialogController(PDroskDevice* device, int32 index);
    PDroskUnpluggedDialogController(const PDroskUnpluggedDialogController& other);
    PDroskUnpluggedDialogController& operator=(const PDroskUnpluggedDialogController&) = delete;
    ~PDroskUnpluggedDialogController() override;

    UValue* findValue(const char8* path) override;
    // "Idle": closes the dialog once the device is back.
    bool notify(FMessage& message) override;

    // The chosen entry of the device list; -1 when the value is missing.
    int32 getChosenEntry();
    bool isCloseRequested() const { return closeRequested; }
    UValueContainer* getValues() const { return values; }

private:
    PDroskDevice* device;
    UValueContainer* values;
    bool closeRequested = false;
};
