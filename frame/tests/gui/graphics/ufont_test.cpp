/*
 * Compares font names, metrics, text widths and font lists with what the bundled faces and a fresh
 * text layout give, then tests how one record is chosen from a face's name table. A font's
 * identifier is the library's face index plus one, so 0 means no face yet and the tests subtract
 * one before asking the library. The font library, the font table, the language and the layout
 * cache are shared by the whole process, so tests undo what they change or allow for what earlier
 * ones left.
 */
#include "gui/graphics/ufont.h"
#include "gui/graphics/ufonttable.h"

#include "gui/translation/ulanguage.h"
#include "platform/fonts/fontlibrary.h"
#include "platform/fonts/textlayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace
{

// A string holds either 8-bit or 16-bit characters, so the getter has to match the storage. The
// cast keeps one byte per character, which is enough for the ASCII names compared here.
std::string narrow(const Veltraxon::String& s)
{
    std::string out;
    for (int32 i = 0; i < s.length(); ++i)
        out += char(s.isWide() ? s.getChar16(i) : s.getChar8(i));
    return out;
}

TEST(UFontTest, StandardFacesByIndexAndName)
{
    UFont font;
    font.setStandardFont(9);
    EXPECT_EQ(narrow(font.getName()), "Chicago");
    // An index without a standard face gives the name Chicago instead of failing.
    font.setStandardFont(-1);
    EXPECT_EQ(narrow(font.getName()), "Chicago");
    font.setStandardFont(3);
    EXPECT_EQ(narrow(font.getName()), "Courier");

    // The lookup ignores case but wants the whole name: "times" is found, "Times Roman" is not.
    // Index 0 is found as "system", not by Chicago, the name its font carries.
    EXPECT_EQ(UFont::standardFontIndex(u"times"), 4);
    EXPECT_EQ(UFont::standardFontIndex(u"SYSTEM"), 0);
    EXPECT_EQ(UFont::standardFontIndex(u"Times Roman"), -1);
    EXPECT_EQ(UFont::standardFontIndex(u"Chicago"), -1);
    EXPECT_EQ(UFont::standardFontIndex(nullptr), -1);

    UFont::initStandardFonts();
    UFont courier(3, 12);
    // With an identifier of 0 the subtraction below would ask the library for face -1.
    ASSERT_NE(courier.getFontID(), 0u);
    EXPECT_EQ(Platform::FontLibrary::instance().getFullName(int32(courier.getFontID()) - 1),
              "DejaVu Sans Mono");
    UFont system(0, 12);
    EXPECT_EQ(Platform::FontLibrary::instance().getFullName(int32(system.getFontID()) - 1), "DejaVu Sans");
    EXPECT_EQ(narrow(system.getName()), "Chicago"); // keeps the name, takes the system face

    ULanguage::instance().setLanguage(ULanguage::kJapanese);
    UFont japanese(2, 12);
    EXPECT_EQ(narrow(japanese.getName()), "Osaka");
    // The language is shared by the process; left at Japanese, it would change the standard names
    // for later tests.
    ULanguage::instance().setLanguage(-1);
}

TEST(UFontTest, CopiesShareMetricsAndAFaceChangeDropsThem)
{
    UFont::initStandardFonts();
    UFont font(1, 12);
    UFontMetrics* metrics = font.getMetrics();
    UFont copy(font);
    EXPECT_EQ(copy.getMetrics(), metrics);
    EXPECT_EQ(metrics->getRefCount(), 2);
    // The identifier stays the same and only the name differs, yet the copy lets go of the shared
    // metrics and its next request gets other ones.
    copy.setFont(font.getFontID(), u"Other");
    EXPECT_EQ(metrics->getRefCount(), 1);
    EXPECT_NE(copy.getMetrics(), metrics);
    UFont sized(font, 20);
    EXPECT_EQ(sized.getSize(), 20);
    // A change of size alone keeps the same metrics object.
    EXPECT_EQ(sized.getMetrics(), metrics);
}

// Metrics are trunc(|fraction| x size): DejaVu Sans's hhea is 1901 / -483 / 0
// per 2048 units.
TEST(UFontTest, MetricsAreTruncatedFractionsOfTheSize)
{
    struct Row
    {
        int size, ascent, descent, leading;
    };
    // Sizes 11 and 12 tell truncating from rounding: the descent is 483 / 2048 x 11 = 2.59 and x
    // 12 = 2.83, both 2. Size 13 just passes a whole number twice, with 12.07 up and 3.07 down.
    for (Row row : {Row{11, 10, 2, 0}, Row{13, 12, 3, 0}, Row{12, 11, 2, 0}, Row{24, 22, 5, 0}})
    {
        UFont font; // no face: takes the table's default, DejaVu Sans
        font.setSize(row.size);
        TextMetrics m;
        font.getFontMetrics(m);
        EXPECT_EQ(m.ascent, row.ascent) << row.size;
        EXPECT_EQ(m.descent, row.descent) << row.size;
        EXPECT_EQ(m.leading, row.leading) << row.size;
        EXPECT_EQ(m.height, row.ascent + row.descent);
    }
    UFont font;
    EXPECT_EQ(font.getStringWidth(nullptr), 0);
    Veltraxon::Rect r;
    font.setSize(11);
    font.getStringRect(u"Level", r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.getWidth(), font.getStringWidth(u"Level"));
    // Ascent 10 plus descent 2 at size 11.
    EXPECT_EQ(r.getHeight(), 12);
}

TEST(UFontTest, LayoutsAreCachedBySizeStyleNameAndColour)
{
    UFont a;
    a.setSize(31);
    Platform::TextLayout* layout = a.getTextLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(a.getFontID(), 0u); // took the default face first
    EXPECT_EQ(narrow(a.getName()), "DejaVu Sans");
    // Taken once the layout of a exists, so that the growth by one below comes from the new colour
    // alone.
    int32 before = UFont::countTextLayouts();

    UFont modeOnly(a);
    modeOnly.setMode(1);
    // The mode is no part of the key, so the copy gets the very same layout.
    EXPECT_EQ(modeOnly.getTextLayout(), layout);
    // The cache keeps its layouts for the program: each run of the test asks
    // a colour of its own.
    static uint32 run = 0;
    UFont colourOnly(a);
    colourOnly.setColor(UColor::fromRgb(0xC01000 + run++));
    EXPECT_NE(colourOnly.getTextLayout(), layout);
    EXPECT_EQ(UFont::countTextLayouts(), before + 1);
    EXPECT_EQ(colourOnly.getTextLayout(), colourOnly.getTextLayout());

    // Style bit 8 means nothing: its own entry, the same widths.
    UFont eight(a);
    eight.setStyle(8);
    EXPECT_NE(eight.getTextLayout(), layout);
    EXPECT_EQ(eight.getStringWidth(u"Transport"), a.getStringWidth(u"Transport"));
    UFont bold(a);
    bold.addStyle(UFont::kBold);
    EXPECT_GT(bold.getStringWidth(u"Transport"), a.getStringWidth(u"Transport"));
    bold.removeStyle(UFont::kBold);
    EXPECT_EQ(bold.getStyle(), 0);
}

// One font changed step by step and measured through the shared device each
// time, against a fresh layout of what it has become: a width kept from an
// earlier state of the font or the text would show.
TEST(UFontTest, WidthsFollowTheFaceSizeStyleAndTextOfAFontInUse)
{
    Platform::FontLibrary& library = Platform::FontLibrary::instance();
    const int32_t sans = library.findFace("DejaVu Sans"), mono = library.findFace("DejaVu Sans Mono");
    ASSERT_GE(mono, 0);
    // Builds a layout outside the cache from the font's present face, size and style, and rounds
    // its width to the nearest integer as getStringWidth is expected to. Nothing from an earlier
    // step can reach it.
    auto expected = [](const UFont& font, const char16* text)
    {
        Platform::TextStyle style;
        style.bold = font.getStyle() & UFont::kBold;
        style.italic = font.getStyle() & UFont::kItalic;
        return int32(std::lround(
            Platform::TextLayout(int32(font.getFontID()) - 1, font.getSize(), style, 0, 0, 0).measure(text)));
    };
    // The change is a plain function pointer, so the lambdas capture nothing and receive both face
    // indices as arguments.
    struct Step
    {
        const char* what;
        void (*change)(UFont&, int32 sans, int32 mono);
    };
    // The steps add up on one font: "mono" is measured at size 23 in bold italic, and "plain mono"
    // is the step that clears the style. The last step returns to the face, size and style of the
    // first, so its width must equal the one kept in first.
    const Step steps[] = {
        {"size 11", [](UFont& f, int32, int32) { f.setSize(11); }},
        {"size 23", [](UFont& f, int32, int32) { f.setSize(23); }},
        {"bold", [](UFont& f, int32, int32) { f.addStyle(UFont::kBold); }},
        {"bold italic", [](UFont& f, int32, int32) { f.addStyle(UFont::kItalic); }},
        {"mono", [](UFont& f, int32, int32 m) { f.setFont(uint32(m) + 1, u"DejaVu Sans Mono"); }},
        {"plain mono", [](UFont& f, int32, int32) { f.setStyle(0); }},
        {"sans 11 again",
         [](UFont& f, int32 s, int32)
         {
             f.setFont(uint32(s) + 1, u"DejaVu Sans");
             f.setSize(11);
         }},
    };
    UFont font;
    font.setFont(uint32(sans) + 1, u"DejaVu Sans");
    // An array and not a pointer to the literal, since its characters are overwritten at the end.
    char16 text[] = u"Stereo Out 1";
    int32 first = 0;
    for (const Step& step : steps)
    {
        step.change(font, sans, mono);
        EXPECT_EQ(font.getStringWidth(text), expected(font, text)) << step.what;
        EXPECT_EQ(font.getStringWidth(u"Il"), expected(font, u"Il")) << step.what;
        if (first == 0) first = font.getStringWidth(text);
    }
    EXPECT_EQ(font.getStringWidth(text), first);
    // The same characters' buffer with other text in it.
    text[0] = u'W';
    text[1] = u'W';
    // The address is the one measured before, but the text now begins with WW instead of St. A
    // width remembered by address would still be the old one.
    EXPECT_EQ(font.getStringWidth(text), expected(font, u"WWereo Out 1"));
    EXPECT_GT(font.getStringWidth(text), first);
}

TEST(UFontTableTest, ListsEveryBundledFaceByFullName)
{
    UFontTable* table = UFontTable::instance();
    std::set<std::string> listed;
    for (int32 i = 0; i < table->getFonts().count(); ++i)
        listed.insert(narrow(static_cast<UFont*>(table->getFonts().at(i))->getName()));
    // What the system's font scanner lists for the bundled folder.
    std::string command =
        std::string("fc-scan --format '%{fullname[0]}\\n' ") + Platform::FontLibrary::getFontFolder();
    // fc-scan prints one full name per face, each on a line of its own; the doubled backslash
    // leaves the line break for the tool to expand.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // The exit status is known only when the pipe is closed, so a missing or failing tool shows
    // here and not as an empty list.
    ASSERT_EQ(pclose(pipe), 0) << "fc-scan failed (./dev deps installs fontconfig)";
    std::set<std::string> scanned;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) scanned.insert(line);
    EXPECT_EQ(listed, scanned);

    ASSERT_NE(table->getDefaultFont(), nullptr);
    EXPECT_EQ(narrow(table->getDefaultFont()->getName()), "DejaVu Sans");
    UFont* courier = table->findByName(u"Courier");
    ASSERT_NE(courier, nullptr);
    // No bundled face is called Courier: findByName answers with the face standing in for it. It
    // counts case, so "courier" below finds nothing.
    EXPECT_EQ(narrow(courier->getName()), "DejaVu Sans Mono");
    EXPECT_EQ(table->findByName(u"DejaVu Serif Bold"), table->findFont(u"DejaVu Serif Bold"));
    EXPECT_EQ(table->findByName(u"courier"), nullptr);
    EXPECT_EQ(table->findByName(nullptr), nullptr);
}

