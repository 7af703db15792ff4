// A plug-in module for the scanner tests: one component class, no
// controller, whose buses, latency and failures are chosen at build time
// (see tessel/CMakeLists.txt). As with the gain module, the class identifier
// comes from the bundle's name, so a test copies the module under a name of
// its own. Each initialize counts "PLUGSCAN_INIT_<bundle>" in the
// environment and notes in "PLUGSCAN_MARKED_<bundle>" whether the list file
// named by "PLUGSCAN_LIST" carried a scanning mark at that moment.
//
// Variants: PLUGSCAN_AUX (a main and an auxiliary stereo input),
// PLUGSCAN_OUTPUTS=n (n stereo outputs and no input), PLUGSCAN_NO_SPEAKERS
// (an input without speakers), PLUGSCAN_LATENCY=n, PLUGSCAN_THROWS
// (initialize throws), PLUGSCAN_INIT_FAILS, PLUGSCAN_CATEGORY="...".

#include "audio/plugins/interface/qebpluginhelpers.h"
#include "base/components/ipluginfactory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

#ifndef PLUGSCAN_CATEGORY
// The text reaches a host through getClassInfo16 only, as this factory's getClassInfoEx fails.
#define PLUGSCAN_CATEGORY "Fx"
#endif
#ifndef PLUGSCAN_LATENCY
#define PLUGSCAN_LATENCY 0
#endif

namespace
{

constexpr FUID kFactoryIid = FUID::fromHex("63810B8F2D024E1181D4755C3FEABA00");
constexpr FUID kFactoryExIid = FUID::fromHex("E84AC597299C47D1957D1668FD31B532");
constexpr FUID kFactory16Iid = FUID::fromHex("C23E46FC425E47BD9836C7364B67D272");
constexpr SpeakerArrangement kStereo = 3;

// Takes the name from the path of the loaded file that contains this function, then drops the
// folder and ".so". Both the class identifier and the environment keys depend on it, so it has to
// be the same throughout a run.
const char* bundleName()
{
    static char name[256];
    // A stored name is reused; the "Unknown" fallback is not stored.
    if (name[0]) return name;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&bundleName), &info) || !info.dli_fname) return "Unknown";
    const char* file = std::strrchr(info.dli_fname, '/');
    std::snprintf(name, sizeof(name), "%s", file ? file + 1 : info.dli_fname);
    const size_t length = std::strlen(name);
    if (length > 3 && std::strcmp(name + length - 3, ".so") == 0) name[length - 3] = 0;
    return name;
}

