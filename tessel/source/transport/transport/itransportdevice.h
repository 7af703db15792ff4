#pragma once
// Veltraxon::ITransportDevice2, the face of the transport device (the user's
// transport controls, settings and synchronisation) as components and the
// global transport see it. The device registers a host-class getter under
// both identifiers once it exists; until then the getter answers nothing and
// the transport does without it.
//
// The operations follow the three FUnknown ones in this slot order;
// ITransportDevice is the older face that ITransportDevice2 extends. Seconds
// are in the seconds domain.

#include "base/object/funknown.h"

class IZolTarget;

namespace Veltraxon
{

class IValue2;
class ITransportDisplay;

class ITransportDevice : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~ITransportDevice() = default;
};

class ITransportDevice2 : public ITransportDevice
{
public:
    // Presses start; answers whether the device runs afterwards.
    virtual bool start() = 0;
    // Presses stop; answers whether the device has stopped.
    virtual bool stop() = 0;
    virtual bool isRunning() = 0;
    virtual tresult setRecord(bool on) = 0;
    // The record button is on.
    virtual bool isRecord() = 0;
    virtual double getPosition() = 0;
    virtual tresult locate(double seconds) = 0;
    // The running position shown while playing or winding.
    virtual double getDisplayPosition() = 0;
    virtual tresult setCursor(double seconds) = 0;
    virtual tresult setCycle(double left, double right) = 0;
    virtual double getCycleLeft() = 0;
    virtual double getCycleRight() = 0;
    virtual tresult setCycleActive(bool on) = 0;
    virtual bool isCycleActive() = 0;
    virtual double getPreRollTime() = 0;
    virtual tresult setPreRollTime(double seconds) = 0;
    virtual bool isPreRollOn() = 0;
    virtual tresult setPreRollOn(bool on) = 0;
    virtual double getPostRollTime() = 0;
    virtual tresult setPostRollTime(double seconds) = 0;
    virtual bool isPostRollOn() = 0;
    virtual tresult setPostRollOn(bool on) = 0;
    virtual bool isPunchIn() = 0;
    virtual tresult setPunchIn(bool on) = 0;
    virtual bool isPunchOut() = 0;
    virtual tresult setPunchOut(bool on) = 0;
    // External synchronisation is on.
    virtual bool isSyncActive() = 0;
    virtual tresult setSyncActive(bool on) = 0;
    // The option value at a value path, with a reference for the caller; null
    // when there is none.
    virtual IValue2* getOptionValue(const char8* name) = 0;
    virtual tresult addTransportDisplay(ITransportDisplay* display) = 0;
    virtual tresult removeTransportDisplay(ITransportDisplay* display) = 0;
    // Makes a control-surface transport slave for the target.
    virtual tresult addZolSlave(IZolTarget* target) = 0;
    virtual tresult removeZolSlave(IZolTarget* target) = 0;

    static const FUID iid;

protected:
    ~ITransportDevice2() = default;
};

} // namespace Veltraxon