// Counts the updates that carry code 1; the comparison adds 0 for other codes.
struct Heard : CmObject
{
    int changes = 0;
    void update(CmObject*, int32 code) override { changes += code == 1; }
};

TEST(UFontTableTest, TheUsedFontListTellsOnlyWhenItGrows)
{
    UFontTable* table = UFontTable::instance();
    Heard heard;
    table->addDependent(&heard);
    CmArray list;
    list.ownership = 2;
    UFont* serif = table->findByName(u"DejaVu Serif");
    UFont* mono = table->findByName(u"DejaVu Sans Mono");
    // The result is the font's index in the list, whether it was just added or already there.
    EXPECT_EQ(table->addToFontList(serif, &list), 0);
    EXPECT_EQ(table->addToFontList(mono, &list), 1);
    EXPECT_EQ(heard.changes, 2);
    UFontDesc sameName(99, u"DejaVu Serif");
    EXPECT_EQ(table->addToFontList(&sameName, &list), 0); // equal by face name
    EXPECT_EQ(heard.changes, 2);
    EXPECT_EQ(table->addToFontList(nullptr, &list), 2); // a copy of the default font
    EXPECT_EQ(list.count(), 3);
    // heard lives on this function's stack, so it must leave the shared table before the test
    // returns.
    table->removeDependent(&heard);
    list.removeAll();
}

