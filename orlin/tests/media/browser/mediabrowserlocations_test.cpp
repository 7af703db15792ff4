// The browser's fixed locations over a content manager with real folders and
// library files: which node each content folder, set and archive lands in,
// which preset folders the preset nodes merge (names exact, letter case
// counts), the flags the nodes get; and the window-less query on a real
// media database: a reused root, a complete synchronous list, the look-up
// thread's list, and no query at all for a path that names nothing.
#include "media/browser/mediabrowserlocations.h"

#include "media/browser/observedmedialist.h"
#include "media/content/archiveinfo.h"
#include "media/content/contentmanager.h"
#include "media/content/contentpack.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialistimp.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"
#include "media/tree/filesystemnodes.h"
#include "media/tree/mediatreenode.h"

#include "frame/tests/storage/archives/resourcetesting.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "storage/archives/farchivemanager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ResourceTesting;

namespace
{

// The cast is static, so the caller must pass an object that really is a WzMedia::Node, as the
// children of the container nodes here are. An empty name returns before its text is read.
std::string nameOf(CmObject* object)
{
    auto* node = static_cast<WzMedia::Node*>(object);
    const FString& name = node->getName();
    if (name.isEmpty()) return {};
    std::string text;
    // Each UTF-16 unit is cut to one char, so names compare correctly as long as they are plain
    // ASCII, as the names in these tests are.
    for (const char16* c = name.text16(); *c; ++c)
        text.push_back(static_cast<char>(*c));
    return text;
}

// Keeps the order of the child list, so comparing the result with a written list checks the order
// of the nodes as well as their names.
std::vector<std::string> childNames(const WzMedia::ContainerNode& node)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < node.getChildList().count(); ++i)
        names.push_back(nameOf(node.getChildList().at(i)));
    return names;
}

// Finds the first child whose name matches exactly, so "Drums" and "drums" are different children.
// Answers null when no name matches, and also when the matching child is not a VirtualFolderNode.
// No reference is taken: the pointer holds as long as the tree does.
WzMedia::VirtualFolderNode* child(const WzMedia::ContainerNode& node, const std::string& name)
{
    for (int32 i = 0; i < node.getChildList().count(); ++i)
        if (nameOf(node.getChildList().at(i)) == name)
            return dynamic_cast<WzMedia::VirtualFolderNode*>(node.getChildList().at(i));
    return nullptr;
}

// Turns a node's path array into native texts in the array's order, so that the expected lists
// below also fix the order in which folders were merged. The elements must be FNPath objects,
// because the cast is not checked.
std::vector<std::string> natives(const CmArray& paths)
{
    std::vector<std::string> list;
    for (int32 i = 0; i < paths.count(); ++i)
    {
        std::string native;
        static_cast<FNPath*>(paths.at(i))->toNative(native);
        list.push_back(native);
    }
    return list;
}

// A library root, or a folder in it, as a node holds it.
std::string archiveRoot(const char* id, const char16* inside = nullptr)
{
    // The root goes through FNPath and back to text rather than being compared as typed, so it
    // takes the same form that natives() gives for a node's path. With `inside` the path goes one
    // folder further down before it is written out.
    FNPath path = FNPath::fromNative(std::string("qebsound://") + id, FPath::kFolder);
    if (inside) path.descend(inside, FPath::kFolder);
    std::string native;
    path.toNative(native);
    return native;
}

// A library's root path is made from its identifier, so three different values let a test tell
// from the path alone which archive ended up in which node.
constexpr const char* kDrumsArchiveId = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kLoopsArchiveId = "FFEEDDCCBBAA99887766554433221100";
constexpr const char* kLowerDrumsArchiveId = "0F0E0D0C0B0A09080706050403020100";

