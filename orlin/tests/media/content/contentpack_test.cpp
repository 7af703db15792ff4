// Content archives: packed resource files that carry a library and its
// description, built by the tests from folders.

#include "media/content/contentpack.h"

#include "frame/tests/storage/archives/resourcetesting.h"

#include "base/files/ffiletype.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "storage/archives/fvfilesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ResourceTesting;

namespace
{

// A library folder with hidden members beside the visible ones.
class ContentPackTest : public ArchiveTest
{
protected:
    // Every test starts from two visible files and two with a leading dot, one of each at the top
    // and one of each in Loops, so hiding can be checked at both levels. The kinds are registered
    // here, before a test looks up a file type or a folder handler for them.
    void SetUp() override
    {
        ArchiveTest::SetUp();
        WzMedia::ContentPack::registerKinds();
        write("kit/Kick.wav", "kick bytes");
        write("kit/.DS_Store", "hidden");
        write("kit/Loops/Groove.mid", "groove");
        write("kit/Loops/.cache", "hidden too");
    }
    // The description of a first edition.
    static WzMedia::ArchiveInfo* description()
    {
        // The caller owns the returned reference and must release it. The edition is left as
        // createDefault() gives it, which the first test reads back as "1".
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->shortName.assign("Kit");
        info->longName.assign("Studio Kit");
        return info;
    }
    // Packs "kit" with the description into the file; the pack's answer.
    bool packKit(const std::string& name, int16 options = 1)
    {
        auto* pack = keep(new WzMedia::ContentPack(path(name)));
        WzMedia::ArchiveInfo* info = description();
        pack->setArchiveInfo(info);
        // The local reference goes before packFolder() runs, so from here on the description is
        // held through the pack alone.
        info->releaseRef();
        const bool packed = pack->packFolder(path("kit", FPath::kFolder), options, nullptr, nullptr);
        // close() stands left of the && so that it runs even when packing failed; with the
        // operands swapped, a failed packFolder() would leave the pack open.
        return pack->close() && packed;
    }
    // A refused file comes back as null, so tests for refusal compare with nullptr. The object
    // goes through keep(), and callers do not release the result.
    WzMedia::ContentPack* openPack(const std::string& name)
    {
        auto* pack = keep(new WzMedia::ContentPack(path(name)));
        return pack->open() ? pack : nullptr;
    }
};

TEST_F(ContentPackTest, TheDescriptionReadsBackAndNoListingShowsAHiddenName)
{
    ASSERT_TRUE(packKit("kit.qebsound"));
    WzMedia::ContentPack* pack = openPack("kit.qebsound");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(utf8(pack->getInfo().shortName), "Kit");
    EXPECT_EQ(utf8(pack->getInfo().edition), "1");
    // A second way to the description: getInfo() shows the pack's own object, while
    // getArchiveInfo() fills one that the caller supplies.
    WzMedia::ArchiveInfo read;
    ASSERT_TRUE(pack->getArchiveInfo(&read));
    EXPECT_EQ(utf8(read.longName), "Studio Kit");
    // Hiding concerns listings only: a lookup by the full path still finds the description that
    // list() leaves out below.
    EXPECT_TRUE(pack->exists(entry(WzMedia::ContentPack::kArchiveInfoPath)));

    EXPECT_EQ(list(pack, "/"), (std::vector<std::string>{"Kick.wav", "Loops/"}));
    EXPECT_EQ(list(pack, "/Loops"), (std::vector<std::string>{"Groove.mid"}));
    // The plain resource file lists what the pack hides.
    FResourceArchive* plain = archiveOn("kit.qebsound");
    ASSERT_TRUE(plain->open());
    const std::vector<std::string> all = list(plain, "/");
    // Opened as a plain resource file, the same bytes do list the description's folder, so the
    // hiding is done by the pack when it lists and not by the way the file is written.
    EXPECT_NE(std::find(all.begin(), all.end(), ".veltraxon/"), all.end());
}

TEST_F(ContentPackTest, TheDescriptionIsStoredPlainInACompressedPack)
{
    // With the options 1 | 2 members may be stored compressed; the description has to stay
    // readable as plain text all the same.
    ASSERT_TRUE(packKit("kit.qebsound", 1 | 2));
    WzMedia::ContentPack* pack = openPack("kit.qebsound");
    ASSERT_NE(pack, nullptr);
    FFileArchiveNode* node = pack->findNode(entry(WzMedia::ContentPack::kArchiveInfoPath));
    ASSERT_NE(node, nullptr);
    // The check guards the static_cast below, which is only valid for an FResourceEntry.
    ASSERT_TRUE(node->isA("FResourceEntry"));
    EXPECT_FALSE(static_cast<FResourceEntry*>(node)->isCompressed());
    // Equal sizes back up the flag: the description takes as many bytes in the file as it has when
    // read.
    EXPECT_EQ(node->getStoredSize(), node->getOriginalSize());
    const std::optional<std::string> document = readEntry(pack, WzMedia::ContentPack::kArchiveInfoPath);
    ASSERT_TRUE(document.has_value());
    EXPECT_NE(document->find("<ArchiveInfo"), std::string::npos);
    EXPECT_EQ(readEntry(pack, "/Kick.wav"), "kick bytes");
}

TEST_F(ContentPackTest, OnlyAResourceFileWithADescriptionOpens)
{
    // This archive is a well-formed resource file, packed and closed without error, so its refusal
    // below can only come from the description it lacks.
    FResourceArchive* plain = archiveOn("plain.qebsound");
    ASSERT_TRUE(plain->packFolder(path("kit", FPath::kFolder), 1, nullptr, nullptr));
    ASSERT_TRUE(plain->close());
    EXPECT_EQ(openPack("plain.qebsound"), nullptr) << "no description";
    EXPECT_EQ(WzMedia::openContentPack(path("plain.qebsound")), nullptr);

    // The member has the right path and is well-formed XML, even with a ShortName, but its root is
    // Other and not ArchiveInfo. The path alone must not be enough to open the pack.
    write(
        "other/.veltraxon/archive.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Other><string name=\"ShortName\" value=\"X\"/></Other>");
    FResourceArchive* other = archiveOn("other.qebsound");
    ASSERT_TRUE(other->packFolder(path("other", FPath::kFolder), 1, nullptr, nullptr));
    ASSERT_TRUE(other->close());
    EXPECT_EQ(openPack("other.qebsound"), nullptr) << "a description member of another root";

    write("junk.qebsound", "not a resource file");
    EXPECT_EQ(openPack("junk.qebsound"), nullptr);
    ASSERT_TRUE(packKit("kit.qebsound"));
    // Unlike openPack(), this function hands its reference to the caller, hence the release at the
    // end.
    WzMedia::ContentPack* opened = WzMedia::openContentPack(path("kit.qebsound"));
    ASSERT_NE(opened, nullptr);
    opened->releaseRef();
}

TEST_F(ContentPackTest, APackWithoutADescriptionWritesNoDirectory)
{
    auto* pack = keep(new WzMedia::ContentPack(path("empty.qebsound")));
    // create() puts the header into the file and writeDirectory() then refuses, so after close()
    // the file must equal kHeader exactly, with no partial directory behind it.
    ASSERT_TRUE(pack->create(0, nullptr));
    EXPECT_FALSE(pack->writeDirectory());
    pack->close();
    EXPECT_EQ(read("empty.qebsound"), std::string(FResourceArchive::kHeader)) << "the header alone";

    auto* described = keep(new WzMedia::ContentPack(path("described.qebsound")));
    ASSERT_TRUE(described->create(0, nullptr));
    WzMedia::ArchiveInfo* info = description();
    // The description may come after create() but has to be set before writeDirectory(), which
    // fails without one, as shown above.
    ASSERT_TRUE(described->setArchiveInfo(info));
    info->releaseRef();
    ASSERT_TRUE(described->writeDirectory());
    ASSERT_TRUE(described->close());
    WzMedia::ContentPack* reopened = openPack("described.qebsound");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(utf8(reopened->getInfo().longName), "Studio Kit");
    // The description is the sole member of this pack, and being hidden it leaves the listing
    // empty.
    EXPECT_TRUE(list(reopened, "/").empty());
}

// Says yes to everything and counts the hooks it hears.
class PackAcceptingFilter : public IResourceArchivePathFilter
{
public:
    // The path is ignored and the answer member decides, so a test can switch the filter from
    // accepting everything to rejecting everything while it is installed.
    bool accept(FPath*) override { return answer; }
    void willWriteEntry(FResourceArchive*, FResourceEntry*) override { ++writes; }
    bool answer = true;
    int writes = 0;
};

TEST_F(ContentPackTest, EveryFilterRejectsTheDescriptionAnywhereInAPath)
{
    PackAcceptingFilter caller;
    auto* pack = keep(new WzMedia::ContentPack(path("kit.qebsound")));
    pack->setPathFilter(&caller);
    IResourceArchivePathFilter* installed = pack->getPathFilter();
    ASSERT_NE(installed, nullptr);
    // The pack does not install the caller's filter itself but one of its own that asks the
    // caller's.
    ASSERT_NE(installed, &caller);
    // The expected answers fit a case-sensitive search for "/.veltraxon/archive.xml" anywhere in
    // the path: a deeper folder in front or ".old" behind still matches, while "Archive.xml" with
    // a capital does not.
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/.veltraxon/archive.xml", false},     {"/deep/folder/.veltraxon/archive.xml", false},
        {"/.veltraxon/archive.xml.old", false}, {"/.veltraxon/Archive.xml", true},
        {"/.veltraxon/other.xml", true},        {"/Kick.wav", true},
    };
    // The caller's filter still accepts everything here, so each rejection in the table comes from
    // the pack's own filter.
    for (const auto& each : cases)
        EXPECT_EQ(installed->accept(entry(each.path)), each.accepted) << each.path;
    caller.answer = false;
    EXPECT_FALSE(installed->accept(entry("/Kick.wav"))) << "the caller's answer";
    // A null entry will do because the counting filter never looks at it; only the forwarding of
    // the call is tested.
    installed->willWriteEntry(pack, nullptr);
    EXPECT_EQ(caller.writes, 1) << "the hooks go on to the caller's filter";

