/*
 * Builds font tables over folders of faces and checks listing, lookup, the used-font list, menu
 * filling, cloning and stored font descriptions. The FontFolder fixture writes a temporary program
 * folder and compares the table with what the fontconfig tools report for it, while BundledTable
 * opens the bundled faces through a source of its own. Neither uses the shared table, so every
 * such test starts with an empty used-font list. The one test that adds faces to the shared
 * library does so in a child process.
 */
#include "gui/graphics/ufonttable.h"

#include "base/actions/gaction.h"
#include "base/streams/fmemorystream.h"
#include "base/values/ustringlistvalue.h"
#include "frame/tests/gui/guitesting.h"
#include "platform/fonts/fontlibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fonttabletest
{

namespace fs = std::filesystem;

std::string narrow(const Veltraxon::String& s)
{
    std::string out;
    for (int32 i = 0; i < s.length(); ++i)
        out += char(s.isWide() ? s.getChar16(i) : s.getChar8(i));
    return out;
}

// Turns a missing font into "(none)", so that case tables can expect it like a name.
std::string nameOf(const UFont* font)
{
    return font ? narrow(font->getName()) : std::string("(none)");
}

std::string bundled(const char* file)
{
    return std::string(Platform::FontLibrary::getFontFolder()) + "/" + file;
}

// Runs a command and answers its lines; fails (never skips) when the tool is
// missing or fails.
std::set<std::string> linesOf(const std::string& command)
{
    std::set<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    // The expectation above records the failure but does not stop the function, and fread must not
    // get a null pipe.
    if (!pipe) return lines;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << " failed (./dev deps installs fontconfig)";
    std::istringstream stream(out);
    // A face without a full name prints an empty line, which is dropped; a name printed twice is
    // kept once.
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// A program folder "Contents/fonts" holding a copy of a bundled face under
// another file name, a second face, and a face whose names were changed to
// begin with a dot (the platform's hidden faces look so).
class FontFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the six X characters, so the pattern must be a
        // writable array.
        char pattern[] = "/tmp/fonttableXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The trailing slash belongs to the path handed to the table, which looks for "fonts"
        // beneath it.
        contents = root + "/Contents/";
        fonts = contents + "fonts";
        fs::create_directories(fonts);
        // The file name differs from the face's name, so a table that listed files instead of
        // reading names would be caught.
        fs::copy_file(bundled("DejaVuSansMono.ttf"), fonts + "/Veltraxon Mono Copy.ttf");
        fs::copy_file(bundled("DejaVuSerif-Bold.ttf"), fonts + "/second.ttf");
        std::string bytes = read(bundled("DejaVuSansCondensed.ttf"));
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before a table reads it.
        std::ofstream(fonts + "/hidden.ttf", std::ios::binary) << renamed(bytes, '.');
    }

    // The face's names with "DejaVu" changed to begin with `first`.
    static std::string renamed(std::string bytes, char first)
    {
        // Font files hold names in one-byte form and in two-byte form with the high byte first, so
        // both are changed. The length 12 is given because the text starts with a zero byte, where
        // a plain C string would end. Old and new names are equally long, which keeps the offsets
        // inside the font file valid.
        std::string to = "DejaVu", wideTo("\0D\0e\0j\0a\0V\0u", 12);
        to[0] = first;
        wideTo[1] = first;
        replaceAll(bytes, std::string("DejaVu"), to);
        replaceAll(bytes, std::string("\0D\0e\0j\0a\0V\0u", 12), wideTo);
        return bytes;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void TearDown() override { fs::remove_all(root); }

    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        // The search goes on behind the inserted text, so a replacement is never searched again.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    std::string root, contents, fonts;
};

// Gives the names in byte order with duplicates merged.
std::set<std::string> listedNames(UFontTable& table)
{
    std::set<std::string> names;
    for (int32 i = 0; i < table.getFonts().count(); ++i)
        names.insert(nameOf(static_cast<UFont*>(table.getFonts().at(i))));
    return names;
}

TEST_F(FontFolder, TheProgramsFontsFolderIsListedAsFontconfigSeesItWithoutHiddenFaces)
{
    Platform::FontFolderSource source;
    UFontTable table(source, contents);

    std::set<std::string> scanned = linesOf("fc-scan --format '%{fullname[0]}\\n' " + fonts);
    // The same folder through the listing tool, with a configuration that
    // knows nothing else.
    std::string conf = root + "/fonts.conf";
    // The cache is placed under root too, so the tool writes nothing elsewhere and TearDown
    // removes it with the rest.
    std::ofstream(conf) << "<?xml version=\"1.0\"?><fontconfig><dir>" << fonts << "</dir><cachedir>" << root
                        << "/cache</cachedir></fontconfig>";
    std::set<std::string> listedByTool =
        linesOf("FONTCONFIG_FILE=" + conf + " fc-list --format '%{fullname[0]}\\n' : fullname");
    // Without this check a fixture that failed to rename the face would let the test pass with
    // nothing to hide.
    ASSERT_TRUE(scanned.count(".ejaVu Sans Condensed")) << "the fixture lost its hidden face";
    EXPECT_EQ(scanned, listedByTool);

    std::set<std::string> expected;
    for (const std::string& name : scanned)
        if (name[0] != '.') expected.insert(name);
    EXPECT_EQ(listedNames(table), expected);
    EXPECT_EQ(expected, (std::set<std::string>{"DejaVu Sans Mono", "DejaVu Serif Bold"}));

    // Sorted, with identifiers of our own that are never 0.
    std::vector<std::string> order;
    for (int32 i = 0; i < table.getFonts().count(); ++i)
    {
        auto* font = static_cast<UFont*>(table.getFonts().at(i));
        order.push_back(nameOf(font));
        EXPECT_NE(font->getFontID(), 0u) << nameOf(font);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"DejaVu Sans Mono", "DejaVu Serif Bold"}));
    // Without the bundled interface face the default is the first by name,
    // whatever order the platform listed the faces in.
    EXPECT_EQ(nameOf(table.getDefaultFont()), "DejaVu Sans Mono");
}

