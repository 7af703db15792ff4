/*
 * Runs the skin manager over real files in temporary folders. Installation lays out an application
 * folder and installs hooks that name it, so that scan() looks there; tests write skins as text or
 * packs into it and then scan, add, validate, choose or load them. Much of what the manager uses
 * is global: hooks, alert presenter, global manager, skin loader, translation reader and the
 * wizard's description. Each test that replaces one of these puts the former one back, by a scope
 * object or by hand.
 */
#include "gui/skin/fskinmanager.h"

#include "base/components/fapplicationhooks.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/ustringlistvalue.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "skintesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// A namespace of the file's own: test files are compiled in batches.
namespace SkinManagerTests
{

using SkinTesting::narrowText;
using SkinTesting::wideText;

namespace
{

// The application the manager serves: its contents folder and its name.
class TestApplication : public FApplicationHooks
{
public:
    // In the initialiser the inner "contents" is the parameter and the outer one the member. The
    // hooks in force are read before the body installs this object; afterwards saved would point
    // to the object itself.
    explicit TestApplication(std::string contents) : contents(std::move(contents)), saved(current())
    {
        install(this);
    }
    // Puts back what the constructor found, so two of these must be destroyed in the reverse order
    // of their making.
    ~TestApplication() { install(saved); }
    // A copy's destructor would install the saved hooks while the first object is still in use.
    TestApplication(const TestApplication&) = delete;
    TestApplication& operator=(const TestApplication&) = delete;

    void showStartStatus(const char16_t*) override {}
    bool getApplicationPath(Veltraxon::String& folder) override
    {
        // Answers with the contents folder, the one that holds "Skins" and "Resources".
        folder.assign(wideText(contents).c_str());
        return true;
    }
    bool getApplicationName(Veltraxon::String& name) override
    {
        // Validation holds a skin's Application entry against this name. The tests expect it to
        // pass in lower case and with a further word behind it.
        name.assign(u"Quivra");
        return true;
    }

private:
    std::string contents;
    FApplicationHooks* saved;
};

std::vector<std::u16string> alerts;
int32 recordAlert(const UAlert::Request& request)
{
    alerts.push_back(request.text ? request.text : u"");
    return 0;
}

// Alerts recorded for one scope.
struct AlertScope
{
    // Emptied on entry, so a scope starts with no alerts although the list is shared by the whole
    // file. A scope opened inside another would wipe what the outer one has recorded.
    AlertScope() : saved(UAlert::setPresenter(&recordAlert)) { alerts.clear(); }
    ~AlertScope() { UAlert::setPresenter(saved); }
    AlertScope(const AlertScope&) = delete;
    AlertScope& operator=(const AlertScope&) = delete;
    UAlert::Presenter saved;
};

// Writes the smallest skin these tests need: a name, an author, perhaps an application, and one
// template "Main" that the loading test looks up afterwards.
std::string skinText(const std::string& name, const std::string& application = "")
{
    std::string header =
        "<info name=\"Skin-Name\" value=\"" + name + "\"/>\n<info name=\"Author\" value=\"A\"/>\n";
    // Left out altogether when empty: a skin without this entry is valid for this application as
    // well.
    if (!application.empty()) header += "<info name=\"Application\" value=\"" + application + "\"/>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<header>\n" + header +
           "</header>\n<templates>\n<template name=\"Main\"/>\n</templates>\n</skin>\n";
}

// An application folder "app" with its contents folder, deep enough in the
// temporary folder that the climb for "skins" folders stays inside it.
class Installation
{
public:
    Installation() : application(contents()) { std::filesystem::create_directories(contents()); }

    // Paths here start beside the "app" folder: at("app/Contents") is contents(), while at("lone")
    // lies outside the "Skins" folder a scan reads. top() starts three levels higher.
    std::string at(const std::string& relative) const { return folder.at("x/y/z/" + relative); }
    std::string contents() const { return folder.at("x/y/z/app/Contents"); }
    std::string top(const std::string& relative) const { return folder.at(relative); }

