/*
 * Exercises the component registry with plug-in bundles copied into a temporary folder: a test
 * installs a bundle, scans the folder, then checks the registered classes, the cache group in the
 * default pool and whether the module is loaded. The recording hook tells where classes came from,
 * "restore" for the cache and "scan" for a loaded module. The registry and the pool are
 * process-wide, so every bundle gets a unique name, which also serves as its cache key and as the
 * category of its real classes. A prepared cache has to be written after the bundle is installed,
 * because it carries the bundle's date, and before the scan that reads it.
 */
#include "base/components/fmodule.h"
#include "base/components/fplugincomponent.h"
#include "base/object/cmuid.h"
#include "base/settings/fdefaultpool.h"
#include "base/time/cmtime.h"

#include "componenttesting.h"
#include "modules/testplugin/testthing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <sys/stat.h>

using namespace componenttesting;
using Veltraxon::FUID;
using Veltraxon::String;

namespace
{

// One hook notification. The index is the class's position in its factory, counted from 0, not its
// place in the registry's sorted list.
struct HookCalls
{
    std::string kind;
    std::u16string name;
    int32 index;
};

// Keeps both kinds of notification in one list in order of arrival, so that a test can check order
// as well as number. The module and the defaults passed in are ignored.
class RecordingHook : public IPluginInitHook
{
public:
    void restoreClass(FModule*, const Veltraxon::PluginClassInfo16& info, int32 index, FDefaults*) override
    {
        calls.push_back({"restore", info.name, index});
    }
    void scanClass(FModule*, const Veltraxon::PluginClassInfo16& info, int32 index, FDefaults*) override
    {
        calls.push_back({"scan", info.name, index});
    }
    // Compares the contents of the strings, since kind is a std::string; each comparison adds 0 or
    // 1.
    int count(const char* kind) const
    {
        int n = 0;
        for (const HookCalls& call : calls)
            n += call.kind == kind;
        return n;
    }
    // Grows over all scans of a test, so a test that runs several cases has to clear it between
    // them.
    std::vector<HookCalls> calls;
};

// Building a std::u16string from null is undefined, so null becomes a visible "(null)". An
// expectation of u"" therefore also proves that the pointer was not null.
std::u16string text(const char16* value)
{
    return value ? std::u16string(value) : std::u16string(u"(null)");
}

// Turns the components of the wrap test's category into a framework object
// of their own, gives up on those of the null category, and passes others
// through unchanged.
class Wrapped : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Wrapped, CmObject)
    explicit Wrapped(CmDelegatingUnknown* holder) : holder(holder)
    {
        if (holder) holder->addRef();
    }
    // A copy needs its own reference, because each copy's destructor releases one; sharing a
    // single reference would release it twice.
    Wrapped(const Wrapped& other) : CmObject(other), holder(other.holder)
    {
        if (holder) holder->addRef();
    }
    // Gives back the reference on the holder, which is what lets the plug-in object go and its
    // module unload once nobody else holds them.
    ~Wrapped() override
    {
        if (holder) holder->release();
    }
    CmDelegatingUnknown* holder;
};

// testWrap is registered as a plain function and can't carry data, so the test hands it the two
// categories through these globals. The test clears them at its end but leaves testWrap
// registered.
std::string gWrapCategory;
std::string gNullCategory;
// A running total over all calls, so a test compares it with a value read just before the step it
// checks.
int gWrapCalls = 0;

// Each non-null result carries a reference for the caller. The null check on the component comes
// first because getCategory is called on it in the same condition; without a component the holder
// is always wrapped.
CmObject* testWrap(CmDelegatingUnknown* holder, FPluginComponent* component)
{
    ++gWrapCalls;
    if (!component || gWrapCategory == component->getCategory()) return new Wrapped(holder);
    if (gNullCategory == component->getCategory()) return nullptr;
    // The holder itself becomes the result here, so it needs one more reference for whoever
    // receives it.
    holder->addRef();
    return holder;
}

class FPluginComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty path.
        ASSERT_FALSE(temp.path.empty());
        registry->addInitHook(&hook);
    }
    // The registry outlives the fixture and was given the address of a member, so the hook has to
    // be taken out before the fixture is destroyed.
    void TearDown() override { registry->removeInitHook(&hook); }

    // The registry is given a pointer, so the path must outlive the call. A std::list never moves
    // its elements when it grows, which keeps earlier pointers valid until the fixture ends.
    FNPath* folderPath(const std::string& native)
    {
        folders.push_back(FNPath::fromNative(native, true));
        return &folders.back();
    }

    // The module the registry keeps for a bundle, or null.
    FModule* moduleAt(const std::string& bundle)
    {
        // Compares paths rather than names, so two bundles of the same name in different folders
        // are told apart, as the test with the second copy needs.
        FNPath path = FNPath::fromNative(bundle, true);
        for (int32 i = 0; i < registry->getModules().count(); ++i)
        {
            auto* module = static_cast<FModule*>(registry->getModules().at(i));
            if (module->getPath() && module->getPath()->isEqual(&path)) return module;
        }
        return nullptr;
    }

    // The key holds only the bundle's name without its folder or extension, so copies in different
    // folders share one group. Without create, a missing group gives null, which tests use to
    // check that a group was dropped.
    FDefaults* cacheGroup(const std::string& relative, bool create = false)
    {
        return FDefaultPool::instance()->getDefaults(("Components\\" + relative).c_str(), 1, create);
    }

    // The later of the bundle folder's and its code file's dates, as the
    // seconds of a CmTime.
    static int32 bundleTime(const std::string& bundle, const std::string& name)
    {
        struct stat folder, code;
        stat(bundle.c_str(), &folder);
        stat((bundle + "/Contents/x86_64-linux/" + name + ".so").c_str(), &code);
        // File times count whole seconds from 1970, so the offset moves them to 1904. The later of
        // the two dates decides, so a change to either the folder or the code file can make a
        // cache stale.
        int64 since1904 = std::max(folder.st_mtim.tv_sec, code.st_mtim.tv_sec) + CmTime::kUnixFrom1904;
        UTCDateTime stamp;
        // Splits the 64-bit count into the two fields of the time stamp: 0x100000005 gives 1 in
        // highSeconds and 5 in lowSeconds. The low 32 bits alone, counted from 1904, run out in
        // 2040.
        stamp.highSeconds = static_cast<uint16>(since1904 >> 32);
        stamp.lowSeconds = static_cast<uint32>(since1904 & 0xFFFFFFFF);
        CmTime time;
        time.fromUTCDateTime(stamp);
        return static_cast<int32>(time.getSeconds());
    }

    // A complete, valid cache group for a bundle with made-up classes.
    void writeCache(FDefaults* group, int32 time, const std::string& category, int32 classes)
    {
        // Has to equal the date the registry works out for the bundle. With a value 100 lower the
        // group is refused and the module is loaded instead.
        group->setInt("LastModified", time);
        group->setString8("Vendor", "Cached Vendor");
        group->setString8("Url", "http://cached.example");
        group->setString8("Email", "mailto:cached@example.org");
        // 16 is the flag for 16-bit texts. A group with 0 here is refused.
        group->setInt("Flags", 16);
        group->setInt("NumClasses", classes);
        for (int32 i = 0; i < classes; ++i)
        {
            char key[64];
            // Returns the same buffer every time, so a key is valid only until the next call, and
            // two calls must not be combined in one expression. For i = 3, "Name" gives "Class 03
            // - Name".
            auto keyOf = [&](const char* what)
            {
                std::snprintf(key, sizeof(key), "Class %02i - %s", i, what);
                return key;
            };
            // Mixes the index and a hash of the category into the id, so the made-up classes of
            // different caches get ids of their own; classes whose ids are already registered
            // would not be added. For i = 1 the first part is 0xCAC4E001.
            FUID id(0xCAC4E000 + static_cast<uint32>(i),
                    static_cast<uint32>(std::hash<std::string>()(category)), 0x1234, 0x5678);
            // Room for 32 hexadecimal digits and the terminating zero.
            char digits[33];
            id.toString(digits);
            String cid(digits);
            cid.toWideString();
            group->setWideString(keyOf("CID"), cid.text16());
            group->setInt(keyOf("Cardinality"), 1);
            group->setString8(keyOf("Category"), category.c_str());
            String name("Cached ");
            // Gives "Cached A" for class 0, "Cached B" for class 1 and so on.
            name.append(static_cast<char8>('A' + i));
            name.toWideString();
            group->setWideString(keyOf("Name"), name.text16());
            group->setInt(keyOf("ClassFlags"), 2);
            group->setString8(keyOf("SubCategories"), "Cached|Sub");
            // Left empty on purpose: the component then shows the vendor of the whole group,
            // "Cached Vendor".
            group->setWideString(keyOf("Vendor"), u"");
            group->setWideString(keyOf("Version"), u"9.9");
            group->setWideString(keyOf("SdkVersion"), u"SDK 9");
        }
    }

    FComponentRegistry* registry = FComponentRegistry::instance();
    TempFolder temp;
    RecordingHook hook;
    std::list<FNPath> folders;
};

} // namespace

