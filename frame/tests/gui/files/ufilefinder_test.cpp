// The file finder without its window: the name and type filters over a
// fixture tree (files, folders, dot entries, links of every kind, a FIFO),
// the walk's order, GNU find as an outside oracle, the volumes a search
// covers, the result cells and the row walk, stopping and restarting, and
// the remembered search folder.

#include "gui/files/cmobjectfilter.h"
#include "gui/files/ufilefinder.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/utextswitch.h"
#include "gui/files/ufileselector.h"
#include "gui/views/ucolumnlist.h"
#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The conversion can leave no 16-bit text, and a std::u16string must not be built from a null
// pointer, so that case gives an empty string.
std::u16string finderTestWide(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    wide.toWideString();
    return std::u16string(wide.text16() ? wide.text16() : u"");
}

std::string finderTestText(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    return utf8Of(text);
}

// Missing parent folders are made on the way, so a case can name a nested file such as
// one/two/ALPHA without building the folders first. The content is plain filler; the cases look at
// names and sizes.
void finderTestFile(const fs::path& path, std::size_t size = 1)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
}

// The searched tree and the folder outside it are siblings in the temp folder. A link from one to
// the other therefore leads out of the tree, and what lies behind it can be reached through that
// link alone.
class FileFinderTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        // The base comes first because both folders are made inside the temp folder it owns.
        QuivraTesting::SettingsFolderTest::SetUp();
        root = fs::path(temp.at("tree"));
        outside = fs::path(temp.at("outside"));
        fs::create_directories(root);
        fs::create_directories(outside);
    }
    void TearDown() override
    {
        // A search on the GUI thread makes the messenger skip its next
        // delivery: none is left for the next test.
        if (FMessenger* messenger = FMessenger::instance())
        {
            // The first call may be the one that is skipped; the second then delivers what is
            // still queued.
            messenger->deliverMessages();
            messenger->deliverMessages();
        }
        // An empty folder path replaces whatever a case stored under the key. Without this, a view
        // created in a later case could restore a folder of this one.
        FNPath(FPath::kFolder).setDefaultPath(CmFileNameFilter::kBasePathKey);
        QuivraTesting::SettingsFolderTest::TearDown();
    }

    // The mixed tree of the filter cases.
    void makeMixedTree()
    {
        // The upper-case ABC separates the two case modes. The names with a real star or question
        // mark show whether an escaped wildcard is compared as a character or still matches
        // freely.
        finderTestFile(root / "xABCy.wav");
        fs::create_directories(root / "abc");
        finderTestFile(root / "abc" / "inner.txt");
        finderTestFile(root / "xabcx");
        finderTestFile(root / "xacx");
        finderTestFile(root / "xa*cx");
        finderTestFile(root / "xa?cx");
        finderTestFile(root / "**.wav*");
        finderTestFile(root / "**.WAV*");
        finderTestFile(root / ".hidden");
        finderTestFile(root / ".dotdir" / "deep.txt");
        finderTestFile(root / "sub" / "a.txt");
        finderTestFile(root / "sub" / "sub2" / "b.txt");
        finderTestFile(outside / "far.txt");
        fs::create_symlink(root / "xacx", root / "linkfile");
        fs::create_directory_symlink(outside, root / "linkdir");
        // The target is never created, so the link exists while following it fails.
        fs::create_symlink(root / "missing", root / "dangling");
        // A link back to the top makes a loop: a walk that follows it without remembering the
        // folders it has seen would go tree, sub, up, sub, up and so on.
        fs::create_directory_symlink(root, root / "sub" / "up");
        // A failing ASSERT leaves this helper and not the test that called it, and it compiles
        // here because the helper returns void.
        ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    }

    FNPath* rootPath() const { return new FNPath(finderTestWide(root.string()).c_str(), FPath::kFolder); }

    // A name filter below the tree; the finder takes it over.
    CmFileNameFilter* nameFilter(const char16* text, bool caseSensitive)
    {
        // The caller gets a bare pointer and has to give it to a finder; nothing in this helper
        // releases it.
        auto* filter = new CmFileNameFilter(text);
        filter->getCaseValue()->setValue(caseSensitive ? 1 : 0);
        filter->setSearchFolder(rootPath());
        return filter;
    }

    // The results' paths relative to the tree, sorted.
    std::vector<std::string> relativeResults(UFinder& finder)
    {
        std::vector<std::string> names;
        const std::string prefix = root.string() + "/";
        for (int32 i = 0; i < finder.countResults(); ++i)
        {
            // The cast relies on a file finder's results being paths, while the finder's interface
            // hands them out as plain objects.
            std::string text = finderTestText(*static_cast<FPath*>(finder.getResult(i)));
            // A folder's full path may end in a slash. It is cut so that "<tree>/abc/" and
            // "<tree>/abc" both become "abc" and compare equal to the expected names.
            if (!text.empty() && text.back() == '/') text.pop_back();
            // A path that does not begin with the tree is kept whole. It then matches no expected
            // name and shows up in the failure message instead of being shortened into something
            // plausible.
            names.push_back(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
        }
        // The order of a folder listing is up to the file system, so cases that compare whole
        // lists need both sides sorted.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The steps every name search here follows: the filter goes to a finder, prepare reads its
    // settings, then find walks. There is no view, hence the null. The names are copied into
    // strings before the finder and its filter go away at the end.
    std::vector<std::string> search(const char16* text, bool caseSensitive)
    {
        CmFileNameFilter* filter = nameFilter(text, caseSensitive);
        UFileFinder finder(filter);
        filter->prepare(nullptr, false);
        finder.find(filter);
        return relativeResults(finder);
    }

    fs::path root;
    fs::path outside;
};

using Names = std::vector<std::string>;

bool finderHas(const Names& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST_F(FileFinderTest, AnEmptyTextFindsEveryEntryButDanglingLinksAndTheFifo)
{
    makeMixedTree();
    // No text at all stands for a pattern that every name passes, so what is missing below was
    // left out by the walk and not by the name.
    const Names found = search(nullptr, false);
    // The list includes linkdir/far.txt: a link to a folder is reported and also entered, and its
    // content appears under the link's own path.
    for (const char* name : {"xABCy.wav", "abc", "abc/inner.txt", ".hidden", ".dotdir", "sub", "sub/a.txt",
                             "sub/sub2", "sub/sub2/b.txt", "linkfile", "linkdir", "linkdir/far.txt"})
        EXPECT_TRUE(finderHas(found, name)) << name;
    EXPECT_FALSE(finderHas(found, "dangling")) << "a link to nothing is no result";
    EXPECT_FALSE(finderHas(found, "fifo"));
    // The folder .dotdir itself is a result, as the list above shows; its content is not.
    EXPECT_FALSE(finderHas(found, ".dotdir/deep.txt")) << "dot folders are not entered";
    // The link to the tree's own root leads back to a folder already walked:
    // the search ended by itself, and nothing was found twice.
    EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
    // The duplicate check compares paths, and a second visit through the link would give new ones
    // such as this. It therefore needs its own check.
    EXPECT_FALSE(finderHas(found, "sub/up/xabcx"));
}

TEST_F(FileFinderTest, NameTextsWithWildcardsCaseAndEscapes)
{
    makeMixedTree();
    // The text may match anywhere in the name, because the pattern gets a star at both ends. "a?c"
    // also finds xacx, so the question mark stands for one character or for none. A backslash
    // makes the next wildcard an ordinary character: a\*c finds xa*cx and not xabcx. "*.wav"
    // becomes "**.wav*", which equals one file's name letter for letter, while xABCy.wav is not
    // found.
    const struct
    {
        const char16* text;
        bool caseSensitive;
        Names expected;
    } cases[] = {
        {u"abc", false, {"abc", "xABCy.wav", "xabcx"}},
        {u"abc", true, {"abc", "xabcx"}},
        {u"a?c", false, {"abc", "xABCy.wav", "xa*cx", "xa?cx", "xabcx", "xacx"}},
        {u"a\\*c", false, {"xa*cx"}},
        {u"a\\?c", false, {"xa?cx"}},
        // Two stars in a row: the pattern is compared as plain text.
        {u"*.wav", true, {"**.wav*"}},
        {u"*.wav", false, {"**.WAV*", "**.wav*"}},
        {u"nothing-like-it", false, {}},
    };
    for (const auto& c : cases)
    {
        // The table is const, so a copy is sorted. The search result is sorted the same way, by
        // byte value, which puts "**.WAV*" before "**.wav*".
        Names expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(search(c.text, c.caseSensitive), expected)
            << utf8Of(Veltraxon::String(c.text)) << " case " << c.caseSensitive;
    }
}

TEST_F(FileFinderTest, TheWalkListsAFolderWholeAndEntersTheLastFolderMetFirst)
{
    finderTestFile(root / "f1");
    finderTestFile(root / "d1" / "g");
    finderTestFile(root / "d2" / "h");
    finderTestFile(root / "d3" / "i");
    finderTestFile(root / "f2");
    CmFileNameFilter* filter = nameFilter(nullptr, false);
    UFileFinder finder(filter);
    filter->prepare(nullptr, false);
    finder.find(filter);
    std::vector<std::string> order;
    for (int32 i = 0; i < finder.countResults(); ++i)
        order.push_back(utf8Of(static_cast<FPath*>(finder.getResult(i))->getName()));
    // Five entries of the tree and one file in each of three folders. This is an ASSERT because
    // the lines below index up to order[7].
    ASSERT_EQ(order.size(), 8u);
    // The tree's own entries first, in listing order.
    const std::set<std::string> top(order.begin(), order.begin() + 5);
    EXPECT_EQ(top, (std::set<std::string>{"f1", "f2", "d1", "d2", "d3"}));
    // Then the folders' entries, the folder met last first.
    std::vector<std::string> folders;
    // Collects the folders in the order the walk met them, since the listing order cannot be known
    // beforehand.
    for (int i = 0; i < 5; ++i)
        if (order[std::size_t(i)][0] == 'd') folders.push_back(order[std::size_t(i)]);
    const std::map<std::string, std::string> inside = {{"d1", "g"}, {"d2", "h"}, {"d3", "i"}};
    // If the listing gave d2, d1, d3, the folders wait in that order and are taken from the end:
    // "i" from d3 comes sixth, then "g" from d1, then "h" from d2.
    EXPECT_EQ(order[5], inside.at(folders[2]));
    EXPECT_EQ(order[6], inside.at(folders[1]));
    EXPECT_EQ(order[7], inside.at(folders[0]));
}

// GNU find over a tree without link loops: the same entries for patterns
// without "?" and "**", dot folders pruned as the walk does.
TEST_F(FileFinderTest, GnuFindAgrees)
{
    // A pattern of "alpha" splits these names by case: Alpha.wav and ALPHA match when case is
    // ignored, while alphabet.txt, alpha-link and alpha-far match both ways.
    finderTestFile(root / "Alpha.wav");
    finderTestFile(root / "alphabet.txt");
    finderTestFile(root / ".secret");
    finderTestFile(root / ".cache" / "alpha-inside");
    finderTestFile(root / "one" / "two" / "ALPHA");
    finderTestFile(root / "one" / "beta");
    finderTestFile(outside / "alpha-far");
    fs::create_symlink(root / "one" / "beta", root / "alpha-link");
    fs::create_directory_symlink(outside, root / "one" / "far");
    // Asked up front, so that a machine without the tool fails with a clear message and not with
    // an empty list of expected names.
    ASSERT_EQ(std::system("find --version > /dev/null 2>&1"), 0) << "GNU find (findutils) is needed";
    const struct
    {
        const char16* text;
        bool caseSensitive;
        // The pattern find gets is the text with a star on each side, written out by hand so that
        // it does not depend on the code under test.
        const char* pattern;
    } cases[] = {{u"alpha", true, "*alpha*"},
                 {u"alpha", false, "*alpha*"},
                 {nullptr, false, "*"},
                 {u".wav", false, "*.wav*"},
                 {u"e", true, "*e*"}};
    for (const auto& c : cases)
    {
        // -L follows links as the walk does, and -mindepth 1 drops the tree itself. The prune
        // matches paths with a dot folder above the entry: .cache is printed, .cache/alpha-inside
        // is not. It sees the full path, so the temp folder must not lie below a dot folder
        // itself. The quotes keep the shell from expanding the stars.
        const std::string command = "find -L '" + root.string() + "' -mindepth 1 -path '*/.*/*' -prune -o " +
                                    (c.caseSensitive ? "-name" : "-iname") + " '" + c.pattern + "' -print";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        Names expected;
        char line[4096];
        const std::string prefix = root.string() + "/";
        while (std::fgets(line, sizeof line, pipe))
        {
            std::string entry(line);
            if (!entry.empty() && entry.back() == '\n') entry.pop_back();
            // find prints each path with the starting folder as given in front, so cutting the
            // prefix leaves the same relative names that the search helper returns.
            expected.push_back(entry.substr(prefix.size()));
        }
        // The exit status is checked after all lines are read. A find that ran into an error
        // reports it here, before its partial list is compared.
        ASSERT_EQ(::pclose(pipe), 0) << command;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(search(c.text, c.caseSensitive), expected) << c.pattern;
    }
}

namespace
{

// Stands in for the system's list of volumes with a single folder. The state is static because the
// lister is called without an object.
struct FinderVolumes
{
    static inline std::vector<int32> masks;
    static inline std::string volume;
    static void list(CmContainer* result, int32 mask)
    {
        // Each call leaves an entry, so the masks tell how often the finder asked as well as what
        // it asked for.
        masks.push_back(mask);
        result->add(new FNPath(finderTestWide(volume).c_str(), FPath::kFolder));
    }
};

// The lister is shared by all finders. The scope restores the previous one when a block ends, also
// when a failing ASSERT leaves the test early.
class FinderVolumeScope
{
public:
    explicit FinderVolumeScope(const std::string& volume)
    {
        FinderVolumes::masks.clear();
        FinderVolumes::volume = volume;
        previous = UFileFinder::setVolumeLister(&FinderVolumes::list);
    }
    ~FinderVolumeScope() { UFileFinder::setVolumeLister(previous); }
    // A copy would restore the lister a second time, possibly over one installed in between.
    FinderVolumeScope(const FinderVolumeScope&) = delete;
    FinderVolumeScope& operator=(const FinderVolumeScope&) = delete;

private:
    UFileFinder::VolumeLister previous;
};

} // namespace

TEST_F(FileFinderTest, SearchesWithoutAFolderCoverTheVolumesOfTheirMask)
{
    finderTestFile(root / "song.wav");
    finderTestFile(root / "notes.txt");
    FinderVolumeScope volumes(root.string());
    {
        // This filter gets no search folder, unlike those from the nameFilter helper, and that
        // makes the finder ask for the volumes.
        auto* filter = new CmFileNameFilter(u"song");
        UFileFinder finder(filter);
        filter->prepare(nullptr, false);
        finder.find(filter);
        // One entry means the volumes were listed once for the search, with the mask that belongs
        // to the name filter.
        EXPECT_EQ(FinderVolumes::masks, std::vector<int32>{126});
        EXPECT_EQ(relativeResults(finder), Names{"song.wav"});
    }
    // Declared outside the block so that the type outlives the finder and the filter that was
    // given its address.
    FFileType wave(u"Wave", u"WAVE", u"wav");
    {
        // The volume scope is still the same one, so the mask of the first search has to go by
        // hand.
        FinderVolumes::masks.clear();
        UFileFinder finder(new CmFileTypeFilter(&wave));
        finder.find(finder.getFilter(0));
        EXPECT_EQ(FinderVolumes::masks, std::vector<int32>{2});
        EXPECT_EQ(relativeResults(finder), Names{"song.wav"});
    }
    {
        // The cast selects the constructor that takes a list; a bare nullptr would fit the one for
        // a single type just as well.
        UFileFinder finder(new CmFileTypeFilter(static_cast<CmContainer*>(nullptr)));
        finder.find(finder.getFilter(0));
        EXPECT_EQ(finder.countResults(), 0) << "an empty type list accepts nothing";
    }
}

TEST_F(FileFinderTest, ResultsAreCopiesAndNullIsRefused)
{
    finderTestFile(root / "one");
    UFileFinder finder(u"one");
    EXPECT_FALSE(finder.addResult(nullptr));
    EXPECT_EQ(finder.countResults(), 0);
    FNPath original(finderTestWide((root / "one").string()).c_str(), FPath::kFile);
    ASSERT_TRUE(finder.addResult(&original));
    ASSERT_EQ(finder.countResults(), 1);
    EXPECT_NE(finder.getResult(0), &original);
    EXPECT_EQ(finderTestText(*static_cast<FPath*>(finder.getResult(0))), finderTestText(original));
    // Had the finder kept a reference to the candidate instead of copying it, the count would be
    // 2.
    EXPECT_EQ(original.getRefCount(), 1) << "the candidate stays the caller's";
}

TEST_F(FileFinderTest, SizesNamesAndFoldersInTheCells)
{
    finderTestFile(root / "k1024", 1024);
    finderTestFile(root / "k1025", 1025);
    {
        // The unnamed stream creates an empty file and closes it at the semicolon. The file has to
        // exist before it can be resized.
        std::ofstream((root / "tera").string());
    }
    // Growing the file writes no data, so where the file system supports sparse files a terabyte
    // costs next to no space.
    fs::resize_file(root / "tera", std::uintmax_t(1) << 40);
    CmFileNameFilter* filter = nameFilter(nullptr, false);
    UFileFinder finder(filter);
    filter->prepare(nullptr, false);
    finder.find(filter);
    UMatrixDef* definition = finder.createMatrixDef();
    std::map<std::string, std::string> sizes;
    for (int32 row = 0; row < finder.countResults(); ++row)
    {
        Veltraxon::String name, folder, size;
        ASSERT_TRUE(definition->getCellText(0, row, name));
        ASSERT_TRUE(definition->getCellText(1, row, folder));
        ASSERT_TRUE(definition->getCellText(2, row, size));
        // There are three columns, 0 to 2. The refused call gets the string that already holds the
        // size, so the comparisons below also show that it left the text alone.
        EXPECT_FALSE(definition->getCellText(3, row, size));
        EXPECT_EQ(utf8Of(folder).rfind(root.string(), 0), 0u) << utf8Of(folder);
        sizes[utf8Of(name)] = utf8Of(size);
    }
    // Bytes are kept up to and including 1024. One more gives 1025 / 1024 = 1.001, shown as 1.00
    // KB. The large file is 2^40 / 2^30 = 1024 and is still given in GB.
    EXPECT_EQ(sizes["k1024"], "1024 Bytes");
    EXPECT_EQ(sizes["k1025"], "1.00 KB");
    EXPECT_EQ(sizes["tera"], "1024.00 GB");
    definition->release();

    UColumnList* columns = finder.createColumns();
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->getFlags(), UColumnList::columnsMovable | UColumnList::columnsResizable);
    ASSERT_EQ(columns->countColumns(), 3);
    const struct
    {
        const char* title;
        int32 width;
    } expected[] = {{"Name", 150}, {"Path", 300}, {"Size", 100}};
    for (int32 i = 0; i < 3; ++i)
    {
        const UColumn* column = columns->columnAt(i);
        EXPECT_EQ(utf8Of(column->getTitle()), expected[i].title);
        EXPECT_EQ(column->getWidth(), expected[i].width);
        EXPECT_EQ(column->getMinWidth(), 10);
        EXPECT_EQ(column->getFlags(), uint32(UColumn::movable | UColumn::visible | UColumn::untranslated));
        // The number matches the column index that getCellText takes, so the title "Size" stands
        // over the cells of column 2.
        EXPECT_EQ(column->getNumber(), i);
    }
    columns->release();
}

TEST_F(FileFinderTest, ARowWalkFollowsTheResultsOnce)
{
    for (int i = 0; i < 50; ++i)
        finderTestFile(root / ("file" + std::to_string(i)));
    CmFileNameFilter* filter = nameFilter(nullptr, false);
    UFileFinder finder(filter);
    filter->prepare(nullptr, false);
    finder.find(filter);
    ASSERT_EQ(finder.countResults(), 50);
    auto* definition = static_cast<UFinderDef*>(finder.createMatrixDef());
    // Rows 10 to 29 drawn in order, as the matrix view walks them.
    definition->beginIteration(10);
    for (int32 row = 10; row < 30; ++row)
    {
        Veltraxon::String walked;
        ASSERT_TRUE(definition->getCellText(0, row, walked));
        EXPECT_EQ(utf8Of(walked), utf8Of(static_cast<FPath*>(finder.getResult(row))->getName())) << row;
        // The walk moves on only here, after the row's cell was read. The 20 rows make 20 steps,
        // which leaves 11 of the 31 for reaching row 10 from the head; a search from the head for
        // each row would take far more.
        definition->nextIteration();
    }
    definition->endIteration();
    // The head to row 10, then one step a row.
    EXPECT_EQ(definition->getWalkSteps(), 31);
    definition->release();
}

namespace
{

// Accepts everything and asks the finder to stop at the third result.
class StopAtThirdFilter : public CmObjectFilter
{
public:
    // Keeps a reference to the caller's pointer and not its value: the filter has to exist before
    // the finder that owns it, so the pointer is still null at this moment.
    explicit StopAtThirdFilter(UFinder*& finder) : finder(finder) {}
    bool accept(CmObject*) override
    {
        // The third object is still accepted after the request, which is why three results are
        // expected and not two.
        if (++accepted == 3) finder->requestStop();
        return true;
    }
    const char16* getName() override { return u"Stop at three"; }
    UView* createView() override { return nullptr; }
    int32 accepted = 0;

private:
    UFinder*& finder;
};

} // namespace

TEST_F(FileFinderTest, StoppingKeepsTheResultsAndAnotherSearchClearsThemFirst)
{
    for (int i = 0; i < 10; ++i)
        finderTestFile(root / ("file" + std::to_string(i)));
    UFinder* self = nullptr;
    auto* stopper = new StopAtThirdFilter(self);
    UFileFinder finder(stopper);
    // Must be set before find, because the filter reads the pointer when it reaches its third
    // object.
    self = &finder;
    // Type filters walk the local volumes: the tree stands in for them.
    FinderVolumeScope volumes(root.string());
    finder.find(stopper);
    EXPECT_EQ(finder.countResults(), 3);
    // Ten files raise the count from -100 to -90, so it never equals 3 in the second run.
    stopper->accepted = -100; // no stop the second time
    finder.find(stopper);
    EXPECT_EQ(finder.countResults(), 10) << "the three of the first search were cleared";
}

TEST_F(FileFinderTest, TheSearchFolderIsRememberedAndCancellingMeansEveryVolume)
{
    finderTestFile(root / "x");
    auto* filter = new CmFileNameFilter(u"x");
    UFileFinder finder(filter);
    // A stored folder that exists is restored by the view.
    FNPath stored(finderTestWide(root.string()).c_str(), FPath::kFolder);
    // Stored before createView, because the filter restores the folder while it builds its view.
    stored.setDefaultPath(CmFileNameFilter::kBasePathKey);
    UView* view = filter->createView();
    ASSERT_NE(filter->getSearchFolder(), nullptr);
    EXPECT_EQ(finderTestText(*filter->getSearchFolder()), finderTestText(stored));
    ASSERT_NE(filter->getFolderLabel(), nullptr);
    EXPECT_EQ(utf8Of(filter->getFolderLabel()->getText()).rfind(root.string(), 0), 0u);

    // Cancelling the folder selector: "All", an empty stored path, every volume.
    auto cancel = [](const UFileSelector::Request&, UFileSelector::Answer&) {};
    // The previous runner is put back right after the one click below, so that the cancelling user
    // does not reach other dialogs.
    UFileSelector::Runner previous = UFileSelector::setRunner(cancel);
    UValue* folderValue = filter->getFolderButton()->getValue();
    ASSERT_NE(folderValue, nullptr);
    // Setting the button's value is the click. The selector runs inside this call, so its effects
    // can be checked as soon as it returns.
    folderValue->editValue(1);
    UFileSelector::setRunner(previous);
    EXPECT_EQ(filter->getSearchFolder(), nullptr);
    EXPECT_EQ(utf8Of(filter->getFolderLabel()->getText()), "All");
    FNPath remembered(FPath::kFolder);
    // Reading succeeds although the path is empty: cancelling overwrote the stored folder with an
    // empty one and did not leave the old one in place.
    ASSERT_TRUE(remembered.getDefaultPath(CmFileNameFilter::kBasePathKey));
    EXPECT_EQ(finderTestText(remembered), "");
    {
        FinderVolumeScope volumes(root.string());
        // The two prepare calls go around the search: false locks the controls before it, true
        // frees them afterwards.
        filter->prepare(view, false);
        finder.find(filter);
        filter->prepare(view, true);
        EXPECT_EQ(FinderVolumes::masks, std::vector<int32>{126});
    }
    // The filter hands out controls that live in the view, so it has to let go of them before the
    // view is released.
    filter->forgetView();
    view->release();

    // A stored folder that is gone is not restored.
    FNPath gone(finderTestWide((root / "gone").string()).c_str(), FPath::kFolder);
    gone.setDefaultPath(CmFileNameFilter::kBasePathKey);
    auto* fresh = new CmFileNameFilter(u"x");
    UView* second = fresh->createView();
    EXPECT_EQ(fresh->getSearchFolder(), nullptr);
    EXPECT_EQ(utf8Of(fresh->getFolderLabel()->getText()), "All");
    fresh->forgetView();
    second->release();
    // No finder took this filter over, so the test gives it back itself.
    fresh->release();
}

TEST_F(FileFinderTest, ChoosingAFolderStoresItAndPrepareLocksTheControls)
{
    auto* filter = new CmFileNameFilter(u"x");
    UFileFinder finder(filter);
    UView* view = filter->createView();
    // A static local can be used in the lambda without a capture, and a lambda without captures
    // still converts to a plain function. It is assigned separately so that a repeated run gets
    // the new temp folder.
    static std::string chosen;
    chosen = root.string();
    auto choose = [](const UFileSelector::Request& request, UFileSelector::Answer& answer)
    {
        EXPECT_EQ(request.kind, UFileSelector::kChooseFolder);
        answer.paths.add(new FNPath(finderTestWide(chosen).c_str(), FPath::kFolder));
    };
    UFileSelector::Runner previous = UFileSelector::setRunner(choose);
    filter->getFolderButton()->getValue()->editValue(1);
    UFileSelector::setRunner(previous);
    ASSERT_NE(filter->getSearchFolder(), nullptr);
    FNPath remembered(FPath::kFolder);
    ASSERT_TRUE(remembered.getDefaultPath(CmFileNameFilter::kBasePathKey));
    // Compared by its beginning, since a stored folder path may carry a slash at the end.
    EXPECT_EQ(finderTestText(remembered).rfind(root.string(), 0), 0u);

    filter->prepare(view, false);
    EXPECT_FALSE(filter->getNameValue()->isEnabled());
    EXPECT_FALSE(filter->getCaseValue()->isEnabled());
    EXPECT_FALSE(filter->getFolderButton()->isEnabled());
    // prepare also builds the pattern from the text field: "x" becomes "*x*", which is what lets
    // the text match in the middle of a name.
    EXPECT_EQ(utf8Of(filter->getPattern().getPattern()), "*x*");
    filter->prepare(view, true);
    EXPECT_TRUE(filter->getNameValue()->isEnabled());
    EXPECT_TRUE(filter->getFolderButton()->isEnabled());
    filter->forgetView();
    view->release();
}
