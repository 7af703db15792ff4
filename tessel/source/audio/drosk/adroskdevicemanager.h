#pragma once
// The audio driver component "Device Manager" (category "Drosk"): the
// engine's only road to the sound hardware, built on the backends of
// platform/audiodriver (RtAudio's devices, then the null device).
//
// One device at a time drives the engine: device 0 of the open devices calls
// the processor once per block on its block thread. Everything else runs on
// the GUI thread. Messages of the hardware leave the block thread through a
// preallocated lock-free ring per device (other threads, such as the device
// list's polling, use a locked list) and reach the message receiver on the GUI
// thread, at the component's "Idle" (it is an idle client while initialised)
// or when `deliverMessages` runs.
//
// A device that goes away leaves the open list when its "deviceWasRemoved" is
// delivered: the receiver gets the device as "devicePointer", and the device
// object lives until the delivery is over, so that the receiver can still
// compare it with the devices it holds.

#include "audio/drosk/idrosk.h"
#include "base/object/cmobject.h"
#include "base/threads/flockfreequeue.h"
#include "platform/audiodriver/audiodriver.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class ADroskDeviceManager;
class ADroskDevice;

class ADroskPort : public CmObject, public Veltraxon::Drosk::IPort, public Veltraxon::Drosk::IPortIndex
{
    CM_DECLARE_CLASS_IDENTITY(ADroskPort, CmObject)

public:
    ADroskPort(ADroskDevice* device, Platform::Audio::Direction direction, int32 index);
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult setActive(bool active) override;
    bool supportsDirectMonitoring() override;
    float* getBuffer() override;
    const char8* getName() override;
    const char8* getLabel() override;
    int32 getPortIndex() override { return index; }

    ADroskDevice* getDevice() const { return device; }
    Platform::Audio::Direction getDirection() const { return direction; }
    int32 getIndex() const { return index; }

private:
    ADroskDevice* device; // the owner
    Platform::Audio::Direction direction;
    int32 index;
};

class ADroskTimeCodeInput;