    void skinFolder(const std::string& path, const std::string& text) const
    {
        // An ASSERT needs a void function and on failure leaves just this helper; the test itself
        // runs on. Unlike packedSkin, this leaves making the folders to writeFile.
        ASSERT_TRUE(QuivraTesting::writeFile(path + "/skin.xml", text));
    }
    // A packed skin made from a folder of its own.
    void packedSkin(const std::string& path, const std::string& text) const
    {
        // Packed from a folder elsewhere, so that no loose skin.xml lies beside the pack for a
        // scan to find.
        SkinTesting::SkinFolder source("packsource");
        source.write("skin.xml", text);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(source.pack(path));
    }

private:
    // Must stay declared before application: members are built in this order, and the constructor
    // gives application the result of contents(), which reads folder. On the way out the hooks are
    // put back first and the folder goes last.
    QuivraTesting::TempFolder folder{"skins"};
    TestApplication application;
};

std::string nativeOf(const FPath* path)
{
    Veltraxon::String text;
    path->getFullPath(text);
    return narrowText(text);
}

std::set<std::string> packPaths(const FSkinManager& manager)
{
    // A set, because the order in which a folder's entries are read is not fixed. It would hide a
    // pack listed twice, so the tests check the count as well.
    std::set<std::string> paths;
    for (int32 i = 0; i < manager.countPacks(); ++i)
        paths.insert(nativeOf(manager.getPack(i)->getPath()));
    return paths;
}

FNPath pathTo(const std::string& native, int16 kind = FPath::kFile)
{
    return FNPath(wideText(native).c_str(), kind);
}

// The global manager for one scope.
struct GlobalScope
{
    explicit GlobalScope(FSkinManager* manager) : saved(FSkinManager::getGlobal())
    {
        // Retained before it is replaced, so the old manager is still alive for the destructor
        // even if setGlobal gives up its own reference.
        if (saved) saved->retain();
        FSkinManager::setGlobal(manager);
    }
    ~GlobalScope()
    {
        // Set back first, released second: the other way round the last reference could be gone
        // before the manager is installed again.
        FSkinManager::setGlobal(saved);
        if (saved) saved->release();
    }
    GlobalScope(const GlobalScope&) = delete;
    GlobalScope& operator=(const GlobalScope&) = delete;
    FSkinManager* saved;
};

} // namespace

// Scanning.

TEST(SkinManagerScan, ListsPackedFilesAndFoldersWithADescriptionOnly)
{
    Installation app;
    const std::string skins = app.contents() + "/Skins";
    app.packedSkin(skins + "/packed.qkz", skinText("Packed"));
    app.skinFolder(skins + "/folder", skinText("Folder"));
    // This folder, the text file, the broken description and the skin of another program must all
    // be passed over, which leaves two of the six entries.
    std::filesystem::create_directories(skins + "/empty");
    ASSERT_TRUE(QuivraTesting::writeFile(skins + "/notes.txt", "hello"));
    ASSERT_TRUE(QuivraTesting::writeFile(skins + "/broken.xml", "<skin><header><template/></header></skin>"));
    app.skinFolder(skins + "/foreign", skinText("Foreign", "SomeOtherProgram"));

    // In place before the scan, so that an alert raised by the broken or the foreign skin would be
    // recorded.
    AlertScope quiet;
    FSkinManager manager;
    EXPECT_EQ(manager.scan(u"skin"), 2);
    // A pack is listed by its own file, a folder by the skin.xml inside it.
    EXPECT_EQ(packPaths(manager), (std::set<std::string>{skins + "/packed.qkz", skins + "/folder/skin.xml"}));
    EXPECT_TRUE(alerts.empty()) << "scanning shows no errors";
    for (int32 i = 0; i < manager.countPacks(); ++i)
    {
        const std::string name = narrowText(manager.getPack(i)->getSkinName());
        EXPECT_TRUE(name == "Packed" || name == "Folder") << name;
        EXPECT_EQ(narrowText(manager.getPack(i)->getAuthor()), "A");
    }
    // Indexes just outside either end give null; the last valid one is checked as well, so that
    // null is not the answer to everything.
    EXPECT_EQ(manager.getPack(-1), nullptr);
    EXPECT_EQ(manager.getPack(manager.countPacks()), nullptr);
    EXPECT_NE(manager.getPack(manager.countPacks() - 1), nullptr);
}

TEST(SkinManagerScan, ThePreferredNameMatchesTheEntryWithoutItsExtension)
{
    Installation app;
    const std::string skins = app.contents() + "/Skins";
    app.packedSkin(skins + "/other.qkz", skinText("Other"));
    app.packedSkin(skins + "/skin.qkz", skinText("Main"));
    FSkinManager manager;
    EXPECT_EQ(manager.scan(u"skin"), 2);
    // Asked for as "skin", found as "skin.qkz" although another pack is there too.
    EXPECT_EQ(nativeOf(&manager.getPreferredPath()), skins + "/skin.qkz");
    EXPECT_TRUE(manager.contains(&manager.getPreferredPath()));

    // No entry is called "absent": both packs are still listed, and the preferred path holds the
    // name asked for without a folder.
    FSkinManager none;
    EXPECT_EQ(none.scan(u"absent"), 2);
    EXPECT_EQ(std::u16string(none.getPreferredPath().getName().text16()), u"absent") << "only the name";
}

TEST(SkinManagerScan, TheClimbTakesTheFirstSkinsFolderOnTheWayUp)
{
    const struct
    {
        const char* folder; // below x/y/z, or above it with "../"
        bool lowerToo;      // a farther folder that must not be taken
    } cases[] = {
        {"app/Contents/Skins", true}, {"app/skins", true},       {"skins", true},
        {"../skins", true},           {"../../../skins", false},
    };
    // The scan starts at x/y/z/app/Contents and climbs. "../skins" is x/y/skins, and
    // "../../../skins" is the top of the temporary folder. That is where the farther skin would
    // go, so the last row has none.
    for (const auto& c : cases)
    {
        Installation app;
        const std::string found = app.at(c.folder);
        app.skinFolder(found + "/near", skinText("Near"));
        if (c.lowerToo) app.skinFolder(app.top("skins/far"), skinText("Far"));
        FSkinManager manager;
        EXPECT_EQ(manager.scan(u"skin"), 1) << c.folder;
        // weakly_canonical resolves the "../" steps, as the manager's paths are expected without
        // them.
        EXPECT_EQ(packPaths(manager),
                  std::set<std::string>{std::filesystem::weakly_canonical(found).string() + "/near/skin.xml"})
            << c.folder;
    }
}

TEST(SkinManagerScan, WithoutSkinsTheResourcesFolderGivesItsSkin)
{
    const struct
    {
        std::vector<const char*> files;
        const char* expected;
    } cases[] = {
        {{"skin.xml"}, "skin.xml"},
        {{"skin.xml", "skin.qkz"}, "skin.qkz"},
        {{}, nullptr},
    };
    for (const auto& c : cases)
    {
        Installation app;
        // The folder is there but empty: finding "Skins" is not enough to keep the scan from
        // turning to Resources.
        std::filesystem::create_directories(app.contents() + "/Skins");
        const std::string resources = app.contents() + "/Resources";
        std::filesystem::create_directories(resources);
        for (const char* file : c.files)
        {
            if (std::string(file) == "skin.qkz")
                app.packedSkin(resources + "/" + file, skinText("Packed"));
            else
                ASSERT_TRUE(QuivraTesting::writeFile(resources + "/" + file, skinText("Plain")));
        }
        FSkinManager manager;
        // With both files present the count is still 1: the packed skin is taken and the plain one
        // is not listed beside it.
        EXPECT_EQ(manager.scan(u"skin"), c.expected ? 1 : 0);
        if (!c.expected) continue;
        const std::string expected = resources + "/" + c.expected;
        EXPECT_EQ(packPaths(manager), std::set<std::string>{expected});
        EXPECT_EQ(nativeOf(&manager.getPreferredPath()), expected);
    }
}

// Installed two levels below the top of the file system, the climb for
// "skins" folders reaches the top and finds none: the program still takes its
// own skin from its Resources, and names that file as its own.
TEST(SkinManagerScan, AnApplicationNearTheTopTakesItsOwnSkin)
{
    // An array and not a pointer to a literal, because mkdtemp writes the chosen letters into it.
    char pattern[] = "/tmp/qvskinsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The temporary folder may be reached through a link; the real path is used for the hooks and
    // the expected texts alike, so the two agree.
    const std::string contents = std::filesystem::canonical(pattern).string();
    const std::string own = contents + "/Resources/skin.xml";
    {
        // In a block of its own, so that the former hooks are back before the folder is removed.
        TestApplication application(contents);
        std::string named;
        // Succeeds although nothing has been written yet, and names the plain skin.xml as the file
        // to expect.
        ASSERT_TRUE(FSkinManager::getOwnSkinPath(named));
        EXPECT_EQ(named, own) << "the missing file it looks for";
        ASSERT_TRUE(QuivraTesting::writeFile(own, skinText("Fallback")));
        FSkinManager manager;
        EXPECT_EQ(manager.scan(u"skin"), 1);
        EXPECT_EQ(packPaths(manager), std::set<std::string>{own});
        EXPECT_EQ(nativeOf(&manager.getPreferredPath()), own);
        // This is no real pack: the name is chosen by the file being there, not by what is in it.
        ASSERT_TRUE(QuivraTesting::writeFile(contents + "/Resources/skin.qkz", "packed"));
        EXPECT_TRUE(FSkinManager::getOwnSkinPath(named));
        EXPECT_EQ(named, contents + "/Resources/skin.qkz") << "the packed one first, as the scan takes it";
    }
    std::filesystem::remove_all(contents);
}

// Packs and validation.

TEST(SkinManagerPacks, AddingOnePathTwiceKeepsOnePack)
{
    Installation app;
    app.skinFolder(app.at("lone"), skinText("Lone"));
    FSkinManager manager;
    FNPath path = pathTo(app.at("lone/skin.xml"));
    EXPECT_TRUE(manager.addPack(&path));
    // Adding a listed path again counts as success; the unchanged count shows that no second pack
    // was made.
    EXPECT_TRUE(manager.addPack(&path));
    EXPECT_EQ(manager.countPacks(), 1);
    FNPath missing = pathTo(app.at("missing/skin.xml"));
    EXPECT_FALSE(manager.addPack(&missing));
    // The same existing file as before, but given as a plain FPath: the type of the path alone
    // makes the difference.
    FPath plain(wideText(app.at("lone/skin.xml")).c_str(), FPath::kFile);
    EXPECT_FALSE(manager.addPack(&plain)) << "only native paths are skins";
    EXPECT_EQ(manager.countPacks(), 1);
}

TEST(SkinManagerPacks, ValidationNamesTheReasonWhenErrorsAreShown)
{
    Installation app;
    const struct
    {
        std::string text;
        bool valid;
        std::u16string alert;
    } cases[] = {
        {skinText("Ours", "quivra studio"), true, u""},
        {skinText("Any"), true, u""},
        {skinText("Theirs", "OtherProgram"), false,
         u"'skin.xml' is no valid skin file for this application!"},
        {"<skin>\n<header>\n<template name=\"T\"/>\n</header>\n</skin>\n", false,
         u"Skin validation failed: Unexpected Tag!\nLine 3"},
    };
    // Numbers the folders, so that each case reads a file that no earlier case has written.
    int index = 0;
    for (const auto& c : cases)
    {
        const std::string folder = app.at("case" + std::to_string(index++));
        app.skinFolder(folder, c.text);
        FNPath path = pathTo(folder + "/skin.xml");
        FSkinManager manager;
        {
            AlertScope shown;
            EXPECT_EQ(manager.validate(&path, true), c.valid) << c.text;
            EXPECT_EQ(alerts,
                      c.alert.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.alert})
                << c.text;
        }
        // The second pass asks the same without showing errors: same answers, no alert. Its own
        // scope starts with an empty list, so alerts of the first pass do not count.
        AlertScope silent;
        EXPECT_EQ(manager.validate(&path, false), c.valid);
        // addPack accepts exactly the skins that validate accepts, and reports a refusal by its
        // answer alone.
        EXPECT_EQ(manager.addPack(&path), c.valid);
        EXPECT_TRUE(alerts.empty());
    }
    // A packed skin is named by its file.
    app.packedSkin(app.at("foreign.qkz"), skinText("Theirs", "OtherProgram"));
    FNPath packed = pathTo(app.at("foreign.qkz"));
    FSkinManager manager;
    AlertScope shown;
    EXPECT_FALSE(manager.validate(&packed, true));
    EXPECT_EQ(alerts,
              std::vector<std::u16string>{u"'foreign.qkz' is no valid skin file for this application!"});
}

