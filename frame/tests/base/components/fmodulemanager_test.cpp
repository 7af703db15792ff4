/*
 * Runs the module manager against real bundles: it adds them by path or by folder scan, caches
 * what it learns of each in a settings group, and describes them from that group later.
 * TestManager supplies the hooks and records their calls, so a test can tell a fresh description
 * from a restored one by which list grew. The groups live in a pool that outlasts a manager, so
 * making a second manager plays the next run of the program. The fixture redirects the environment
 * before it makes the application and undoes both in the opposite order.
 */
#include "base/components/fmodule.h"
#include "base/components/fmodulemanager.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/time/cmtime.h"
#include "base/values/ustringlistvalue.h"

#include "componenttesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>

using namespace componenttesting;
using Veltraxon::String;
namespace fs = std::filesystem;

namespace
{

std::u16string utf16(const std::string& text)
{
    // Both converters pass the same code page number, so text turned to UTF-16 here comes back
    // unchanged through moduleUtf8.
    String converted(text.c_str());
    converted.toWideString(65001);
    return converted.text16();
}

std::string moduleUtf8(const String& text)
{
    // The conversion changes the string in place, so it works on a copy and leaves the caller's
    // text wide.
    String copy(text);
    if (copy.isEmpty()) return std::string();
    copy.toMultiByte(65001);
    return copy.text8();
}

// A manager whose hooks make real plug-in modules, describe a module by
// loading it, and record what they were asked.
class TestManager : public FModuleManager
{
public:
    explicit TestManager(const char16* name = u"Components") : FModuleManager(name) {}

    // It has to be an FModule and not the plain base, because scanModule casts to that type to
    // reach the factory.
    FModuleBase* createModule(FPath* path) override { return new FModule(path); }

    bool scanModule(FDefaults* group, FModuleBase* module) override
    {
        String leaf;
        module->getName(leaf);
        // Recorded before any refusal, so the list shows which modules were asked about, not which
        // were accepted.
        scanned.push_back(moduleUtf8(leaf));
        String relative;
        // A false answer is kept as nullopt, which keeps "no scan is running" apart from a module
        // lying directly in the scanned folder.
        relativeFolders.push_back(getRelativeFolder(const_cast<FPath*>(module->getPath()), relative)
                                      ? std::optional<std::string>(moduleUtf8(relative))
                                      : std::nullopt);
        if (refuse.count(moduleUtf8(leaf))) return false;
        auto* plugin = static_cast<FModule*>(module);
        if (!plugin->getFactory(true)) return false;
        loadedWhenScanned.push_back(plugin->isLoaded());
        // This is the whole description. restoreModule reads the same value back, so the two hooks
        // must agree on its name.
        group->setInt("Classes", plugin->getFactory(false)->countClasses());
        // No use was taken before, so this release finds the count at 0 and unloads the bundle.
        // Describing a module thus leaves none of its code in memory.
        plugin->releaseUse();
        return true;
    }

    bool restoreModule(FDefaults* group, FModuleBase* module) override
    {
        String leaf;
        module->getName(leaf);
        restored.push_back(moduleUtf8(leaf));
        // A value that is absent reads as 0, so a group without a class count is refused and the
        // module is described afresh.
        return restoreAnswer && group->getInt("Classes") > 0;
    }

