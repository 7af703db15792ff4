// A plug-in module for the preset tests, built on our own interface headers:
// one gain parameter whose value is the component's whole state, a program
// list 'FXPL' of factory programs whose data is the gain of each, and a
// controller with a state of its own (a 4-byte zoom) and, unless
// QEB_NO_KNOB_MODE, the knob-mode interface. The vendor "A.B Audio" and the
// class name "My.Preset" carry dots, as preset folders must cope with.
//
// Variants: QEB_PROGRAMS=n (the program count, 3 otherwise),
// QEB_NO_KNOB_MODE. Class identifiers come from the bundle's name as in
// testeffect.cpp, so that tests copy the module under names of their own.

#include "audio/plugins/interface/qebpluginhelpers.h"
#include "base/components/ipluginfactory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

#ifndef QEB_PROGRAMS
#define QEB_PROGRAMS 3
#endif

namespace
{

// The factory answers to these three identifiers besides kFUnknownIid. They must stay equal to
// what a host asks for, or its query ends in kNoInterface.
constexpr FUID kFactoryIid = FUID::fromHex("63810B8F2D024E1181D4755C3FEABA00");
constexpr FUID kFactoryExIid = FUID::fromHex("E84AC597299C47D1957D1668FD31B532");
constexpr FUID kFactory16Iid = FUID::fromHex("C23E46FC425E47BD9836C7364B67D272");
// The processor's program data calls and the controller's list description both use this one id,
// which is how a program's title and its data are matched.
constexpr int32 kListFXPL = 0x4658504C;
constexpr const char* kProgramNames[] = {"Warm", "Bright", "Dark", "Soft", "Loud"};
constexpr int32 kProgramCount = QEB_PROGRAMS;
// Titles are read from kProgramNames by index, so the count must not pass the five names there. A
// larger QEB_PROGRAMS stops the build instead of reading past the array.
static_assert(kProgramCount >= 1 && kProgramCount <= 5, "five programs at most");

// Derives a program's gain from its index, so no table is needed: index 0 ("Warm") gives 0.25,
// index 2 ("Dark") 0.75 and index 4 ("Loud") 1.25.
float programGain(int32 index)
{
    return 0.25f * static_cast<float>(index + 1);
}

// Finds the name of the module file this code was loaded from, by asking dladdr about the
// function's own address. A copy under another file name therefore gets another name, and with it
// other class identifiers and environment keys.
const char* bundleName()
{
    static char name[256];
    // An empty first character means the name is not worked out yet. The "Unknown" fallback below
    // is not stored, so a later call tries again.
    if (name[0]) return name;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&bundleName), &info) || !info.dli_fname) return "Unknown";
    const char* file = std::strrchr(info.dli_fname, '/');
    std::snprintf(name, sizeof(name), "%s", file ? file + 1 : info.dli_fname);
    const size_t length = std::strlen(name);
    // Cuts the ending in place: "abc.so" becomes "abc". A name of three characters or fewer is
    // left whole, so the result cannot become empty here.
    if (length > 3 && std::strcmp(name + length - 3, ".so") == 0) name[length - 3] = 0;
    return name;
}

