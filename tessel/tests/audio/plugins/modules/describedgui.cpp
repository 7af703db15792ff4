// Plug-in modules whose GUI the host builds. `QvDescribedPlugIn` makes a
// plug-in object that describes its editor in XML (a knob, a switch and a
// text field bound to its parameters, a bitmap served through its files, a
// sub-controller and a condition); its "Gain" parameter can be changed from
// a thread of the plug-in's own (`QvDescribedChangeGain`).
// `QvProvidedPlugIn` makes one that only provides an old-generation editor
// view by name. Built only on the plug-in headers.

#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/iplugviewobsolete.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;

namespace
{

// Two static plug-in objects are handed out through the exported functions. From the described one
// a caller fetches the XML, a controller that resolves the names written in it, and the bytes of
// the image. Its parameters and controllers are members pointing at one another, so they live as
// long as the plug-in and their reference counts are constants. The provided one instead creates a
// counted view on the heap for each request. Gain's value and its linked controller are atomics,
// because QvDescribedChangeGain reads and writes them from a second thread.
bool describedIs(const TUID iid, const FUID& wanted)
{
    return std::memcmp(iid, wanted.toTUID(), 16) == 0;
}

// Answers every identifier it is asked for as the plug-in's identity (the
// host's root-object and FUnknown questions included), for its own objects.
class DescribedParameter final : public IParameterOperations, public IParameterControllerLink
{
public:
    DescribedParameter(int32 value, int32 max) : value(value), max(max) {}
    // Grants the controller link and nothing else. The IParameterOperations pointer itself is what
    // a caller already holds from getParameter. No reference is added, since the parameter is a
    // member of the plug-in.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (describedIs(iid, IParameterControllerLink::iid))
        {
            *obj = static_cast<IParameterControllerLink*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // No size is passed, so the caller's buffer must hold the digits, a possible minus sign and
    // the closing zero. The value 20 is written as '2', '0', 0. The atomic is loaded once, so the
    // length and the digits belong to the same value.
    tresult getText(char16* text) override
    {
        const std::string number = std::to_string(value.load());
        for (size_t i = 0; i < number.size(); ++i)
            text[i] = char16(number[i]);
        text[number.size()] = 0;
        return kResultOk;
    }
    tresult fromString(const char16*) override { return kResultOk; }
    int32 getIntValue() override { return value; }
    // Stores the value as given: keeping to getIntMin and getIntMax is up to the caller, and the
    // linked controller is not told.
    tresult editValue(int32 v) override
    {
        value = v;
        return kResultOk;
    }
    int32 getIntMin() override { return 0; }
    int32 getIntMax() override { return max; }
    // There is one slot: a later link replaces the earlier one, and removeController empties it
    // whichever controller it is given.
    tresult addController(IPlugController* controller) override
    {
        linked = controller;
        return kResultOk;
    }
    tresult removeController(IPlugController*) override
    {
        linked = nullptr;
        return kResultOk;
    }

    std::atomic<int32> value;
    int32 max;
    std::atomic<IPlugController*> linked{nullptr};
};

// The names here must match the strings compared in the code below: "Gain" and "Bypass" in the
// main controller, "Filter" in getSubController, "Cutoff" in the filter's controller, "Stereo" in
// testCondition, "Editor" in getDescription and "face.png" in readFile. The three Bypass switches
// resolve to one parameter. "Name" is known to neither controller, so looking it up gives
// kResultFalse.
const char* const kDescribedXml =
    "<skin><resources><bitmap name='face' path='face.png'/></resources><templates>"
    "<template name='Editor' size='0,0,240,120'>"
    "<knob name='Gain' size='10,10,40,40'/>"
    "<switch name='Bypass' title='Bypass' style='push' size='60,10,80,20'/>"
    "<text name='Name' size='60,40,100,18'/>"
    "<switch name='Bypass' style='onoff' bitmap='face' size='160,10,20,20'/>"
    "<variant condition='Stereo'><switch name='Bypass' title='Stereo' style='push' size='60,70,80,20'/></variant>"
    "<controller name='Filter'><knob name='Cutoff' size='180,60,40,40'/></controller>"
    "</template></templates></skin>";

// A 2 x 1 PNG (orange, blue), the file the description's bitmap names.
const unsigned char kDescribedPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x40, 0xE8, 0xDD, 0x00, 0x00, 0x00,
    0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xDF, 0xC0, 0xC0, 0xE0, 0x70, 0x00, 0x00, 0x09, 0xC1,
    0x02, 0x80, 0xC8, 0x3B, 0xF9, 0xDB, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Serves both as the main controller and as the nested filter controller. The two differ in their
// data: the filter has neither a sub-controller nor a second parameter.
class DescribedController final : public IPlugController, public IPlugConditionTest, public IPlugSubControllerProvider
{
public:
    DescribedController(DescribedParameter* first, const char* firstName, DescribedController* sub)
        : first(first), firstName(firstName), sub(sub)
    {
    }
    // The sub-controller interface is granted only when there is one to give, so asking the filter
    // for it ends in kNoInterface. The casts matter because each base has its own address within
    // the object.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (describedIs(iid, kIPlugControllerIid))
            *obj = static_cast<IPlugController*>(this);
        else if (describedIs(iid, IPlugConditionTest::iid))
            *obj = static_cast<IPlugConditionTest*>(this);
        else if (sub && describedIs(iid, IPlugSubControllerProvider::iid))
            *obj = static_cast<IPlugSubControllerProvider*>(this);
        else
            *obj = nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Names are compared exactly, case included. An unknown or null name leaves a null parameter
    // and returns kResultFalse; so does "Bypass" on the filter, whose second parameter stays null.
    tresult getParameter(const char8* name, IParameter** parameter) override
    {
        *parameter = nullptr;
        if (name && std::strcmp(name, firstName) == 0) *parameter = first;
        if (name && second && std::strcmp(name, "Bypass") == 0) *parameter = second;
        return *parameter ? kResultOk : kResultFalse;
    }
    tresult valueChanged(IValue2*, int32) override { return kResultOk; }
    tresult testCondition(const char8* name) override
    {
        return name && std::strcmp(name, "Stereo") == 0 ? kResultOk : kResultFalse;
    }
    tresult getSubController(const char8* name, FUnknown** controller) override
    {
        // On refusal the output pointer is left as it was, so the caller must go by the result.
        if (!name || std::strcmp(name, "Filter") != 0) return kResultFalse;
        *controller = static_cast<IPlugController*>(sub);
        return kResultOk;
    }