// As the gain module and plugintesting::classIdOf make it.
FUID classId()
{
    // The start value and the multiplier must match those used by a test that computes the
    // identifier. The last word stays 0, since there is one class only.
    uint64 hash = 14695981039346656037ull;
    for (const char* c = bundleName(); *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return FUID(static_cast<uint32>(hash >> 32), static_cast<uint32>(hash), 0x51454233, 0);
}

// Leaves its findings in environment variables, which a test in the same process can read without
// any interface to the plug-in.
void noteInitialize()
{
    char key[320];
    std::snprintf(key, sizeof(key), "PLUGSCAN_INIT_%s", bundleName());
    const char* value = std::getenv(key);
    char number[16];
    // A missing variable counts as 0, so the first call writes "1" and the third "3".
    std::snprintf(number, sizeof(number), "%d", (value ? std::atoi(value) : 0) + 1);
    setenv(key, number, 1);

    // Stays false when no list is named or the file cannot be opened, so "0" also covers these
    // cases.
    bool marked = false;
    if (const char* list = std::getenv("PLUGSCAN_LIST"))
        if (std::FILE* file = std::fopen(list, "rb"))
        {
            // Static to keep 64 KiB off the stack. One byte is held back for the terminator that
            // strstr needs, so a mark beyond the first 65535 bytes is not seen.
            static char text[1 << 16];
            const size_t read = std::fread(text, 1, sizeof(text) - 1, file);
            text[read] = 0;
            marked = std::strstr(text, "Scanning") != nullptr;
            std::fclose(file);
        }
    std::snprintf(key, sizeof(key), "PLUGSCAN_MARKED_%s", bundleName());
    // Replaced at each call, unlike the running count above, so it tells of the latest initialize.
    setenv(key, marked ? "1" : "0", 1);
}

class ScanEffect : public AudioEffect
{
public:
    ScanEffect()
    {
#if defined(PLUGSCAN_OUTPUTS)
        // This variant leaves out the input branch altogether, so PLUGSCAN_AUX and
        // PLUGSCAN_NO_SPEAKERS have no effect with it. A count of 0 gives a component without any
        // audio bus.
        for (int32 i = 0; i < PLUGSCAN_OUTPUTS; ++i)
            addAudioOutput(u"Out", kStereo);
#else
#ifdef PLUGSCAN_NO_SPEAKERS
        // An arrangement of 0 has no speaker bits set: the bus exists but has no channels.
        addAudioInput(u"In", 0);
#else
        addAudioInput(u"In", kStereo);
#endif
#ifdef PLUGSCAN_AUX
        // Added after the main input, so it becomes input bus 1.
        addAudioInput(u"Side", kStereo, kAux, 0);
#endif
        addAudioOutput(u"Out", kStereo);
#endif
    }

    tresult initialize(FUnknown* context) override
    {
        // Has to come before the variants part: an initialize that throws or fails is then still
        // counted, and a test can tell that the class was tried.
        noteInitialize();
#if defined(PLUGSCAN_THROWS)
        (void)context;
        // Leaves through the interface call itself, so the caller must be ready to catch it. The
        // base class is not initialised in this variant.
        throw std::runtime_error("scan me not");
#elif defined(PLUGSCAN_INIT_FAILS)
        (void)context;
        return kResultFalse;
#else
        return AudioEffect::initialize(context);
#endif
    }
    uint32 latencyInSamples() override
    {
        // A reported figure only; nothing in this class delays the audio.
        return PLUGSCAN_LATENCY;
    }
};

void copy8(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    // The last byte is left to the clearing above, so text that is too long is cut but still
    // terminated.
    std::strncpy(field, text, size - 1);
}

// Here the size is a number of characters, so the clearing multiplies it by the width of one.
void copy16(char16* field, size_t size, const char* text)
{
    std::memset(field, 0, size * sizeof(char16));
    for (size_t i = 0; i + 1 < size && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

// Offers a single class at index 0. It is a global object, so the fixed reference counts suffice
// and it is not deleted by release.
class Factory : public IPluginFactory16
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        const bool answers = sameIid(iid, kFUnknownIid) || sameIid(iid, kFactoryIid) ||
                             sameIid(iid, kFactoryExIid) || sameIid(iid, kFactory16Iid);
        *obj = answers ? this : nullptr;
        // All four identifiers are answered with the same pointer. Any other sets it to null, so
        // no stale pointer is left with the caller.
        return answers ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    tresult getFactoryInfo(PluginFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        copy8(info->vendor, sizeof(info->vendor), "Quivra Scan Tests");
        info->flags = PluginFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() override { return 1; }
    tresult getClassInfo(int32 index, PluginClassInfo* info) override
    {
        if (index != 0) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        // The bytes are copied within the statement, while the temporary identifier still exists.
        std::memcpy(info->cid, classId().toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), "Audio Module Class");
        copy8(info->name, sizeof(info->name), "Scan Effect");
        return kResultOk;
    }
    // Refused on purpose of the interface's shape: a host has to take the details from
    // getClassInfo16 or make do with getClassInfo.
    tresult getClassInfoEx(int32, PluginClassInfoEx*) override { return kResultFalse; }
    tresult getClassInfo16(int32 index, PluginClassInfo16* info) override
    {
        if (index != 0) return kResultFalse;
        // The vendor field is not filled in afterwards, so it stays empty and the vendor is found
        // in getFactoryInfo alone.
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId().toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), "Audio Module Class");
        copy16(info->name, 64, "Scan Effect");
        copy8(info->subCategories, sizeof(info->subCategories), PLUGSCAN_CATEGORY);
        copy16(info->version, 64, "1.0");
        return kResultOk;
    }
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override
    {
        *obj = nullptr;
        // An unknown class is refused before anything is created, with the result pointer already
        // null.
        if (!sameIid(cid, classId().toTUID())) return kResultFalse;
        FUnknown* object = static_cast<IComponent*>(new ScanEffect);
        const tresult result = object->queryInterface(iid, obj);
        // Drops the creating reference, so the object lives on only if the query above gave the
        // caller one.
        object->release();
        return result;
    }
    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

Factory gFactory;

} // namespace

extern "C"
{
    // Exported under its plain C name for lookup by the host. It succeeds whatever is passed, so
    // failures in these tests come from the component and not from loading.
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
        // The address of the global, equal at each call, so nothing needs to be freed.
        return &gFactory;
    }
}