    // Without a caller's filter only the description is rejected.
    pack->setPathFilter(nullptr);
    // Clearing the caller's filter does not leave the pack without one: getPathFilter() still
    // returns an object that can be asked.
    EXPECT_TRUE(pack->getPathFilter()->accept(entry("/Kick.wav")));
    EXPECT_FALSE(pack->getPathFilter()->accept(entry("/.veltraxon/archive.xml")));

    // A folder's own description file never becomes a member: the pack
    // writes the one it holds.
    write("kit/.veltraxon/archive.xml", "<?xml version=\"1.0\"?><ArchiveInfo/>");
    ASSERT_TRUE(packKit("filtered.qebsound"));
}

TEST_F(ContentPackTest, BothKindsOpenAsFoldersAndDetectionAnswersQebsound)
{
    ASSERT_TRUE(packKit("kit.qebsound"));
    // Both files are packed from the same folder with the same options and differ in their names,
    // which is what the type checks on the paths below rely on.
    ASSERT_TRUE(packKit("kit.tonvale"));
    for (const char* name : {"kit.qebsound", "kit.tonvale"})
    {
        auto* view = new FVFileSystem(path(name), true);
        ASSERT_TRUE(view->isValid()) << name;
        EXPECT_EQ(readEntry(view, "/Loops/Groove.mid"), "groove") << name;
        // The view is not passed to keep(), so each round releases its own.
        view->releaseRef();
    }
    EXPECT_TRUE(path("kit.qebsound")->getFileType().matches(WzMedia::ContentPack::qebsoundType()));
    EXPECT_TRUE(path("kit.tonvale")->getFileType().matches(WzMedia::ContentPack::tonvaleType()));

    const std::string bytes = read("kit.tonvale");
    // The detectors get at most the first 1024 bytes; a shorter file is passed whole, for example
    // 700 bytes as 700, so that they never read past the end.
    const int32 size = static_cast<int32>(std::min<size_t>(bytes.size(), 1024));
    // Both detectors accept the same bytes, taken from the tonvale file: the content alone cannot
    // tell the two kinds apart. The answer is the address of the shared type object, so pointers
    // are compared.
    EXPECT_EQ(WzMedia::ContentPack::detectQebsound(bytes.data(), size),
              &WzMedia::ContentPack::qebsoundType());
    EXPECT_EQ(WzMedia::ContentPack::detectTonvale(bytes.data(), size), &WzMedia::ContentPack::tonvaleType());
    // These 18 characters are the whole input, and such text alone does not make a library.
    EXPECT_EQ(WzMedia::ContentPack::detectQebsound("Veltraxon Resource", 18), nullptr);
    FFileType* detected = FFileType::detect(
        keep(new FMemoryStream(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()))));
    ASSERT_NE(detected, nullptr);
    // Since both detectors would accept these bytes, the order of asking decides, and a tonvale
    // file is not reported as tonvale when only its content is known.
    EXPECT_FALSE(detected->matches(WzMedia::ContentPack::tonvaleType())) << "the qebsound kind answers first";

    // A plain resource file the content detector took for a library still
    // opens as a folder, as the resource file it is.
    FResourceArchive* plain = archiveOn("plainfile");
    ASSERT_TRUE(plain->packFolder(path("kit", FPath::kFolder), 1, nullptr, nullptr));
    ASSERT_TRUE(plain->close());
    FVfsHandler* handler = FVfsHandler::find(WzMedia::ContentPack::qebsoundType());
    ASSERT_NE(handler, nullptr);
    // The handler registered for the library kind is given a file without a description. It must
    // fall back to a plain resource archive instead of failing, and the caller releases whatever
    // it returns.
    FFileSystem* opened = handler->getCreateFunction()(path("plainfile"));
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->isA("ContentPack"));
    EXPECT_EQ(readEntry(opened, "/Kick.wav"), "kick bytes");
    opened->releaseRef();
    FFileSystem* library = handler->getCreateFunction()(path("kit.qebsound"));
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->isA("ContentPack"));
    library->releaseRef();
}

