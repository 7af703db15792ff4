#pragma once
// The host side of scripting: the base of every object scripts can see, the
// engine context with its error reporting, compiled scripts, and the list of
// loaded engines.
//
// The engine is an outside component created on demand under the name
// "ScriptEngine" and initialised with the global plug-in context; only the
// first loaded engine is ever used. Texts the engine allocates come back
// marked kScriptAllocated and are freed through the shared memory allocator
// that both sides obtain from the host classes. GUI thread only, except the
// console, which defers its writes to the GUI thread itself.

#include "base/object/cmobject.h"
#include "gui/script/iscriptengine.h"

#include <map>
#include <memory>

class CmLinkedList;
class CmVariant;
class FConsole;
namespace Veltraxon
{
class IMemoryAllocator;
}

// The allocator the host frees engine texts through: the one the host
// classes offer to the global plug-in context, else the plain heap's.
Veltraxon::IMemoryAllocator* scriptSharedAllocator();
// Frees a value's text when it carries kScriptAllocated, and clears it.
void scriptFreeAllocated(Variant& value);

class FScriptObject : public CmObject, public Veltraxon::IScriptObject
{
    CM_DECLARE_CLASS_IDENTITY(FScriptObject, CmObject)

    FScriptObject();
    FScriptObject(const FScriptObject&) = delete;
    FScriptObject& operator=(const FScriptObject&) = delete;
    ~FScriptObject() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The default property store: 1 without its attribute list.
    tresult setProperty(uint8 id, const Variant& value) override;
    tresult getProperty(uint8 id, Variant& value) override;
    tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) override;

protected:
    // No class of the host creates the store; kept for classes that want one.
    void createPropertyStore();

private:
    struct Store;
    std::unique_ptr<Store> store;
};

class FScriptContext : public CmObject, public Veltraxon::IScriptErrorHook
{
    CM_DECLARE_CLASS_IDENTITY(FScriptContext, CmObject)

    // Keeps the engine context (the caller's reference) and installs itself
    // as its error hook and owner.
    explicit FScriptContext(Veltraxon::IScriptContext* context);
    FScriptContext(const FScriptContext&) = delete;
    FScriptContext& operator=(const FScriptContext&) = delete;
    ~FScriptContext() override;
    CmObject* clone() const override { return nullptr; }

    // A handle, or 0: an empty text gives 0 without asking the engine; a
    // negative length runs to the terminating zero.
    int32 compile(const char* text, int32 length, const char* source);
    void setConsole(FConsole* console);
    FConsole* getConsole() const { return console; }
    Veltraxon::IScriptContext* getContext() const { return context; }

    // The console hears "<source>(<line>): Error <code>: '<token>' <message>".
    void onError(int32 reserved, const ScriptErrorInfo& info) override;

    // The FScriptContext that owns an engine context, or null.
    static FScriptContext* fromContext(Veltraxon::IScriptContext* context);

private:
    Veltraxon::IScriptContext* context;
    FConsole* console = nullptr;
};

class FScript : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FScript, CmObject)

    // References the context.
    FScript(int32 handle, FScriptContext* context);
    FScript(const FScript&) = delete;
    FScript& operator=(const FScript&) = delete;
    // The handle goes before the context.
    ~FScript() override;
    CmObject* clone() const override { return nullptr; }

    bool run(CmVariant* result = nullptr);
    int32 getHandle() const { return handle; }
    FScriptContext* getContext() const { return context; }

private:
    int32 handle;
    FScriptContext* context;
};

class FLoadedEngine : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FLoadedEngine, CmObject)

    // Takes over both references.
    FLoadedEngine(Veltraxon::IScriptEngine* engine, CmObject* component);
    FLoadedEngine(const FLoadedEngine&) = delete;
    FLoadedEngine& operator=(const FLoadedEngine&) = delete;
    ~FLoadedEngine() override;
    CmObject* clone() const override { return nullptr; }

    Veltraxon::IScriptEngine* getEngine() const { return engine; }

    // The process-wide list: made on first use, gone with destroyList.
    static CmLinkedList* getList(bool create);
    // A new engine context from the first loaded engine (loading it when
    // needed), or null.
    static Veltraxon::IScriptContext* newContext();
    static void destroyList();
    // The component name looked up ("ScriptEngine"); tests point it elsewhere.
    static void setEngineName(const char* name);

private:
    Veltraxon::IScriptEngine* engine;
    CmObject* component;
};
