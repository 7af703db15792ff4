#pragma once
// The faces of the audio driver component and of the engine it drives.
//
// The engine reaches the sound hardware only through the component made from
// the component registry (category "Drosk", name "Device Manager"): a device
// manager that lists and opens devices, whose devices offer ports, whose ports
// offer one block-size sample buffer each. The component calls the engine's
// processor once per hardware block on its own thread and posts its messages
// ("deviceWasRemoved", "registeredDeviceArrived", "droskStopped",
// "deviceWasReset", "sampleRateChanged", "overloadDetected", ...) to the
// message receiver, delivered on the GUI thread.
//
// Results are result codes (kResultOk = 0 for success) unless a function
// answers a value. The virtual functions keep their slot order after the three
// of FUnknown: components built against this header rely on it.

#include "base/object/funknown.h"
#include "platform/threads/nonblocking.h"

namespace Veltraxon
{

class IMessageReceiver;
class ITimeCodeInterpreter;

namespace Drosk
{

// Port directions.
constexpr int32 kOutputPorts = 0;
constexpr int32 kInputPorts = 1;

// Texts the component writes for the caller: device names and error reasons.
constexpr int32 kTextCapacity = 128;
using String128 = char16[kTextCapacity];

// The engine, called once per block on the driver's thread.
class IProcessor : public FUnknown
{
public:
    // `hostTimeNs`: the block's host time, nanoseconds of CLOCK_MONOTONIC;
    // `samplePosition`: the driver's position of the block's first sample.
    virtual tresult process(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING = 0;

    static const FUID iid;

protected:
    ~IProcessor() = default;
};

// A stream of time code decoded by the hardware, handed to an interpreter.
class ITimeCodeInput : public FUnknown
{
public:
    // Takes an interpreter (the input holds a reference) or null to detach.
    virtual tresult attach(ITimeCodeInterpreter* interpreter) = 0;

    static const FUID iid;

protected:
    ~ITimeCodeInput() = default;
};

class IPort : public FUnknown
{
public:
    // Only active ports carry a buffer; the change takes effect at the
    // manager's next `update`.
    virtual tresult setActive(bool active) = 0;
    virtual bool supportsDirectMonitoring() = 0;
    // The port's block-size buffer, or null. The address holds from one
    // `update` to the next. Before every `process` the component fills input
    // buffers and zeroes output buffers, so the engine adds into outputs.
    virtual float* getBuffer() = 0;
    virtual const char8* getName() = 0;
    virtual const char8* getLabel() = 0;

    static const FUID iid;

protected:
    ~IPort() = default;
};

// Asked of a port: its channel index on the hardware (0 or more).
class IPortIndex : public FUnknown
{
public:
    virtual int32 getPortIndex() = 0;

    static const FUID iid;

protected:
    ~IPortIndex() = default;
};

class IDevice : public FUnknown
{
public:
    // `direction`: kOutputPorts or kInputPorts.
    virtual int32 getPortCount(int32 direction) = 0;
    // No reference added; valid while the device is open.
    virtual IPort* getPort(int32 direction, int32 index) = 0;
    // Samples.
    virtual tresult getLatencies(int64& outputLatency, int64& inputLatency) = 0;
    // Null when the device decodes no time code; no reference added.
    virtual ITimeCodeInput* getTimeCodeInput() = 0;
    virtual int32 getClockSource() = 0;
    virtual tresult setClockSource(int32 index) = 0;
    virtual tresult setDirectMonitor(bool on) = 0;
    virtual bool getDirectMonitor() = 0;

    static const FUID iid;

protected:
    ~IDevice() = default;
};

// Asked of a device that reads linear time code from one of its inputs: the
// input it reads (its index, -1 for none). The device offers its time-code
// input once one is chosen; a change takes effect at once.
class ITimeCodePort : public FUnknown
{
public:
    virtual tresult setTimeCodePort(int32 inputIndex) = 0;
    virtual int32 getTimeCodePort() = 0;

    static const FUID iid;

protected:
    ~ITimeCodePort() = default;
};

class IDeviceManager : public FUnknown
{
public:
    // After creation and before release.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

    // The processor is called while started.
    virtual tresult start() = 0;
    virtual tresult stop(bool wait) = 0;
    virtual bool isStarted() = 0;

    // Gives the hardware up (true) or takes it back (false).
    virtual tresult setReleased(bool released) = 0;

    virtual int32 getDeviceCount() = 0;
    virtual tresult getDeviceName(int32 index, String128 name) = 0;

    // The opened device, or null with the reason in `errorText`. The manager
    // keeps the device until `closeDevice`; no reference is added for the caller.
    virtual IDevice* openDevice(const char16* name, String128 errorText) = 0;
    virtual tresult resetDevice(IDevice* device) = 0;
    virtual tresult closeDevice(IDevice* device) = 0;

    // True: start-up opens no device.
    virtual bool hasOpenDevice() = 0;
    // The open device at `index` (0), or null; no reference added.
    virtual IDevice* getDevice(int32 index) = 0;

    // After every device, port or rate change: port buffers are made anew.
    virtual tresult update() = 0;

    // Direct monitoring: routes of hardware inputs to hardware outputs.
    virtual bool canRoute(IPort* outputPort, IPort* inputPort) = 0;
    // 0 switches the route off.
    virtual tresult setMonitorGain(IPort* outputPort, IPort* inputPort, float gain) = 0;
    // Applies the routes set since the last commit; `timeNs` receives the
    // host time (nanoseconds of CLOCK_MONOTONIC) at which they sound.
    virtual tresult commitMonitoring(int64& timeNs) = 0;

    // Not held by reference: the processor outlives its registration.
    virtual tresult setProcessor(IProcessor* processor) = 0;
    virtual tresult setBoost(bool boost) = 0;
    // 1 or more: the driver's thread runs at a real-time priority.
    virtual int32 getProcessLevel() = 0;
    // All bits while the engine runs no worker threads, 0 otherwise.
    virtual tresult setProcessorMask(uint64 mask) = 0;

    // Not held by reference (the receiver owns the component): kept until
    // replaced or until `terminate`.
    virtual tresult setMessageReceiver(IMessageReceiver* receiver) = 0;
    virtual int32 getBlockSize() = 0;
    // False where the device's server fixes the block size.
    virtual bool canSetBlockSize() = 0;
    // Frames per block; the device may settle near it. The caller updates
    // the buffers and tells the engine.
    virtual tresult setBlockSize(int32 frames) = 0;
    virtual bool isSampleRateSupported(double rate) = 0;
    // 0 or less: no rate.
    virtual double getSampleRate() = 0;
    virtual tresult setSampleRate(double rate) = 0;

    static const FUID iid;

protected:
    ~IDeviceManager() = default;
};

} // namespace Drosk
} // namespace Veltraxon
