#pragma once
// The device interfaces offered to outside components and the automation
// link of a device node. The operations keep their published slot order.

#include "base/object/funknown.h"
#include "platform/threads/nonblocking.h"

class PDeviceNode;
class UValue;

namespace Veltraxon
{

class IValue2;

// A device node seen from outside: names, parameters and children as plain
// text and interface pointers. Texts answered stay valid until the next call
// of the same operation.
class IDevice : public FUnknown
{
public:
    virtual const char8* getName() = 0;
    virtual const char16* getTitle() = 0;
    virtual int32 countParameters() = 0;
    virtual int32 getParameterTag(int32 index) = 0;
    virtual const char16* getParameterNameText(int32 tag) = 0;
    // With a reference for the caller; null when not found.
    virtual IValue2* getValue(const char8* path) = 0;
    virtual IValue2* getValueByTag(int32 tag) = 0;
    virtual int32 countChildren() = 0;
    // No reference added.
    virtual IDevice* getChildDevice(int32 index) = 0;
    virtual const char16* getPathText() = 0;

    static const FUID iid;

protected:
    ~IDevice() = default;
};

class IDevice2 : public IDevice
{
public:
    virtual const char16* getParameterShortNameText(int32 tag, int32 maxChars) = 0;

    static const FUID iid;

protected:
    ~IDevice2() = default;
};

// Connects a device to a port. Result codes: 0 success, 2 wrong argument,
// 4 no port of the needed direction.
class IConnector : public FUnknown
{
public:
    virtual tresult connect(FUnknown* other) = 0;
    virtual bool isConnected(FUnknown* other) = 0;

    static const FUID iid;

protected:
    ~IConnector() = default;
};

} // namespace Veltraxon

class CmObject;
class IAutomationCurveList;

// The automation track of a device node: the node reports parameter changes
// to it (for recording) and the engine asks it for the curves to play. The
// slots keep the published order of the automation track's table.
class IDeviceAutomation : public Veltraxon::FUnknown
{
public:
    // Room for that many curves in the curve list.
    virtual void reserveCurves(int32 count) = 0;
    // Called by the engine while processing; the list (no reference added) or
    // null. Its curves stay valid until the next call.
    virtual IAutomationCurveList* getCurveList() QUIVRA_NONBLOCKING = 0;
    // A user's change of one of the node's values at a time; false when the
    // node is not the connected one.
    virtual bool parameterChanged(double time, PDeviceNode* node, UValue* value) = 0;
    // Writes the value's state at the time into the lane of its tag; false
    // when there is none and none can be made.
    virtual bool writeValue(double time, UValue* value, bool isEnd) = 0;
    // The node (or the nearest node above with automation of its own) goes
    // away with its automation.
    virtual void removeAutomationOf(PDeviceNode* node) = 0;
    // A further automation track for a sub-node; null when none is made. No
    // reference added.
    virtual CmObject* createTrackFor(PDeviceNode* node) = 0;
    virtual void setWrite(bool state) = 0;
    virtual void setRead(bool state) = 0;
    virtual bool isRead() = 0;
    virtual bool isWrite() = 0;
    // Automation switched off for the node ("disableAutomation").
    virtual bool isIsolated() = 0;
    virtual void setIsolated(bool state) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IDeviceAutomation() = default;
};