// The tree is built from the fixture's own `manager`, but the folders of the "User Content" node
// come from the process-wide instance behind program(). A test that wants user content there sets
// it on program(); the fixture saves and restores that shared state.
class BrowserLocationsTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        WzMedia::ContentPack::registerKinds();
        // The process-wide values are kept first and cleared after, so a test starts without user
        // content and TearDown can hand back what was there before.
        saved.userContent = program().userContent;
        saved.userContentFolder = program().userContentFolder;
        program().userContent.clear();
        program().userContentFolder.clear();
    }
    // The shared content is restored first, then the archive manager is ended, and the base
    // fixture is torn down last, in reverse to SetUp.
    void TearDown() override
    {
        program().userContent = saved.userContent;
        program().userContentFolder = saved.userContentFolder;
        FArchiveManager::terminate();
        ArchiveTest::TearDown();
    }
    static WzMedia::ContentManager& program() { return WzMedia::ContentManager::instance(); }

    // Creates missing parents too and accepts a folder that exists already, so a test can ask for
    // "library/Drums" and later for "library/Drums/Qeb3 Presets". Returns the full path, ready to
    // be put into a manager's list.
    std::string folder(const std::string& name)
    {
        std::filesystem::create_directories(at(name));
        return at(name);
    }
    // A library file whose content is named `name`, with one more member
    // when given.
    void library(const std::string& file, const char* id, const char* name, const std::string& member = {})
    {
        // For "packs/drums.qebsound" the source folder is "source packs/drums.qebsound". It lies
        // beside "packs" and not in it, so looking for libraries in "packs" meets the packed files
        // and not their sources.
        const std::string source = "source " + file;
        // Gives the source folder a file even when no `member` is asked for, so there is something
        // to pack in each case.
        write(source + "/Name.txt", file);
        if (!member.empty()) write(source + "/" + member, member);
        auto* pack = keep(new WzMedia::ContentPack(path(file)));
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->identifier.assign(id);
        info->edition.assign("1");
        info->shortName.assign(name);
        info->longName.assign(name);
        pack->setArchiveInfo(info);
        // Gives up the reference that came with createDefault(), after the pack has been given the
        // info.
        info->releaseRef();
        // A failing ASSERT leaves this helper, which must therefore return void, but not the test
        // that called it. The checks on findLibraries() in the tests are what stop a test whose
        // library was not written.
        ASSERT_TRUE(pack->packFolder(path(source, FPath::kFolder), 1, nullptr, nullptr));
        ASSERT_TRUE(pack->close());
    }

    // A new manager for each test, so its folders, sets and libraries are just those the test puts
    // in.
    WzMedia::ContentManager manager;
    // What the process-wide manager held before the test, for TearDown to put back.
    struct
    {
        std::vector<std::string> userContent;
        std::string userContentFolder;
    } saved;
};

TEST_F(BrowserLocationsTest, WithNothingInstalledTheContentHoldsTheFactoryAndTheUserContentOnly)
{
    for (bool showFiles : {true, false})
    {
        SCOPED_TRACE(showFiles ? "files shown" : "folders only");
        WzMedia::UserContentNode* user = nullptr;
        // The third argument receives the tree's user content node. It comes without a reference
        // of its own, so it is used here while `top` is still held.
        WzMedia::ContainerNode* top = WzMedia::buildContentLocations(manager, showFiles, &user);
        EXPECT_EQ(nameOf(top), "Qeb Sound");
        EXPECT_EQ(childNames(*top), (std::vector<std::string>{"Factory Content", "User Content"}));
        ASSERT_NE(user, nullptr);
        // Both sides are compared as CmObject pointers, since that is what the child list holds.
        EXPECT_EQ(static_cast<CmObject*>(user), top->getChildList().at(1))
            << "the place holds the tree's node";
        EXPECT_EQ(user->getParent(), top);
        WzMedia::VirtualFolderNode* factory = child(*top, "Factory Content");
        ASSERT_NE(factory, nullptr);
        EXPECT_TRUE(factory->getFolders().isEmpty());
        // Only the user content follows the disk; no location deletes children.
        for (WzMedia::VirtualFolderNode* node : {factory, static_cast<WzMedia::VirtualFolderNode*>(user)})
        {
            EXPECT_EQ(node->getShowFiles(), showFiles);
            EXPECT_FALSE(node->areChildrenDeletable());
            EXPECT_FALSE(node->isDeletable());
        }
        EXPECT_FALSE(factory->watchesFolders());
        EXPECT_TRUE(user->watchesFolders());
        // The caller owns the top node. Releasing it ends this pass, so `factory` and `user` must
        // not be used after it.
        top->releaseRef();
    }
}