    DescribedParameter* first;
    const char* firstName;
    DescribedParameter* second = nullptr;
    DescribedController* sub;
};

class DescribedPlugIn final : public IPlugGuiDescription, public IPlugFileAccess
{
public:
    // The constructor body runs after the member initialisers, so the null default of second
    // cannot overwrite this pointer.
    DescribedPlugIn() { controller.second = &bypass; }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (describedIs(iid, IPlugGuiDescription::iid))
            *obj = static_cast<IPlugGuiDescription*>(this);
        else if (describedIs(iid, IPlugFileAccess::iid))
            *obj = static_cast<IPlugFileAccess*>(this);
        else
            *obj = nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getController(const char8*, FUnknown** out) override
    {
        *out = static_cast<IPlugController*>(&controller);
        return kResultOk;
    }
    // Meant to be called twice: with a null xml it reports the length, then with a buffer it
    // copies the text. The view name is ignored, so any name gets the same template. The template
    // buffer needs room for "Editor" and its zero.
    tresult getDescription(const char8*, char8* templateName, char8* xml, int32* size) override
    {
        if (templateName) std::strcpy(templateName, "Editor");
        const size_t length = std::strlen(kDescribedXml);
        if (!xml)
        {
            if (size) *size = int32(length);
            return kResultOk;
        }
        // Copies the characters without a terminating zero; the length reported by the first call
        // marks the end.
        std::memcpy(xml, kDescribedXml, length);
        return kResultOk;
    }
    tresult reservedFileAccessSlot0() override { return kResultFalse; }
    tresult reservedFileAccessSlot1() override { return kResultFalse; }
    tresult readFile(const char8* path, void* buffer, int32* size) override
    {
        // Counts every call, refused ones and size queries included. Asking for the size and then
        // reading the image adds two.
        ++fileReads;
        // The file name may stand anywhere in the path, so a path with folders in front of it is
        // accepted too.
        if (!path || !size || !std::strstr(path, "face.png")) return kResultFalse;
        if (!buffer)
        {
            *size = int32(sizeof(kDescribedPng));
            return kResultOk;
        }
        // On input size is the buffer's capacity, on output the bytes written. A short buffer is
        // refused outright rather than filled in part.
        if (*size < int32(sizeof(kDescribedPng))) return kResultFalse;
        std::memcpy(buffer, kDescribedPng, sizeof(kDescribedPng));
        *size = int32(sizeof(kDescribedPng));
        return kResultOk;
    }