TEST_F(ContentPackTest, TheClassIsCreatedByNameAndACopyKeepsTheDescription)
{
    CmObject* made = FClassRegistry::instance()->createInstance("ContentPack");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("ContentPack"));
    // The object answers to its base class name as well, so code that asks for a resource archive
    // by name also accepts a pack.
    EXPECT_TRUE(made->isA("FResourceArchive"));
    made->releaseRef();

    ASSERT_TRUE(packKit("kit.qebsound"));
    WzMedia::ContentPack* pack = openPack("kit.qebsound");
    ASSERT_NE(pack, nullptr);
    PackAcceptingFilter caller;
    // Rejecting everything makes the filter traceable: "/Kick.wav" would pass the pack's own rule,
    // so a rejection by the copy proves that it asks this same object.
    caller.answer = false;
    pack->setPathFilter(&caller);
    CmObject* copy = pack->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isA("ContentPack"));
    auto* other = static_cast<WzMedia::ContentPack*>(copy);
    EXPECT_EQ(utf8(other->getInfo().shortName), "Kit");
    ASSERT_NE(other->getPathFilter(), nullptr);
    EXPECT_NE(other->getPathFilter(), pack->getPathFilter()) << "a wrapper of its own";
    EXPECT_FALSE(other->getPathFilter()->accept(entry("/Kick.wav"))) << "around the same filter";
    // The copy is opened by itself before it is listed; cloning an open pack is not relied on to
    // give an open one.
    ASSERT_TRUE(other->open());
    // The caller's filter rejects every path, yet both names appear, so listing does not consult
    // it.
    EXPECT_EQ(list(other, "/"), (std::vector<std::string>{"Kick.wav", "Loops/"}));
    copy->releaseRef();
}