// A listed skin answers its scan's validation only while its file is as the
// scan found it: a changed size, or the same size written later, parses again.
TEST(SkinManagerPacks, AListedSkinChangedAfterItsScanIsValidatedAgain)
{
    Installation app;
    // The two application names are equally long, so the texts differ in content but not in size,
    // and only the time of writing can give the change away. The check below guards this should a
    // name be altered.
    const std::string ours = skinText("Ours", "quivra"), theirs = skinText("Ours", "theirs");
    ASSERT_EQ(ours.size(), theirs.size());
    const struct
    {
        const char* what;
        std::string changed;
        std::u16string alert;
    } cases[] = {
        {"another size", "<skin>\n<header>\n<template name=\"T\"/>\n</header>\n</skin>\n",
         u"Skin validation failed: Unexpected Tag!\nLine 3"},
        {"the same size", theirs, u"'skin.xml' is no valid skin file for this application!"},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        const std::string folder = app.at("changed" + std::to_string(index++));
        app.skinFolder(folder, ours);
        FNPath path = pathTo(folder + "/skin.xml");
        FSkinManager manager;
        ASSERT_TRUE(manager.addPack(&path)) << c.what;
        AlertScope shown;
        // Still valid while the file is untouched, so the refusal further down comes from the
        // change and not from the file's first state.
        EXPECT_TRUE(manager.validate(&path, true)) << c.what;
        // Read before the file is written again, since the new time is counted from the one the
        // scan saw.
        const auto scanned = std::filesystem::last_write_time(folder + "/skin.xml");
        app.skinFolder(folder, c.changed);
        // Later than the scan whatever the file system's clock grain.
        std::filesystem::last_write_time(folder + "/skin.xml", scanned + std::chrono::seconds(2));
        EXPECT_FALSE(manager.validate(&path, true)) << c.what;
        EXPECT_EQ(alerts, std::vector<std::u16string>{c.alert}) << c.what;
    }
}

