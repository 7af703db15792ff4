#include "base/components/fmodule.h"
#include "base/components/fmodulemanager.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"

#include "componenttesting.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace componenttesting;
using Veltraxon::String;

namespace
{

class FModuleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(temp.path.empty()); }

    FNPath bundlePath(const char* module)
    {
        return FNPath::fromNative(installBundle(module, temp.path, uniqueName(module)), true);
    }

    TempFolder temp;
};

std::u16string nameOf(const FModuleBase& module)
{
    String name;
    module.getName(name);
    return name.text16();
}

} // namespace

TEST_F(FModuleTest, LoadsTheBundleAndFetchesItsFactory)
{
    FNPath path = bundlePath("QvFive");
    FModule module(&path);
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getFactory(false), nullptr);
    Veltraxon::IPluginFactory* factory = module.getFactory(true);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(factory->countClasses(), 5);
    EXPECT_EQ(module.getFactory(true), factory);
    EXPECT_NE(module.getFunction("bundleExit"), nullptr);
    module.unload();
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getLoadedFactory(), nullptr);
    EXPECT_EQ(module.getFunction("bundleExit"), nullptr);
}

TEST_F(FModuleTest, PathsThatCannotLoadLeaveTheModuleUnloaded)
{
    FPath plain(u"/not/native.bundle", true);
    FModule notNative(&plain);
    EXPECT_FALSE(notNative.load());
    EXPECT_FALSE(notNative.isLoaded());

    FModule noPath;
    EXPECT_FALSE(noPath.load());
    EXPECT_EQ(noPath.getFactory(true), nullptr);

    std::string broken = temp.path + "/Broken.bundle";
    std::filesystem::create_directories(broken + "/Contents/x86_64-linux");
    std::ofstream(broken + "/Contents/x86_64-linux/Broken.so") << "no code";
    FNPath brokenPath = FNPath::fromNative(broken, true);
    FModule brokenModule(&brokenPath);
    EXPECT_FALSE(brokenModule.load());
    EXPECT_FALSE(brokenModule.isLoaded());
}

TEST_F(FModuleTest, UsesAndInstancesKeepTheBundleLoaded)
{
    FNPath path = bundlePath("QvFive");
    FModule module(&path);
    ASSERT_TRUE(module.load());

    // releaseUse at 0 answers 0 and unloads.
    EXPECT_EQ(module.releaseUse(), 0);
    EXPECT_FALSE(module.isLoaded());

    ASSERT_TRUE(module.load());
    EXPECT_EQ(module.addUse(), 1);
    EXPECT_EQ(module.addInstance(), 1);
    EXPECT_EQ(module.releaseUse(), 0);
    // A live instance still runs the bundle's code.
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(module.removeInstance(), 0);
    EXPECT_FALSE(module.isLoaded());
}

TEST_F(FModuleTest, FactoryFlagEightKeepsTheModuleLoaded)
{
    FNPath path = bundlePath("QvFive");
    FModule module(&path);
    Veltraxon::PluginFactoryInfo info = {};
    info.flags = 8;
    module.setFactoryInfo(info);
    EXPECT_EQ(module.getFlags() & FModuleBase::kKeepLoaded, FModuleBase::kKeepLoaded);
    ASSERT_TRUE(module.load());
    module.addUse();
    EXPECT_EQ(module.releaseUse(), 0);
    EXPECT_EQ(module.releaseUse(), 0);
    EXPECT_TRUE(module.isLoaded());
}

TEST_F(FModuleTest, NamesEqualityAndClassRecords)
{
    FNPath path(u"/a/b/Delay.bundle", true);
    FModule module(&path);
    EXPECT_EQ(nameOf(module), u"Delay");
    EXPECT_EQ(nameOf(FModule()), u"");

    FModule same(&path);
    FNPath otherPath(u"/a/c/Delay.bundle", true);
    FModule other(&otherPath);
    EXPECT_TRUE(module.isEqual(&same));
    EXPECT_FALSE(module.isEqual(&other));

    auto* copy = static_cast<FModule*>(module.clone());
    EXPECT_TRUE(copy->isEqual(&module));
    EXPECT_FALSE(copy->isLoaded());
    copy->release();

    CmObject* made = FClassRegistry::instance()->createInstance("FModule");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("FModuleBase"));
    made->release();
}

TEST(FModuleManagerTest, RelativePathsAndModuleFileType)
{
    FModuleManager manager("Components");
    EXPECT_STREQ(manager.getName(), "Components");
    EXPECT_EQ(manager.getCacheVersion(), 1);
    String text("left over");
    FNPath inside(u"/x/Components/Sub/A.bundle", true);
    EXPECT_FALSE(manager.getRelativePath(inside, text));
    EXPECT_TRUE(text.isEmpty());

    const FFileType& type = manager.getModuleFileType();
    EXPECT_EQ(type.getMacType(), 0x424E444Cu);
    EXPECT_TRUE(manager.isModule(FPath(u"/nowhere/Delay.BUNDLE", FPath::kFile)));
    EXPECT_FALSE(manager.isModule(FPath(u"/nowhere/Delay.so", FPath::kFile)));
    EXPECT_FALSE(manager.isModule(FPath(u"/nowhere/bundle", FPath::kFile)));
    EXPECT_TRUE(manager.isModule(FNPath(u"/nowhere/Thing.bundle", true)));
    EXPECT_FALSE(manager.isModule(FNPath(u"/nowhere/Thing.txt", false)));
    // The base manager makes no modules.
    EXPECT_EQ(manager.createModule(inside), nullptr);
    EXPECT_EQ(manager.scanFolder(FNPath(u"/no/such/folder", true)), 0);
}

TEST(FPathTest, TextsLeavesAndFolders)
{
    FNPath folder(u"/a/b/", FPath::kFolder);
    String name;
    folder.getFullPath(name);
    EXPECT_EQ(std::u16string(name.text16()), u"/a/b");
    FNPath file(u"/a/b/c.txt/", FPath::kFile);
    file.getFullPath(name);
    EXPECT_EQ(std::u16string(name.text16()), u"/a/b/c.txt");
    file.getBaseName(name, false);
    EXPECT_EQ(std::u16string(name.text16()), u"c");
    EXPECT_EQ(std::u16string(folder.getName().text16()), u"b");
    EXPECT_EQ(std::u16string(file.getFolderPath().text16()), u"/a/b/");
    folder.descend(u"x", FPath::kFile);
    folder.getFullPath(name);
    EXPECT_EQ(std::u16string(name.text16()), u"/a/b/x");
    EXPECT_FALSE(folder.isEqual(&file));
    FNPath same(u"/a/b/c.txt", false);
    EXPECT_TRUE(same.isEqual(&file));
}