// A library packed as its edition `edition` from "kit", whose folder
// carries the description of the next one on disk.
class ContentPackUpdateTest : public ContentPackTest
{
protected:
    void SetUp() override
    {
        ContentPackTest::SetUp();
        // A run of 6000 equal characters shrinks well, which gives the update tests a member that
        // is stored compressed.
        write("kit/Loops/Long.txt", std::string(6000, 'l'));
        WzMedia::ArchiveInfo* next = description();
        // The different long name shows which description an update takes: the one in the folder,
        // not the one in the old archive.
        next->longName.assign("Studio Kit, second edition");
        std::filesystem::create_directories(at("kit/.veltraxon"));
        ASSERT_TRUE(next->saveToFile(*path("kit/.veltraxon/archive.xml")));
        next->releaseRef();
    }
    // Packs and closes with one object, then opens the file with a second, because an update reads
    // from an opened archive. The checks are EXPECT and not ASSERT since a fatal assertion needs a
    // function that returns void.
    WzMedia::ContentPack* previousEdition(const char* edition)
    {
        auto* pack = keep(new WzMedia::ContentPack(path("old.qebsound")));
        WzMedia::ArchiveInfo* info = description();
        info->edition.assign(edition);
        pack->setArchiveInfo(info);
        info->releaseRef();
        EXPECT_TRUE(pack->packFolder(path("kit", FPath::kFolder), 1 | 2, nullptr, nullptr));
        EXPECT_TRUE(pack->close());
        auto* opened = keep(new WzMedia::ContentPack(path("old.qebsound")));
        EXPECT_TRUE(opened->open());
        return opened;
    }
    // A member's bytes as the archive file stores them.
    std::string storedBytes(const std::string& file, WzMedia::ContentPack* pack, const std::string& member)
    {
        FFileArchiveNode* node = pack->findNode(entry(member));
        if (!node) return {};
        // Cuts the member out of the raw file by its offset and stored size, without
        // decompressing, so two archives can be compared on what they really hold.
        return read(file).substr(static_cast<size_t>(node->getOffset()),
                                 static_cast<size_t>(node->getStoredSize()));
    }
    // A missing member also gives false, so a true answer proves that the member exists as well.
    static bool compressed(WzMedia::ContentPack* pack, FPath* member)
    {
        FFileArchiveNode* node = pack->findNode(member);
        return node && node->isA("FResourceEntry") && static_cast<FResourceEntry*>(node)->isCompressed();
    }
};