TEST_F(FPluginComponentTest, LoadingRegistersEveryClassAndFillsTheCache)
{
    std::string name = uniqueName("Five");
    std::string bundle = installBundle("QvFive", temp.path, name);
    TestApplication application;

    // The result counts newly added bundles, not classes: 1 here, although five classes are
    // registered.
    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    ASSERT_EQ(registry->countComponents(name.c_str()), 5);
    std::vector<std::string> names;
    for (int32 i = 0; i < 5; ++i)
        names.push_back(registry->getComponentName(name.c_str(), i));
    // The registry lists a category sorted by name, while the factory's order is Alpha, Beta,
    // Gamma, Delta, Epsilon. Delta is therefore at position 2 here but has index 3 in the hook
    // calls and in the cache.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Delta", "Epsilon", "Gamma"}));
    EXPECT_EQ(hook.count("scan"), 5);
    EXPECT_EQ(hook.count("restore"), 0);
    EXPECT_EQ(hook.calls[3].name, u"Delta");
    EXPECT_EQ(hook.calls[3].index, 3);
    ASSERT_FALSE(application.statusTexts.empty());
    // The name is plain ASCII, so widening it character by character gives the right 16-bit text.
    EXPECT_EQ(application.statusTexts[0], std::u16string(name.begin(), name.end()) + u" -> Alpha");

    auto* alpha = static_cast<FPluginComponent*>(registry->findDescription(name.c_str(), "Alpha"));
    auto* beta = static_cast<FPluginComponent*>(registry->findDescription(name.c_str(), "Beta"));
    ASSERT_TRUE(alpha && beta);
    EXPECT_STREQ(alpha->className(), "FPluginComponent");
    EXPECT_TRUE(alpha->isA("FComponentDescription"));
    // A record cardinality of 2 means any number.
    EXPECT_EQ(alpha->getCardinality(), 1);
    EXPECT_EQ(beta->getCardinality(), 0x7FFFFFFF);
    // An empty class vendor shows the factory's, with its web address and e-mail.
    EXPECT_EQ(text(alpha->getVendor()), u"Test Vendor");
    EXPECT_EQ(text(beta->getVendor()), u"Class Vendor");
    // The web address and e-mail still come from the factory, even though this class names a
    // vendor of its own.
    EXPECT_EQ(text(beta->getUrl()), u"http://www.example.org");
    EXPECT_EQ(text(beta->getEmail()), u"mailto:plugins@example.org");
    // firstDifference gives -1 when the two strings are equal, so this is a test for equality.
    EXPECT_EQ(beta->getVersion().firstDifference(String(u"1.0.1")), -1);
    EXPECT_EQ(beta->getSdkVersion().firstDifference(String(u"SDK 3")), -1);
    EXPECT_EQ(beta->getSubCategories().firstDifference(String("Fx|Test")), -1);
    EXPECT_EQ(beta->getClassFlags(), 4u);
    EXPECT_EQ(beta->getLocation().firstDifference(String((name + ".bundle").c_str())), -1);
    std::string native;
    ASSERT_TRUE(beta->getPath().toNative(native));
    EXPECT_EQ(native, bundle);
    EXPECT_EQ(text(beta->getFileName()), std::u16string(name.begin(), name.end()) + u".bundle");

    FModule* module = moduleAt(bundle);
    ASSERT_NE(module, nullptr);
    // Reading the classes needed the module loaded, and it was unloaded again afterwards. The
    // registry keeps the module entry, through which the component can load it later.
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(beta->getModule(), module);

    FDefaults* group = cacheGroup(name);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt("LastModified"), bundleTime(bundle, name));
    EXPECT_STREQ(group->getString8("Vendor"), "Test Vendor");
    EXPECT_STREQ(group->getString8("Url"), "http://www.example.org");
    EXPECT_STREQ(group->getString8("Email"), "mailto:plugins@example.org");
    EXPECT_EQ(group->getInt("Flags"), 16);
    EXPECT_EQ(group->getInt("NumClasses"), 5);
    char digits[33];
    FUID(registry->findDescription(name.c_str(), "Delta")->getClassId()).toString(digits);
    String cid(digits);
    EXPECT_EQ(text(group->getWideString("Class 03 - CID")), text(cid.text16()));
    EXPECT_EQ(text(group->getWideString("Class 03 - Name")), u"Delta");
    EXPECT_STREQ(group->getString8("Class 03 - Category"), name.c_str());
    // The cache holds the record's own value, 2, not the 0x7FFFFFFF that the component reports for
    // it.
    EXPECT_EQ(group->getInt("Class 01 - Cardinality"), 2);
    EXPECT_EQ(group->getInt("Class 01 - ClassFlags"), 4);
    EXPECT_STREQ(group->getString8("Class 01 - SubCategories"), "Fx|Test");
    EXPECT_EQ(text(group->getWideString("Class 01 - Vendor")), u"Class Vendor");
    EXPECT_EQ(text(group->getWideString("Class 04 - Version")), u"1.0.4");
    EXPECT_EQ(text(group->getWideString("Class 04 - SdkVersion")), u"SDK 3");
    // Classes are numbered from 0, so the five end at "Class 04" and nothing may follow.
    EXPECT_EQ(group->getWideString("Class 05 - CID"), nullptr);

    // Scanning the folder again adds nothing.
    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 0);
    EXPECT_EQ(hook.count("scan"), 5);
}

