/*
 * Follows a single plug-in module through loading, use counting, unloading, comparison and
 * copying, mostly on real test bundles copied into a temporary folder. Each copy gets a unique
 * name, and that name also picks the counters its code raises on entry and exit. As the counters
 * live in the environment, a test can still read them once the module is unloaded or destroyed.
 * The last test works on made-up paths, because names, equality and cloning need no code on disk.
 */
#include "base/components/fmodule.h"
#include "base/files/fnpath.h"
#include "base/object/fclass.h"
#include "platform/modules/resourcemap.h"

#include "componenttesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace componenttesting;
using Veltraxon::String;

namespace
{

// How often the bundle of this name entered or exited (counted by the test
// plug-in in the environment, which outlives an unload).
int events(const char* what, const std::string& bundleName)
{
    // An unset variable reads as 0, so a bundle that was never entered needs no setup before its
    // counter is compared.
    const char* value = std::getenv((std::string(what) + bundleName).c_str());
    return value ? std::atoi(value) : 0;
}
int entries(const std::string& name)
{
    return events("QV_ENTRIES_", name);
}
int exits(const std::string& name)
{
    return events("QV_EXITS_", name);
}

class FModuleTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no bundle is installed under an
    // empty path.
    void SetUp() override { ASSERT_FALSE(temp.path.empty()); }

    // A fresh copy of a test module under a name of its own.
    FNPath bundlePath(const char* module, std::string* name = nullptr)
    {
        // The same unique name goes to the file and to the counters. Two copies of QvFive
        // therefore count apart, and a test can expect exactly 1 entry whatever ran before it.
        std::string unique = uniqueName(module);
        if (name) *name = unique;
        return FNPath::fromNative(installBundle(module, temp.path, unique), true);
    }

    // As a fixture member the folder outlives the locals of a test body, so bundles are still in
    // place when a module on the stack is destroyed.
    TempFolder temp;
};

std::u16string nameOf(const FModuleBase& module)
{
    String name;
    module.getName(name);
    return name.text16();
}

} // namespace

TEST_F(FModuleTest, LoadingEntersTheBundleOpensItsResourcesAndFetchesTheFactory)
{
    std::string name;
    FNPath path = bundlePath("QvFive", &name);
    FModule module(&path);
    // Construction only takes the path. Asking with false reports a factory that is already there
    // and does not load, which is why it gives null here.
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getFactory(false), nullptr);
    EXPECT_EQ(module.getFunction("bundleExit"), nullptr);

    Veltraxon::IPluginFactory* factory = module.getFactory(true);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(entries(name), 1);
    EXPECT_EQ(factory->countClasses(), 5);
    EXPECT_NE(module.getFunction("GetPluginFactory"), nullptr);
    EXPECT_EQ(module.getFunction("noSuchFunction"), nullptr);
    // A second request neither loads nor enters again.
    EXPECT_EQ(module.getFactory(true), factory);
    EXPECT_TRUE(module.load());
    EXPECT_EQ(entries(name), 1);

    // The bundle's resources folder is open as a resource map while loaded.
    int16 map = module.getResourceMapRef();
    // The reference is kept in a local because the module answers 0 after unloading; the old
    // number is needed below to show that the map itself was closed.
    ASSERT_GT(map, 0);
    std::string mapBundle;
    EXPECT_TRUE(Platform::resourceMapBundle(map, mapBundle));

    module.unload();
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(exits(name), 1);
    EXPECT_EQ(module.getLoadedFactory(), nullptr);
    EXPECT_EQ(module.getFunction("bundleExit"), nullptr);
    EXPECT_EQ(module.getResourceMapRef(), 0);
    EXPECT_FALSE(Platform::resourceMapBundle(map, mapBundle));
    // Unloading an unloaded module does nothing.
    module.unload();
    EXPECT_EQ(exits(name), 1);
}

