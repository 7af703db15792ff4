#pragma once
// The factory interface of plug-in modules and the records it fills.
//
// A module's "GetPluginFactory" entry answers an IPluginFactory. The factory
// describes itself (PluginFactoryInfo), lists its classes and creates
// instances by class identifier. Later generations add richer class records:
// IPluginFactoryEx the extended record, IPluginFactory16 the record with 16-bit
// texts and the host context. Records are plain fixed-size blocks shared with
// code built elsewhere, so their layouts never change; texts are
// zero-terminated within their fields.

#include "base/object/funknown.h"

namespace Veltraxon
{

struct PluginFactoryInfo
{
    // The factory's classes may change between loads: never cache them.
    static constexpr int32 kClassesDiscardable = 1;
    // Once loaded the module stays loaded.
    static constexpr int32 kComponentNonDiscardable = 8;
    // The class texts are 16-bit; factories without it are not used.
    static constexpr int32 kUnicode = 16;

    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};
static_assert(sizeof(PluginFactoryInfo) == 452);

struct PluginClassInfo
{
    static constexpr int32 kManyInstances = 0x7FFFFFFF;

    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};
static_assert(sizeof(PluginClassInfo) == 116);

struct PluginClassInfoEx
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};
static_assert(sizeof(PluginClassInfoEx) == 440);

struct PluginClassInfo16
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};
static_assert(sizeof(PluginClassInfo16) == 696);

class IPluginFactory : public FUnknown
{
public:
    virtual tresult getFactoryInfo(PluginFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PluginClassInfo* info) = 0;
    // kResultOk and the new object's interface `iid` in `obj`.
    virtual tresult createInstance(const char8* cid, const char8* iid, void** obj) = 0;

    static const FUID iid;

protected:
    ~IPluginFactory() = default;
};

class IPluginFactoryEx : public IPluginFactory
{
public:
    virtual tresult getClassInfoEx(int32 index, PluginClassInfoEx* info) = 0;

    static const FUID iid;

protected:
    ~IPluginFactoryEx() = default;
};

class IPluginFactory16 : public IPluginFactoryEx
{
public:
    virtual tresult getClassInfo16(int32 index, PluginClassInfo16* info) = 0;
    // The host's plug-in context, handed over once the module is loaded.
    virtual tresult setHostContext(FUnknown* context) = 0;

    static const FUID iid;

protected:
    ~IPluginFactory16() = default;
};

// Offered by a context that registers a factory's classes itself: where each
// class's instance and module lie.
class IComponentInfoProvider : public FUnknown
{
public:
    virtual tresult getComponentCount(int32* count) = 0;
    virtual tresult getComponentName(int32 index, char16* name, int32 size) = 0;
    // kResultOk and a zero-terminated path of at most `size` units.
    virtual tresult getInstancePath(const PluginClassInfo16* info, char16* path, int32 size) = 0;
    virtual tresult getLocation(const PluginClassInfo16* info, char16* location, int32 size) = 0;

    static const FUID iid;

protected:
    ~IComponentInfoProvider() = default;
};

} // namespace Veltraxon

// The entry points a bundle exports (extern "C").
using BundleEntryFunction = bool (*)(void* bundle);
using BundleExitFunction = bool (*)();
using GetPluginFactoryFunction = Veltraxon::IPluginFactory* (*)();
