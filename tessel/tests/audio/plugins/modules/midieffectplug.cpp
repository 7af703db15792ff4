// A MIDI effect plug-in module for the MIDI plug-in hosting tests, built only
// on the plug-in headers. Its one class, of "Midi Module Class", is named
// after the bundle (so a test copies the module under a name of its own and
// finds it by that name); the class identifier comes from the name as with
// the gain module.
//
// Every note it is handed goes out moved by its parameter "Transpose"
// (-24..24), an immediate event at once and any other in time order. With "Echo" (0..3) set to 1 it
// also sends each note to the plug-in port; with 2, every process call moves
// "Transpose" one up itself and tells its listeners, as a plug-in that
// changes its own parameter while it plays; 3 does the same and keeps no log
// (for the tests on several threads). Each call it takes is otherwise
// appended to the environment variable "QVMIDI_LOG_<bundle>" ("start 0;take
// 144 60 0;process 0 480;"), and initialize fails while "QVMIDI_FAIL_<bundle>"
// is set. It describes two views in the host's GUI language: "editor", a
// knob on "Transpose", and "inspector", a knob on "Echo".

#include "audio/plugins/interface/qebmidieffect.h"
#include "base/components/ipluginfactory.h"
#include "base/plugins/fplugstate.h"
#include "gui/pluginhost/iplugbinding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// The exported factory offers a single class and creates a MidiPlug for it, which is at once
// effect, parameter list, controller and GUI description under one reference count. Between
// initialize and terminate it holds the host's accessor, through which takeEvent copies, changes
// and sends events. The parameters steer this: Transpose shifts notes, Echo selects the extra
// behaviour. Most calls append to a log kept in the process environment, under a key made from the
// bundle name. The quiet flag is shared by the whole module, so setting Echo on one instance
// affects the logging of them all.
constexpr FUID kFactoryIid = FUID::fromHex("63810B8F2D024E1181D4755C3FEABA00");
constexpr FUID kFactoryExIid = FUID::fromHex("E84AC597299C47D1957D1668FD31B532");
constexpr FUID kFactory16Iid = FUID::fromHex("C23E46FC425E47BD9836C7364B67D272");
constexpr FUID kRootIid = FUID::fromHex("0000000000000000C000000000000046");

bool same(const void* a, const FUID& b)
{
    return std::memcmp(a, b.toTUID(), 16) == 0;
}

// Asks the loader which file contains this very function, then drops the folders and a trailing
// ".so": "/tmp/Shift.so" gives "Shift". The first character of the static buffer doubles as the
// mark that it is filled. When the lookup fails, "Unknown" is returned without being stored, so
// the next call tries again.
const char* bundleName()
{
    static char name[256];
    if (name[0]) return name;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&bundleName), &info) || !info.dli_fname) return "Unknown";
    const char* file = std::strrchr(info.dli_fname, '/');
    std::snprintf(name, sizeof(name), "%s", file ? file + 1 : info.dli_fname);
    const size_t length = std::strlen(name);
    // The length test keeps a file called just ".so" from ending up with an empty name, which
    // would also read as not yet filled.
    if (length > 3 && std::strcmp(name + length - 3, ".so") == 0) name[length - 3] = 0;
    return name;
}