// Hashes the bundle name into the first two words and puts the index in the last, so the component
// (0) and the controller (1) of one bundle differ only in that last word. The factory and
// setControllerClass must both go through this function to agree.
FUID classId(int32 index)
{
    uint64 hash = 14695981039346656037ull;
    for (const char* c = bundleName(); *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return FUID(static_cast<uint32>(hash >> 32), static_cast<uint32>(hash), 0x51454233,
                static_cast<uint32>(index));
}

// What the stream tells of the preset file, kept in the environment under
// "QEB_PRESET_SOURCE_<bundle>" as "<file name>|<vendor attribute>".
void noteSource(IBStream* stream)
{
    // A stream without attributes is no error: the function returns and leaves the variable in the
    // environment as it was.
    IStreamAttributes* attributes = nullptr;
    if (!stream ||
        stream->queryInterface(IStreamAttributes::iid.toTUID(), reinterpret_cast<void**>(&attributes)) !=
            kResultOk ||
        !attributes)
        return;
    String128 name{};
    char16 vendor[128] = {};
    // Zero-filled, so the text is terminated wherever the copying stops. At most 127 name
    // characters, the bar and 127 vendor characters are written, which is 255 of 300.
    char text[300] = {};
    size_t length = 0;
    if (attributes->sourceName(name) == kResultOk)
        for (int32 i = 0; name[i] && i < 127 && length < 140; ++i)
            text[length++] = static_cast<char>(name[i]);
    // The bar is written even when the name could not be read, so a test can split the text at it
    // and find an empty part on either side.
    text[length++] = '|';
    if (IAttributeList* list = attributes->streamAttributes();
        list && list->getText("PlugInVendor", vendor, sizeof(vendor)) == kResultOk)
        for (int32 i = 0; vendor[i] && i < 127 && length < 290; ++i)
            text[length++] = static_cast<char>(vendor[i]);
    // Released only after the list has been read, since the list was obtained from this object.
    attributes->release();
    char key[320];
    std::snprintf(key, sizeof(key), "QEB_PRESET_SOURCE_%s", bundleName());
    // The last argument makes a later load or save replace the earlier note, so a test sees the
    // latest stream only.
    setenv(key, text, 1);
}

// Reads four bytes in the machine's own byte order. A null stream, a failed read or a short read
// gives false. Callers read into a local variable and store it only on success, so a bad stream
// leaves their state alone.
bool readFloat(IBStream* stream, float& value)
{
    int32 read = 0;
    return stream && stream->read(&value, 4, &read) == kResultOk && read == 4;
}

// The counterpart of readFloat: a partial write counts as failure too.
bool writeFloat(IBStream* stream, float value)
{
    int32 written = 0;
    return stream && stream->write(&value, 4, &written) == kResultOk && written == 4;
}

void copyText(String128 field, const char* text)
{
    // The size is taken from the type because the parameter is really a pointer, whose own size
    // would clear only the first few bytes. The clearing also supplies the terminator, as the loop
    // fills 127 places at most.
    std::memset(field, 0, sizeof(String128));
    for (int32 i = 0; text[i] && i < 127; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

// The audio side of the module. Its gain is changed by loadState and setProgramData, and saveState
// writes it; the audio itself is left untouched.
class PresetProcessor : public AudioEffect, public IProgramDataAccess
{
public:
    PresetProcessor()
    {
        addAudioInput(u"Stereo In", 3);
        addAudioOutput(u"Stereo Out", 3);
        // Index 1 is the identifier under which the factory creates PresetController, so a host
        // can find the controller from the component.
        setControllerClass(classId(1));
    }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, IProgramDataAccess::iid))
        {
            // The caller receives a counted reference. The cast matters with two base classes,
            // because the IProgramDataAccess part may lie at another address than the object
            // itself.
            addRef();
            *obj = static_cast<IProgramDataAccess*>(this);
            return kResultOk;
        }
        return AudioEffect::queryInterface(iid, obj);
    }
    // Overriding these two once serves both bases, so that a call through either interface changes
    // the same count.
    uint32 addRef() override { return AudioEffect::addRef(); }
    uint32 release() override { return AudioEffect::release(); }

    tresult loadState(IBStream* stream) override
    {
        // Noted before the value is read, so the source is recorded even when the state turns out
        // to be too short.
        noteSource(stream);
        float value = 0.0f;
        // On failure the gain keeps its former value.
        if (!readFloat(stream, value)) return kResultFalse;
        gain = value;
        return kResultOk;
    }
    tresult saveState(IBStream* stream) override
    {
        noteSource(stream);
        return writeFloat(stream, gain) ? kResultOk : kResultFalse;
    }
    // Does nothing with the buffers or the parameter changes, so a gain sent as a parameter change
    // does not reach the saved state.
    tresult process(ProcessData&) QUIVRA_NONBLOCKING override { return kResultOk; }

    tresult programDataSupported(int32 listId) override
    {
        return listId == kListFXPL ? kResultOk : kResultFalse;
    }
    // Index -1 is the whole bank: one gain per program, the first applied.
    tresult getProgramData(int32 listId, int32 index, IBStream* data) override
    {
        // Reading takes single programs only, 0 to kProgramCount - 1. The data comes from
        // programGain and not from the current gain, so it stays the same whatever was set before.
        if (listId != kListFXPL || index < 0 || index >= kProgramCount) return kResultFalse;
        return writeFloat(data, programGain(index)) ? kResultOk : kResultFalse;
    }
    tresult setProgramData(int32 listId, int32 index, IBStream* data) override
    {
        // Here -1 is allowed as well. For a bank only the first four bytes are read: a stream of
        // 0.25, 0.5, 0.75 sets the gain to 0.25.
        if (listId != kListFXPL || index < -1 || index >= kProgramCount) return kResultFalse;
        float value = 0.0f;
        if (!readFloat(data, value)) return kResultFalse;
        // Applies the value to the running gain only. The factory program at this index is not
        // changed, and getProgramData still gives its old data.
        gain = value;
        return kResultOk;
    }

private:
    // The same start value as the controller's "Gain" default, so both sides agree before any
    // state is loaded.
    float gain = 1.0f;
};

