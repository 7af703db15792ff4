/*
 * Feeds small texts in the old tag-based translation format to the parser and checks what it
 * accepts, stores and reports. Most tests go through parseOld, which runs one parser and returns
 * its results as plain copies; where stored texts matter, an OldFormatTranslator receives them and
 * is then asked by key. One test calls the value reader directly, without a parse. The high-byte
 * test also changes the shared system encoding for its loop and sets the old one again afterwards.
 */
#include "gui/translation/utranslationparserold.h"

#include "base/strings/systemencoding.h"
#include "base/strings/utranslator.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace
{

// Copies of the parser's results, because the parser itself is gone when parseOld returns.
struct Outcome
{
    bool parsed;
    std::string message;
    std::string report;
    int32 line;
};

Outcome parseOld(const std::string& text, UTranslator* translator = nullptr, bool registerLanguages = true)
{
    UTranslationParserOld parser(translator, text.data(), static_cast<int32>(text.size()), registerLanguages);
    const bool parsed = parser.parse();
    // A null message becomes an empty string, since std::string cannot be built from null. An
    // empty message with parsed false therefore means a failure without a stated reason. The
    // report is built only after a failure.
    return {parsed, parser.getErrorMessage() ? parser.getErrorMessage() : "",
            parsed ? "" : parser.buildErrorReport(), parser.getLine()};
}

// A translator loaded with the current language `code`.
struct OldFormatTranslator
{
    explicit OldFormatTranslator(const char8* code = "de")
    {
        translator.setCurrentCode(code);
        translator.setLoaded(true);
    }
    std::u16string operator()(const char16* key) const { return translator.translate(key); }
    UTranslator translator;
};

// Key and body go in as they are, without escaping, so tests can pass raw bytes and backslashes.
// oneString("de", "x") puts x in a de element inside a String with the key k.
std::string oneString(const std::string& language, const std::string& body, const std::string& key = "k")
{
    return "<StringTable><String Key=\"" + key + "\"><" + language + ">" + body + "</" + language +
           "></String></StringTable>";
}

} // namespace

TEST(UTranslationParserOld, EveryErrorHasItsMessage)
{
    // One long text serves as name, attribute value, comment and processing instruction, beyond
    // the limit in all four places. The exact limits are not pinned here.
    const std::string longName(32000, 'a');
    // A hundred open elements, none closed: the depth error has to come before the end of the
    // text, where open elements would fail without a message.
    const std::string nested = []
    {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += "<Translation>";
        return s;
    }();
    // Several texts end without their closing tags. The listed error has to stop the parser first,
    // or the message would be empty.
    struct Case
    {
        std::string text;
        const char* message;
    } cases[] = {
        {"<Foo/>", "This tag is not supported in that context!"},
        {"</StringTable>", "Non expected end tag"},
        {"<StringTable></LanguageTable>", "Non expected end tag"},
        {"<StringTable></StringTable x>", "syntax error at end tag"},
        {"<-x>", "Name is not legal"},
        {"<" + longName + ">", "Name too long"},
        {"<StringTable><String Key=abc>", "Attribute value invalid (or too long)"},
        {"<StringTable><String Key=\"" + longName + "\">", "Attribute value invalid (or too long)"},
        {"<X a \"1\">", "Attribute field not valid"},
        {"<X a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\">",
         "Too many attribute/value pairs"},
        {"<StringTable a=\"1\"/>", "This tag doesn't support attributes (or unknown tag)!"},
        {"<!-- open", "Non closed comment"},
        {"<!x>", "Non supported '<!' tag"},
        {"<!--" + longName + "-->", "Too long comment"},
        {"<?xml version", "Non closed processing instruction ( '<? ... ?>')"},
        {"<?" + longName + "?>", "Too long processing instruction"},
        {"<LanguageTable><foo/></LanguageTable>", "This tag is not supported in that context!"},
        {"<LanguageTable><language>x</language></LanguageTable>",
         "The language tag requires a single key/value pair!"},
        {"<LanguageTable><language code=\"de\">x</language></LanguageTable>",
         "This tag doesnt support this attribute name!"},
        {"<StringTable><String Key=\"a\"><String Key=\"b\">", "The string key is already set!"},
        {"<StringTable><String a=\"1\" b=\"2\">",
         "The string tag requires a single 'key' attribute with value!"},
        {"<StringTable><String key=\"a\">", "The string tag doesn't support this attribute name!"},
        {"<StringTable><de>x</de></StringTable>", "You must set the string key first!"},
        {"<StringTable><String Key=\"a\"><de x=\"1\">",
         "Attribute/value pairs are not supported in that context!"},
        {"<StringTable><String Key=\"a\"><de><fr>", "You haven't finished the previous translation!"},
        {"<LanguageTable>German</LanguageTable>",
         "The language code is not set! Can't read a language name yet!"},
        {"hello", "The context is not valid for raw text yet!"},
        {"<StringTable>text</StringTable>", "The key is not set!"},
        {"<StringTable><String Key=\"a\">text</String></StringTable>", "The language is not set!"},
        {nested, "Too deeply nested"},
    };
    for (const Case& c : cases)
    {
        const Outcome outcome = parseOld(c.text);
        EXPECT_FALSE(outcome.parsed) << c.text.substr(0, 60);
        EXPECT_EQ(outcome.message, c.message) << c.text.substr(0, 60);
        // rfind with position 0 can match only at the start, so this checks that the report begins
        // with the message and a blank line.
        EXPECT_EQ(outcome.report.rfind(std::string(c.message) + "\n\n", 0), 0u) << c.text.substr(0, 60);
    }
}

