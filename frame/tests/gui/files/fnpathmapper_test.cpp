// The path mapper: the leading parts two locations of one file differ in,
// what maps through them, the search folders below a folder and the search
// for a moved file, on a small fixture tree.

#include "gui/files/fnpathmapper.h"

#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{

std::u16string utf16(const std::string& text)
{
    Veltraxon::String wide(text.c_str());
    wide.toWideString();
    return std::u16string(wide.text16() ? wide.text16() : u"");
}

std::string utf8(const Veltraxon::ConstString& text)
{
    return utf8Of(text);
}

FNPath pathMapperFile(const std::string& text)
{
    return FNPath(utf16(text).c_str(), FPath::kFile);
}

FNPath pathMapperFolder(const std::string& text)
{
    return FNPath(utf16(text).c_str(), FPath::kFolder);
}

std::string pathMapperString(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    return utf8(text);
}

class PathMapperTest : public QuivraTesting::SettingsFolderTest
{
};

} // namespace

TEST_F(PathMapperTest, MapsFromTheOldTreeIntoTheNew)
{
    FNPathMapper mapper(pathMapperFile("/home/a/Music/Song/take.wav"),
                        pathMapperFile("/media/b/Music/Song/take.wav"));
    ASSERT_TRUE(mapper.isValid());
    FNPath* mapped = mapper.map(pathMapperFile("/home/a/Music/Other/x.wav"));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(pathMapperString(*mapped), "/media/b/Music/Other/x.wav");
    EXPECT_TRUE(mapped->isFile());
    mapped->releaseRef();

    FNPath* folder = mapper.map(pathMapperFolder("/home/a/Music/Other"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isFolder()) << "a folder maps to a folder";
    folder->releaseRef();

    EXPECT_EQ(mapper.map(pathMapperFile("/srv/c/Music/x.wav")), nullptr) << "outside the old tree";
    ASSERT_EQ(mapper.getSearchFolders().count(), 1);
    EXPECT_EQ(pathMapperString(*static_cast<FPath*>(mapper.getSearchFolders().at(0))), "/media/b/Music/Song");

    // One location ends with the other: nothing tells the trees apart.
    FNPathMapper nested(pathMapperFile("/home/a/Music/Song/take.wav"),
                        pathMapperFile("/Music/Song/take.wav"));
    EXPECT_FALSE(nested.isValid());
    EXPECT_EQ(nested.map(pathMapperFile("/home/a/Music/Other/x.wav")), nullptr);
    FNPathMapper same(pathMapperFile("/home/a/x.wav"), pathMapperFile("/home/a/y.wav"));
    EXPECT_FALSE(same.isValid());
}

TEST_F(PathMapperTest, CaseCountsOnlyFromTheFirstSeparatorOfTheNewLocation)
{
    struct Case
    {
        const char* oldFolder;
        const char* newFolder;
        bool valid;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        // The last names differ only in case: read as the same name.
        {"/home/a/Music/song", "/media/b/Music/SONG", true, "/home/a", "/media/b"},
        // From the first separator on, case tells names apart; the parts end
        // with the names they differ in.
        {"/home/a/music/Song", "/media/b/Music/Song", true, "/home/a/music", "/media/b/Music"},
        {"/old/xb/Song", "/new/yb/Song", true, "/old/xb", "/new/yb"},
        {"/home/a/Music/Song", "/media/b/Music/Song", true, "/home/a", "/media/b"},
        // Already the last characters differ: the texts stay whole.
        {"/home/a/One", "/home/a/Two", true, "/home/a/One", "/home/a/Two"},
        // Equal but for the case of the last name: one ends with the other.
        {"/home/a/song", "/home/a/SONG", false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.oldFolder) + " -> " + c.newFolder);
        FNPathMapper mapper(pathMapperFolder(c.oldFolder), pathMapperFolder(c.newFolder));
        EXPECT_EQ(mapper.isValid(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(utf8(mapper.getFromPrefix()), c.from);
        EXPECT_EQ(utf8(mapper.getToPrefix()), c.to);
    }
}

// A mapping maps whole names from the start of a path: "/a/b" maps "/a/b"
// and what lies below it, never "/a/bc", and a part that differs inside a
// name maps only that name.
TEST_F(PathMapperTest, MapsOnlyWholeNamesFromTheStart)
{
    struct Case
    {
        const char* path;
        bool folder;
        const char* mapped; // null: not mapped
    };
    const struct
    {
        const char* oldFolder;
        const char* newFolder;
        std::vector<Case> cases;
    } mappers[] = {
        {"/a/b/Song",
         "/z/q/Song",
         {
             {"/a/b", true, "/z/q"},
             {"/a/b/c.wav", false, "/z/q/c.wav"},
             {"/a/b/c/d.wav", false, "/z/q/c/d.wav"},
             {"/a/bc", true, nullptr},
             {"/a/bc/d.wav", false, nullptr},
             {"/a/b2/x.wav", false, nullptr},
             {"/x/a/b/c.wav", false, nullptr},
             {"/a", true, nullptr},
             {"/A/b/c.wav", false, nullptr},
         }},
        // The names differ inside: "music" moved to "Music", nothing else.
        {"/home/a/music/Song",
         "/media/b/Music/Song",
         {
             {"/home/a/music/Other/x.wav", false, "/media/b/Music/Other/x.wav"},
             {"/home/a/music", true, "/media/b/Music"},
             {"/home/a/musicals/x.wav", false, nullptr},
             {"/home/a/m/x.wav", false, nullptr},
         }},
        // The last names differ: only that folder moved.
        {"/x/take1",
         "/x/take2",
         {
             {"/x/take1/b.wav", false, "/x/take2/b.wav"},
             {"/x/take10/b.wav", false, nullptr},
             {"/x/take/b.wav", false, nullptr},
         }},
    };
    for (const auto& m : mappers)
    {
        FNPathMapper mapper(pathMapperFolder(m.oldFolder), pathMapperFolder(m.newFolder));
        ASSERT_TRUE(mapper.isValid()) << m.oldFolder;
        for (const Case& c : m.cases)
        {
            SCOPED_TRACE(std::string(m.oldFolder) + " -> " + m.newFolder + ": " + c.path);
            FNPath* mapped = mapper.map(c.folder ? pathMapperFolder(c.path) : pathMapperFile(c.path));
            EXPECT_EQ(mapped ? pathMapperString(*mapped) : std::string("(none)"),
                      c.mapped ? std::string(c.mapped) : std::string("(none)"));
            if (mapped) mapped->releaseRef();
        }
    }
}

TEST_F(PathMapperTest, CollectsFoldersDownToFourLevelsEachOnce)
{
    const std::filesystem::path root = temp.get() / "root";
    std::filesystem::create_directories(root / "l1" / "l2" / "l3" / "l4" / "l5" / "l6");
    std::filesystem::create_directories(root / "side" / "s2");
    QuivraTesting::writeFile(root / "l1" / "file.wav", "x");

    FNPathMapper mapper;
    const FNPath start = pathMapperFolder(root.string());
    ASSERT_TRUE(mapper.collectSearchFolders(&start));
    ASSERT_TRUE(mapper.collectSearchFolders(&start)) << "a second run adds nothing new";
    std::multiset<std::string> found;
    for (int32 i = 0; i < mapper.getSearchFolders().count(); ++i)
        found.insert(pathMapperString(*static_cast<FPath*>(mapper.getSearchFolders().at(i))));
    const std::string r = root.string();
    const std::multiset<std::string> expected = {
        r, r + "/l1", r + "/l1/l2", r + "/l1/l2/l3", r + "/l1/l2/l3/l4", r + "/side", r + "/side/s2"};
    EXPECT_EQ(found, expected);

    // Without a folder the first search folder is the start.
    FNPathMapper fromSearch(pathMapperFolder(r + "/side"));
    ASSERT_TRUE(fromSearch.collectSearchFolders(nullptr));
    ASSERT_EQ(fromSearch.getSearchFolders().count(), 2);
    EXPECT_EQ(pathMapperString(*static_cast<FPath*>(fromSearch.getSearchFolders().at(1))), r + "/side/s2");

    const FNPath missing = pathMapperFolder((temp.get() / "missing").string());
    EXPECT_FALSE(mapper.collectSearchFolders(&missing));
    FNPathMapper empty;
    EXPECT_TRUE(empty.collectSearchFolders(nullptr)) << "nothing to do";
    EXPECT_FALSE(empty.addSearchFolder(nullptr));
}

TEST_F(PathMapperTest, FindTriesTheMappingThenEachSearchFolder)
{
    const std::filesystem::path t = temp.get();
    std::filesystem::create_directories(t / "new" / "Music" / "Other");
    std::filesystem::create_directories(t / "search1" / "Song");
    std::filesystem::create_directories(t / "search2" / "Elsewhere");
    QuivraTesting::writeFile(t / "new" / "Music" / "Other" / "x.wav", "x");
    QuivraTesting::writeFile(t / "search1" / "y.wav", "y");
    QuivraTesting::writeFile(t / "search2" / "Elsewhere" / "z.wav", "z");
    QuivraTesting::writeFile(t / "search2" / "Song" / "w.wav", "w");
    std::filesystem::create_directories(t / "search2" / "Song");
    QuivraTesting::writeFile(t / "search2" / "Song" / "w.wav", "w");

    FNPathMapper mapper(pathMapperFile((t / "old/Music/Song/take.wav").string()),
                        pathMapperFile((t / "new/Music/Song/take.wav").string()));
    ASSERT_TRUE(mapper.isValid());
    // The new location's folder is search folder 0 (it need not exist).
    mapper.addSearchFolder(new FNPath(pathMapperFolder((t / "search1").string())));
    mapper.addSearchFolder(new FNPath(pathMapperFolder((t / "search2" / "Song").string())));
    mapper.addSearchFolder(new FNPath(pathMapperFolder((t / "search2" / "Elsewhere").string())));

    auto found = [&](const std::string& path, bool ignoreParentName) -> std::string
    {
        FNPath* result = mapper.find(pathMapperFile(path), ignoreParentName);
        if (!result) return "";
        std::string text = pathMapperString(*result);
        result->releaseRef();
        return text;
    };
    EXPECT_EQ(found((t / "old/Music/Other/x.wav").string(), false), (t / "new/Music/Other/x.wav").string());
    // Mapped but missing: the search folders follow. The parent name rule
    // holds for those after the first.
    EXPECT_EQ(found((t / "old/Music/Song/y.wav").string(), false), "") << "search1 is not named Song";
    EXPECT_EQ(found((t / "old/Music/Song/y.wav").string(), true), (t / "search1/y.wav").string());
    EXPECT_EQ(found((t / "old/Music/Song/w.wav").string(), false), (t / "search2/Song/w.wav").string());
    EXPECT_EQ(found((t / "old/Music/Song/z.wav").string(), false), "") << "its parent is not named Elsewhere";
    EXPECT_EQ(found((t / "old/Music/Song/z.wav").string(), true), (t / "search2/Elsewhere/z.wav").string());
    EXPECT_EQ(found((t / "old/Music/Song/none.wav").string(), true), "");

    // The first search folder: the file inside it, or the folder itself when
    // it bears the file's name; no parent-name rule.
    FNPathMapper searching(pathMapperFolder((t / "search1" / "Song").string()));
    FNPath* itself = searching.find(pathMapperFolder((t / "lost" / "Song").string()), false);
    ASSERT_NE(itself, nullptr);
    EXPECT_EQ(pathMapperString(*itself), (t / "search1" / "Song").string());
    itself->releaseRef();
    FNPathMapper inFirst(pathMapperFolder((t / "search1").string()));
    FNPath* inside = inFirst.find(pathMapperFile((t / "lost" / "Other" / "y.wav").string()), false);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(pathMapperString(*inside), (t / "search1" / "y.wav").string());
    inside->releaseRef();
}