// The edit side: parameter 0 mirrors the component's gain, while the zoom is stored through the
// controller state calls alone.
class PresetController : public EditControllerEx1
#ifndef QEB_NO_KNOB_MODE
    ,
                         public IKnobMode
#endif
{
public:
    tresult initialize(FUnknown* context) override
    {
        const tresult result = EditControllerEx1::initialize(context);
        // Only the gain is registered. Parameter 1000 is answered by the overrides below and is
        // not added here.
        addParameter(u"Gain", u"", 0, 1.0, ParameterInfo::kCanAutomate, 0);
        return result;
    }
#ifndef QEB_NO_KNOB_MODE
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, IKnobMode::iid))
        {
            // As in the processor, the reference is counted before the adjusted pointer is handed
            // out.
            addRef();
            *obj = static_cast<IKnobMode*>(this);
            return kResultOk;
        }
        return EditControllerEx1::queryInterface(iid, obj);
    }
    uint32 addRef() override
    {
        return EditControllerEx1::addRef();
    }
    uint32 release() override
    {
        return EditControllerEx1::release();
    }
    tresult setKnobMode(int32) override
    {
        return kResultOk;
    }
#endif

    tresult syncFromComponentState(IBStream* stream) override
    {
        float value = 0.0f;
        if (!readFloat(stream, value)) return kResultFalse;
        // The state is the raw gain, used directly as the parameter's value. Id 0 passes through
        // the override below to the base class.
        setParameterValue(0, value);
        return kResultOk;
    }
    // The zoom is the controller's own state; parameter 1000 shows it to
    // the tests through getParameterValue.
    tresult loadControllerState(IBStream* stream) override
    {
        float value = 0.0f;
        if (!readFloat(stream, value)) return kResultFalse;
        // Set only after a full read, so a short stream keeps the old zoom.
        zoom = value;
        return kResultOk;
    }
    tresult saveControllerState(IBStream* stream) override
    {
        return writeFloat(stream, zoom) ? kResultOk : kResultFalse;
    }
    ParamValue getParameterValue(ParamID id) override
    {
        return id == 1000 ? zoom : EditControllerEx1::getParameterValue(id);
    }
    tresult setParameterValue(ParamID id, ParamValue value) override
    {
        // Every id but 1000 belongs to the base class. The zoom is held as a float, so a value set
        // here loses precision beyond that.
        if (id != 1000) return EditControllerEx1::setParameterValue(id, value);
        zoom = static_cast<float>(value);
        return kResultOk;
    }

    int32 countProgramLists() override
    {
        return 1;
    }
    tresult describeProgramList(int32 index, ProgramListInfo& info) override
    {
        if (index != 0) return kResultFalse;
        // Must be the id that programDataSupported accepts, or a host could list the programs
        // without getting at their data.
        info.id = kListFXPL;
        copyText(info.name, "Factory");
        info.programCount = kProgramCount;
        return kResultOk;
    }
    tresult getProgramTitle(int32 listId, int32 index, String128 name) override
    {
        // The same range as getProgramData, so each title has data: index 1 gives "Bright" and a
        // gain of 0.5.
        if (listId != kListFXPL || index < 0 || index >= kProgramCount) return kResultFalse;
        copyText(name, kProgramNames[index]);
        return kResultOk;
    }