class ADroskDevice : public CmObject,
                     public Veltraxon::Drosk::IDevice,
                     public Veltraxon::Drosk::ITimeCodePort,
                     public Platform::Audio::MessageSink
{
    CM_DECLARE_CLASS_IDENTITY(ADroskDevice, CmObject)

public:
    ADroskDevice(ADroskDeviceManager* manager, Platform::Audio::Backend* backend, Platform::Audio::Device* device);
    ~ADroskDevice() override;
    ADroskDevice(const ADroskDevice&) = delete;
    ADroskDevice& operator=(const ADroskDevice&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IDevice -----
    int32 getPortCount(int32 direction) override;
    Veltraxon::Drosk::IPort* getPort(int32 direction, int32 index) override;
    tresult getLatencies(int64& outputLatency, int64& inputLatency) override;
    Veltraxon::Drosk::ITimeCodeInput* getTimeCodeInput() override;
    int32 getClockSource() override;
    tresult setClockSource(int32 index) override;
    tresult setDirectMonitor(bool on) override;
    bool getDirectMonitor() override { return directMonitor; }

    // ----- ITimeCodePort -----
    tresult setTimeCodePort(int32 inputIndex) override;
    int32 getTimeCodePort() override;

    // ----- MessageSink -----
    void postFromBlockThread(const Platform::Audio::Message& message) noexcept QUIVRA_NONBLOCKING override;
    void post(const Platform::Audio::Message& message) override;

    Platform::Audio::Device* getPlatformDevice() const { return device; }
    Platform::Audio::Backend* getBackend() const { return backend; }
    // Matches the port wrappers to the device's ports after a change.
    void syncPorts();
    // Closes the hardware side; the object stays until released.
    void close();
    bool isClosed() const { return device == nullptr; }
    // GUI thread: the block thread's messages waiting.
    bool takeBlockMessage(Platform::Audio::Message& message) { return blockMessages.pop(message); }
    bool supportsDirectMonitoring() const;
    // Monitoring gains were sent since the last commit.
    bool monitoringTouched = false;

private:
    ADroskDeviceManager* manager;
    Platform::Audio::Backend* backend;
    Platform::Audio::Device* device; // null once closed
    std::vector<ADroskPort*> ports[2];
    ADroskTimeCodeInput* timeCodeInput = nullptr;
    bool directMonitor = false;
    CmTLockFreeQueue<Platform::Audio::Message> blockMessages{64};
};

class ADroskDeviceManager : public CmObject,
                            public Veltraxon::Drosk::IDeviceManager,
                            public Platform::Audio::MessageSink,
                            private Platform::Audio::BlockCallback
{
    CM_DECLARE_CLASS_IDENTITY(ADroskDeviceManager, CmObject)

public:
    static constexpr const char* kCategory = "Drosk";
    static constexpr const char* kName = "Device Manager";

    ADroskDeviceManager();
    ~ADroskDeviceManager() override;
    ADroskDeviceManager(const ADroskDeviceManager&) = delete;
    ADroskDeviceManager& operator=(const ADroskDeviceManager&) = delete;
    CmObject* clone() const override { return nullptr; }

    // Registers the component with the component registry (once).
    static void registerComponent();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IDeviceManager -----
    tresult initialize(Veltraxon::FUnknown* context) override;
    tresult terminate() override;
    tresult start() override;
    tresult stop(bool wait) override;
    bool isStarted() override;
    tresult setReleased(bool released) override;
    int32 getDeviceCount() override;
    tresult getDeviceName(int32 index, Veltraxon::Drosk::String128 name) override;
    Veltraxon::Drosk::IDevice* openDevice(const char16* name, Veltraxon::Drosk::String128 errorText) override;
    tresult resetDevice(Veltraxon::Drosk::IDevice* device) override;
    tresult closeDevice(Veltraxon::Drosk::IDevice* device) override;
    bool hasOpenDevice() override;
    Veltraxon::Drosk::IDevice* getDevice(int32 index) override;
    tresult update() override;
    using CmObject::update;
    bool canRoute(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort) override;
    tresult setMonitorGain(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort,
                           float gain) override;
    tresult commitMonitoring(int64& timeNs) override;
    tresult setProcessor(Veltraxon::Drosk::IProcessor* processor) override;
    tresult setBoost(bool boost) override;
    int32 getProcessLevel() override { return boost ? 1 : 0; }
    tresult setProcessorMask(uint64 mask) override;
    tresult setMessageReceiver(Veltraxon::IMessageReceiver* receiver) override;
    int32 getBlockSize() override;
    bool canSetBlockSize() override;
    tresult setBlockSize(int32 frames) override;
    bool isSampleRateSupported(double rate) override;
    double getSampleRate() override;
    tresult setSampleRate(double rate) override;

    // ----- MessageSink (backends' list changes, any thread) -----
    void postFromBlockThread(const Platform::Audio::Message& message) noexcept override;
    void post(const Platform::Audio::Message& message) override;

    // "Idle" delivers the waiting messages.
    bool notify(FMessage& message) override;
    // GUI thread: hands every waiting message to the receiver; answers how many.
    int32 deliverMessages();

    // Every backend lists its devices anew (the user opens the device
    // list); what came or went arrives as the backends' own notices.
    void rescanDevices();

    uint64 getProcessorMask() const { return processorMask; }
    bool isReleased() const { return released; }
    // The open device driving the engine, or null.
    ADroskDevice* currentDevice() const;

private:
    void processBlock(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING override;
    ADroskPort* findPort(Veltraxon::Drosk::IPort* port) const;
    ADroskDevice* findDevice(Veltraxon::Drosk::IDevice* device) const;
    ADroskDevice* findDevice(const Platform::Audio::Device* device) const;
    bool startDevice();
    void deliver(const Platform::Audio::Message& message);
    void refreshDeviceList();

    struct Listed
    {
        std::string name;
        Platform::Audio::Backend* backend = nullptr;
    };

    bool initialized = false;
    std::vector<Platform::Audio::Backend*> backends;
    std::vector<Listed> deviceList;
    // Open, one reference each. Monitoring calls come from the transport's
    // timer thread too, so changes of the list and those calls take the lock.
    std::vector<ADroskDevice*> devices;
    mutable std::recursive_mutex deviceLock;
    std::atomic<Veltraxon::Drosk::IProcessor*> processor{nullptr};
    Veltraxon::IMessageReceiver* receiver = nullptr;
    bool started = false;
    bool released = false;
    bool boost = false;
    uint64 processorMask = ~uint64(0);
    std::mutex messageLock; // messages from threads other than block threads
    std::vector<Platform::Audio::Message> messages;
};