// Global, because the counting function is a free one; the test sets it to zero before use.
int32 translationFilesRead = 0;
void countTranslationFile(const char8*, int32, const char16*)
{
    ++translationFilesRead;
}

TEST(SkinManagerPacks, APackTakesItsPreviewWhileItsTranslationsStayUnread)
{
    Installation app;
    const std::string folder = app.at("previewed");
    ASSERT_TRUE(SkinTesting::writePng(folder + "/preview.png", 3, 2, SkinTesting::patternPixel));
    ASSERT_TRUE(QuivraTesting::writeFile(folder + "/texts.xml", "<Strings/>"));
    app.skinFolder(folder, "<skin>\n<header>\n<info name=\"Skin-Name\" value=\"P\"/>\n"
                           "<bitmap name=\"Preview-Bitmap\" path=\"preview.png\"/>\n"
                           "<translations file=\"texts.xml\"/>\n</header>\n</skin>\n");
    UIDescription::TranslationReader saved = UIDescription::getTranslationReader();
    // Installed just around addPack and put back before the checks, so a failing check cannot
    // leave the counter in place.
    UIDescription::setTranslationReader(&countTranslationFile);
    translationFilesRead = 0;
    FSkinManager manager;
    FNPath path = pathTo(folder + "/skin.xml");
    EXPECT_TRUE(manager.addPack(&path));
    UIDescription::setTranslationReader(saved);
    EXPECT_EQ(translationFilesRead, 0) << "looking at a skin adds none of its texts";
    ASSERT_EQ(manager.countPacks(), 1);
    ASSERT_NE(manager.getPack(0)->getPreview(), nullptr);
    // The picture was written 3 wide, so this shows that the preview was really read from the
    // file.
    EXPECT_EQ(manager.getPack(0)->getPreview()->getWidth(), 3);
}

