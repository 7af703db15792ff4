// A plug-in module for the component tests, built in several variants (see
// frame/CMakeLists.txt). Its class identifiers and its category are made from
// the bundle's own name, so that each test can copy it under a name of its own
// and get classes that no other test registered; two copies with the same name
// have the same classes. Variants leave out "bundleEntry" (QV_NO_ENTRY) or
// "GetPluginFactory" (QV_NO_FACTORY), or answer no factory (QV_NULL_FACTORY).

#include "base/components/ipluginfactory.h"
#include "testthing.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

using namespace Veltraxon;

#ifndef QV_FACTORY_FLAGS
#define QV_FACTORY_FLAGS 16
#endif
#ifndef QV_CLASS_COUNT
#define QV_CLASS_COUNT 1
#endif
#ifndef QV_FACTORY_VENDOR
#define QV_FACTORY_VENDOR "Test Vendor"
#endif
// 16: 16-bit records, 2: extended records, 1: basic records only.
#ifndef QV_LEVEL
#define QV_LEVEL 16
#endif

namespace
{

// Bytes above 0x7F need the cast, since brace initialisation refuses to narrow an int constant
// that a signed char cannot hold.
const char kRootIid[16] = {0, 0, 0, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
// The framework's identifiers of the three factory interfaces.
const char kFactoryIid[16] = {0x63,       char(0x81), 0x0B, char(0x8F), 0x2D, 0x02,       0x4E,       0x11,
                              char(0x81), char(0xD4), 0x75, 0x5C,       0x3F, char(0xEA), char(0xBA), 0x00};
const char kFactoryExIid[16] = {char(0xE8), 0x4A,       char(0xC5), char(0x97), 0x29, char(0x9C),
                                0x47,       char(0xD1), char(0x95), 0x7D,       0x16, 0x68,
                                char(0xFD), 0x31,       char(0xB5), 0x32};
const char kFactory16Iid[16] = {char(0xC2), 0x3E, 0x46,       char(0xFC), 0x42, 0x5E, 0x47,       char(0xBD),
                                char(0x98), 0x36, char(0xC7), 0x36,       0x4B, 0x67, char(0xD2), 0x72};

const char* const kNames[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};

// It has internal linkage, so a copy of the module loaded from another file counts its own
// objects. The TestThing constructor and destructor keep it.
std::atomic<int32> gLiveObjects{0};
// Tells only whether the last setHostContext call passed a context. The pointer itself is not kept
// and no reference is taken.
bool gHostContext = false;

// Compares exactly 16 bytes. Identifiers may contain zero bytes, so a string comparison would stop
// early, and the terminator in the 17-byte ITestThing::kIid is left out.
bool same(const char* a, const char* b)
{
    return std::memcmp(a, b, 16) == 0;
}

// The bundle's name: the code file's name without ".so".
std::string bundleName()
{
    // dladdr looks up the function's own address and so finds the file this copy was loaded from.
    // A copy at "/some/dir/Demo.so" gets the name "Demo".
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&bundleName), &info) || !info.dli_fname) return "Unknown";
    std::string file = info.dli_fname;
    size_t slash = file.rfind('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    // The length test leaves a file called just ".so" as it is, so the name never becomes empty
    // here.
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) file.resize(file.size() - 3);
    return file;
}

// Builds the 16 bytes as "QV", eight bytes of an FNV-1a hash over the bundle name, five zero bytes
// and the class index in the last byte. The result depends only on name and index, so the
// identifiers stay the same when the module is loaded again.
void classId(int32 index, char* cid)
{
    std::string name = bundleName();
    uint64 hash = 14695981039346656037ull;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::memset(cid, 0, 16);
    std::memcpy(cid, "QV", 2);
    std::memcpy(cid + 2, &hash, 8);
    cid[15] = static_cast<char>(index);
}

// The inverse of classId: it builds each class's identifier afresh and compares. An identifier
// made from another bundle name or for an index out of range gives -1.
int32 indexOf(const char* cid)
{
    for (int32 i = 0; i < QV_CLASS_COUNT; ++i)
    {
        char own[16];
        classId(i, own);
        if (same(own, cid)) return i;
    }
    return -1;
}

// Clears the whole field, then copies at most size - 1 bytes, so the text stays terminated even
// when it is cut: "Gamma" in a 4-byte field becomes "Gam". The size must be at least 1.
void copy8(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text.c_str(), size - 1);
}

// Here size counts characters, not bytes. Each byte is widened by itself, through unsigned char so
// that values above 0x7F are not sign-extended; multi-byte text would not be decoded. The last
// element stays zero.
void copy16(char16* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size * sizeof(char16));
    for (size_t i = 0; i + 1 < size && i < text.size(); ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

std::string className(int32 index)
{
    // The names repeat after five classes: index 5 is "Alpha" again, told apart from index 0 by
    // its identifier and version.
    return kNames[index % 5];
}
// Class 0 has no vendor of its own; class 1 asks for two instances.
std::string classVendor(int32 index)
{
    return index == 0 ? "" : "Class Vendor";
}
int32 cardinality(int32 index)
{
    return index == 1 ? 2 : 1;
}

// An object starts with one reference, held by whoever made it, and deletes itself when the last
// one is released. The private destructor keeps other code from deleting it or putting it on the
// stack.
class TestThing final : public ITestThing
{
public:
    explicit TestThing(int32 index) : index(index) { ++gLiveObjects; }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, kRootIid) || same(iid, ITestThing::kIid))
        {
            // A successful query hands the caller a reference of its own, to be given back with
            // release.
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++count; }
    uint32 release() override
    {
        // The result of the decrement is kept in a local, because after the delete the member no
        // longer exists.
        uint32 left = --count;
        if (left == 0) delete this;
        return left;
    }
    int32 liveObjects() override { return gLiveObjects; }
    bool hasHostContext() override { return gHostContext; }
    int32 classIndex() override { return index; }