TEST_F(FPluginComponentTest, AValidCacheRegistersClassesWithoutLoading)
{
    std::string name = uniqueName("Cached");
    std::string bundle = installBundle("QvFive", temp.path, name);
    // Differs from the category of the bundle's real classes, so a count under this one proves the
    // cache was used, and a count under the plain name would prove that the module was loaded.
    std::string category = name + "C";
    writeCache(cacheGroup(name, true), bundleTime(bundle, name), category, 2);

    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    EXPECT_EQ(hook.count("restore"), 2);
    EXPECT_EQ(hook.count("scan"), 0);
    EXPECT_EQ(registry->countComponents(name.c_str()), 0);
    ASSERT_EQ(registry->countComponents(category.c_str()), 2);
    auto* first = static_cast<FPluginComponent*>(registry->getDescription(category.c_str(), 0));
    EXPECT_EQ(text(first->getName()), u"Cached A");
    EXPECT_EQ(text(first->getVendor()), u"Cached Vendor");
    EXPECT_EQ(text(first->getUrl()), u"http://cached.example");
    EXPECT_EQ(first->getVersion().firstDifference(String(u"9.9")), -1);
    EXPECT_EQ(first->getClassFlags(), 2u);

    FModule* module = moduleAt(bundle);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(module->getLoadedFactory(), nullptr);
    // The factory's details come from the group while no factory exists, as the null factory above
    // shows.
    EXPECT_STREQ(module->getFactoryInfo().vendor, "Cached Vendor");
    EXPECT_EQ(module->getFactoryInfo().flags, 16);

    // The module has no such class: creating one loads it and fails cleanly.
    EXPECT_EQ(first->createInstance(nullptr), nullptr);
    EXPECT_EQ(first->instantiate(false), nullptr);
}