private:
    float zoom = 1.0f;
};

void copy8(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    // Copies at most size - 1 characters, so the last byte stays zero and long text is cut. The
    // size must be at least 1.
    std::strncpy(field, text, size - 1);
}

// The size counts characters, not bytes, which is why callers pass 64 instead of sizeof. Each byte
// is widened by itself, so the text should be plain ASCII.
void copy16(char16* field, size_t size, const char* text)
{
    std::memset(field, 0, size * sizeof(char16));
    for (size_t i = 0; i + 1 < size && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

const char* className(int32 index)
{
    return index == 0 ? "My.Preset" : "My.Preset Controller";
}
const char* category(int32 index)
{
    return index == 0 ? "Audio Module Class" : "Component Controller Class";
}

// Describes and creates the two classes. The single instance is a global, so its reference counts
// are fixed numbers and release deletes nothing.
class Factory : public IPluginFactory16
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        const bool answers = sameIid(iid, kFUnknownIid) || sameIid(iid, kFactoryIid) ||
                             sameIid(iid, kFactoryExIid) || sameIid(iid, kFactory16Iid);
        *obj = answers ? this : nullptr;
        return answers ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    tresult getFactoryInfo(PluginFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        copy8(info->vendor, sizeof(info->vendor), "A.B Audio");
        info->flags = PluginFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() override { return 2; }
    tresult getClassInfo(int32 index, PluginClassInfo* info) override
    {
        if (index < 0 || index >= 2) return kResultFalse;
        // Cleared first, so that fields not set below read as zero or as empty text.
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId(index).toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), category(index));
        copy8(info->name, sizeof(info->name), className(index));
        return kResultOk;
    }
    tresult getClassInfoEx(int32 index, PluginClassInfoEx* info) override
    {
        if (index < 0 || index >= 2) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId(index).toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), category(index));
        copy8(info->name, sizeof(info->name), className(index));
        copy8(info->subCategories, sizeof(info->subCategories), "Fx");
        copy8(info->vendor, sizeof(info->vendor), "A.B Audio");
        copy8(info->version, sizeof(info->version), "1.0");
        return kResultOk;
    }
    tresult getClassInfo16(int32 index, PluginClassInfo16* info) override
    {
        if (index < 0 || index >= 2) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId(index).toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), category(index));
        copy16(info->name, 64, className(index));
        copy8(info->subCategories, sizeof(info->subCategories), "Fx");
        copy16(info->vendor, 64, "A.B Audio");
        copy16(info->version, 64, "1.0");
        return kResultOk;
    }
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override
    {
        *obj = nullptr;
        FUnknown* object = nullptr;
        // The two identifiers differ in their last word, so at most one of these lines creates an
        // object. The cast picks one path to FUnknown, which the object has through several bases.
        if (sameIid(cid, classId(0).toTUID())) object = static_cast<IComponent*>(new PresetProcessor);
        if (sameIid(cid, classId(1).toTUID())) object = static_cast<IEditController*>(new PresetController);
        if (!object) return kResultFalse;
        const tresult result = object->queryInterface(iid, obj);
        // Gives up the creating reference. After a successful query the caller's reference keeps
        // the object alive; after a refused one the object goes away here.
        object->release();
        return result;
    }
    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

Factory gFactory;

} // namespace

extern "C"
{
    // C linkage and default visibility let a host look the three entry points up by their plain
    // names. There is nothing to set up, so the argument is ignored.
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
        // Each call returns the same global object, with nothing allocated.
        return &gFactory;
    }
}
