#pragma once
// The controller as other modules (plug-in host interfaces, optional
// modules) see it. The slots forward to the platform controller; their order
// is published and must not change. Result codes: 0 success, 2 an invalid
// argument or nothing found, 4 a platform exclusive window is already shown
// (or, ending one, none is).

#include "base/object/funknown.h"

namespace Veltraxon
{

class IIdleHandler;

class IPlatform : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IPlatform() = default;
};

class IPlatform2 : public IPlatform
{
public:
    virtual tresult idleAndReadModifiers() = 0;
    virtual tresult addIdleHandler(IIdleHandler* handler) = 0;
    virtual tresult removeIdleHandler(IIdleHandler* handler) = 0;
    virtual tresult setWaitCursor(bool on) = 0;
    virtual bool isWaitCursor() = 0;
    virtual tresult showCursor(bool show) = 0;
    // A progress box titled "Application Disabled" showing `text` (null: the
    // title) takes all input until endExclusiveWindow or its cancel.
    virtual tresult beginDisabledMode(const char16* text) = 0;
    // The window (answering IWindow, a window of ours) takes all input.
    virtual tresult beginExclusiveWindow(FUnknown* window) = 0;
    virtual tresult endExclusiveWindow() = 0;
    virtual bool isInputBlocked() = 0;
    virtual tresult sleep(int32 milliseconds) = 0;
    // Milliseconds, the low 32 bits of the controller's clock.
    virtual uint32 getSystemTime() = 0;
    virtual bool isQuitRequested() = 0;
    virtual bool isApplicationActive() = 0;
    virtual bool isMainThread() = 0;
    virtual bool isUserCancelPending() = 0;
    virtual int32 getModifiers() = 0;
    virtual bool isDoubleClick() = 0;
    virtual bool isMouseStillDown() = 0;

    static const FUID iid;

protected:
    ~IPlatform2() = default;
};

} // namespace Veltraxon