// Builds one name record. The default code 4 is the one the requests below ask for; another code
// makes a record they must pass over.
Platform::FontNameRecord record(uint32 platform, uint32 script, uint32 language, const char* text,
                                uint32 code = 4)
{
    Platform::FontNameRecord r;
    r.nameCode = code;
    r.platform = platform;
    r.script = script;
    r.language = language;
    r.bytes = text;
    return r;
}

// Requests against name tables: which record wins, and what comes back.
TEST(UFontTableTest, FindBestFontNameChoosesByMatchPlatformScriptAndLanguage)
{
    constexpr uint32 kAny = UFontTable::kAny;
    // Platform, script and language are the request, with kAny for a part left open. A result of 0
    // means a record was found at index; in the failing cases index 77 is the value put in before
    // the call.
    struct Case
    {
        const char* what;
        std::vector<Platform::FontNameRecord> records;
        uint32 platform, script, language;
        int32 result;
        uint32 index;
    };
    // In the first case the Unicode record does not match the request for platform 1, script 0,
    // and serves until the French one does. English then wins over French, which gives index 2.
    // Where all parts are open, platform decides first, then script, then language. A script
    // without a platform is refused as a parameter error, even though a record would fit.
    const Case cases[] = {
        {"Roman French replaces Unicode, English replaces French by the language order",
         {record(0, 0, 0, "u"), record(1, 0, 1, "fr"), record(1, 0, 0, "en")},
         1,
         0,
         kAny,
         0,
         2},
        {"Macintosh beats Unicode beats others, in any order",
         {record(3, 1, 1033, "w"), record(0, 3, 0, "u"), record(1, 0, 0, "m"), record(3, 1, 1033, "w2")},
         kAny,
         kAny,
         kAny,
         0,
         2},
        {"Unicode beats others", {record(3, 1, 1033, "w"), record(0, 3, 0, "u")}, kAny, kAny, kAny, 0, 1},
        {"two Macintosh scripts: the script order decides over the language",
         {record(1, 1, 0, "jp"), record(1, 0, 5, "roman")},
         kAny,
         kAny,
         kAny,
         0,
         1},
        {"a full match is never replaced by one that does not match",
         {record(1, 0, 0, "a"), record(0, 0, 0, "b")},
         1,
         kAny,
         kAny,
         0,
         0},
        {"other codes are passed over",
         {record(1, 0, 0, "family", 1), record(3, 1, 1033, "full")},
         kAny,
         kAny,
         kAny,
         0,
         1},
        {"script without platform", {record(1, 0, 0, "a")}, kAny, 0, kAny, UFontTable::kParamError, 77},
        {"no record of the code", {record(1, 0, 0, "a", 1)}, kAny, kAny, kAny, UFontTable::kNoFontName, 77},
    };
    for (const Case& c : cases)
    {
        // The codes are passed by reference and overwritten with those of the chosen record, so
        // the call works on copies of the request.
        uint32 p = c.platform, s = c.script, l = c.language, index = 77, length = 0;
        char buffer[16] = {};
        int32 result =
            UFontTable::findBestFontName(c.records, 4, p, s, l, sizeof buffer, buffer, &length, index);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
        if (result == 0)
        {
            const auto& chosen = c.records[index];
            EXPECT_EQ(std::string(buffer, length), chosen.bytes) << c.what;
            EXPECT_EQ((std::vector<uint32>{p, s, l}),
                      (std::vector<uint32>{chosen.platform, chosen.script, chosen.language}))
                << c.what;
        }
        else
        {
            // A failed request leaves the codes, the index and the length as they were.
            EXPECT_EQ((std::vector<uint32>{p, s, l}),
                      (std::vector<uint32>{c.platform, c.script, c.language}));
            EXPECT_EQ(length, 0u);
        }
    }
}