// Each case spoils one thing in an otherwise valid group, and one bad entry must rule out the
// whole group. With the name of class 3 missing, classes 0 to 2 must not be registered either. The
// scan then loads the module and writes the group anew.
TEST_F(FPluginComponentTest, DamagedOrStaleCachesFallBackToLoading)
{
    struct Case
    {
        const char* what;
        std::function<void(FDefaults*)> damage;
    };
    // Class 04 is the last of the five, so the case without its cardinality shows that the whole
    // group is checked before the first class is restored.
    const Case cases[] = {
        {"missing name of class 3", [](FDefaults* g) { g->setInt("Class 03 - Name", 0); }},
        {"31-digit class id",
         [](FDefaults* g) { g->setWideString("Class 02 - CID", u"0123456789ABCDEF0123456789ABCDE"); }},
        {"discardable classes", [](FDefaults* g) { g->setInt("NumClasses", -1); }},
        {"no 16-bit texts", [](FDefaults* g) { g->setInt("Flags", 0); }},
        {"changed bundle", [](FDefaults* g) { g->setInt("LastModified", g->getInt("LastModified") - 100); }},
        {"no cardinality", [](FDefaults* g) { g->removeValue("Class 04 - Cardinality"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case gets a folder of its own, so the scan finds just that case's bundle and its
        // result of 1 refers to it.
        TempFolder folder;
        hook.calls.clear();
        std::string name = uniqueName("Stale");
        std::string bundle = installBundle("QvFive", folder.path, name);
        std::string category = name + "C";
        FDefaults* group = cacheGroup(name, true);
        writeCache(group, bundleTime(bundle, name), category, 5);
        c.damage(group);

        EXPECT_EQ(registry->scanFolder(folderPath(folder.path)), 1);
        // Nothing of the cache is registered; the loaded module's classes are.
        EXPECT_EQ(registry->countComponents(category.c_str()), 0);
        EXPECT_EQ(registry->countComponents(name.c_str()), 5);
        EXPECT_EQ(hook.count("restore"), 0);
        EXPECT_EQ(hook.count("scan"), 5);
        // Looks the group up again instead of relying on the pointer taken before the scan, which
        // rewrites the cache.
        group = cacheGroup(name);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(text(group->getWideString("Class 03 - Name")), u"Delta");
        EXPECT_STREQ(group->getString8("Class 00 - Category"), name.c_str());
        EXPECT_EQ(group->getInt("NumClasses"), 5);
        EXPECT_EQ(group->getInt("LastModified"), bundleTime(bundle, name));
        EXPECT_STREQ(group->getString8("Vendor"), "Test Vendor");
    }
}

TEST_F(FPluginComponentTest, DiscardableClassesAreNeverCached)
{
    std::string name = uniqueName("Discard");
    std::string bundle = installBundle("QvDiscard", temp.path, name);
    // Even a cache that looks complete is not used.
    writeCache(cacheGroup(name, true), bundleTime(bundle, name), name + "C", 1);
    // -1 in place of a count marks classes that must be read from the module each time. The rest
    // of the group stays valid, so this value alone has to prevent its use.
    cacheGroup(name)->setInt("NumClasses", -1);

    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    EXPECT_EQ(hook.count("scan"), 1);
    EXPECT_EQ(registry->countComponents(name.c_str()), 1);
    FDefaults* group = cacheGroup(name);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt("NumClasses"), -1);
    // 17 is 16 for the 16-bit texts plus 1, where the QvFive bundles have just 16.
    EXPECT_EQ(group->getInt("Flags"), 17);
    // writeCache stored keys for class 0 before the scan, so their absence shows that the old
    // entries were removed and not merely left unused.
    EXPECT_EQ(group->getWideString("Class 00 - CID"), nullptr);
    EXPECT_EQ(group->getWideString("Class 00 - Name"), nullptr);
}

TEST_F(FPluginComponentTest, ASecondCopyRegistersNothingAndIsNotLoadedAgain)
{
    std::string name = uniqueName("Copy");
    installBundle("QvFive", temp.path, name);
    std::string copy = installBundle("QvFive", temp.path + "/Sub", name);
    // Both share the cache key "Components\<name>"; the copy's older date
    // makes it be described afresh rather than from the first one's group.
    auto older = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(copy, older);
    // The date used is the later of the folder's and the code file's, so both have to be set back;
    // changing one alone would leave the result as it was. An hour is well above the whole seconds
    // that are compared.
    std::filesystem::last_write_time(copy + "/Contents/x86_64-linux/" + name + ".so", older);

    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    EXPECT_EQ(registry->countComponents(name.c_str()), 5);
    EXPECT_EQ(hook.count("scan"), 5);
    // All class ids of the copy are already held by the first bundle, so it adds nothing and its
    // path is remembered as failed.
    EXPECT_TRUE(registry->isFailedModule(FNPath::fromNative(copy, true)));
    EXPECT_EQ(moduleAt(copy), nullptr);
    // Describing the copy failed, which dropped the shared group.
    EXPECT_EQ(cacheGroup(name), nullptr);

    // A later scan does not try it again.
    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 0);
    EXPECT_EQ(hook.count("scan"), 5);
    EXPECT_EQ(registry->countComponents(name.c_str()), 5);
}

TEST_F(FPluginComponentTest, FactoriesWithoutSixteenBitTextsAreRefusedWithoutMarking)
{
    std::string name = uniqueName("Narrow");
    std::string bundle = installBundle("QvNarrow", temp.path, name);
    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 0);
    EXPECT_EQ(registry->countComponents(name.c_str()), 0);
    // Unlike the second copy, which is also turned away, this bundle is not put among the failed
    // modules.
    EXPECT_FALSE(registry->isFailedModule(FNPath::fromNative(bundle, true)));
    EXPECT_EQ(cacheGroup(name), nullptr);
}