TEST_F(BrowserLocationsTest, SetsGetTheirFoldersAndAnArchiveOfASetsNameJoinsThatSet)
{
    manager.addContentFolder(folder("program/Quivra Content"));
    manager.factorySets = {"Drums"};
    // "Drums" again among the further sets, and a set named like a fixed
    // node: no node of their own.
    manager.contentSets = {{"Keys", u"Keys"}, {"Drums", u"Drums Again"}, {"User Content", u"Mine"}};
    // The order matters: the merged folders of "Drums" are expected in the order they stand here,
    // "library" before "second". "library/Other" matches no set and gets no node.
    for (const char* found : {"library/Drums", "library/Keys", "library/Other", "second/Drums"})
        manager.contentFolders.push_back(folder(found));
    library("packs/drums.qebsound", kDrumsArchiveId, "Drums");
    library("packs/loops.qebsound", kLoopsArchiveId, "Loops");
    // Letter case counts: this one gets a node of its own.
    library("packs/lower.qebsound", kLowerDrumsArchiveId, "drums");
    // The libraries are found but not mounted, so here an archive joins a set by its content's
    // name, without a look at the files in it.
    ASSERT_TRUE(manager.findLibraries({at("packs")}));
    ASSERT_EQ(manager.getLibraries().size(), 3u);
    // Set on the process-wide manager and not on `manager`, because that is where the "User
    // Content" node of this tree takes its folders from.
    program().userContent = {folder("user/Mine")};

    WzMedia::ContainerNode* top = WzMedia::buildContentLocations(manager, false, nullptr);
    const std::vector<std::string> names = childNames(*top);
    // The checks below read names[2] and the range from index 3 to the last but one, which needs
    // at least four names. With exactly four the range is empty and the archive check fails
    // cleanly instead of reading past the end.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), "Factory Content");
    EXPECT_EQ(names[1], "Drums");
    EXPECT_EQ(names[2], "Keys");
    EXPECT_EQ(names.back(), "User Content");
    // Of the six names expected, the first three and the last are fixed, which leaves the two at
    // index 3 and 4 for the archives without a set.
    std::vector<std::string> archives(names.begin() + 3, names.end() - 1);
    // Sorting goes by character code, which puts the capital letter first: "Loops" before "drums".
    std::sort(archives.begin(), archives.end());
    EXPECT_EQ(archives, (std::vector<std::string>{"Loops", "drums"}))
        << "the found order of the files is the disk's";

    WzMedia::VirtualFolderNode* factory = child(*top, "Factory Content");
    EXPECT_EQ(natives(factory->getFolders()), (std::vector<std::string>{at("program/Quivra Content")}));
    EXPECT_TRUE(factory->getContentFolders().isEmpty()) << "the factory folders are shown, not merged";

    WzMedia::VirtualFolderNode* drums = child(*top, "Drums");
    // Folders found on disk come first, in the order of contentFolders, and the archive of the
    // same name follows them. The archive with the name "drums" must not show up here.
    EXPECT_EQ(
        natives(drums->getContentFolders()),
        (std::vector<std::string>{at("library/Drums"), at("second/Drums"), archiveRoot(kDrumsArchiveId)}));
    EXPECT_EQ(natives(child(*top, "Keys")->getContentFolders()),
              (std::vector<std::string>{at("library/Keys")}));
    EXPECT_EQ(natives(child(*top, "Loops")->getContentFolders()),
              (std::vector<std::string>{archiveRoot(kLoopsArchiveId)}));
    EXPECT_EQ(natives(child(*top, "drums")->getContentFolders()),
              (std::vector<std::string>{archiveRoot(kLowerDrumsArchiveId)}));
    for (const char* name : {"Drums", "Keys", "Loops"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(child(*top, name)->watchesFolders());
        EXPECT_FALSE(child(*top, name)->areChildrenDeletable());
        // Both sides are pointers, so EXPECT_EQ compares addresses and not characters: it holds
        // when the title is the very text the name holds, not an equal copy.
        EXPECT_EQ(child(*top, name)->getTitle().text16(), child(*top, name)->getName().text16())
            << "set names are shown as they are";
    }
    EXPECT_EQ(natives(child(*top, "User Content")->getContentFolders()),
              (std::vector<std::string>{at("user/Mine")}));
    top->releaseRef();
}

TEST_F(BrowserLocationsTest, PresetNodesMergeTheFoldersNamedExactlyAndTheSubFoldersThatExist)
{
    // The program's own folders: only the exact names count.
    manager.addContentFolder(folder("program/Presets"));
    // The same word in lower case, which must be missing from the expected plug-in folders below.
    manager.addContentFolder(folder("program/presets"));
    manager.addContentFolder(folder("program/Qeb3 Presets"));
    manager.addContentFolder(folder("program/Track Presets"));
    // Unlike the content tree, the preset tree reads the user content of the manager it is given.
    // "user/Songs" has neither of the preset names and adds nothing.
    manager.userContent = {folder("user/Track Presets"), folder("user/Songs")};
    manager.factorySets = {"Drums"};
    manager.contentFolders.push_back(folder("library/Drums"));
    // One content folder with both sub-folders, so it gives one folder to the plug-in node and
    // another to the track node.
    folder("library/Drums/Qeb3 Presets");
    folder("library/Drums/Track Presets");
    // A content folder without the sub-folders gives nothing, as does one
    // whose sub-folder differs in letter case.
    manager.contentFolders.push_back(folder("library/Keys"));
    folder("library/Keys/qeb3 presets");
    manager.contentFolders.push_back(folder("library/Extra"));
    // "Extra" is in no set, yet its sub-folder is expected below: the preset nodes look into the
    // content folders whether or not a set names them.
    folder("library/Extra/Qeb3 Presets");
    // The plug-in preset folders are merged whole into the plug-in node
    // only, whatever their names; one that is also an own folder once.
    manager.presetFolders = {folder("share/QEB3 Presets"), at("program/Qeb3 Presets")};

    // A mounted archive is asked through the file system like a folder.
    library("packs/synths.qebsound", kDrumsArchiveId, "Synths", "Qeb3 Presets/Lead.qebpreset");
    library("packs/loops.qebsound", kLoopsArchiveId, "Loops", "Track Presets/Beat.trackpreset");
    ASSERT_TRUE(manager.findLibraries({at("packs")}));
    // The archives must be mounted before the tree is built, because the sub-folder inside an
    // archive has to be found through the file system before its path is added.
    ASSERT_EQ(manager.mountLibraries(), 2);

    WzMedia::ContainerNode* top = WzMedia::buildPresetLocations(manager, true, true, true);
    // Can be undone at once: the nodes hold paths, and the checks below compare those as text
    // without opening them.
    manager.unmountLibraries();
    EXPECT_EQ(nameOf(top), "Presets");
    EXPECT_EQ(childNames(*top), (std::vector<std::string>{"Track Presets", "Qeb Presets"}));
    WzMedia::VirtualFolderNode* plugins = child(*top, "Qeb Presets");
    // The order is own folders, sub-folders of the content folders, sub-folders of the archives,
    // then the plug-in preset folders. "program/Qeb3 Presets" is both an own folder and a preset
    // folder and keeps its first place, second in the list, instead of coming again at the end.
    EXPECT_EQ(natives(plugins->getContentFolders()),
              (std::vector<std::string>{at("program/Presets"), at("program/Qeb3 Presets"),
                                        at("library/Drums/Qeb3 Presets"), at("library/Extra/Qeb3 Presets"),
                                        archiveRoot(kDrumsArchiveId, u"Qeb3 Presets"), at("share/QEB3 Presets")}));
    WzMedia::VirtualFolderNode* tracks = child(*top, "Track Presets");
    EXPECT_EQ(natives(tracks->getContentFolders()),
              (std::vector<std::string>{at("program/Track Presets"), at("user/Track Presets"),
                                        at("library/Drums/Track Presets"),
                                        archiveRoot(kLoopsArchiveId, u"Track Presets")}));
    for (WzMedia::VirtualFolderNode* node : {plugins, tracks})
    {
        EXPECT_TRUE(node->getFolders().isEmpty());
        EXPECT_TRUE(node->getShowFiles());
        // The preset nodes keep the flags they were made with.
        EXPECT_TRUE(node->areChildrenDeletable());
        EXPECT_TRUE(node->watchesFolders());
    }
    top->releaseRef();

    struct Case
    {
        bool tracks, plugins;
        std::vector<std::string> names;
    };
    // With neither kind asked for, the "Presets" node is still built and is merely without
    // children, so the result can be read and released like the others.
    for (const Case& c :
         {Case{true, false, {"Track Presets"}}, Case{false, true, {"Qeb Presets"}}, Case{false, false, {}}})
    {
        WzMedia::ContainerNode* asked = WzMedia::buildPresetLocations(manager, false, c.tracks, c.plugins);
        EXPECT_EQ(childNames(*asked), c.names);
        asked->releaseRef();
    }
}

TEST_F(BrowserLocationsTest, TheBrowsersFlagsChooseTheLocationsInTreeOrder)
{
    struct Case
    {
        int32 flags;
        std::vector<std::string> names;
    };
    // Read from the rows: 0x40000 brings "File system", 0x2000 "Presets" and 0x4000 "Qeb Sound",
    // while 0x20 adds no location. The nodes come in that order however the flags are combined.
    for (const Case& c : {Case{0x40000 | 0x2000 | 0x4000, {"File system", "Presets", "Qeb Sound"}},
                          Case{0x4000, {"Qeb Sound"}}, Case{0x40000 | 0x4000, {"File system", "Qeb Sound"}},
                          Case{0x2000 | 0x20, {"Presets"}}, Case{0, {}}})
    {
        SCOPED_TRACE(c.flags);
        auto* root = new WzMedia::RootNode;
        // Must start as null: the check below takes a changed pointer as the sign that the content
        // location, flag 0x4000, was built.
        WzMedia::UserContentNode* user = nullptr;
        WzMedia::addBrowserLocations(*root, c.flags, true, &user);
        EXPECT_EQ(childNames(*root), c.names);
        EXPECT_EQ(user != nullptr, (c.flags & 0x4000) != 0);
        if (c.flags & 0x40000)
        {
            auto* drives = dynamic_cast<WzMedia::FileSystemNode*>(root->getChildList().at(0));
            ASSERT_NE(drives, nullptr);
            EXPECT_TRUE(drives->getShowFiles());
            EXPECT_EQ(drives->getChildList().count(), 3) << "its drive groups at once";
        }
        root->releaseRef();
    }
    WzMedia::FileSystemNode* drives = WzMedia::makeDrivesLocation(false);
    EXPECT_FALSE(drives->getShowFiles());
    drives->releaseRef();
}

// Builds a medium with a path, a file name and a style, the attributes the query tests filter,
// sort and compare by. The caller owns the returned medium and releases it after handing it on.
WzMedia::PMedium* storedMedium(const std::string& path, const char16* style)
{
    auto* attributes = new WzMedia::PAttributes;
    auto* file = new FNPath(FNPath::fromNative(path, FPath::kFile));
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
    // The name is what follows the last slash: "/part 249/hit 000.wav" gives "hit 000.wav". Chars
    // are widened one by one, which is right for the ASCII paths used here.
    std::u16string name(path.begin() + static_cast<long>(path.rfind('/') + 1), path.end());
    attributes->setAttribute("FileName", Variant(name.c_str()), 0);
    attributes->setAttribute("MusicalStyle", Variant(style), 0);
    auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    // Drops the reference from `new`, after the medium has been built on the attributes.
    attributes->release();
    return medium;
}

// Generous: the bound is for a loaded machine; the list fills sooner.
constexpr auto kQueryBound = std::chrono::seconds(60);

// Builds a database of 251 media, a cache over it, and a small tree whose "Mine" node shows the
// drums folder and whose "Empty" node shows none. The queries get these through `services`, so
// they run without a window and without the process's own database.
class WindowlessQueryTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        WzMedia::createMediaResultLimit();
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setThreadPacing(0, 0);
        cache->setPacing(0, 0);
        // Plain pointers to objects the fixture owns, so `services` is of use only between here
        // and the resets in TearDown.
        services.base = base.get();
        services.cache = cache.get();
        // Stored from the last name to the first.
        for (int i = kDrums - 1; i >= 0; --i)
        {
            // Even numbers are "Rock" and odd ones "Jazz", so of the 250 drums 125 pass the `rock`
            // filter.
            WzMedia::PMedium* medium = storedMedium(drumPath(i), i % 2 ? u"Jazz" : u"Rock");
            base->insert(medium, false);
            medium->release();
        }
        // Passes the filter but lies outside "Mine": it would turn up in a result if the query
        // ignored the location.
        WzMedia::PMedium* other = storedMedium(folder.at("media/Keys") + "/chord.wav", u"Rock");
        base->insert(other, false);
        other->release();
        // The media are written by the database's writer, so the fixture waits until it is idle.
        // Without that a look-up could run before all rows are there.
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));

        root = new WzMedia::RootNode;
        auto* mine = new WzMedia::VirtualFolderNode(root);
        mine->setName(u"Mine", false);
        mine->addContentFolder(new FNPath(FNPath::fromNative(drums(), FPath::kFolder)));
        root->addChild(mine);
        // A node that exists but shows no folder, which is a different case from a path that names
        // no node.
        auto* empty = new WzMedia::VirtualFolderNode(root);
        empty->setName(u"Empty", false);
        root->addChild(empty);
        rock = new WzMedia::Condition("MusicalStyle", Variant(u"Rock"), WzMedia::Condition::kEquals, false);
    }
    // SetUp can stop at one of its ASSERTs before the filter and the root exist, hence the null
    // checks. The cache goes before the database it was built on.
    void TearDown() override
    {
        if (rock) rock->releaseRef();
        if (root) root->releaseRef();
        cache.reset();
        base.reset();
        WzMedia::releaseMediaResultLimit();
        StandardRegistry::TearDown();
    }
    std::string drums() const { return folder.at("media/Drums"); }
    // The folders run against the names, so that only sorting by name puts
    // the media in name order.
    std::string drumPath(int i) const
    {
        // For i = 0 this is "/part 249/hit 000.wav" and for i = 249 "/part 000/hit 249.wav": the
        // first name lies in the last folder.
        char name[48];
        std::snprintf(name, sizeof name, "/part %03d/hit %03d.wav", kDrums - 1 - i, i);
        return drums() + name;
    }

    // Gives the listed paths in list order, so a comparison also checks the sorting. A list that
    // is null or of another class gives an empty result instead of a crash.
    static std::vector<std::string> paths(WzMedia::IMediaList* face)
    {
        auto* list = dynamic_cast<WzMedia::MediaListImp*>(face);
        std::vector<std::string> found;
        for (int32 i = 0; list && i < list->count(); ++i)
            found.push_back(WzMedia::MediaItem::pathKeyOf(list->itemAt(i)->getMedium()->getInfo()));
        return found;
    }
    // Steps by two, because the even numbers are the "Rock" ones: 125 paths in the order of their
    // file names.
    std::vector<std::string> rockDrums() const
    {
        std::vector<std::string> expected;
        for (int i = 0; i < kDrums; i += 2)
            expected.push_back(drumPath(i));
        return expected;
    }

    // More than one batch of the window-less receiver.
    static constexpr int kDrums = 250;
    // The members below depend on the order here: `volumes` takes a path inside `folder`, so
    // `folder` has to be declared, and thus made, first.
    QuivraTesting::TempFolder folder{"windowlessquery"};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::FileSystemCache> cache;
    WzMedia::MediaQueryServices services;
    WzMedia::RootNode* root = nullptr;
    WzMedia::Filter* rock = nullptr;
};