TEST(UFontTableTest, AnExactHitLeavesTheCodesAndTheCopyStaysInsideTheBuffer)
{
    std::vector<Platform::FontNameRecord> records = {record(3, 1, 1033, "first"),
                                                     record(1, 0, 0, "A rather long full name")};
    uint32 p = 1, s = 0, l = 0, index = 0, length = 0;
    char buffer[8];
    // The filler shows how far the call writes: with a limit of 4 the fifth byte is still '#', so
    // no terminating zero is added either.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(UFontTable::findBestFontName(records, 4, p, s, l, 4, buffer, &length, index), 0);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(length, 23u);                        // the whole length comes back
    EXPECT_EQ(std::string(buffer, 8), "A ra####"); // only the limit is written
    EXPECT_EQ((std::vector<uint32>{p, s, l}), (std::vector<uint32>{1, 0, 0}));

    // Without buffer or length the choice is made and nothing copied.
    p = UFontTable::kAny, s = UFontTable::kAny, l = UFontTable::kAny;
    EXPECT_EQ(UFontTable::findBestFontName(records, 4, p, s, l, 0, nullptr, nullptr, index), 0);
    // The Macintosh record wins over the one of platform 3 although it comes second.
    EXPECT_EQ(index, 1u);

    // The real faces: a Macintosh Roman record names each one.
    p = 1, s = 0, l = UFontTable::kAny;
    char name[1024];
    // This form takes a font identifier instead of records: 1 is the library's first face, and 0,
    // which stands for no face, is refused.
    EXPECT_EQ(UFontTable::findBestFontName(1, 4, p, s, l, sizeof name, name, &length, index), 0);
    EXPECT_EQ(p, 1u);
    EXPECT_EQ(UFontTable::findBestFontName(0, 4, p, s, l, sizeof name, name, &length, index),
              UFontTable::kInvalidFont);
}

} // namespace