    // Declared before the controllers that point at them, so parameters are built first and
    // destroyed last; filter precedes controller for the same reason.
    DescribedParameter gain{20, 100};
    DescribedParameter bypass{0, 1};
    DescribedParameter cutoff{64, 127};
    DescribedController filter{&cutoff, "Cutoff", nullptr};
    DescribedController controller{&gain, "Gain", &filter};
    std::atomic<int> fileReads{0};
};

// An old-generation editor view the host frames.
class ProvidedEditor final : public IPlugView2Obsolete
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (describedIs(iid, IPlugViewObsolete::iid) || describedIs(iid, IPlugView2Obsolete::iid))
        {
            // Unlike the static objects above, the view is counted, so each granted interface is a
            // reference the caller must release. One pointer answers both view identifiers.
            addRef();
            *obj = static_cast<IPlugView2Obsolete*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const int left = --references;
        if (left == 0) delete this;
        return uint32(left);
    }
    tresult attachTo(void*) override { return kResultOk; }
    tresult detach() override { return kResultOk; }
    tresult idle() override { return kResultOk; }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(int32, int32, int32) override { return kResultFalse; }
    tresult onSize(ViewRect*) override { return kResultOk; }
    tresult onFocus(uint8) override { return kResultOk; }
    // Gives the same 150 by 90 rectangle as getViewSize, so the size announced before creation
    // agrees with the view's own.
    tresult getSize(ViewRect* size) override
    {
        *size = ViewRect{0, 0, 150, 90};
        return kResultOk;
    }
    tresult setPlugFrame(IPlugFrameObsolete*) override { return kResultOk; }
    tresult onKeyUp(int32, int32, int32) override { return kResultFalse; }

    // Starts at one: that first reference belongs to whoever called createView.
    std::atomic<int> references{1};
};

class ProvidedPlugIn final : public IPlugViewProvider
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = describedIs(iid, IPlugViewProvider::iid) ? static_cast<IPlugViewProvider*>(this) : nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getViewSize(const char8*, ViewRect* size) override
    {
        *size = ViewRect{0, 0, 150, 90};
        return kResultOk;
    }
    // Makes a new view on each call, whatever the name or rectangle, and passes its first
    // reference to the caller.
    tresult createView(const char8*, ViewRect*, FUnknown** view) override
    {
        *view = static_cast<IPlugView2Obsolete*>(new ProvidedEditor);
        return kResultOk;
    }
};

DescribedPlugIn gDescribedPlugIn;
ProvidedPlugIn gProvidedPlugIn;

} // namespace

extern "C"
{
    // The module's plug-in objects; they live as long as the module.
    __attribute__((visibility("default"))) FUnknown* QvDescribedPlugIn()
    {
        // The object has two interface bases, so the cast names the one through which it is
        // returned as FUnknown.
        return static_cast<IPlugGuiDescription*>(&gDescribedPlugIn);
    }
    __attribute__((visibility("default"))) FUnknown* QvProvidedPlugIn()
    {
        return static_cast<IPlugViewProvider*>(&gProvidedPlugIn);
    }
    // Sets "Gain" on a thread of the module's own and tells the linked
    // controller there; returns when that thread is done.
    __attribute__((visibility("default"))) void QvDescribedChangeGain(int32 value)
    {
        // The join makes the change and the notification complete before the caller goes on. A
        // valueChanged that waited for the calling thread would therefore never finish.
        std::thread([value] {
            gDescribedPlugIn.gain.value = value;
            // The link is loaded once into a local, so the null test and the call use the same
            // pointer even if it is cleared in between.
            if (IPlugController* linked = gDescribedPlugIn.gain.linked) linked->valueChanged(nullptr, 0);
        }).join();
    }
    __attribute__((visibility("default"))) int QvDescribedFileReads()
    {
        return gDescribedPlugIn.fileReads;
    }
}