TEST_F(FModuleTest, BundlesThatCannotServeLeaveTheModuleUnloaded)
{
    struct Case
    {
        const char* what;
        FPath* path; // owned by the case table below
        int entered;
        int exited;
        // Left empty where no test plug-in could run, which skips the counter checks for that
        // case.
        std::string name;
    };
    std::string noEntry, noFactory, nullFactory;
    FNPath noEntryPath = bundlePath("QvNoEntry", &noEntry);
    FNPath noFactoryPath = bundlePath("QvNoFactory", &noFactory);
    FNPath nullFactoryPath = bundlePath("QvNullFactory", &nullFactory);
    FPath notNative(u"/not/native.bundle", FPath::kFolder);
    FNPath missing = FNPath::fromNative(temp.path + "/Missing.bundle", FPath::kFolder);
    std::string broken = temp.path + "/Broken.bundle";
    std::filesystem::create_directories(broken + "/Contents/x86_64-linux");
    // The file sits where the bundle's code is expected but holds plain text. Unlike the missing
    // bundle, this one is found on disk and fails only when its code is to be loaded.
    std::ofstream(broken + "/Contents/x86_64-linux/Broken.so") << "no code";
    FNPath brokenPath = FNPath::fromNative(broken, FPath::kFolder);

    const Case cases[] = {
        {"no path", nullptr, 0, 0, ""},
        {"not a native path", &notNative, 0, 0, ""},
        {"missing bundle", &missing, 0, 0, ""},
        {"no loadable code", &brokenPath, 0, 0, ""},
        // Refused before it is entered; its code is unmapped without an exit.
        {"no bundleEntry", &noEntryPath, 0, 0, noEntry},
        // Entered, then refused by initialize: unloading calls its exit.
        {"no GetPluginFactory", &noFactoryPath, 1, 1, noFactory},
        {"null factory", &nullFactoryPath, 1, 1, nullFactory},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FModule module(c.path);
        EXPECT_FALSE(module.load());
        EXPECT_FALSE(module.isLoaded());
        EXPECT_EQ(module.getLoadedFactory(), nullptr);
        EXPECT_EQ(module.getResourceMapRef(), 0);
        // A failed load leaves the module ready for another try, so this call goes through the
        // whole attempt again. With the null factory that makes 2 entries and 2 exits in total.
        EXPECT_EQ(module.getFactory(true), nullptr);
        EXPECT_FALSE(module.isLoaded());
        if (!c.name.empty())
        {
            // Two attempts: the load and the one getFactory made.
            EXPECT_EQ(entries(c.name), 2 * c.entered);
            EXPECT_EQ(exits(c.name), 2 * c.exited);
        }
    }

    // The plain module base needs no factory, but still an entry.
    FModuleBase base(&noEntryPath);
    EXPECT_FALSE(base.load());
    // FModule refused this same bundle above. The base accepts it, so the demand for a factory is
    // added by FModule, while the demand for an entry comes from the base.
    FModuleBase withoutFactory(&noFactoryPath);
    EXPECT_TRUE(withoutFactory.load());
    EXPECT_TRUE(withoutFactory.isLoaded());
}

TEST_F(FModuleTest, UsersAndInstancesKeepTheBundleLoaded)
{
    std::string name;
    FNPath path = bundlePath("QvFive", &name);
    FModule module(&path);
    ASSERT_TRUE(module.load());

    // releaseUse at 0 answers 0 and unloads.
    EXPECT_EQ(module.releaseUse(), 0);
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(exits(name), 1);

    // An unloaded module can be loaded again through the same object.
    ASSERT_TRUE(module.load());
    EXPECT_EQ(module.retainUse(), 1);
    EXPECT_EQ(module.retainUse(), 2);
    EXPECT_EQ(module.releaseUse(), 1);
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(module.releaseUse(), 0);
    EXPECT_FALSE(module.isLoaded());
    // The count never goes below 0, so the next user counts as the first.
    EXPECT_EQ(module.releaseUse(), 0);
    // Users can be counted while nothing is loaded. This one stays held, so the 0 expected after
    // the next unload comes from a reset and not from a matching release.
    EXPECT_EQ(module.retainUse(), 1);

    // Unloading forgets the users.
    ASSERT_TRUE(module.load());
    module.unload();
    EXPECT_EQ(module.getUseCount(), 0);

    // A live instance still runs the bundle's code.
    ASSERT_TRUE(module.load());
    EXPECT_EQ(module.retainUse(), 1);
    EXPECT_EQ(module.addInstance(), 1);
    // Users and instances are counted apart, and the code may go only when both are 0. Here the
    // last user leaves with 1 instance alive, so the bundle stays; removing that instance then
    // unloads it.
    EXPECT_EQ(module.releaseUse(), 0);
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(module.removeInstance(), 0);
    EXPECT_FALSE(module.isLoaded());
}

