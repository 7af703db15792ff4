#pragma once
// What a plug-in that describes its GUI in the host's own description
// language offers the host, and what the host hands it back: the files of
// its description (`IPlugFileAccess`), read access to one node of the
// description (`IViewNode`), and the interfaces of its objects that the
// plug-in controller asks (GUI description, view provider and factories,
// conditions, sub-controllers, apply, parameter links and notices). Slot
// orders are binary contracts with plug-ins; slots the host never calls are
// reserved here by position. Three of the plug-in's interfaces are the
// host's own under their identifiers: its command interpreter is
// `ICommandHandler`, its selection listener `IMessageReceiver`, and its
// persistence `IStorable`.

#include "base/object/funknown.h"
#include "base/object/iids.h"
#include "base/values/uplugtarget.h"
#include "base/values/uvalue.h"
#include "gui/pluginhost/iplugviewobsolete.h"

namespace Veltraxon
{

// The plug-in's files, named by the host's full path text (UTF-8). The host
// uses only `readFile`; the two slots before it are the plug-in's own.
class IPlugFileAccess : public FUnknown
{
public:
    virtual tresult reservedFileAccessSlot0() = 0;
    virtual tresult reservedFileAccessSlot1() = 0;
    // With a null buffer `size` receives the file's size in bytes; with a
    // buffer of `size` bytes the file's content is written into it.
    virtual tresult readFile(const char8* path, void* buffer, int32* size) = 0;

    static constexpr FUID iid = kIPlugFileAccessIid;

protected:
    ~IPlugFileAccess() = default;
};

// One node of the GUI description, read by a plug-in while it makes a view
// for it. Texts stay valid while the node interface lives.
class IViewNode : public FUnknown
{
public:
    virtual const char16* getName() = 0;
    virtual const char16* getTitle() = 0;
    virtual const char16* getTooltip() = 0;
    // Any attribute the node writes ("name", "size", "attach" ...), or null.
    virtual const char8* getAttribute(const char8* name) = 0;
    // "#" then hexadecimal digits, else decimal; the default when absent.
    virtual int32 getIntAttribute(const char8* name, int32 defaultValue) = 0;
    // The node's "property" children.
    virtual int32 getPropertyCount() = 0;
    virtual const char8* getPropertyName(int32 index) = 0;
    virtual const char8* getPropertyValue(int32 index) = 0;
    // The node's own attribute of that name (its property of that name).
    virtual const char8* getTagAttribute(const char8* name) = 0;

    static constexpr FUID iid = FUID::fromHex("A06AB933E27C4279A90D7BCB0CB10074");

protected:
    ~IViewNode() = default;
};

// A plug-in's parameter object, as its controller hands it out: its own
// operations, in the slots the value interface `IValue2` has them too.
class IParameterOperations : public IParameter
{
public:
    // `text` holds 512 characters.
    virtual tresult getText(char16* text) = 0;
    virtual tresult fromString(const char16* text) = 0;
    virtual int32 getIntValue() = 0;
    virtual tresult editValue(int32 value) = 0;
    virtual int32 getIntMin() = 0;
    virtual int32 getIntMax() = 0;

protected:
    ~IParameterOperations() = default;
};

// A plug-in object that describes its GUI in XML, per view name.
class IPlugGuiDescription : public FUnknown
{
public:
    // The plug-in controller of the view (one reference for the caller), or null.
    virtual tresult getController(const char8* viewName, FUnknown** controller) = 0;
    // `templateName` (128 bytes) receives the template to build, `xml` (of
    // `*size` bytes) the description text; a null `xml` asks for the size.
    virtual tresult getDescription(const char8* viewName, char8* templateName, char8* xml, int32* size) = 0;

    static constexpr FUID iid = kIPlugGuiDescriptionIid;

protected:
    ~IPlugGuiDescription() = default;
};

// A plug-in object that hands out an old-generation editor view by name.
class IPlugViewProvider : public FUnknown
{
public:
    virtual tresult getViewSize(const char8* viewName, Qeb::ViewRect* size) = 0;
    // The view object with one reference for the caller.
    virtual tresult createView(const char8* viewName, Qeb::ViewRect* size, FUnknown** view) = 0;

    static constexpr FUID iid = kIPlugViewProviderIid;

protected:
    ~IPlugViewProvider() = default;
};

// 0 when the named condition holds.
class IPlugConditionTest : public FUnknown
{
public:
    virtual tresult testCondition(const char8* name) = 0;

    static constexpr FUID iid = kIPlugConditionTestIid;

protected:
    ~IPlugConditionTest() = default;
};

class IPlugViewFactory : public FUnknown
{
public:
    // The view object with one reference for the caller, or null.
    virtual tresult createView(const char8* name, Qeb::ViewRect* size, FUnknown** view) = 0;
    virtual tresult testCondition(const char8* name) = 0;

    static constexpr FUID iid = kIPlugViewFactoryIid;

protected:
    ~IPlugViewFactory() = default;
};

class IPlugViewNodeFactory : public FUnknown
{
public:
    // `*view` holds the node's `IViewNode` on entry (no reference for the
    // plug-in to keep) and the created view (one reference) or null after.
    virtual tresult createView(const char8* name, Qeb::ViewRect* size, FUnknown** view) = 0;

    static constexpr FUID iid = kIPlugViewNodeFactoryIid;

protected:
    ~IPlugViewNodeFactory() = default;
};

class IPlugSubControllerProvider : public FUnknown
{
public:
    // The sub-controller with one reference for the caller.
    virtual tresult getSubController(const char8* name, FUnknown** controller) = 0;

    static constexpr FUID iid = kIPlugSubControllerProviderIid;

protected:
    ~IPlugSubControllerProvider() = default;
};

// Dialog settings applied: 4 reports an error.
class IPlugApplyHandler : public FUnknown
{
public:
    virtual tresult apply() = 0;

    static constexpr FUID iid = kIPlugApplyHandlerIid;

protected:
    ~IPlugApplyHandler() = default;
};

// A plug-in parameter that tells linked controllers of its changes.
class IParameterControllerLink : public FUnknown
{
public:
    virtual tresult addController(IPlugController* controller) = 0;
    virtual tresult removeController(IPlugController* controller) = 0;

    static constexpr FUID iid = kIParameterControllerLinkIid;

protected:
    ~IParameterControllerLink() = default;
};

// A plug-in parameter whose notices can be switched (kind 1: changes).
class IParameterNotification : public FUnknown
{
public:
    virtual tresult reservedNotificationSlot0() = 0;
    virtual tresult reservedNotificationSlot1() = 0;
    virtual tresult setNotification(int32 kind, bool enabled) = 0;

    static constexpr FUID iid = kIParameterNotificationIid;

protected:
    ~IParameterNotification() = default;
};

} // namespace Veltraxon