TEST(UTranslationParserOld, AcceptedFormsAndUnclosedElements)
{
    // White space before ">" of an end tag, comments, processing
    // instructions, empty elements and the wrapper.
    for (const char* text : {"<StringTable></StringTable  >",
                             "<?xml version=\"1.0\"?>\n<!-- c -->\n<Translation>"
                             "<LanguageTable/><StringTable></StringTable>"
                             "</Translation>",
                             "", "   \r\n\n\r  "})
    {
        const Outcome outcome = parseOld(text);
        EXPECT_TRUE(outcome.parsed) << text << ": " << outcome.message;
    }
    // An element left open fails without a message.
    const Outcome open = parseOld("<StringTable>\n<String Key=\"a\">");
    EXPECT_FALSE(open.parsed);
    EXPECT_EQ(open.message, "");
    // Without a message the report still begins with the two line breaks that would follow it.
    EXPECT_EQ(open.report.rfind("\n\n", 0), 0u);
    EXPECT_EQ(open.line, 1);
}

TEST(UTranslationParserOld, StoresLanguagesAndTextsWithTheirEscapes)
{
    OldFormatTranslator de;
    // The literal is split after \xE7 because a hex escape takes all hex digits that follow, and
    // the "a" of "ais" is one. A doubled backslash here is a single one in the file, so the parser
    // sees a backslash and an n, not a line break.
    const std::string file =
        "<LanguageTable>\n  <language key=\"de\">Deutsch</language>\n"
        "  <language key=\"fr\">Fran\xE7"
        "ais</language>\n</LanguageTable>\n"
        "<StringTable>\n"
        "  <String Key=\"Say \\\"Hi\\\"\"><de>Sag \\\"Hallo\\\"\\n\\tjetzt</de></String>\n"
        "  <String Key=\"Blank\"><de>   </de></String>\n"
        "  <String Key=\"Back\"><de>a\\b</de></String>\n"
        "</StringTable>\n";
    const Outcome outcome = parseOld(file, &de.translator);
    ASSERT_TRUE(outcome.parsed) << outcome.report;
    ASSERT_EQ(de.translator.countLanguages(), 2);
    // Index 1 is the second language declared; its byte 0xE7 is read as Windows-1252 and becomes
    // U+00E7.
    EXPECT_EQ(std::u16string(de.translator.getLanguageName(1)), u"Fran\u00e7ais");
    // Escapes are resolved in keys as well as in texts, so the lookup uses plain quotes.
    EXPECT_EQ(de(u"Say \"Hi\""), u"Sag \"Hallo\"\n\tjetzt");
    EXPECT_EQ(de(u"Blank"), u"   ") << "white space inside a per-language element is a translation";
    EXPECT_EQ(de(u"Back"), u"a\\b") << "any other backslash stays";

    // Plug-in files declare nothing.
    OldFormatTranslator plugin;
    // The last argument, false, leaves the language table unregistered, while the strings are
    // still stored.
    ASSERT_TRUE(parseOld(file, &plugin.translator, false).parsed);
    EXPECT_EQ(plugin.translator.countLanguages(), 0);
    EXPECT_EQ(plugin(u"Blank"), u"   ");
}

TEST(UTranslationParserOld, AValueWithoutItsClosingQuoteRunsToTheEnd)
{
    // The text is nine characters: a quote, abc, a backslash, a quote and def. The escaped quote
    // does not close the value, so reading goes on to the end and yields abc"def.
    const std::string text = "\"abc\\\"def";
    UTranslationParserOld parser(nullptr, text.data(), static_cast<int32>(text.size()), false);
    const int32 end = parser.readAttributeValue(0);
    ASSERT_GT(end, 0);
    EXPECT_STREQ(parser.workText(0), "abc\"def");
    EXPECT_EQ(parser.getErrorMessage(), nullptr);
}

TEST(UTranslationParserOld, JapaneseKeepsBackslashesAndReadsShiftJis)
{
    // "\x83\x5C" is katakana "so", whose second byte is a backslash; the
    // language is told ignoring case, the stored code is compared exactly.
    // The lone backslash byte stays a byte (no escape): code page 932 is
    // Shift-JIS X0213 here, which reads it as the yen sign.
    for (const char* code : {"jp", "JP"})
    {
        OldFormatTranslator jp(code);
        // The bytes are 83 5C, 5C, 6E, 82 A0 and give four characters. Taken singly, the 5C of the
        // first pair could be mistaken for the start of an escape.
        const std::string file = oneString(code, "\x83\x5C\\n\x82\xA0");
        ASSERT_TRUE(parseOld(file, &jp.translator).parsed) << code;
        EXPECT_EQ(jp(u"k"), u"\u30BD\u00A5n\u3042") << code;
    }
}