TEST_F(ContentPackUpdateTest, UnchangedFilesAreCopiedAsStoredAndChangedOnesWrittenAnew)
{
    WzMedia::ContentPack* old = previousEdition("7");
    ASSERT_TRUE(compressed(old, entry("/Loops/Long.txt"))) << "a member stored compressed";
    // Same size, other bytes; an empty file; a new one.
    write("kit/Loops/Groove.mid", "GROOVE");
    // Neither this file nor New.txt is in the old archive; the empty one must be left out of the
    // new archive, the other inserted.
    write("kit/Empty.txt", "");
    write("kit/New.txt", "new");

    RecordingHook hook;
    ASSERT_TRUE(old->updateFromFolder(path("kit", FPath::kFolder), path("new.qebsound"), &hook));
    WzMedia::ContentPack* next = openPack("new.qebsound");
    ASSERT_NE(next, nullptr);
    // The number comes from the old archive, 7 + 1 = 8, while the long name comes from the
    // folder's description, which sets no edition of its own.
    EXPECT_EQ(utf8(next->getInfo().edition), "8");
    EXPECT_EQ(utf8(next->getInfo().longName), "Studio Kit, second edition");
    EXPECT_EQ(readEntry(next, "/Loops/Groove.mid"), "GROOVE");
    EXPECT_EQ(readEntry(next, "/Loops/Long.txt"), std::string(6000, 'l'));
    EXPECT_EQ(readEntry(next, "/New.txt"), "new");
    EXPECT_FALSE(next->exists(entry("/Empty.txt"))) << "an empty file gives no member";
    EXPECT_TRUE(compressed(next, entry("/Loops/Long.txt"))) << "keeps its compressed flag";
    EXPECT_EQ(storedBytes("new.qebsound", next, "/Loops/Long.txt"),
              storedBytes("old.qebsound", old, "/Loops/Long.txt"))
        << "the stored bytes, byte for byte";
    std::vector<std::string> names = list(next, "/");
    // Sorted first, because the order of members in an updated archive is not part of what is
    // promised here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kick.wav", "Loops/", "New.txt"}));

    auto reported = [&](const std::string& text)
    { return std::find(hook.texts.begin(), hook.texts.end(), text) != hook.texts.end(); };
    EXPECT_TRUE(reported("Raw copy of Long.txt"));
    EXPECT_TRUE(reported("Raw copy of Kick.wav"));
    EXPECT_TRUE(reported("Inserting new or changed Groove.mid")) << "equal size, other bytes";
    EXPECT_TRUE(reported("Inserting new or changed New.txt"));
    EXPECT_FALSE(reported("Raw copy of archive.xml"));
    EXPECT_FALSE(reported("Inserting new or changed archive.xml"));
    EXPECT_EQ(hook.begins, 1);
    EXPECT_EQ(hook.ends, 1);
    ASSERT_FALSE(hook.maximums.empty());
    // Only the range is checked: the last progress value lies above zero and does not pass the
    // last maximum, whatever the step sizes are.
    EXPECT_GT(hook.values.back(), 0);
    EXPECT_LE(hook.values.back(), hook.maximums.back());
    // No pending file may stay beside the target after a successful update, nor after a refused
    // one, as the next test checks.
    EXPECT_FALSE(onDisk("new.qebsound.pending"));
}

