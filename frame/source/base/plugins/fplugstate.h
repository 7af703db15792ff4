#pragma once
// Moving a hosted plug-in's state to and from an attribute list. A plug-in
// that keeps its state as one block of bytes (IPlugStateBlock) is stored as a
// copy of that block under its class identifier, written as 32 upper-case
// hexadecimal digits; any other plug-in that lists its parameters
// (IPlugParameterList) is stored parameter by parameter under the parameters'
// names: a floating-point attribute for a parameter that answers the value
// interface, a 64-bit integer for any other. The interfaces are binary
// contracts with plug-ins: their slot order is fixed.

#include "base/values/uvalue.h"

class FAttributes;

namespace Veltraxon
{

// A plug-in object whose state is one block of bytes.
class IPlugStateBlock : public FUnknown
{
public:
    virtual tresult getClassId(TUID classId) = 0;
    virtual tresult setState(const void* block, int32 size) = 0;
    // A null buffer only reports the size needed in *size; otherwise *size
    // comes in as the buffer's size and goes out as the bytes written.
    virtual tresult getState(void* buffer, int32* size) = 0;

    static const FUID iid;

protected:
    ~IPlugStateBlock() = default;
};

// The parameter object a plug-in hands out (the slots after the root three).
class IPlugParameter : public IParameter
{
public:
    // `text` holds 128 code units.
    virtual tresult toString(char16* text) = 0;
    virtual tresult fromString(const char16* text) = 0;
    virtual int32 getValue() = 0;
    virtual tresult setValue(int32 value) = 0;
    virtual int32 getMin() = 0;
    virtual int32 getMax() = 0;

protected:
    ~IPlugParameter() = default;
};

// A plug-in object that lists its parameters by index.
class IPlugParameterList : public FUnknown
{
public:
    // Two slots of the plug-in side that the host does not call.
    virtual tresult reservedSlot3() = 0;
    virtual tresult reservedSlot4() = 0;
    virtual int32 getParameterCount() = 0;
    // `name` holds 128 bytes; 0 for success.
    virtual tresult getParameterName(int32 index, char8* name) = 0;
    // The parameter is borrowed: no reference is added.
    virtual tresult getParameterAt(int32 index, IPlugParameter** parameter) = 0;

    static const FUID iid;

protected:
    ~IPlugParameterList() = default;
};

} // namespace Veltraxon

// Writes the plug-in's state into `attributes`; false when the plug-in offers
// neither form or its block cannot be had (nothing is then written).
bool storePlugState(FAttributes& attributes, Veltraxon::FUnknown* plugin);
// Gives the plug-in the state stored in `attributes`; false when it offers
// neither form, no block is stored for it or it refuses the block.
bool restorePlugState(const FAttributes& attributes, Veltraxon::FUnknown* plugin);
