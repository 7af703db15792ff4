#pragma once
// The optional optimised modules. Each family of inner-loop routines (sample
// conversion, buffer primitives, channel splitting, the biquad) has a generic
// implementation in the program and may have a processor-specific one in a
// module beside the executable. One factory per family looks for its module
// when it is made, keeps it only when the module's check entry answers
// exactly the interface version the program was built for, and at engine
// start wraps the new generic object in the module's object (or hands the
// generic object back). A missing, unloadable or mismatched module is not an
// error: the generic code runs, and `getOptimisation` answering 0 is the only
// trace.
//
// A module exports two C entries named "Check" and "Create" followed by the
// family's class name: check takes nothing and answers the version; create
// takes the generic object and an integer and answers a new object that owns
// the generic one, or null.
//
// Modules are looked for only in one absolute folder: the executable's, or
// the folder the factory is given. A module name never falls back to a search
// path or the current folder, so nothing outside the program's own folder can
// be loaded by accident. `Name.bundle` is tried first, then `Name.so`.
//
// The four process-wide module slots (ModuleSlots) hold the objects the
// engine start made; every user reaches the routines through them (each
// family's `instance()` reads its slot, and answers the family's built-in
// generic object while the slot is empty).

#include "audio/dsp/basemodule.h"
#include "platform/threads/nonblocking.h"

#include <string>

namespace ModuleSlots
{

// The families in the order they are made and released.
enum Family : int32
{
    kIntFloatConverter = 0,
    kAudioPrimitives = 1,
    kChannelSplitter = 2,
    kAudioDSP = 3,
    kCount = 4,
};

// Null when empty or outside 0..3. Any thread.
BaseModule* get(int32 family) QUIVRA_NONBLOCKING;
// Stores the object (null empties the slot) and answers the one it held,
// which the caller then releases. Start-up and shut-down only.
BaseModule* exchange(int32 family, BaseModule* module);

} // namespace ModuleSlots

class ModuleFactory
{
public:
    using CheckFunction = int32 (*)();
    using CreateFunction = BaseModule* (*)(BaseModule* generic, int32 argument);

    ModuleFactory(const ModuleFactory&) = delete;
    ModuleFactory& operator=(const ModuleFactory&) = delete;

    // 0: looks for the family's module in `folder` (UTF-8, absolute), or
    // beside the executable for null. The base has nothing to load.
    virtual void load(const char8* folder);
    // 1: lets go of the module.
    virtual void unload();
    // 2: the module's object around `generic`, or `generic` itself when there
    // is no module or its create entry answers null. The caller owns the
    // result; null only for a null `generic`.
    virtual BaseModule* create(BaseModule* generic, int32 argument);
    // 3: a text about the object for the start-up screen: nothing is written
    // and 0 is answered, in every family.
    virtual int32 describe(int32 optimisation, char8* text, int32 size);
    // 4
    virtual bool isLoaded() const;
    virtual ~ModuleFactory();

    // The family's factory, looking in `folder` (null: the executable's).
    static ModuleFactory* make(int32 family, const char8* folder);

protected:
    ModuleFactory() = default;
    // The loader the derived factories call with their constants.
    void loadModule(const char8* folder, const char8* loadName, const char8* className, int32 version);

private:
    struct Library;
    Library* module = nullptr;
    CreateFunction createFunction = nullptr;
};

// The four families' factories: load name, class name, version.
class OptIntFloatConvFactory final : public ModuleFactory
{
public:
    explicit OptIntFloatConvFactory(const char8* folder = nullptr) { load(folder); }
    void load(const char8* folder) override { loadModule(folder, "quandle", "IntFloatConverter", 3); }
};

class BrisoldeFactory final : public ModuleFactory
{
public:
    explicit BrisoldeFactory(const char8* folder = nullptr) { load(folder); }
    void load(const char8* folder) override { loadModule(folder, "brisolde", "Brisolde", 3); }
};

class OptChannelSplitterFactory final : public ModuleFactory
{
public:
    explicit OptChannelSplitterFactory(const char8* folder = nullptr) { load(folder); }
    void load(const char8* folder) override { loadModule(folder, "velmora", "OptChannelSplitter", 2); }
};

class TarnwickFactory final : public ModuleFactory
{
public:
    explicit TarnwickFactory(const char8* folder = nullptr) { load(folder); }
    void load(const char8* folder) override { loadModule(folder, "tarnwick", "Tarnwick", 3); }
};