    std::vector<std::string> scanned;
    std::vector<std::optional<std::string>> relativeFolders;
    std::vector<bool> loadedWhenScanned;
    std::vector<std::string> restored;
    // Leaf names, without extension, that scanModule turns down before it loads anything.
    std::set<std::string> refuse;
    bool restoreAnswer = true;
};

class FModuleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        // Cache keys compare folder text exactly, so links in the temporary path are resolved
        // first. Otherwise one folder could be spelled in two ways and a module inside it be taken
        // for one outside.
        root = fs::canonical(temp.path).string();
        // Both variables name per-user folders. Pointing them into the temporary folder keeps the
        // tests away from the user's real settings.
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        contents = root + "/Contents";
        fs::create_directories(contents);
        // Made last, once its folder exists and the environment points to the right place; the
        // optional member is what allows this delay.
        application.emplace(contents);
    }

    void TearDown() override
    {
        // The application goes first, so whatever it does while closing still sees the redirected
        // folders.
        application.reset();
        environment.restore();
    }

    static FNPath bundleAt(const std::string& native) { return FNPath::fromNative(native, FPath::kFolder); }

    static std::u16string keyOf(FModuleManager& manager, FPath* path)
    {
        String key;
        manager.getCacheKey(path, key);
        return key.text16();
    }

    // Without create this only looks the group up and gives null if there is none, which is how
    // tests prove that a group was removed. The manager serves just to build the key; the group
    // itself comes from the shared pool.
    FDefaults* group(FModuleManager& manager, FPath* path, bool create = false)
    {
        String key;
        manager.getCacheKey(path, key);
        return FDefaultPool::instance()->getDefaults(moduleUtf8(key).c_str(), 1, create);
    }

    // The module file's date as the cache keeps it: the later of the bundle
    // folder's and its code file's, as the seconds of a CmTime.
    static int32 dateOf(const std::string& bundle)
    {
        std::string leaf = fs::path(bundle).stem().string();
        struct stat folder, code;
        stat(bundle.c_str(), &folder);
        stat((bundle + "/Contents/x86_64-linux/" + leaf + ".so").c_str(), &code);
        // File times count seconds from 1970 and the constant moves them to a count from 1904. The
        // sum is then split into its upper 16 and lower 32 bits; as long as it is below 4294967296
        // the upper part is 0.
        int64 since1904 = std::max(folder.st_mtim.tv_sec, code.st_mtim.tv_sec) + CmTime::kUnixFrom1904;
        UTCDateTime stamp;
        stamp.highSeconds = static_cast<uint16>(since1904 >> 32);
        stamp.lowSeconds = static_cast<uint32>(since1904 & 0xFFFFFFFF);
        CmTime time;
        time.fromUTCDateTime(stamp);
        return static_cast<int32>(time.getSeconds());
    }

    static void age(const std::string& item, std::chrono::hours hours)
    {
        // Setting the time outright avoids waiting for the clock. Dates are compared in whole
        // seconds, so two bundles installed in a row could otherwise carry the same one.
        fs::last_write_time(item, fs::file_time_type::clock::now() - hours);
    }

    // Declared first and so destroyed last, after the application and the environment that refer
    // to it.
    TempFolder temp;
    std::string root;
    std::string contents;
    std::optional<TestApplication> application;
    QuivraTesting::ScopedEnvironment environment;
};

} // namespace

TEST_F(FModuleManagerTest, CacheKeysFollowWhereTheModuleLies)
{
    TestManager manager;
    struct Case
    {
        std::string path;
        int16 kind;
        std::u16string key;
    };
    // Inside the manager's folder in the contents the key keeps the way down to the module, so
    // Components/Sub/Delay.bundle gives Components/Sub/Delay. Elsewhere only the leaf is kept,
    // after a backslash: both Plugins and Other give Components\Delay. The two separators keep an
    // inside module from sharing a key with an outside one of the same name.
    const Case cases[] = {
        {contents + "/Components/Delay.bundle", FPath::kFolder, u"Components/Delay"},
        {contents + "/Components/Delay.bundle", FPath::kPackage, u"Components/Delay"},
        {contents + "/Components/Thing.bundle", FPath::kFile, u"Components/Thing"},
        {contents + "/Components/Sub/Delay.bundle", FPath::kFolder, u"Components/Sub/Delay"},
        {contents + "/Components/Sub/Deeper/Delay.bundle", FPath::kFolder, u"Components/Sub/Deeper/Delay"},
        {root + "/Plugins/Delay.bundle", FPath::kFolder, u"Components\\Delay"},
        {root + "/Other/Delay.bundle", FPath::kFolder, u"Components\\Delay"},
        // Only the exact, case-sensitive folder text counts as inside.
        {contents + "/components/Delay.bundle", FPath::kFolder, u"Components\\Delay"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        FNPath path = FNPath::fromNative(c.path, c.kind);
        EXPECT_EQ(keyOf(manager, &path), c.key);
    }
    // The key names the manager.
    TestManager effects(u"Effects");
    FNPath outside = bundleAt(root + "/Delay.bundle");
    EXPECT_EQ(keyOf(effects, &outside), u"Effects\\Delay");
}

TEST_F(FModuleManagerTest, AModuleIsDescribedOnceAndThenRestoredWithoutLoading)
{
    std::string name = uniqueName("Cached");
    std::string bundle = installBundle("QvFive", root + "/Plugins", name);
    FNPath path = bundleAt(bundle);
    {
        TestManager manager;
        EXPECT_TRUE(manager.addModule(&path));
        // There is no group yet for this unique name, so the manager goes straight to scanModule
        // without trying a restore.
        EXPECT_EQ(manager.scanned, std::vector<std::string>{name});
        EXPECT_TRUE(manager.restored.empty());
        EXPECT_EQ(manager.loadedWhenScanned, std::vector<bool>{true});
        // Outside any scan there is no relative folder.
        EXPECT_EQ(manager.relativeFolders.front(), std::nullopt);
        FDefaults* cache = group(manager, &path);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->getInt("LastModified"), dateOf(bundle));
        EXPECT_EQ(cache->getInt("Classes"), 5);
        EXPECT_EQ(manager.getModules().count(), 1);

        // The same path is never listed twice.
        EXPECT_FALSE(manager.addModule(&path));
        EXPECT_EQ(manager.scanned.size(), 1u);
        EXPECT_EQ(manager.getModules().count(), 1);
    }

    // The next run finds the date unchanged and describes the module from its
    // group, without loading it.
    TestManager next;
    EXPECT_TRUE(next.addModule(&path));
    EXPECT_TRUE(next.scanned.empty());
    EXPECT_EQ(next.restored, std::vector<std::string>{name});
    ASSERT_EQ(next.getModules().count(), 1);
    // The restored module is listed and usable by name although its code was not touched; the load
    // waits until someone asks for the factory.
    EXPECT_FALSE(static_cast<FModule*>(next.getModules().at(0))->isLoaded());
}