// What the program's own table does with its folder, in the font library:
// 0 when the folder's faces joined the library and the text layouts.
int activateInLibrary(const std::string& contents, const std::string& fonts)
{
    // The table is built on the shared library itself, so the folder's faces are added to it for
    // the rest of the process.
    Platform::FontLibrary& library = Platform::FontLibrary::instance();
    const int32 before = library.getFaceCount();
    UFontTable table(library, contents);
    UFont* own = table.findByName(u"XejaVu Sans Condensed");
    UFont* condensed = table.findByName(u"DejaVu Sans Condensed");
    UFont* sans = table.findByName(u"DejaVu Sans");
    // The folder holds four files of one face each: the mono copy, the second face, the hidden one
    // and the renamed one. The hidden face counts in the library too.
    if (library.getFaceCount() != before + 4) return 2;
    if (!own || !condensed || !sans) return 3;
    // An identifier is the library's index plus one; the file must be the one in the program's
    // folder.
    if (library.getFaceFile(int32(own->getFontID()) - 1) != fonts + "/renamed.ttf") return 4;
    // Drawn with its own glyphs: the text layouts know the new family.
    UFont a(*own), b(*condensed), c(*sans);
    const int32 width = a.getStringWidth(u"Mixer Channel 12");
    // The renamed face has the glyphs of the condensed one, so their widths agree. A layout that
    // did not know the family and fell back to DejaVu Sans would give the wider face's width and
    // end in 5 or 6.
    if (width != b.getStringWidth(u"Mixer Channel 12")) return 5;
    if (width == c.getStringWidth(u"Mixer Channel 12")) return 6;
    return 0;
}