TEST(SkinManagerPacks, TheListValueAndTheCurrentPackFollowSetCurrent)
{
    Installation app;
    app.skinFolder(app.at("one"), skinText("One"));
    app.skinFolder(app.at("two"), skinText("Two"));
    FSkinManager manager;
    FNPath one = pathTo(app.at("one/skin.xml"));
    FNPath two = pathTo(app.at("two/skin.xml"));
    ASSERT_TRUE(manager.addPack(&one));

    UStringListValue* list = manager.createSkinListValue();
    ASSERT_EQ(list->count(), 1);
    // An entry joins the skin's name and its file name, as every folder skin is called skin.xml.
    EXPECT_EQ(std::u16string(list->getString(0)), u"One - skin.xml");
    list->release();

    SkinTesting::DescriptionRef loaded(SkinTesting::SkinFolder().load(app.at("two")));
    ASSERT_TRUE(loaded.get());
    // This path has not been added before: setCurrent lists it itself, with the description
    // already loaded, and the count goes from 1 to 2.
    manager.setCurrent(&two, loaded.get());
    ASSERT_EQ(manager.countPacks(), 2);
    EXPECT_EQ(manager.getCurrent(), manager.getPack(1));
    EXPECT_EQ(narrowText(manager.getCurrent()->getSkinName()), "Two");
    // A path already listed is merely selected, for which no description is needed.
    manager.setCurrent(&one, nullptr);
    EXPECT_EQ(manager.getCurrent(), manager.getPack(0));
    EXPECT_EQ(manager.countPacks(), 2);

    // Asked for anew, to have the second pack and the new choice in it. Its value is the index of
    // the current pack, here 0.
    list = manager.createSkinListValue();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->getValue(), 0);
    list->release();
}

