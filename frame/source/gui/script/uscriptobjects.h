#pragma once
// The host objects skin scripts see: the globals "theApp", "console",
// "alert", "skin", "scheme", "view" and "port", and the classes scripts
// create, "Timer", "Rect" and "Bitmap". Each answers the engine through
// IScriptObject with the ids of its class table.
//
// Colours cross as integers with red in bits 0-7, green 8-15, blue 16-23;
// the host's 16-bit channels hold each byte in their upper eight bits.
// Numbers from arguments: an integer as it is, a float truncated toward
// zero, anything else 0. Bad or missing arguments make a method answer 1 or
// do nothing; no method raises an error but the timer's.

#include "base/strings/vstring.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/urect.h"
#include "gui/script/fscript.h"

#include <map>
#include <string>

class UBitmap;
class UDrawPort;
class UTimer;
class UView;

namespace ScriptValues
{
int64 number(const Variant& value);
double real(const Variant& value);
// The text form (integers with "%lld", floats, narrow or 16-bit text);
// false for anything else.
bool text(const Variant& value, Veltraxon::String& out);
// Narrow text that is not empty, or null.
const char* name(const Variant& value);
void setInteger(Variant& value, int64 number);
int32 colorToInteger(uint16 red, uint16 green, uint16 blue);
} // namespace ScriptValues

class USApplication : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USApplication, FScriptObject)
    ScriptClassInfo* getClass() override;
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;

private:
    // The texts handed out are not owned: they live here.
    Veltraxon::String name;
    Veltraxon::String version;
};

class USConsole : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USConsole, FScriptObject)
    explicit USConsole(FScriptContext* context = nullptr) : context(context) {}
    ScriptClassInfo* getClass() override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;

private:
    FScriptContext* context; // not counted: the context holds this object
};

class USAlert : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USAlert, FScriptObject)
    ScriptClassInfo* getClass() override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;
};

class USTimer : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USTimer, FScriptObject)
    explicit USTimer(FScriptContext* context = nullptr);
    ~USTimer() override;
    ScriptClassInfo* getClass() override;
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    // "Timer" ticks.
    bool notify(FMessage& message) override;
    static ScriptClassInfo classInfo;

    uint32 getPeriod() const { return period; }
    int32 getFunction() const { return function; }
    bool isRunning() const { return timer != nullptr; }
    FScriptContext* getContext() const { return context; }
    // The timers of a context stop when it goes.
    static void contextGoing(FScriptContext* context);
    static int32 countRunning();

private:
    void stop();

    FScriptContext* context;
    uint32 period = 100;
    int32 function = 0;
    UTimer* timer = nullptr;
};

class USRect : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USRect, FScriptObject)
    USRect() = default;
    explicit USRect(const URect& rect) : rect(rect) {}
    ScriptClassInfo* getClass() override;
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;

    URect rect;
};

class USBitmap : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USBitmap, FScriptObject)
    // References the bitmap (none allowed).
    explicit USBitmap(UBitmap* bitmap = nullptr);
    ~USBitmap() override;
    ScriptClassInfo* getClass() override;
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;

    UBitmap* getBitmap() const { return bitmap; }

private:
    UBitmap* bitmap;
};

class USSkin : public FScriptObject, public ISkinDependent
{
    CM_DECLARE_CLASS_IDENTITY(USSkin, FScriptObject)
    USSkin() = default;
    ~USSkin() override;
    ScriptClassInfo* getClass() override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    void skinChanged() override;
    static ScriptClassInfo classInfo;

private:
    void emptyCache();
    std::map<std::string, USBitmap*> cache; // one reference each
};

class USScheme : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USScheme, FScriptObject)
    ScriptClassInfo* getClass() override;
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;
};

class USView : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USView, FScriptObject)
    ScriptClassInfo* getClass() override;
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;

    void setView(UView* bound) { view = bound; }
    UView* getView() const { return view; }

private:
    UView* view = nullptr;
};

class USDrawDevice : public FScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(USDrawDevice, FScriptObject)
    ~USDrawDevice() override;
    ScriptClassInfo* getClass() override;
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;
    static ScriptClassInfo classInfo;

    // Takes over the port (null unbinds and deletes the one bound).
    void setPort(UDrawPort* port);
    UDrawPort* getPort() const { return port; }

private:
    UDrawPort* port = nullptr;
};