TEST_F(WindowlessQueryTest, TheSynchronousFormAnswersTheWholeSortedListOnAGivenRoot)
{
    // A copy of the pointer, because the query may write to the place it is given. The tests
    // compare it with `root` afterwards.
    WzMedia::RootNode* place = root;
    // Presets and content are both asked for here, and still no location may be added, since the
    // place already holds a root.
    WzMedia::IMediaList* list = WzMedia::queryMedia(true, true, Veltraxon::String(u"Mine"), rock, false,
                                                    false, true, &place, services);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(paths(list), rockDrums())
        << "every stored medium that passes, sorted by name, none from elsewhere";
    EXPECT_EQ(place, root) << "the place is left as it was";
    EXPECT_EQ(childNames(*root), (std::vector<std::string>{"Mine", "Empty"})) << "no locations were added";
    // The list's two classes are reached in two steps: down to MediaListImp by a static cast, then
    // across to ObservedMediaList by a dynamic one, which gives null if the list is not observed.
    auto* observed = dynamic_cast<ObservedMediaList*>(static_cast<WzMedia::MediaListImp*>(list));
    ASSERT_NE(observed, nullptr);
    EXPECT_TRUE(observed->isObserving()) << "the list follows the database's changes";
    list->release();

    // Names of the path ignore letter case, as the tree's own do; without a
    // filter every medium of the location comes.
    place = root;
    list = WzMedia::queryMedia(false, false, Veltraxon::String(u"mine"), nullptr, false, false, false, &place,
                               services);
    // 250 of the 251 stored media; the one under "Keys" stays out even without a filter.
    EXPECT_EQ(paths(list).size(), static_cast<size_t>(kDrums));
    list->release();
}