// Choosing and loading.

TEST(SkinManagerChoice, AMenuChoicePostsLoadSkinToTheManagerItself)
{
    Installation app;
    app.skinFolder(app.at("one"), skinText("One"));
    // On the heap and released at the end, as messages are addressed to this object, which counts
    // its references.
    auto* manager = new FSkinManager;
    FNPath one = pathTo(app.at("one/skin.xml"));
    ASSERT_TRUE(manager->addPack(&one));
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);

    // With one pack listed, 0 is the only valid tag. The others lie on both sides of it: the
    // message still counts as handled, but nothing is posted.
    for (int64 tag : {int64(-1), int64(1), int64(5)})
    {
        FMessage outside("MenuSelect");
        outside.setInt("Tag", tag);
        EXPECT_TRUE(manager->notify(outside));
        EXPECT_FALSE(messenger->hasMessages(manager)) << tag;
    }
    FMessage choice("MenuSelect");
    choice.setInt("Tag", 0);
    EXPECT_TRUE(manager->notify(choice));
    // The choice is not carried out at once: it leaves a message waiting for the manager.
    EXPECT_TRUE(messenger->hasMessages(manager));
    // Taken out of the queue before the manager is released, so that it is never delivered to an
    // object that is gone.
    messenger->cancelMessages(manager, nullptr);

    // Static, so that the lambda can fill it without capturing anything.
    static std::vector<std::pair<std::string, bool>> loads;
    loads.clear();
    FSkinManager::SkinLoader saved = FSkinManager::setSkinLoader(
        [](const FPath* path, bool showErrors)
        {
            loads.emplace_back(nativeOf(path), showErrors);
            return true;
        });
    FMessage load("loadSkin");
    load.setObject("path", &one, 0);
    // Answers false although the loader runs and succeeds; the recorded call is what counts.
    EXPECT_FALSE(manager->notify(load));
    FMessage empty("loadSkin");
    // Without a path the loader must not be called, so the list below holds just one entry. Its
    // true shows that errors are to be shown.
    EXPECT_FALSE(manager->notify(empty));
    FSkinManager::setSkinLoader(saved);
    EXPECT_EQ(loads, (std::vector<std::pair<std::string, bool>>{{app.at("one/skin.xml"), true}}));
    manager->release();
}

