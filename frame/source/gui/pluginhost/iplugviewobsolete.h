#pragma once
// The older generation of the plug-in editor interfaces, still served to
// plug-ins built against it: an editor view without a platform type (it
// attaches to the window alone and wants idle calls), its second form with
// focus, size, frame and key-up, and the frame it asks for a new size.
//
// The plug-in rectangle is shared with the current generation, so it lives
// here, below the plug-in interfaces that use it too.

#include "base/object/funknown.h"

namespace Veltraxon
{

namespace Qeb
{

// A plug-in editor's rectangle in pixels: left, top, right, bottom.
struct ViewRect
{
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

} // namespace Qeb

class IPlugFrameObsolete;

// Characters travel as signed 8-bit values, widened to int32 in the call.
class IPlugViewObsolete : public FUnknown
{
public:
    virtual tresult attachTo(void* parent) = 0;
    virtual tresult detach() = 0;
    virtual tresult idle() = 0;
    // 0: handled.
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(int32 character, int32 keyCode, int32 modifiers) = 0;
    virtual tresult onSize(Qeb::ViewRect* newSize) = 0;

    static constexpr FUID iid = FUID::fromHex("AA3E50FFB78840EEADCD48E8094CEDB7");

protected:
    ~IPlugViewObsolete() = default;
};

class IPlugView2Obsolete : public IPlugViewObsolete
{
public:
    virtual tresult onFocus(uint8 state) = 0;
    virtual tresult getSize(Qeb::ViewRect* size) = 0;
    // Null takes the frame away.
    virtual tresult setPlugFrame(IPlugFrameObsolete* frame) = 0;
    virtual tresult onKeyUp(int32 character, int32 keyCode, int32 modifiers) = 0;

    static constexpr FUID iid = FUID::fromHex("EC5DBB69ACA84AE3AC5572639397C636");

protected:
    ~IPlugView2Obsolete() = default;
};

class IPlugFrameObsolete : public FUnknown
{
public:
    virtual tresult requestResize(IPlugViewObsolete* view, Qeb::ViewRect* newSize) = 0;

    static constexpr FUID iid = FUID::fromHex("5D47C04FFEBF47D8B98DA1569CA40721");

protected:
    ~IPlugFrameObsolete() = default;
};

} // namespace Veltraxon