TEST_F(WindowlessQueryTest, APathThatNamesNoFolderGivesAnEmptyListWithoutAQuery)
{
    // Four ways to come to no folder: no such node, a missing node below an existing one, a node
    // without folders, and an empty path. Both forms of the query must treat them alike.
    for (const char16* path : {u"Missing", u"Mine/Deeper", u"Empty", u""})
    {
        SCOPED_TRACE(Veltraxon::String(path).text8());
        for (bool async : {false, true})
        {
            WzMedia::RootNode* place = root;
            WzMedia::IMediaList* list = WzMedia::queryMedia(false, false, Veltraxon::String(path), rock,
                                                            async, false, true, &place, services);
            ASSERT_NE(list, nullptr) << "never null";
            EXPECT_TRUE(paths(list).empty());
            auto* observed = dynamic_cast<ObservedMediaList*>(static_cast<WzMedia::MediaListImp*>(list));
            ASSERT_NE(observed, nullptr);
            EXPECT_FALSE(observed->isObserving());
            EXPECT_EQ(cache->countClients(), 0) << "nothing was handed to the cache";
            list->release();
        }
    }
}

TEST_F(WindowlessQueryTest, TheAsynchronousFormFillsTheListFromTheLookUpThread)
{
    WzMedia::RootNode* place = root;
    WzMedia::IMediaList* list = WzMedia::queryMedia(false, false, Veltraxon::String(u"Mine"), rock, true,
                                                    false, true, &place, services);
    // Checked straight after the call: in the asynchronous form the list is handed to the cache as
    // a client, which is what the empty results above must not do.
    EXPECT_EQ(cache->countClients(), 1);
    auto* results = dynamic_cast<WzMedia::MediaList*>(static_cast<WzMedia::MediaListImp*>(list));
    ASSERT_NE(results, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + kQueryBound;
    bool more = true;
    // The list grows as update() takes in what the look-up thread has delivered. The loop ends at
    // 125 paths or at the deadline, and the comparison after it then shows what was missing.
    while (paths(list).size() < rockDrums().size() && std::chrono::steady_clock::now() < deadline)
    {
        results->update(more);
        if (!more) std::this_thread::yield();
    }
    EXPECT_EQ(paths(list), rockDrums());
    list->release();
}

TEST_F(WindowlessQueryTest, AnEmptyPlaceReceivesTheNewRootWithTheLocationsAskedFor)
{
    struct Case
    {
        bool presets, content;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{true, true, {"Presets", "Qeb Sound"}}, Case{false, true, {"Qeb Sound"}},
                          Case{true, false, {"Presets"}}})
    {
        WzMedia::RootNode* place = nullptr;
        // The path names nothing, so no query runs and the test is about the tree alone. In the
        // last case even "Qeb Sound" is missing from the new root.
        WzMedia::IMediaList* list =
            WzMedia::queryMedia(c.presets, c.content, Veltraxon::String(u"Qeb Sound/Nowhere"), nullptr, false,
                                false, false, &place, services);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(childNames(*place), c.names);
        // Exactly one reference means the list does not hold the root, so the place can be
        // released before the list, as happens next.
        EXPECT_EQ(place->getRefCount(), 1) << "the caller's one reference";
        place->releaseRef();
        list->release();
    }
}

} // namespace