TEST(SkinManagerChoice, TheSkinsMenuOffersEveryPackOfTheGlobalManager)
{
    Installation app;
    app.skinFolder(app.at("one"), skinText("One"));
    app.skinFolder(app.at("two"), skinText("Two"));
    auto* manager = new FSkinManager;
    FNPath one = pathTo(app.at("one/skin.xml"));
    FNPath two = pathTo(app.at("two/skin.xml"));
    ASSERT_TRUE(manager->addPack(&one));
    ASSERT_TRUE(manager->addPack(&two));
    {
        // The menu is made for the global manager's packs: without one there is none, even though
        // the manager passed in has two.
        GlobalScope global(nullptr);
        EXPECT_EQ(FSkinManager::createSkinMenu(manager), nullptr);
    }
    GlobalScope global(manager);
    UMenuItem* item = FSkinManager::createSkinMenu(manager);
    ASSERT_NE(item, nullptr);
    auto* menu = static_cast<UMenu*>(item);
    EXPECT_EQ(narrowText(Veltraxon::String(menu->getTitleText())), "Skins");
    ASSERT_EQ(menu->getItemCount(), 2);
    EXPECT_EQ(narrowText(Veltraxon::String(menu->getItem(1)->getTitleText())), "Two - skin.xml");
    // Selecting an item goes the whole way: the item notifies the manager with its tag, and the
    // manager posts the load to itself.
    menu->getItem(1)->select();
    FMessenger* messenger = FMessenger::instance();
    EXPECT_TRUE(messenger->hasMessages(manager));
    // The real loader is installed in this test, so the waiting message is dropped before it can
    // load the skin.
    messenger->cancelMessages(manager, nullptr);
    item->release();
    manager->release();
}

TEST(SkinManagerChoice, LoadingASkinInstallsItAndMakesItsPackCurrent)
{
    Installation app;
    app.skinFolder(app.at("good"), skinText("Good"));
    app.skinFolder(app.at("foreign"), skinText("Foreign", "OtherProgram"));
    auto* manager = new FSkinManager;
    // loadSkin is static and works on the global manager, so this one has to be installed before
    // it is called.
    GlobalScope global(manager);
    UIWizard* wizard = UIWizard::instance();
    UIDescription* saved = wizard->peekDescription();
    // The wizard is shared by the program and gets another description below. The extra reference
    // keeps this one alive until it is put back.
    if (saved) saved->retain();

    AlertScope shown;
    FNPath foreign = pathTo(app.at("foreign/skin.xml"));
    // A refused skin must leave everything as it was: one alert, and the wizard still holds the
    // same description object.
    EXPECT_FALSE(FSkinManager::loadSkin(&foreign, true));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(wizard->peekDescription(), saved);

    FNPath good = pathTo(app.at("good/skin.xml"));
    EXPECT_TRUE(FSkinManager::loadSkin(&good, true));
    EXPECT_NE(wizard->getDescription()->findTemplate("Main"), nullptr);
    // The skin was never added by hand: loading lists its pack and makes it the current one.
    ASSERT_NE(manager->getCurrent(), nullptr);
    EXPECT_EQ(narrowText(manager->getCurrent()->getSkinName()), "Good");
    EXPECT_TRUE(manager->contains(&good));

    // Later tests find the former skin again. The dependents are told as well, or they would go on
    // with the test's skin.
    wizard->setDescription(saved);
    wizard->notifySkinDependents();
    if (saved) saved->release();
    manager->release();
}

} // namespace SkinManagerTests