TEST_F(FModuleTest, FactoryFlagEightKeepsTheModuleLoaded)
{
    struct Case
    {
        int32 flags;
        bool keep;
    };
    // Only the bit of value 8 matters: 24 is 16 + 8 and has it, 16 | 1 is 17 and lacks it.
    const Case cases[] = {{8, true}, {24, true}, {0, false}, {16 | 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        FNPath path = bundlePath("QvFive");
        FModule module(&path);
        Veltraxon::PluginFactoryInfo info = {};
        info.flags = c.flags;
        module.setFactoryInfo(info);
        EXPECT_EQ(module.getFactoryInfo().flags, c.flags);
        EXPECT_EQ((module.getFlags() & FModuleBase::kKeepLoaded) != 0, c.keep);
        ASSERT_TRUE(module.load());
        module.retainUse();
        // The first release brings the count from 1 to 0, the second repeats the request at 0.
        // With the flag set, neither may unload.
        EXPECT_EQ(module.releaseUse(), 0);
        EXPECT_EQ(module.releaseUse(), 0);
        EXPECT_EQ(module.isLoaded(), c.keep);
    }
}

TEST_F(FModuleTest, DestroyingALoadedModuleUnloadsIt)
{
    std::string name;
    FNPath path = bundlePath("QvFive", &name);
    auto* module = new FModule(&path);
    ASSERT_NE(module->getFactory(true), nullptr);
    // This drops the only reference. The exit counter is the one witness left, as the module can
    // no longer be asked.
    module->release();
    EXPECT_EQ(exits(name), 1);
}

TEST_F(FModuleTest, NamesEqualityCopiesAndClassRecords)
{
    FNPath path(u"/a/b/Delay.bundle", FPath::kFolder);
    FModule module(&path);
    EXPECT_EQ(nameOf(module), u"Delay");
    EXPECT_EQ(nameOf(FModule()), u"");
    FNPath dotted(u"/a/b/My.Delay.bundle", FPath::kFolder);
    // Only the last extension is cut, so a dot inside the name survives.
    EXPECT_EQ(nameOf(FModuleBase(&dotted)), u"My.Delay");

    // The module keeps a copy of its own.
    EXPECT_NE(module.getPath(), &path);
    EXPECT_TRUE(module.getPath()->isEqual(&path));

    FModule same(&path);
    FNPath otherPath(u"/a/c/Delay.bundle", FPath::kFolder);
    FModule other(&otherPath);
    FModuleBase base(&path);
    EXPECT_TRUE(module.isEqual(&same));
    // Equality goes by path and not by class, so an FModule equals a plain base on the same
    // bundle. The same leaf in another folder is a different module.
    EXPECT_TRUE(module.isEqual(&base));
    EXPECT_FALSE(module.isEqual(&other));
    // Anything but a module is compared by identity.
    EXPECT_FALSE(module.isEqual(&path));
    EXPECT_TRUE(module.isEqual(&module));

    // The clone belongs to the caller, who must release it, and it holds a path object of its own.
    auto* copy = static_cast<FModule*>(module.clone());
    EXPECT_TRUE(copy->isEqual(&module));
    EXPECT_NE(copy->getPath(), module.getPath());
    EXPECT_FALSE(copy->isLoaded());
    copy->release();

    for (const char* className : {"FModule", "FModuleBase"})
    {
        SCOPED_TRACE(className);
        CmObject* made = FClassRegistry::instance()->createInstance(className);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), className);
        EXPECT_TRUE(made->isA("FModuleBase"));
        EXPECT_TRUE(made->isA("CmObject"));
        made->release();
    }
}