namespace
{

// The layers below ask through the host classes; the user content stands for
// the program's content here.
class LocationQueryFaceTest : public WindowlessQueryTest
{
protected:
    // Runs after the base SetUp, which has to make the folder that drums() points into. The user
    // content is then set on the process-wide manager, the one the content tree reads it from.
    void SetUp() override
    {
        WindowlessQueryTest::SetUp();
        WzMedia::ContentManager& program = WzMedia::ContentManager::instance();
        savedUserContent = program.userContent;
        program.userContent = {drums()};
    }
    void TearDown() override
    {
        WzMedia::ContentManager::instance().userContent = savedUserContent;
        WindowlessQueryTest::TearDown();
    }
    std::vector<std::string> savedUserContent;
};

TEST_F(LocationQueryFaceTest, TheLayersBelowGetTheMediaOfATreeLocationByName)
{
    // Has to come before find(), which answers the registered object; that must be the one
    // processQuery() gives.
    FHostClasses::runRegistrars();
    EXPECT_EQ(WzMedia::IMediaLocationQuery::find(), &WzMedia::MediaLocationQuery::processQuery());

    // A query object of the test's own, over the fixture's database and cache, so the process-wide
    // one is not asked for results.
    WzMedia::MediaLocationQuery query(services);
    // "Qeb Sound" is the node above "User Content". Both must give the same list, so a location
    // also yields the media of the nodes below it.
    for (const char16* location : {u"Qeb Sound", u"Qeb Sound/User Content"})
    {
        std::vector<WzMedia::IMediaSearch::Found> found;
        ASSERT_TRUE(query.queryLocation(location, rock, found));
        std::vector<std::string> paths;
        for (const auto& each : found)
            paths.push_back(each.path);
        EXPECT_EQ(paths, rockDrums());
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front().name, u"hit 000.wav") << "the row's file name";
    }
    // A location without these folders, and one that names nothing.
    for (const char16* location : {u"Presets", u"Qeb Sound/Nowhere"})
    {
        std::vector<WzMedia::IMediaSearch::Found> found;
        // Finding nothing is an answer and not a failure: the call returns true and leaves the
        // list empty.
        EXPECT_TRUE(query.queryLocation(location, rock, found));
        EXPECT_TRUE(found.empty());
    }
}

} // namespace