TEST_F(FModuleManagerTest, StaleOrUnrestorableCachesAreDescribedAfreshAndRewritten)
{
    struct Case
    {
        const char* what;
        // Runs between the two managers, on a bundle whose description is already cached.
        std::function<void(const std::string& bundle, FDefaults* cache)> damage;
        bool restoreAnswer;
        // Tells the two ways to a fresh description apart. A date that is wrong or absent rules
        // the group out before restoreModule is asked (0 calls); with a matching date it is asked
        // once and its refusal starts the scan.
        int restoreCalls;
    };
    const Case cases[] = {
        {"code file touched",
         [](const std::string& bundle, FDefaults*)
         {
             std::string leaf = fs::path(bundle).stem().string();
             // The later of the two dates counts. With the folder 5 hours back and the code 3
             // hours back the code file decides, and its date no longer matches the one cached at
             // installation.
             age(bundle, std::chrono::hours(5));
             age(bundle + "/Contents/x86_64-linux/" + leaf + ".so", std::chrono::hours(3));
         },
         true, 0},
        {"bundle folder touched",
         [](const std::string& bundle, FDefaults*)
         { fs::last_write_time(bundle, fs::file_time_type::clock::now() + std::chrono::hours(2)); },
         true, 0},
        {"date missing", [](const std::string&, FDefaults* cache) { cache->removeValue("LastModified"); },
         true, 0},
        {"restore refused", [](const std::string&, FDefaults*) {}, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string name = uniqueName("Stale");
        std::string bundle = installBundle("QvFive", root + "/Plugins", name);
        FNPath path = bundleAt(bundle);
        {
            TestManager first;
            ASSERT_TRUE(first.addModule(&path));
        }
        TestManager probe;
        FDefaults* cache = group(probe, &path);
        ASSERT_NE(cache, nullptr);
        // A marker that no hook writes. If the manager merely updated the old group, it would
        // still read 1 below.
        cache->setInt("Leftover", 1);
        c.damage(bundle, cache);

        TestManager manager;
        manager.restoreAnswer = c.restoreAnswer;
        EXPECT_TRUE(manager.addModule(&path));
        EXPECT_EQ(static_cast<int>(manager.restored.size()), c.restoreCalls);
        EXPECT_EQ(manager.scanned, std::vector<std::string>{name});
        // Looked up again because the earlier pointer belongs to the group that the new
        // description replaced.
        cache = group(manager, &path);
        ASSERT_NE(cache, nullptr);
        // The group was made anew: only what this description wrote is in it.
        EXPECT_EQ(cache->getInt("Leftover"), 0);
        EXPECT_EQ(cache->getInt("Classes"), 5);
        EXPECT_EQ(cache->getInt("LastModified"), dateOf(bundle));
    }
}

TEST_F(FModuleManagerTest, ModulesOfOneLeafNameOutsideShareAGroupAndOverwriteIt)
{
    std::string name = uniqueName("Twin");
    std::string first = installBundle("QvFive", root + "/Plugins", name);
    std::string second = installBundle("QvFive", root + "/Other", name);
    // Folder and code file are both set back, since the later of them would otherwise still give
    // the installation date. The twins need different dates: with equal ones the second would be
    // restored from the first one's group.
    age(second, std::chrono::hours(4));
    age(second + "/Contents/x86_64-linux/" + name + ".so", std::chrono::hours(4));
    FNPath firstPath = bundleAt(first), secondPath = bundleAt(second);

    TestManager manager;
    EXPECT_EQ(keyOf(manager, &firstPath), keyOf(manager, &secondPath));
    ASSERT_TRUE(manager.addModule(&firstPath));
    EXPECT_EQ(group(manager, &firstPath)->getInt("LastModified"), dateOf(first));

    // Each takes the group over from the other and is described afresh.
    for (const auto& [path, bundle] : {std::pair{&secondPath, second}, std::pair{&firstPath, first}})
    {
        SCOPED_TRACE(bundle);
        TestManager next;
        EXPECT_TRUE(next.addModule(path));
        EXPECT_TRUE(next.restored.empty());
        EXPECT_EQ(next.scanned, std::vector<std::string>{name});
        EXPECT_EQ(group(next, path)->getInt("LastModified"), dateOf(bundle));
    }
}

TEST_F(FModuleManagerTest, ModulesThatCannotBeDescribedAreNotListedAndLoseTheirGroup)
{
    std::string name = uniqueName("Refused");
    std::string bundle = installBundle("QvFive", root + "/Plugins", name);
    FNPath path = bundleAt(bundle);
    TestManager manager;
    // Plants a group with a date that does not match the bundle, so that the check below shows an
    // existing group being removed and not just one that was never made.
    group(manager, &path, true)->setInt("LastModified", 1);
    manager.refuse.insert(name);
    EXPECT_FALSE(manager.addModule(&path));
    EXPECT_EQ(manager.getModules().count(), 0);
    EXPECT_EQ(group(manager, &path), nullptr);

    // Real modules that fail to load are refused the same way.
    std::string nullName = uniqueName("Null");
    // This bundle can be entered but yields no factory, so scanModule itself returns false,
    // without any entry in the refuse list.
    FNPath nullPath = bundleAt(installBundle("QvNullFactory", root + "/Plugins", nullName));
    EXPECT_FALSE(manager.addModule(&nullPath));
    EXPECT_EQ(group(manager, &nullPath), nullptr);
    EXPECT_EQ(manager.getModules().count(), 0);

    // The base manager makes no modules.
    FModuleManager base(u"Components");
    // Its createModule gives null, so there is nothing to describe or list, even though the path
    // leads to a good bundle.
    EXPECT_FALSE(base.addModule(&path));
}

TEST_F(FModuleManagerTest, ScanningAFolderAddsEachModuleFileOnce)
{
    std::string folder = root + "/Plugins";
    std::string a = uniqueName("A"), b = uniqueName("B");
    std::string bundleA = installBundle("QvFive", folder, a);
    installBundle("QvFive", folder + "/Sub", b);
    // A module inside a bundle is not looked for.
    installBundle("QvFive", bundleA + "/Contents/Resources", uniqueName("Inner"));
    fs::create_directories(folder + "/Docs");
    std::ofstream(folder + "/Docs/readme.txt") << "text";
    std::ofstream(folder + "/Notes.TXT") << "text";

    TestManager manager;
    FNPath path = FNPath::fromNative(folder, FPath::kFolder);
    // The two are A in the folder itself and B in Sub. Names are compared as multisets because the
    // order in which a folder is read is not fixed.
    EXPECT_EQ(manager.scanFolder(&path), 2);
    std::multiset<std::string> scanned(manager.scanned.begin(), manager.scanned.end());
    EXPECT_EQ(scanned, (std::multiset<std::string>{a, b}));
    // While scanning, each module's folder is known relative to the scanned one.
    std::multiset<std::string> relative;
    for (const auto& text : manager.relativeFolders)
        relative.insert(text.value_or("(none)"));
    // The marker "(none)" would turn up if a hook had been given no relative folder, so this also
    // proves that both modules had one.
    EXPECT_EQ(relative, (std::multiset<std::string>{"", "Sub"}));
    EXPECT_EQ(manager.indexOf(utf16(a).c_str()) >= 0, true);

    // A second scan of the same folder adds nothing.
    EXPECT_EQ(manager.scanFolder(&path), 0);
    EXPECT_EQ(manager.getModules().count(), 2);
    EXPECT_EQ(manager.scanned.size(), 2u);

    // A filter picks files of its type instead of modules; the hooks decide
    // whether they are usable.
    FFileType text(u"Text", nullptr, u"txt", u"txt");
    manager.refuse.insert("readme");
    // Both text files are tried and neither is kept: readme is on the refuse list, while Notes
    // gets as far as loading and has no factory to offer. Notes.TXT is picked for the type txt, so
    // the case of an extension does not matter.
    EXPECT_EQ(manager.scanFolder(&path, &text), 0);
    // The first two records come from the module scan above; what follows belongs to the filtered
    // one.
    std::multiset<std::string> tried(manager.scanned.begin() + 2, manager.scanned.end());
    EXPECT_EQ(tried, (std::multiset<std::string>{"readme", "Notes"}));

    // Folders that do not exist, or are not native, add nothing.
    FNPath missing = FNPath::fromNative(root + "/Missing", FPath::kFolder);
    EXPECT_EQ(manager.scanFolder(&missing), 0);
    // The folder exists, but a plain FPath is not a native path and cannot be read from disk.
    FPath plain(utf16(folder).c_str(), FPath::kFolder);
    EXPECT_EQ(manager.scanFolder(&plain), 0);
    EXPECT_EQ(manager.scanFolder(nullptr), 0);
}

TEST_F(FModuleManagerTest, TheStandardFolderIsScannedOnceWithAStatusText)
{
    std::string name = uniqueName("Standard");
    installBundle("QvFive", contents + "/Components/Sub", name);
    TestManager manager;
    EXPECT_FALSE(manager.isScanned());
    EXPECT_EQ(manager.scanStandardFolder(), 1);
    EXPECT_TRUE(manager.isScanned());
    // The manager's own name is shown while it scans, and a second call then clears the text.
    EXPECT_EQ(application->statusTexts, (std::vector<std::u16string>{u"Components", u""}));
    // The folder is given relative to the standard folder, hence just Sub, while the cache key
    // below also starts with the manager's name.
    EXPECT_EQ(manager.relativeFolders, (std::vector<std::optional<std::string>>{"Sub"}));
    FNPath module = bundleAt(contents + "/Components/Sub/" + name + ".bundle");
    EXPECT_NE(group(manager, &module), nullptr);
    EXPECT_EQ(keyOf(manager, &module), u"Components/Sub/" + utf16(name));

    // Once only, even when a module arrives later.
    installBundle("QvFive", contents + "/Components", uniqueName("Later"));
    // The scanned mark decides, not the state of the disk. A caller who wants later arrivals has
    // to use addModule or scanFolder.
    EXPECT_EQ(manager.scanStandardFolder(), 0);
    EXPECT_EQ(manager.getModules().count(), 1);

    // A missing folder is made and found empty.
    TestManager effects(u"Effects");
    EXPECT_EQ(effects.scanStandardFolder(), 0);
    EXPECT_TRUE(fs::is_directory(contents + "/Effects"));
}

TEST_F(FModuleManagerTest, ModuleFilesAreBundlePackagesOrFilesOfTheModuleType)
{
    // The only bundle here that exists on disk; the paths under /nowhere are judged by their kind
    // and name alone.
    fs::create_directories(root + "/Real.bundle");
    TestManager manager;
    struct Case
    {
        FPath* path;
        bool module;
    };
    FNPath package = FNPath::fromNative(root + "/Real.bundle", FPath::kFolder);
    FNPath packageKind(u"/nowhere/Thing.bundle", FPath::kPackage);
    FNPath folder(u"/nowhere/Thing.bundle", FPath::kFolder);
    FPath upper(u"/nowhere/Delay.BUNDLE", FPath::kFile);
    FPath library(u"/nowhere/Delay.so", FPath::kFile);
    FPath bare(u"/nowhere/bundle", FPath::kFile);
    FNPath text(u"/nowhere/Thing.txt", FPath::kFolder);
    // The extension counts in either case, so Delay.BUNDLE passes. A file called just bundle has
    // no extension and fails, as does the .so that holds a module's code.
    const Case cases[] = {
        {&package, true},  {&packageKind, true}, {&folder, true}, {&upper, true},
        {&library, false}, {&bare, false},       {&text, false},  {nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path ? moduleUtf8(c.path->getName()) : "null");
        EXPECT_EQ(manager.isModuleFile(c.path), c.module);
    }

    const FFileType& type = manager.getModuleFileType();
    // Managers share one type object, so the reference does not depend on which manager gave it.
    EXPECT_EQ(&type, &FModuleManager(u"Other").getModuleFileType());
    EXPECT_EQ(moduleUtf8(type.getName()), "Module");
    EXPECT_EQ(type.getMacType(), 0x424E444Cu);
    EXPECT_EQ(moduleUtf8(type.getDosType()), "bundle");
    EXPECT_EQ(moduleUtf8(type.getUnixType()), "bundle");

    FModuleManager base(u"Components");
    EXPECT_EQ(base.createModule(&package), nullptr);
    EXPECT_EQ(base.getCacheVersion(), 1);
    EXPECT_EQ(std::u16string(base.getName()), u"Components");
}

TEST_F(FModuleManagerTest, ListLookupsMenusAndNameLists)
{
    TestManager manager;
    // The names are not in alphabetical order, so the indices checked below show that the list
    // keeps the order of adding.
    std::vector<std::string> names = {uniqueName("Delay"), uniqueName("Chorus")};
    for (const std::string& name : names)
    {
        FNPath path = bundleAt(installBundle("QvFive", root + "/Plugins", name));
        ASSERT_TRUE(manager.addModule(&path));
    }

    EXPECT_EQ(manager.indexOf(utf16(names[0]).c_str()), 0);
    EXPECT_EQ(manager.indexOf(utf16(names[1]).c_str()), 1);
    std::string upper = names[1];
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A lookup needs the exact leaf name: other case, an added extension or a mere beginning of
    // the name all miss.
    EXPECT_EQ(manager.indexOf(utf16(upper).c_str()), -1);
    EXPECT_EQ(manager.indexOf(utf16(names[1] + ".bundle").c_str()), -1);
    EXPECT_EQ(manager.indexOf(utf16(names[1].substr(0, 3)).c_str()), -1);
    EXPECT_EQ(manager.indexOf(nullptr), -1);
    EXPECT_EQ(manager.find(utf16(upper).c_str()), nullptr);
    FModuleBase* second = manager.find(utf16(names[1]).c_str());
    ASSERT_NE(second, nullptr);
    // find gives out the list's own object without a reference for the caller, so it is not
    // released here.
    EXPECT_EQ(second, manager.getModules().at(1));

    // The menu is the GUI layer's to build: without it there is none.
    CmObject target;
    EXPECT_EQ(manager.createMenu(&target), nullptr);

    // The caller owns the list it gets from createNameList; this helper copies the texts out and
    // then releases it.
    auto entries = [](UStringListValue* list)
    {
        std::vector<std::string> result;
        for (int32 i = 0; i < list->count(); ++i)
            result.push_back(moduleUtf8(String(list->getStringAt(i))));
        list->release();
        return result;
    };
    EXPECT_EQ(entries(manager.createNameList(nullptr)), names);
    // A title brings a separator with it, so the modules start at position 2. Whoever turns a
    // chosen position into a module index must subtract these two entries, but only when a title
    // was given.
    EXPECT_EQ(entries(manager.createNameList("Plug-ins")),
              (std::vector<std::string>{"Plug-ins", "~-~", names[0], names[1]}));

    // removeAt hands the module over with the list's reference.
    EXPECT_EQ(manager.removeAt(2), nullptr);
    EXPECT_EQ(manager.removeAt(-1), nullptr);
    FModuleBase* removed = manager.removeAt(0);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(manager.getModules().count(), 1);
    EXPECT_EQ(manager.indexOf(utf16(names[0]).c_str()), -1);
    EXPECT_EQ(manager.indexOf(utf16(names[1]).c_str()), 0);
    // The list's reference has become the caller's and is the only one left, so the release below
    // destroys the module. The modules behind it have moved down by one, which makes indices kept
    // from before invalid.
    EXPECT_EQ(removed->getRefCount(), 1);
    removed->release();

    // An empty manager gives only the title entries.
    FModuleManager empty(u"Components");
    EXPECT_EQ(entries(empty.createNameList("Title")), (std::vector<std::string>{"Title", "~-~"}));
}

TEST_F(FModuleManagerTest, RelativeFoldersNeedAScanAndAPathInsideIt)
{
    TestManager manager;
    String text("left over");
    FNPath inside = bundleAt(root + "/Plugins/Sub/A.bundle");
    EXPECT_FALSE(manager.getRelativeFolder(&inside, text));
    // The text is cleared on failure too, so a caller who ignores the answer does not go on with
    // an old folder. The path itself need not exist for this.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(manager.getRelativeFolder(nullptr, text));
}
