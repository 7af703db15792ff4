#pragma once
// The boundary between the host and a script engine: the records both sides
// exchange, the object interface through which scripts see host objects, the
// engine's error hook, and the engine and engine-context interfaces.
//
// Values cross as the packed 12-byte Variant. The script interfaces add two
// type bits of their own: kScriptAllocated marks a text that the engine
// allocated through the shared memory allocator (the host frees it there),
// kScriptFunction marks a script function whose handle is the low 32 bits of
// the value. The records carry native pointers; their offsets are fixed here
// by static_assert, since both sides of the boundary are ours.

#include "base/object/funknown.h"
#include "base/strings/variant.h"

#include <cstddef>

namespace Veltraxon
{
class IScriptContext;
class IScriptObject;
} // namespace Veltraxon

namespace ScriptTypes
{
constexpr uint16 kScriptAllocated = 256;
constexpr uint16 kScriptFunction = 512;
// What code inspecting a type compares: the owned bit cleared.
inline uint16 kindOf(const Variant& value)
{
    return static_cast<uint16>(value.type & ~uint16(Variant::kOwner));
}
} // namespace ScriptTypes

struct ScriptArguments
{
    int32 count;
    Variant* values;
    Veltraxon::IScriptContext* context;
};

struct ScriptPropertyInfo
{
    int32 id;
    const char* name;
    int32 flags;
};

struct ScriptMethodInfo
{
    int32 id;
    const char* name;
    int32 argumentCount;
    int32 reserved;
};

using ScriptCreateFunction = Veltraxon::IScriptObject* (*)(ScriptArguments* arguments);

struct ScriptClassInfo
{
    char name[100];
    ScriptCreateFunction create;
    int32 propertyCount;
    ScriptPropertyInfo* properties;
    int32 methodCount;
    ScriptMethodInfo* methods;
};

struct ScriptErrorInfo
{
    int32 reserved0;
    int32 reserved1;
    int32 code;
    const char* token;
    const char* source;
    int32 line;
    int32 reserved2;
    const char* message;
};

struct ScriptSourceInfo
{
    int32 size; // sizeof(ScriptSourceInfo)
    const char* name;
    int32 reserved;
};

// A table without properties or methods carries this one placeholder entry.
constexpr int32 kScriptPlaceholderId = 128;

static_assert(offsetof(ScriptArguments, values) == 8 && offsetof(ScriptArguments, context) == 16);
static_assert(offsetof(ScriptPropertyInfo, name) == 8 && offsetof(ScriptPropertyInfo, flags) == 16 &&
              sizeof(ScriptPropertyInfo) == 24);
static_assert(offsetof(ScriptMethodInfo, name) == 8 && offsetof(ScriptMethodInfo, argumentCount) == 16 &&
              sizeof(ScriptMethodInfo) == 24);
static_assert(offsetof(ScriptClassInfo, create) == 104 && offsetof(ScriptClassInfo, propertyCount) == 112 &&
              offsetof(ScriptClassInfo, properties) == 120 && offsetof(ScriptClassInfo, methodCount) == 128 &&
              offsetof(ScriptClassInfo, methods) == 136 && sizeof(ScriptClassInfo) == 144);
static_assert(offsetof(ScriptErrorInfo, code) == 8 && offsetof(ScriptErrorInfo, token) == 16 &&
              offsetof(ScriptErrorInfo, source) == 24 && offsetof(ScriptErrorInfo, line) == 32 &&
              offsetof(ScriptErrorInfo, message) == 40);
static_assert(offsetof(ScriptSourceInfo, name) == 8 && offsetof(ScriptSourceInfo, reserved) == 16);

// A global native function: the arguments and the result to write.
using ScriptNativeFunction = int32 (*)(const ScriptArguments& arguments, Variant& result);

namespace Veltraxon
{

// What scripts see of a host object. The last three answer 0 (done) or 1
// (not handled, bad arguments).
class IScriptObject : public FUnknown
{
public:
    virtual ScriptClassInfo* getClass() = 0;
    virtual tresult setProperty(uint8 id, const Variant& value) = 0;
    // Clears `value` first whenever it writes it.
    virtual tresult getProperty(uint8 id, Variant& value) = 0;
    virtual tresult invoke(uint8 id, const ScriptArguments& arguments, Variant& result) = 0;

    static const FUID iid;

protected:
    ~IScriptObject() = default;
};

// No root interface: the engine calls it back with every error.
class IScriptErrorHook
{
public:
    virtual void onError(int32 reserved, const ScriptErrorInfo& info) = 0;

protected:
    ~IScriptErrorHook() = default;
};

class IScriptContext : public FUnknown
{
public:
    virtual tresult setOwner(FUnknown* owner) = 0;                        // 3
    virtual FUnknown* getOwner() = 0;                                     // 4
    virtual tresult setErrorHook(IScriptErrorHook* hook) = 0;             // 5
    virtual tresult reportError(const char* message, int32 reserved) = 0; // 6
    virtual tresult registerClass(ScriptClassInfo* info) = 0;             // 7
    // The engine takes over the caller's reference.
    virtual tresult defineObject(const char* name, IScriptObject* object) = 0; // 8
    virtual tresult defineFunction(const char* name, ScriptNativeFunction function, int32 argumentCount,
                                   int32 reserved) = 0; // 9
    virtual tresult reserved10() = 0;                   // 10
    virtual tresult reserved11() = 0;                   // 11
    virtual tresult compile(int32* handle, const char* text, int32 length, int32 reserved,
                            ScriptSourceInfo* source) = 0;  // 12
    virtual tresult run(int32 handle, Variant* result) = 0; // 13
    virtual tresult releaseScript(int32 handle) = 0;        // 14
    virtual tresult callFunction(int32 reserved, int32 function, ScriptArguments* arguments,
                                 Variant* result) = 0; // 15

    static const FUID iid;

protected:
    ~IScriptContext() = default;
};

class IScriptEngine : public FUnknown
{
public:
    virtual tresult initialize(FUnknown* hostContext) = 0;                       // 3
    virtual tresult terminate() = 0;                                             // 4
    virtual tresult createContext(IScriptContext** context, int32 reserved) = 0; // 5

    static const FUID iid;

protected:
    ~IScriptEngine() = default;
};

} // namespace Veltraxon