// Hashes the bundle name byte by byte, the product wrapping at 64 bits, and puts the upper and
// lower halves into the first two words. The same name always gives the same identifier, which
// createInstance relies on when it compares against what getClassInfo reported.
FUID classId()
{
    uint64 hash = 14695981039346656037ull;
    for (const char* c = bundleName(); *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return FUID(static_cast<uint32>(hash >> 32), static_cast<uint32>(hash), 0x51454233, 0);
}

// Off while "Echo" is 3.
std::atomic<bool> gQuiet{false};

// Reads the log, appends the entry and a semicolon, and writes it all back: "start 0;" followed by
// "stop 480" becomes "start 0;stop 480;". Nothing locks these steps, so it counts on calls coming
// one at a time unless the quiet flag is set.
void note(const std::string& entry)
{
    if (gQuiet.load()) return;
    const std::string key = std::string("QVMIDI_LOG_") + bundleName();
    const char* before = std::getenv(key.c_str());
    // The old text is copied into a string before setenv replaces the variable, since the pointer
    // from getenv may not outlive that.
    const std::string text = (before ? before : "") + entry + ";";
    setenv(key.c_str(), text.c_str(), 1);
}

// Clearing the field first and copying at most size - 1 bytes guarantees a closing zero; longer
// text is cut.
void copyText(char8* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

// Here size counts characters, not bytes, so a sizeof of the field would be twice too large. Going
// through unsigned char keeps bytes above 127 from turning into sign-extended values.
void copyText16(char16* field, size_t size, const char* text)
{
    std::memset(field, 0, size * sizeof(char16));
    for (size_t i = 0; i + 1 < size && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

// A value kept within low..high, with a list of controllers to tell when it changes. It is a
// member of MidiPlug, so pointers to it are valid only while that object lives.
class Parameter final : public IPlugParameter, public IParameterControllerLink
{
public:
    Parameter(const char* name, int32 low, int32 high, int32 initial, int32 index)
        : name(name), low(low), high(high), value(initial), index(index)
    {
    }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, kRootIid) || same(iid, kIParameterIid))
            *obj = static_cast<IPlugParameter*>(this);
        else if (same(iid, IParameterControllerLink::iid))
            *obj = static_cast<IParameterControllerLink*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    // Owned by the plug-in.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    tresult toString(char16* text) override
    {
        // Clears and fills 128 characters, so the caller's buffer must be at least that long,
        // however short the number.
        copyText16(text, 128, std::to_string(value.load()).c_str());
        return kResultOk;
    }
    tresult fromString(const char16*) override { return kResultFalse; }
    int32 getValue() override { return value.load(); }
    // Bounds the wanted value, stores it, and tells the controllers on the calling thread if it
    // changed. Setting Echo to 7 stores 3. The list is walked in place, so a controller must not
    // link or unlink from within valueChanged.
    tresult setValue(int32 wanted) override
    {
        const int32 bounded = wanted < low ? low : wanted > high ? high : wanted;
        // Done before the early return and the notifications, so the log is already silent or open
        // again when controllers hear of the change.
        if (name == "Echo") gQuiet.store(bounded == 3);
        // The exchange stores the new value and yields the old one in a single step. With
        // Transpose at 24, a request for 25 is bounded to 24, equals the old value and notifies no
        // one.
        if (bounded == value.exchange(bounded)) return kResultOk;
        // No value object is passed; the index tells which parameter changed, 0 for Transpose and
        // 1 for Echo.
        for (IPlugController* controller : controllers)
            controller->valueChanged(nullptr, index);
        return kResultOk;
    }
    int32 getMin() override { return low; }
    int32 getMax() override { return high; }

    tresult addController(IPlugController* controller) override
    {
        controllers.push_back(controller);
        note("link " + name);
        return kResultOk;
    }
    tresult removeController(IPlugController* controller) override
    {
        // Removes one entry per call, so a controller linked twice must be unlinked twice. An
        // unknown one is refused and leaves no log entry.
        for (size_t i = 0; i < controllers.size(); ++i)
            if (controllers[i] == controller)
            {
                controllers.erase(controllers.begin() + static_cast<long>(i));
                note("unlink " + name);
                return kResultOk;
            }
        return kResultFalse;
    }

    std::string name;
    int32 low;
    int32 high;
    std::atomic<int32> value;
    int32 index;
    std::vector<IPlugController*> controllers;
};

// Both templates travel in one text, and getDescription picks between them by template name. The
// knob names must equal the parameter names, which getParameter compares exactly.
const char* const kMidiPlugXml = "<skin><templates>"
                                 "<template name='Editor' size='0,0,120,60'>"
                                 "<knob name='Transpose' size='10,10,40,40'/></template>"
                                 "<template name='Inspector' size='0,0,120,60'>"
                                 "<knob name='Echo' size='10,10,40,40'/></template>"
                                 "</templates></skin>";

class MidiPlug final : public IMidiEffect,
                       public IPlugParameterList,
                       public IPlugController,
                       public IPlugGuiDescription
{
public:
    // Each identifier is answered with the matching base, as the four bases lie at different
    // addresses. The root identifier goes to IMidiEffect every time, so comparing root pointers
    // shows whether two interfaces belong to one object.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, kRootIid) || same(iid, IMidiEffect::iid))
            *obj = static_cast<IMidiEffect*>(this);
        else if (same(iid, kIPlugObjectIid))
            *obj = static_cast<IPlugParameterList*>(this);
        else if (same(iid, kIPlugControllerIid))
            *obj = static_cast<IPlugController*>(this);
        else if (same(iid, kIPlugGuiDescriptionIid))
            *obj = static_cast<IPlugGuiDescription*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override
    {
        const int left = --references;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }

    // ----- IMidiEffect -----
    tresult initialize(IMEAccessor3* given) override
    {
        // Tested before the accessor is stored, so a failed start holds no reference and writes no
        // log entry.
        if (std::getenv((std::string("QVMIDI_FAIL_") + bundleName()).c_str())) return kResultFalse;
        accessor = given;
        accessor->addRef();
        note("initialize");
        return kResultOk;
    }
    tresult terminate() override
    {
        note("terminate");
        // The null test allows terminate after a failed initialize or a second time. Once the
        // accessor is cleared, takeEvent refuses events.
        if (accessor) accessor->release();
        accessor = nullptr;
        return kResultOk;
    }
    tresult getInformation(MEPlugInfo* info) override
    {
        // The caller must set size beforehand; a structure declared smaller than 8 is refused
        // before its flags are written.
        if (!info || info->size < 8) return kResultFalse;
        info->flags = MEPlugInfo::kHasEditor | MEPlugInfo::kHasInspector;
        return kResultOk;
    }
    tresult setSlotKind(int32 kind) override
    {
        note("slot " + std::to_string(kind));
        return kResultOk;
    }
    // Works on a copy, so the host's event stays as it came. The log shows the incoming pitch:
    // with Transpose at 5, a note 60 is logged as "take 144 60 0" and goes out as 65. Events other
    // than note on and note off are passed along unchanged.
    tresult takeEvent(IMEEvent* event) override
    {
        if (!accessor) return kResultFalse;
        const int32 status = accessor->getStatus(event);
        // Quiet, it allocates nothing here.
        if (!gQuiet.load())
            note("take " + std::to_string(status) + " " + std::to_string(accessor->getData1(event)) + " " +
                 std::to_string(accessor->getTime(event)) + (accessor->isImmediate(event) ? " now" : ""));
        IMEEvent* copy = accessor->copyEvent(event);
        if (!copy) return kResultFalse;
        if (status == 0x90 || status == 0x80)
        {
            accessor->setData1(copy, accessor->getData1(copy) + transpose.getValue());
            // Copied after the shift, so the port receives the moved note as well. If this second
            // copy fails, the note still goes out the normal way.
            if (echo.getValue() == 1)
                if (IMEEvent* again = accessor->copyEvent(copy)) accessor->sendToPlugInPort(again);
        }
        if (accessor->isImmediate(copy))
            accessor->sendEventNow(copy);
        else
            accessor->sendEventLater(copy);
        // Releases this method's own copy once it has been sent, whether at once or in time order.
        accessor->releaseEvent(copy);
        return kResultOk;
    }
    tresult process(int32 from, int32 to, bool immediate) override
    {
        // The flag is tested here as well as in note, since otherwise the strings would be built
        // before note could drop them.
        if (!gQuiet.load())
            note("process " + std::to_string(from) + " " + std::to_string(to) + (immediate ? " now" : ""));
        // Starting from 0, the 24th call reaches the upper bound of 24; later calls change nothing
        // and notify no one.
        if (echo.getValue() >= 2) transpose.setValue(transpose.getValue() + 1);
        return kResultOk;
    }
    tresult locate(int32 position) override
    {
        note("locate " + std::to_string(position));
        return kResultOk;
    }
    tresult cycle(int32 start, int32 length) override
    {
        note("cycle " + std::to_string(start) + " " + std::to_string(length));
        return kResultOk;
    }
    tresult stop(int32 position) override
    {
        note("stop " + std::to_string(position));
        return kResultOk;
    }
    tresult start(int32 position) override
    {
        note("start " + std::to_string(position));
        return kResultOk;
    }

    // ----- IPlugParameterList -----
    tresult reservedSlot3() override { return kResultFalse; }
    tresult reservedSlot4() override { return kResultFalse; }
    int32 getParameterCount() override { return 2; }
    tresult getParameterName(int32 index, char8* name) override
    {
        Parameter* parameter = at(index);
        if (!parameter) return kResultFalse;
        copyText(name, 128, parameter->name.c_str());
        return kResultOk;
    }
    // The pointer is lent without an added reference; an index other than 0 or 1 gives null and
    // kResultFalse.
    tresult getParameterAt(int32 index, IPlugParameter** parameter) override
    {
        *parameter = at(index);
        return *parameter ? kResultOk : kResultFalse;
    }

    // ----- IPlugController: the parameters by name -----
    tresult getParameter(const char8* name, IParameter** parameter) override
    {
        for (Parameter* each : {&transpose, &echo})
            if (name && each->name == name)
            {
                *parameter = static_cast<IPlugParameter*>(each);
                return kResultOk;
            }
        *parameter = nullptr;
        return kResultFalse;
    }
    tresult valueChanged(IValue2*, int32) override { return kResultFalse; }

    // ----- IPlugGuiDescription -----
    tresult getController(const char8*, FUnknown** controller) override
    {
        // The plug-in is its own controller for any view name, and the caller receives a reference
        // to release.
        addRef();
        *controller = static_cast<IPlugController*>(this);
        return kResultOk;
    }
    // View names are lower case and template names capitalised, and both comparisons depend on
    // case. Call it first with a null xml to learn the length, then with a buffer and its capacity
    // in size. Any other view name is refused before anything is written.
    tresult getDescription(const char8* viewName, char8* templateName, char8* xml, int32* size) override
    {
        const bool editor = viewName && std::strcmp(viewName, "editor") == 0;
        if (!editor && !(viewName && std::strcmp(viewName, "inspector") == 0)) return kResultFalse;
        if (templateName) std::strcpy(templateName, editor ? "Editor" : "Inspector");
        const int32 length = static_cast<int32>(std::strlen(kMidiPlugXml));
        if (!xml)
        {
            if (size) *size = length;
            return kResultOk;
        }
        // The capacity needs no room for a terminating zero, because none is copied.
        if (!size || *size < length) return kResultFalse;
        std::memcpy(xml, kMidiPlugXml, size_t(length));
        return kResultOk;
    }

private:
    // The order here must agree with the index given to each parameter below and with
    // getParameterCount.
    Parameter* at(int32 index) { return index == 0 ? &transpose : index == 1 ? &echo : nullptr; }

    std::atomic<int> references{1};
    IMEAccessor3* accessor = nullptr;
    Parameter transpose{"Transpose", -24, 24, 0, 0};
    Parameter echo{"Echo", 0, 3, 0, 1};
};

class Factory : public IPluginFactory16
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        const bool answers = same(iid, kRootIid) || same(iid, kFactoryIid) || same(iid, kFactoryExIid) ||
                             same(iid, kFactory16Iid);
        *obj = answers ? this : nullptr;
        return answers ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    tresult getFactoryInfo(PluginFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        copyText(info->vendor, sizeof(info->vendor), "Quivra MIDI Tests");
        info->flags = PluginFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() override { return 1; }
    tresult getClassInfo(int32 index, PluginClassInfo* info) override
    {
        if (index != 0) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId().toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copyText(info->category, sizeof(info->category), "Midi Module Class");
        copyText(info->name, sizeof(info->name), bundleName());
        return kResultOk;
    }
    tresult getClassInfoEx(int32, PluginClassInfoEx*) override { return kResultFalse; }
    tresult getClassInfo16(int32 index, PluginClassInfo16* info) override
    {
        if (index != 0) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId().toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copyText(info->category, sizeof(info->category), "Midi Module Class");
        copyText16(info->name, 64, bundleName());
        copyText16(info->version, 64, "1.0");
        return kResultOk;
    }
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override
    {
        *obj = nullptr;
        if (!same(cid, classId())) return kResultFalse;
        // The new object starts with one reference. A granted interface raises that to two and the
        // release leaves the caller's one; a refused identifier leaves it at one, so the release
        // deletes the object and obj stays null.
        auto* plug = new MidiPlug;
        const tresult result = static_cast<IMidiEffect*>(plug)->queryInterface(iid, obj);
        plug->release();
        return result;
    }
    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

// Built when the module is loaded and never counted, so GetPluginFactory returns the same object
// on each call and releasing it has no effect.
Factory gFactory;

} // namespace

extern "C"
{
    __attribute__((visibility("default"))) bool bundleEntry(void*)
    {
        return true;
    }
    __attribute__((visibility("default"))) bool bundleExit()
    {
        return true;
    }
    __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
    {
        return &gFactory;
    }
}