TEST_F(FPluginComponentTest, NoVendorAnywhereMeansNoWebAddressOrEmail)
{
    // This factory also only gives extended 8-bit records.
    std::string name = uniqueName("NoVendor");
    installBundle("QvNoVendor", temp.path, name);
    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    FComponentDescription* alpha = registry->findDescription(name.c_str(), "alpha");
    ASSERT_NE(alpha, nullptr);
    // Checks for an empty text and not a null pointer, which would come back as "(null)".
    EXPECT_EQ(text(alpha->getVendor()), u"");
    EXPECT_EQ(text(alpha->getUrl()), u"");
    EXPECT_EQ(text(alpha->getEmail()), u"");
    EXPECT_EQ(alpha->getVersion().firstDifference(String(u"1.0.0")), -1);
    EXPECT_EQ(alpha->getSubCategories().firstDifference(String("Fx|Test")), -1);
}

TEST_F(FPluginComponentTest, BasicRecordsAndModulesThatStayLoaded)
{
    std::string name = uniqueName("Basic");
    std::string bundle = installBundle("QvBasic", temp.path, name);
    EXPECT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    EXPECT_EQ(registry->countComponents(name.c_str()), 2);
    FComponentDescription* beta = registry->findDescription(name.c_str(), "Beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->getCardinality(), 0x7FFFFFFF);
    // The basic records give no version, so the component's stays empty, while the cardinality of
    // 2 is still turned into any number.
    EXPECT_TRUE(beta->getVersion().isEmpty());
    // Flag 8: the module stays loaded after its scan.
    FModule* module = moduleAt(bundle);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->isLoaded());
    ASSERT_NE(module->getLoadedFactory(), nullptr);

    // Registering a held module's factory again finds nothing new.
    Base context;
    // Finding nothing new still counts as success: the module is one the registry holds, and its
    // classes stay registered once.
    EXPECT_EQ(registry->registerFactoryClasses(module->getLoadedFactory(), &context), Veltraxon::kResultOk);
    EXPECT_EQ(registry->countComponents(name.c_str()), 2);
}

TEST_F(FPluginComponentTest, RegisteringAFactoryOfNoHeldModuleFails)
{
    EXPECT_EQ(registry->registerFactoryClasses(nullptr, nullptr), 2);
    Base notAFactory;
    // Taken after the null call and before the second, so the comparison below shows that a
    // refused object leaves the list untouched.
    size_t before = static_cast<size_t>(registry->getDescriptions().count());
    EXPECT_EQ(registry->registerFactoryClasses(&notAFactory, nullptr), 2);
    EXPECT_EQ(static_cast<size_t>(registry->getDescriptions().count()), before);
}

TEST_F(FPluginComponentTest, CreateInstanceHandsOutAHolderThatKeepsTheModuleLoaded)
{
    std::string name = uniqueName("Holder");
    std::string bundle = installBundle("QvFive", temp.path, name);
    ASSERT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    FComponentDescription* gamma = registry->findDescription(name.c_str(), "Gamma");
    ASSERT_NE(gamma, nullptr);
    FModule* module = moduleAt(bundle);
    // Set to false first, so that the check after createInstance shows that a successful creation
    // turns it back on.
    gamma->setAvailable(false);

    Base hostContext;
    FModule::setHostContext(&hostContext);
    CmObject* object = gamma->createInstance(nullptr);
    // Reset before the first assertion that could leave the test, so that the static pointer never
    // outlives the local hostContext.
    FModule::setHostContext(nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isA("CmDelegatingUnknown"));
    EXPECT_TRUE(gamma->isAvailable());
    EXPECT_TRUE(module->isLoaded());
    EXPECT_EQ(module->getInstanceCount(), 1);

    void* answer = nullptr;
    ASSERT_EQ(object->queryInterface(ITestThing::kIid, &answer), Veltraxon::kResultOk);
    auto* thing = static_cast<ITestThing*>(answer);
    EXPECT_EQ(thing->liveObjects(), 1);
    // Gamma is third in the factory's order and so has index 2, although it comes last in the
    // registry's sorted list.
    EXPECT_EQ(thing->classIndex(), 2);
    EXPECT_TRUE(thing->hasHostContext());
    // queryInterface handed out a reference. It has to go before the holder's, because the
    // object's code lives in the module, which is unloaded when the holder is released.
    thing->release();

    object->release();
    EXPECT_EQ(module->getInstanceCount(), 0);
    EXPECT_FALSE(module->isLoaded());

    // Wrapped holders: the module stays in use for as long as the holder lives.
    Veltraxon::FUnknown* holder = gamma->instantiate(true);
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(module->isLoaded());
    answer = nullptr;
    ASSERT_EQ(holder->queryInterface(ITestThing::kIid, &answer), Veltraxon::kResultOk);
    EXPECT_EQ(static_cast<ITestThing*>(answer)->classIndex(), 2);
    static_cast<ITestThing*>(answer)->release();
    holder->release();
    EXPECT_FALSE(module->isLoaded());
}