// Run in a child process, so that the library of the other tests stays as
// bundled.
TEST_F(FontFolder, TheProgramsFolderJoinsTheLibraryAndTheTextLayouts)
{
    // An X in place of the dot keeps this copy visible to findByName, unlike hidden.ttf, which is
    // made from the same face.
    std::ofstream(fonts + "/renamed.ttf", std::ios::binary)
        << renamed(read(bundled("DejaVuSansCondensed.ttf")), 'X');
    // In this style the child starts the test program anew instead of going on from a fork, so its
    // library holds no faces that tests in this process may have added.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs SetUp again and exits before TearDown: it removes its own folder.
    EXPECT_EXIT(
        {
            const int code = activateInLibrary(contents, fonts);
            fs::remove_all(root);
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FontFolder, AMissingFontsFolderOrAnEmptyPlatformLeavesAnEmptyTable)
{
    struct Case
    {
        const char* what;
        std::string contentsPath;
    };
    const Case cases[] = {{"no program path", ""}, {"no fonts folder", root + "/Elsewhere/"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Platform::FontFolderSource source;
        UFontTable table(source, c.contentsPath);
        EXPECT_EQ(table.getFonts().count(), 0);
        EXPECT_EQ(table.getDefaultFont(), nullptr);
        EXPECT_EQ(table.findFont(u"DejaVu Sans"), nullptr);
        EXPECT_EQ(table.indexOfFont(u"DejaVu Sans"), -1);
        // Index 0 is already past the end of an empty list and answers false.
        EXPECT_FALSE(table.isUsedFontAt(0, u"DejaVu Sans"));
        GAction action("Text Font", "DejaVu Sans");
        EXPECT_EQ(table.getFontForAction(&action), nullptr);
        // A null font stands for a copy of the default, so without a default there is nothing to
        // add and no index to return.
        EXPECT_EQ(table.addUsedFont(nullptr, &table.getUsedFonts()), -1); // no default to copy
    }
}

// A table of its own over the bundled faces, so that used fonts start empty.
class BundledTable : public ::testing::Test
{
protected:
    // The faces come from the activated folder alone; the empty path means there is no program
    // folder to look in.
    BundledTable()
    {
        source.activateFolder(Platform::FontLibrary::getFontFolder());
        table = new UFontTable(source, "");
    }
    // The body runs before the members are destroyed, so the table is given up while source still
    // exists.
    ~BundledTable() override { table->releaseRef(); }

    Platform::FontFolderSource source;
    UFontTable* table;
};

// Counts the table's notices by their code 1, to be compared after each step.
struct Heard : CmObject
{
    int changes = 0;
    void update(CmObject*, int32 code) override { changes += code == 1; }
};

TEST_F(BundledTable, FindFontIgnoresCaseThenTakesTheFirstContainedNameAndIndexOfFontCountsCase)
{
    ASSERT_EQ(nameOf(table->getDefaultFont()), "DejaVu Sans");
    struct Case
    {
        const char16* asked;
        const char* found;
    };
    // The whole name is compared first without regard to case; only then is a listed name searched
    // for inside the text asked. "DejaVu Sans Mono Bold" therefore yields DejaVu Sans when other
    // words surround it. Empty and null names find nothing rather than the default.
    const Case cases[] = {
        {u"dejavu serif bold", "DejaVu Serif Bold"},
        {u"DEJAVU SANS", "DejaVu Sans"},
        // Several names occur in it: the first in name order, the shorter of
        // two that begin alike.
        {u"My DejaVu Sans Mono Bold face", "DejaVu Sans"},
        {u"[dejavu serif italic]", "DejaVu Serif"},
        {u"Helvetica", "DejaVu Sans"}, // another system's face, through the alias table
        {u"Veltraxon Missing", "(none)"},
        {u"", "(none)"},
        {nullptr, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(table->findFont(c.asked)), c.found) << (c.found);

    // Unlike findFont, this lookup wants the exact spelling, and its result is an index into
    // getFonts.
    int16 sans = table->indexOfFont(u"DejaVu Sans");
    ASSERT_GE(sans, 0);
    EXPECT_EQ(table->getFonts().at(sans), table->getDefaultFont());
    EXPECT_EQ(table->indexOfFont(u"dejavu sans"), -1);
    EXPECT_EQ(table->indexOfFont(u""), -1);
    EXPECT_EQ(table->indexOfFont(nullptr), -1);
}

TEST_F(BundledTable, RegisteringSignalsOnlyWhenAnInstalledFontFirstEnters)
{
    Heard heard;
    table->addDependent(&heard);
    struct Step
    {
        const char16* name;
        int16 number;
        int changes; // after the step
    };
    // number is the font's index in the used list and changes is the running total of notices. An
    // empty or null name also answers 0, so that result alone does not tell whether anything was
    // entered.
    const Step steps[] = {
        {u"Veltraxon Uninstalled", 0, 0}, // entered before addUsedFont looks: nobody told
        {u"DejaVu Serif", 1, 1},
        {u"Veltraxon Uninstalled", 0, 1},
        {u"DejaVu Serif", 1, 1},
        {u"", 0, 1},
        {nullptr, 0, 1},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(table->registerFontName(s.name), s.number);
        EXPECT_EQ(heard.changes, s.changes);
    }
    ASSERT_EQ(table->getUsedFonts().count(), 2); // a repeated uninstalled name enters once
    // A name with no installed font is kept as a bare description with identifier 0, so the name
    // survives although there is no face for it.
    auto* uninstalled = static_cast<UFontDesc*>(table->getUsedFonts().at(0));
    EXPECT_TRUE(uninstalled->isA("UFontDesc"));
    EXPECT_EQ(uninstalled->getFontID(), 0u);
    EXPECT_EQ(narrow(uninstalled->getStoredName()), "Veltraxon Uninstalled");
    EXPECT_EQ(table->getUsedFonts().at(1), table->findFont(u"DejaVu Serif")); // the table's own font

    // A font without a name and a null font enter nothing, which is why the next real one gets
    // index 2.
    UFont empty;
    EXPECT_EQ(table->registerFont(&empty), 0);
    EXPECT_EQ(table->registerFont(nullptr), 0);
    UFontDesc mono(5, u"DejaVu Sans Mono");
    EXPECT_EQ(table->registerFont(&mono), 2);
    EXPECT_EQ(heard.changes, 2);

    EXPECT_TRUE(table->isUsedFontAt(1, u"DejaVu Serif"));
    EXPECT_FALSE(table->isUsedFontAt(1, u"dejavu serif"));
    // Three fonts are listed by now, so 3 is the first index past the end; it and -1 answer false.
    EXPECT_FALSE(table->isUsedFontAt(3, u"DejaVu Serif"));
    EXPECT_FALSE(table->isUsedFontAt(-1, u"DejaVu Serif"));

    EXPECT_TRUE(table->clearUsedFonts());
    EXPECT_EQ(table->getUsedFonts().count(), 0);
    table->removeDependent(&heard);
}

// Copies the list into plain strings; an entry that comes back null becomes an empty string.
std::vector<std::string> entries(const UStringListValue& list)
{
    std::vector<std::string> out;
    for (int32 i = 0; i < list.count(); ++i)
    {
        std::string text;
        for (const char16* c = list.getString(i); c && *c; ++c)
            text += char(*c);
        out.push_back(text);
    }
    return out;
}

TEST_F(BundledTable, FontListsPutInstalledUsedFontsBeforeTheSeparatorAndEveryFont)
{
    struct MonoOnly : UFontFilter
    {
        bool accept(UFont* font) override
        {
            return narrow(font->getName()).find("Mono") != std::string::npos;
        }
    } mono;
    const std::vector<std::string> monos = {"DejaVu Sans Mono", "DejaVu Sans Mono Bold",
                                            "DejaVu Sans Mono Bold Oblique", "DejaVu Sans Mono Oblique"};
    struct Case
    {
        const char* what;
        std::vector<const char16*> used;
        UFontFilter* filter;
        std::vector<std::string> head; // the entries before the listed fonts
    };
    // The filter holds for the used fonts as well as for the full list: of the two in the last
    // case only Mono Bold passes, and as a single entry it gets no separator.
    const Case cases[] = {
        // One used font leaves the maximum at 0: no separator.
        {"one used font", {u"DejaVu Serif"}, nullptr, {"DejaVu Serif"}},
        {"two used fonts",
         {u"DejaVu Serif", u"DejaVu Sans Mono"},
         nullptr,
         {"DejaVu Serif", "DejaVu Sans Mono", "~-~"}},
        // Uninstalled used fonts are not offered; an empty list still gets the separator.
        {"only an uninstalled one", {u"Veltraxon Uninstalled"}, nullptr, {"~-~"}},
        {"filtered", {u"DejaVu Serif", u"DejaVu Sans Mono Bold"}, &mono, {"DejaVu Sans Mono Bold"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases work on the fixture's one table, so the used fonts of the case before must go
        // first.
        table->clearUsedFonts();
        for (const char16* name : c.used)
            table->registerFontName(name);
        UStringListValue list;
        EXPECT_TRUE(table->fillFontList(&list, c.filter));
        std::vector<std::string> expected = c.head;
        if (c.filter)
            expected.insert(expected.end(), monos.begin(), monos.end());
        else
            for (std::string name : listedNames(*table))
                expected.push_back(name);
        EXPECT_EQ(entries(list), expected);
    }
}

TEST_F(BundledTable, ActionsNameFontsExactlyAndOnlyInTheTextFontCategory)
{
    struct Case
    {
        const char* category;
        const char* name;
        const char* found;
    };
    // Both strings must match exactly. "DejaVu" finds nothing here: an action does not get the
    // looser search of findFont.
    const Case cases[] = {
        {"Text Font", "DejaVu Serif", "DejaVu Serif"},
        {"Text Font", "dejavu serif", "(none)"},
        {"Text Font", "DejaVu", "(none)"},
        {"Text Fonts", "DejaVu Serif", "(none)"},
        {"Edit", "DejaVu Serif", "(none)"},
    };
    for (const Case& c : cases)
    {
        GAction action(c.category, c.name);
        EXPECT_EQ(nameOf(table->getFontForAction(&action)), c.found) << c.category << " / " << c.name;
    }
    EXPECT_EQ(table->getFontForAction(nullptr), nullptr);
}

TEST_F(BundledTable, ACopyHoldsTheSameFontsAndOutlivesTheOriginal)
{
    table->registerFontName(u"DejaVu Serif");
    auto* copy = static_cast<UFontTable*>(table->clone());
    ASSERT_NE(copy, nullptr);
    // The copy points to the same font objects rather than to duplicates, and takes the used list
    // along.
    EXPECT_EQ(copy->getDefaultFont(), table->getDefaultFont());
    ASSERT_EQ(copy->getFonts().count(), table->getFonts().count());
    EXPECT_EQ(copy->getFonts().at(3), table->getFonts().at(3));
    EXPECT_EQ(copy->getUsedFonts().count(), 1);
    // Only the copy's own hold keeps the shared fonts alive from here on. table has to be set to
    // the copy at once, or the destructor would release the original a second time.
    table->releaseRef();
    table = copy; // the fixture releases the copy; its fonts must still be alive
    EXPECT_EQ(nameOf(copy->findFont(u"dejavu serif")), "DejaVu Serif");
}

TEST(UFontDescTest, StoredDescriptionsKeepTheirIdentifierAndRenameTheOldNotationFace)
{
    struct Case
    {
        uint32 id;
        const char16* stored;
        const char* loaded;
    };
    // The second identifier fills all four bytes, so a field stored too narrow would come back
    // changed. The renaming in the first case leaves the identifier 77 alone.
    const Case cases[] = {
        {77, u"Veltraxon Notation", "Veltraxon Notat Legacy"},
        {0x12345678, u"DejaVu Serif", "DejaVu Serif"},
        {3, u"Veltraxon Notation Bold", "Veltraxon Notation Bold"}, // only the exact name is renamed
        {0, u"", ""},
    };
    for (const Case& c : cases)
    {
        UFontDesc stored(c.id, c.stored);
        FMemoryStream stream;
        {
            // The inner block ends the writing archive before the stream is rewound and read.
            GuiTesting::TestArchive out(&stream, true);
            ASSERT_TRUE(stored.writeBinary(out));
        }
        stream.rewind();
        uint32 id = 0;
        stream.readInt32u(id);
        EXPECT_EQ(id, c.id); // the identifier comes first, unsigned 32-bit
        // Reading the identifier directly has moved the position by four bytes; the archive must
        // start from the beginning again.
        stream.rewind();
        UFontDesc back;
        GuiTesting::TestArchive in(&stream, false);
        ASSERT_TRUE(back.readBinary(in));
        EXPECT_EQ(back.getFontID(), c.id); // kept as read, not looked up
        EXPECT_EQ(narrow(back.getName()), c.loaded);
        EXPECT_EQ(narrow(back.getStoredName()), c.loaded);
    }

    FMemoryStream truncated;
    // The stream ends after the identifier, before any name. The failure may show in the result of
    // readBinary or in the archive's error, and either one is accepted.
    truncated.writeInt32u(1);
    truncated.rewind();
    UFontDesc back;
    GuiTesting::TestArchive in(&truncated, false);
    EXPECT_FALSE(back.readBinary(in) && in.getError() == 0);
}

TEST(UFontDescTest, EqualityAndOrderAreByExactName)
{
    // Identifiers and sizes differ on purpose where names agree: neither counts for equality or
    // order.
    UFontDesc a(1, u"DejaVu Sans"), b(2, u"DejaVu Sans"), lower(1, u"dejavu sans"), serif(1, u"DejaVu Serif");
    UFont plain(9, u"DejaVu Sans", 30);
    CmObject other;
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_TRUE(a.isEqual(&plain)); // any UFont of that name
    EXPECT_FALSE(a.isEqual(&lower));
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_FALSE(a.isEqual(nullptr));
    EXPECT_EQ(a.compare(&b), 0);
    EXPECT_EQ(a.compare(&serif), -1);
    EXPECT_EQ(serif.compare(&a), 1);
    // Anything that is not a font, null included, compares as -1, the same answer as for a font
    // that sorts later.
    EXPECT_EQ(a.compare(&other), -1);
    EXPECT_EQ(a.compare(nullptr), -1);

    // The class is found by its registered name, the way an object is made when only that name is
    // known. The new instance has size 12 and an empty name, and the caller must release it.
    FClass* record = FClassRegistry::instance()->find("UFontDesc");
    ASSERT_NE(record, nullptr);
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UFont"));
    EXPECT_EQ(static_cast<UFontDesc*>(made)->getSize(), 12);
    EXPECT_TRUE(static_cast<UFontDesc*>(made)->getStoredName().isEmpty());
    made->releaseRef();
}

} // namespace fonttabletest