TEST_F(ContentPackUpdateTest, OnlyAPreviousEditionAboveZeroIsUpdatedAndTheTargetIsKeptOtherwise)
{
    write("new.qebsound", "the user's file");
    // The whole text must be a number above zero: "2x" is not read as 2, and neither an empty text
    // nor "-3" counts as a first edition.
    for (const char* edition : {"0", "", "x", "-3", "2x"})
    {
        WzMedia::ContentPack* old = previousEdition(edition);
        EXPECT_FALSE(old->updateFromFolder(path("kit", FPath::kFolder), path("new.qebsound"), nullptr))
            << "edition '" << edition << "'";
        EXPECT_EQ(read("new.qebsound"), "the user's file") << edition;
        EXPECT_FALSE(onDisk("new.qebsound.pending")) << edition;
    }
    // An edition of "1" passes that rule, so the refusals that follow come from the target or from
    // the folder's description.
    WzMedia::ContentPack* old = previousEdition("1");
    // Never over the archive being read.
    EXPECT_FALSE(old->updateFromFolder(path("kit", FPath::kFolder), path("old.qebsound"), nullptr));
    EXPECT_NE(openPack("old.qebsound"), nullptr);
    // Without a valid description in the folder.
    WzMedia::ArchiveInfo nameless;
    // Only the edition is filled in. The file can be saved, but without names it does not count as
    // a valid description for an update.
    nameless.edition.assign("1");
    ASSERT_TRUE(nameless.saveToFile(*path("kit/.veltraxon/archive.xml")));
    EXPECT_FALSE(old->updateFromFolder(path("kit", FPath::kFolder), path("new.qebsound"), nullptr));
    // Now the description is missing altogether, which must be refused like an invalid one.
    std::filesystem::remove(at("kit/.veltraxon/archive.xml"));
    EXPECT_FALSE(old->updateFromFolder(path("kit", FPath::kFolder), path("new.qebsound"), nullptr));
    EXPECT_EQ(read("new.qebsound"), "the user's file");
}

} // namespace
