#pragma once
// The "ScriptEngine" component: an ECMAScript engine (Debian's duktape) behind
// IScriptEngine and IScriptContext.
//
// Each engine context is a heap of its own. Host objects appear as script
// objects whose properties and methods are those of their class tables,
// reached by name and called with the tables' ids; "new Timer(100, f)"
// builds a registered class through its create function. Script functions
// handed to the host become handles (type kScriptFunction) that stay valid
// as long as the context. Texts returned to the host are allocated through
// the shared memory allocator and marked kScriptAllocated.
//
// Skin scripts are outside text, so the engine gives them nothing beyond the
// host objects (the engine has no file, module or process bindings), caps a
// heap's memory, and ends any run that takes longer than the time limit
// with a RangeError that no script can catch.

#include "base/object/cmobject.h"
#include "gui/script/iscriptengine.h"

class FScriptEngineComponent : public CmObject, public Veltraxon::IScriptEngine
{
    CM_DECLARE_CLASS_IDENTITY(FScriptEngineComponent, CmObject)

    FScriptEngineComponent() = default;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Finds the shared allocator through the host context's host classes.
    tresult initialize(Veltraxon::FUnknown* hostContext) override;
    tresult terminate() override { return Veltraxon::kResultOk; }
    tresult createContext(Veltraxon::IScriptContext** context, int32 reserved) override;

    // The longest one run (with what it calls) may take, in milliseconds.
    static void setTimeLimit(uint32 milliseconds);
    static uint32 getTimeLimit();
    // The most a context's heap may hold, in bytes.
    static void setMemoryLimit(uint64 bytes);

    // Registers the component under the name "ScriptEngine" (once).
    static void registerEngine();

private:
    bool initialized = false;
};