private:
    ~TestThing() { --gLiveObjects; }
    std::atomic<uint32> count{1};
    int32 index;
};

// There is one static factory for the module, so release only counts down and never deletes. The
// record methods refuse an index outside 0 to QV_CLASS_COUNT - 1 before touching the caller's
// record.
class Factory : public IPluginFactory16
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // The class implements the 16-bit interface in each variant, and QV_LEVEL decides which
        // identifiers it admits to. Level 2, for example, answers the basic and extended ones but
        // refuses the 16-bit one, so a host has to fall back to getClassInfoEx.
        bool answers = same(iid, kRootIid) || same(iid, kFactoryIid) ||
                       (QV_LEVEL >= 2 && same(iid, kFactoryExIid)) ||
                       (QV_LEVEL >= 16 && same(iid, kFactory16Iid));
        *obj = answers ? this : nullptr;
        if (!answers) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return ++count; }
    uint32 release() override { return --count; }

    tresult getFactoryInfo(PluginFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        copy8(info->vendor, sizeof(info->vendor), QV_FACTORY_VENDOR);
        copy8(info->url, sizeof(info->url), "http://www.example.org");
        copy8(info->email, sizeof(info->email), "mailto:plugins@example.org");
        info->flags = QV_FACTORY_FLAGS;
        return kResultOk;
    }
    int32 countClasses() override { return QV_CLASS_COUNT; }
    tresult getClassInfo(int32 index, PluginClassInfo* info) override
    {
        if (index < 0 || index >= QV_CLASS_COUNT) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        classId(index, info->cid);
        info->cardinality = cardinality(index);
        // The category is the bundle name, cut to fit if it is longer than the field.
        copy8(info->category, sizeof(info->category), bundleName());
        copy8(info->name, sizeof(info->name), className(index));
        return kResultOk;
    }
    tresult getClassInfoEx(int32 index, PluginClassInfoEx* info) override
    {
        if (index < 0 || index >= QV_CLASS_COUNT) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        classId(index, info->cid);
        info->cardinality = cardinality(index);
        copy8(info->category, sizeof(info->category), bundleName());
        copy8(info->name, sizeof(info->name), className(index));
        info->classFlags = 4;
        copy8(info->subCategories, sizeof(info->subCategories), "Fx|Test");
        // Class 0 leaves this empty while the factory still names a vendor. Class 1 gets "Class
        // Vendor", version "1.0.1" and a cardinality of 2.
        copy8(info->vendor, sizeof(info->vendor), classVendor(index));
        copy8(info->version, sizeof(info->version), "1.0." + std::to_string(index));
        copy8(info->sdkVersion, sizeof(info->sdkVersion), "SDK 3");
        return kResultOk;
    }
    tresult getClassInfo16(int32 index, PluginClassInfo16* info) override
    {
        if (index < 0 || index >= QV_CLASS_COUNT) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        classId(index, info->cid);
        info->cardinality = cardinality(index);
        copy8(info->category, sizeof(info->category), bundleName());
        // copy16 wants the number of characters; sizeof would give the bytes, twice as many, and
        // the clearing would run past the field.
        copy16(info->name, 64, className(index));
        info->classFlags = 4;
        copy8(info->subCategories, sizeof(info->subCategories), "Fx|Test");
        copy16(info->vendor, 64, classVendor(index));
        copy16(info->version, 64, "1.0." + std::to_string(index));
        copy16(info->sdkVersion, 64, "SDK 3");
        return kResultOk;
    }
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override
    {
        *obj = nullptr;
        int32 index = indexOf(cid);
        if (index < 0) return kResultFalse;
        auto* thing = new TestThing(index);
        // The new object holds its creation reference during the query. On success the caller's
        // reference keeps it alive after the release below; on refusal that release drops the last
        // reference and deletes it, leaving obj null.
        tresult result = thing->queryInterface(iid, obj);
        thing->release();
        return result;
    }
    tresult setHostContext(FUnknown* context) override
    {
        gHostContext = context != nullptr;
        return kResultOk;
    }

private:
    // Starts at zero, since GetPluginFactory adds a reference for each caller.
    std::atomic<uint32> count{0};
};

// Unused in the variants without a factory.
[[maybe_unused]] Factory gFactory;

// Entries and exits are counted in the environment, which outlives an unload,
// under "QV_ENTRIES_<bundle>" and "QV_EXITS_<bundle>".
void countEvent(const char* what)
{
    std::string key = std::string(what) + bundleName();
    const char* value = std::getenv(key.c_str());
    // A missing variable counts as 0, so the first event stores "1" and the next "2". The last
    // argument lets setenv overwrite the old value.
    setenv(key.c_str(), std::to_string((value ? std::atoi(value) : 0) + 1).c_str(), 1);
}

} // namespace

extern "C"
{

#ifndef QV_NO_ENTRY
    __attribute__((visibility("default"))) bool bundleEntry(void*)
    {
        countEvent("QV_ENTRIES_");
        return true;
    }
#endif

    __attribute__((visibility("default"))) bool bundleExit()
    {
        // Statics keep their values if the library stays mapped after the exit, so the flag is
        // cleared here for the next entry.
        gHostContext = false;
        countEvent("QV_EXITS_");
        return true;
    }

#ifndef QV_NO_FACTORY
    __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
    {
#ifdef QV_NULL_FACTORY
        return nullptr;
#else
        // The reference goes to the caller, who gives it back with release.
        gFactory.addRef();
        return &gFactory;
#endif
    }
#endif
}
