#pragma once
// The device interfaces offered to outside components and the automation
// link of a device node. The operations keep their published slot order.

#include "base/object/funknown.h"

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

// The automation track that records and plays a node's parameters.
class IDeviceAutomation : public Veltraxon::FUnknown
{
public:
    // Records the value's current state at the time.
    virtual bool recordValue(double time, PDeviceNode* node, UValue* value) = 0;
    virtual void nodeAdded(PDeviceNode* node) = 0;
    virtual void nodeRemoved(PDeviceNode* node) = 0;
    virtual void setWriteEnabled(bool state) = 0;
    virtual void setReadEnabled(bool state) = 0;
    virtual bool isDisabled() = 0;
    virtual void setDisabled(bool state) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IDeviceAutomation() = default;
};