TEST(UTranslationParserOld, TheReportShowsTheLinesBeforeTheErrorAndAMarker)
{
    // On the first line the context starts with the first byte.
    const Outcome first = parseOld("<StringTable><bad/>");
    // The marker stands behind the whole bad tag: the parser reads a tag to its end before it
    // refuses it.
    EXPECT_EQ(first.report,
              "You must set the string key first!\n\n<StringTable><bad/>  <====== HERE ======  ");

    // 500 bytes into one long line: that whole line, nothing before it.
    const std::string earlier = "<!-- an earlier line -->\n";
    // The opening tag has 13 bytes and the blanks 487, so the bad tag starts at byte 500 of its
    // line.
    const std::string longLine = "<StringTable>" + std::string(487, ' ') + "<bad>";
    const Outcome deep = parseOld(earlier + longLine + "\n" + std::string(300, 'z'));
    const std::string marker = "  <====== HERE ======  ";
    const std::size_t at = deep.report.find(marker);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(deep.report.substr(0, at), "You must set the string key first!\n\n" + longLine);
    const std::string after = deep.report.substr(at + marker.size());
    // Of the line break and the 300 letters behind it, the break and 199 letters fit.
    EXPECT_EQ(after.size(), 200u) << "at most 200 bytes after the marker";
    EXPECT_EQ(after.substr(0, 2), "\nz");
    EXPECT_EQ(deep.line, 1);
}

TEST(UTranslationParserOld, HighBytesMatchWindows1252WhereMacRomanHasTheCharacter)
{
    // Python's codecs decide what each byte is and whether Mac Roman has it.
    std::string output;
    // One line is printed for each byte: the byte and its character in hex, or the byte and "-".
    // So 0xE7 gives "e7 e7", 0x80 gives "80 20ac", and 0x81, which cp1252 does not define, gives
    // "81 -".
    const int status = QuivraTesting::runCommand("/usr/bin/python3 -c \"\n"
                                                 "for b in range(0x80, 0x100):\n"
                                                 "    try:\n"
                                                 "        c = bytes([b]).decode('cp1252')\n"
                                                 "        c.encode('mac_roman')\n"
                                                 "        print('%x %x' % (b, ord(c)))\n"
                                                 "    except (UnicodeDecodeError, UnicodeEncodeError):\n"
                                                 "        print('%x -' % b)\n\"",
                                                 output);
    ASSERT_EQ(status, 0) << "/usr/bin/python3 is needed";

    // Substitutes for bytes whose character Mac Roman lacks. 0x80 is listed too although Python
    // finds its character, which is why the check below exempts it.
    const std::map<int, char16> fallbacks = {
        {0x80, u'\u20AC'}, {0x81, u' '}, {0x8D, u' '}, {0x8F, u' '}, {0x90, u' '}, {0x9D, u' '}, {0xA4, u' '},
        {0x8A, u'S'},      {0x9A, u'S'}, {0x8E, u'Z'}, {0x9E, u'Z'}, {0xA6, u'|'}, {0xAD, u'-'}, {0xB2, u'2'},
        {0xB3, u'3'},      {0xB9, u'1'}, {0xBC, u'/'}, {0xBD, u'/'}, {0xBE, u'/'}, {0xD0, u'D'}, {0xD7, u'x'},
        {0xDD, u'Y'},      {0xDE, u'p'}, {0xF0, u'd'}, {0xFD, u'y'}, {0xFE, u'P'},
    };
    const uint32 encoding = SystemEncoding::get();
    SystemEncoding::set(SystemEncoding::kMacRoman);
    std::istringstream lines(output);
    int seen = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string byteText;
        std::string charText;
        fields >> byteText >> charText;
        const int byte = std::stoi(byteText, nullptr, 16);
        ++seen;
        OldFormatTranslator de;
        const std::string file = oneString("de", std::string(1, static_cast<char>(byte)));
        ASSERT_TRUE(parseOld(file, &de.translator).parsed) << byteText;
        const std::u16string got = de(u"k");
        ASSERT_EQ(got.size(), 1u) << byteText;
        if (charText == "-")
        {
            ASSERT_TRUE(fallbacks.count(byte))
                << "Mac Roman lacks byte " << byteText << ": no substitute listed";
            EXPECT_EQ(static_cast<int>(got[0]), static_cast<int>(fallbacks.at(byte))) << byteText;
        }
        else
        {
            // The euro is Mac Roman's too (0xDB); the listed substitutes are not.
            EXPECT_TRUE(!fallbacks.count(byte) || byte == 0x80) << byteText << " has a character";
            EXPECT_EQ(static_cast<int>(got[0]), std::stoi(charText, nullptr, 16)) << byteText;
        }
    }
    SystemEncoding::set(encoding);
    // 0x80 to 0xFF are 128 bytes. Without this count, short or empty output would pass with the
    // loop hardly run.
    EXPECT_EQ(seen, 128);
}
