#pragma once
// The root interface of every plug-in facing interface. Interfaces hold no
// data; their virtual functions are declared in the published slot order.

#include "base/object/fuid.h"

namespace Veltraxon
{

class FUnknown
{
public:
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

    // 00000000-0000-0000-C000-000000000046
    static const FUID iid;

protected:
    // Interfaces are never deleted through their own pointer; objects release.
    ~FUnknown() = default;
};

} // namespace Veltraxon

// Defines an interface's identifier from its 32 hex digits in memory order.
#define QUIVRA_DEFINE_IID(Interface, hex)                                                                    \
    constinit const ::Veltraxon::FUID Interface::iid = ::Veltraxon::FUID::fromHex(hex)
