/*
 * Implements the host's reference-counted text object for plug-ins. The text operations all go to
 * one String, so text set through either interface can be read back through the other.
 * queryInterface counts a reference before it gives out a pointer, and the object deletes itself
 * when release brings the count to zero.
 */
#include "base/strings/plugstring.h"

#include "platform/threads/atomic.h"

namespace Veltraxon
{

QUIVRA_DEFINE_IID(IStringResult, "C99CBC20A48544C7BEE6E6F0E89F4B6C");
QUIVRA_DEFINE_IID(IString, "9F77C32AC04E483EA3FF70C0FA157C04");

tresult PlugString::queryInterface(const TUID queried, void** obj)
{
    if (!obj) return kNoInterface;
    // FUnknown is answered with the IStringResult base: both bases derive from it, and the object
    // must show one identity pointer.
    if (iidEqual(queried, FUnknown::iid) || iidEqual(queried, IStringResult::iid))
    {
        addRef();
        *obj = static_cast<IStringResult*>(this);
        return kResultOk;
    }
    if (iidEqual(queried, IString::iid))
    {
        addRef();
        *obj = static_cast<IString*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PlugString::addRef()
{
    return static_cast<uint32>(Platform::atomicAdd(refCount, 1));
}

uint32 PlugString::release()
{
    int32 after = Platform::atomicAdd(refCount, -1);
    if (after == 0) delete this;
    return static_cast<uint32>(after);
}

void PlugString::setText(const char8* text)
{
    string.assign(text);
}

void PlugString::setText8(const char8* text)
{
    string.assign(text);
}

void PlugString::setText16(const char16* text)
{
    string.assign(text);
}

const char8* PlugString::text8()
{
    return string.text8();
}

const char16* PlugString::text16()
{
    return string.text16();
}

void PlugString::takeBuffer(void* buffer, bool wide)
{
    string.takeBuffer(buffer, wide);
}

bool PlugString::isWide()
{
    return string.isWide();
}

} // namespace Veltraxon