TEST_F(FPluginComponentTest, WrappersTurnNewObjectsIntoFrameworkObjects)
{
    std::string wrapName = uniqueName("Wrap");
    std::string nullName = uniqueName("WrapNull");
    installBundle("QvFive", temp.path, wrapName);
    installBundle("QvFive", temp.path, nullName);
    ASSERT_EQ(registry->scanFolder(folderPath(temp.path)), 2);
    gWrapCategory = wrapName;
    gNullCategory = nullName;

    // A wrapper for an interface the objects do not answer never applies.
    registry->registerWrapper(FUID(0x0BADF00D, 1, 2, 3), testWrap);
    // Both registrations use the same function, so the number of calls to it tells whether one or
    // both of them applied.
    registry->registerWrapper(ITestThing::kIid, testWrap);

    CmObject* object = registry->createComponent(nullptr, wrapName.c_str(), "Alpha");
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isA("Wrapped"));
    FModule* module =
        static_cast<FPluginComponent*>(registry->findDescription(wrapName.c_str(), "Alpha"))->getModule();
    EXPECT_TRUE(module->isLoaded());
    // Releases the whole chain: the wrapper's destructor releases the holder, the holder gives up
    // the plug-in object, and the module unloads as its last user is gone.
    object->release();
    EXPECT_FALSE(module->isLoaded());

    FComponentDescription* refused = registry->findDescription(nullName.c_str(), "Alpha");
    // The reverse of the check on a successful creation: a wrapper that returns null makes
    // createInstance fail, and the component must then stay unavailable.
    refused->setAvailable(false);
    EXPECT_EQ(refused->createInstance(nullptr), nullptr);
    EXPECT_FALSE(refused->isAvailable());

    // Any interface object, wrapped by the first wrapper whose interface it answers.
    Veltraxon::FUnknown* unknown = registry->createInstance(wrapName.c_str(), "Beta");
    ASSERT_NE(unknown, nullptr);
    int calls = gWrapCalls;
    CmObject* wrapped = registry->wrapObject(unknown);
    // Exactly one more call: the wrapper for the unanswered interface is passed over.
    EXPECT_EQ(gWrapCalls, calls + 1);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_TRUE(wrapped->isA("Wrapped"));
    wrapped->release();
    Base plain;
    // A plain Base answers neither registered interface, so there is no wrapper for it.
    EXPECT_EQ(registry->wrapObject(&plain), nullptr);
    // The wrapper had its own hold on the object, so releasing it did not use up the reference
    // from createInstance, which is given back here.
    registry->releaseInstance(unknown);
    gWrapCategory.clear();
    gNullCategory.clear();
}

TEST_F(FPluginComponentTest, InstancesMadeForPlugInsAreForgottenByReleaseInstance)
{
    std::string name = uniqueName("Instances");
    std::string bundle = installBundle("QvFive", temp.path, name);
    ASSERT_EQ(registry->scanFolder(folderPath(temp.path)), 1);
    auto* delta = static_cast<FPluginComponent*>(registry->findDescription(name.c_str(), "Delta"));
    FModule* module = delta->getModule();
    char digits[33];
    delta->getClassId().toString(digits);

    // Works through the interface and not the registry's own class, which is the view a plug-in
    // has of it.
    Veltraxon::IComponentFactory* factory = registry;
    Veltraxon::FUnknown* first = factory->createInstance("UID", digits);
    // The registered name is "Delta", so this also shows that names are found regardless of case.
    // The call above passes "UID" as the category and the class id's digits in place of a name.
    Veltraxon::FUnknown* second = factory->createInstance(name.c_str(), "delta");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(delta->countInstances(), 2);
    EXPECT_EQ(module->getUseCount(), 2);
    // The caller's reference plus the component's.
    EXPECT_EQ(first->addRef(), 3u);
    // Undoes the addRef of the check above, whose 3 was made up of the caller, the component and
    // that call. Left in place, it would keep the object alive after releaseInstance.
    first->release();

    // Drops the caller's reference and the component's together, so the caller must not release
    // the object again.
    registry->releaseInstance(first);
    EXPECT_EQ(delta->countInstances(), 1);
    EXPECT_TRUE(module->isLoaded());
    void* answer = nullptr;
    ASSERT_EQ(second->queryInterface(ITestThing::kIid, &answer), Veltraxon::kResultOk);
    // The module's own count of live objects falls to 1, so the first object was really destroyed
    // and not just taken off the component's list.
    EXPECT_EQ(static_cast<ITestThing*>(answer)->liveObjects(), 1);
    static_cast<ITestThing*>(answer)->release();

    registry->releaseInstance(second);
    EXPECT_EQ(delta->countInstances(), 0);
    EXPECT_EQ(module->getUseCount(), 0);
    EXPECT_FALSE(module->isLoaded());
}

TEST_F(FPluginComponentTest, SharedComponentFoldersAreScanned)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copies the value, because the pointer from getenv may no longer be valid after setenv. Later
    // the pointer is only tested for null, which tells an unset variable from an empty one.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", temp.path.c_str(), 1);
    std::string name = uniqueName("Shared");
    installBundle("QvFive", temp.path + "/Veltraxon/Components", name);

    // At least 1 and not exactly 1, since other shared folders of the machine may hold bundles
    // too.
    EXPECT_GE(registry->scanSharedComponentFolders(), 1);
    EXPECT_EQ(registry->countComponents(name.c_str()), 5);
    EXPECT_EQ(registry->scanSharedComponentFolders(), 0);

    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// The registry scans once per process, so this watches the first scan in a
// process of its own: a "threadsafe" death test starts the program anew and
// runs only this test there.
TEST_F(FPluginComponentTest, OnlyCountComponentsScansTheComponentsFolderOnce)
{
    // GoogleTest saves its flags before each test and restores them afterwards, so the style does
    // not carry over to other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The new process runs SetUp again, so it has a temporary folder of its own and a registry
    // that has not scanned yet. Failed expectations there don't reach the parent, so they are
    // turned into the exit code, and 0 means that all of them held. An ASSERT that returns early
    // from the statement makes the death test fail as well.
    EXPECT_EXIT(
        {
            ASSERT_FALSE(registry->isScanned());
            std::string name = uniqueName("Start");
            installBundle("QvFive", temp.path + "/Components", name);
            TestApplication application(temp.path);

            // Lookups other than countComponents see only what is registered.
            EXPECT_EQ(registry->getDescription(name.c_str(), 0), nullptr);
            EXPECT_EQ(registry->findDescription(name.c_str(), "Alpha"), nullptr);
            EXPECT_EQ(registry->createComponent(nullptr, name.c_str(), "Alpha"), nullptr);
            EXPECT_FALSE(registry->isScanned());

            EXPECT_EQ(registry->countComponents(name.c_str()), 5);
            EXPECT_TRUE(registry->isScanned());
            ASSERT_GE(application.statusTexts.size(), 2u);
            EXPECT_EQ(application.statusTexts.front(), u"Components");
            EXPECT_EQ(application.statusTexts.back(), u"");
            EXPECT_NE(registry->getDescription(name.c_str(), 0), nullptr);

            // The scan is not repeated: a bundle added now stays unseen.
            std::string later = uniqueName("Later");
            installBundle("QvFive", temp.path + "/Components", later);
            EXPECT_EQ(registry->countComponents(later.c_str()), 0);
            EXPECT_EQ(registry->scanStandardFolder(), 0);
            // Leaving by exit skips the fixture's clean-up of this process's folder.
            const bool failed = ::testing::Test::HasFailure();
            std::error_code ignored;
            std::filesystem::remove_all(temp.path, ignored);
            std::exit(failed ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
