/*
 * Reads tagged translation text and feeds language names and translated strings to a translator.
 * parseContent scans one element's content and hands each start tag to handleStartTag, which sets
 * the context and calls parseContent again for the inside; text goes to handleText, which reads
 * that context. Names, attributes and text pass through one shared work buffer, so whatever must
 * outlive nested content is copied first. The first byte not yet consumed is kept in current, and
 * a failure travels up as false, with buildErrorReport showing the place.
 */
#include "gui/translation/utranslationparserold.h"

#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <cstring>
#include <strings.h>

namespace
{

// Windows-1252 0x80..0xFF to Mac Roman. The euro (0x80) goes to 0xDB, where
// code page 0 reads it; the currency sign (0xA4), which code page 0 cannot
// show, and the unused codes become a space; characters Mac Roman lacks
// become plain look-alikes.
constexpr uint8 kMacRoman[128] = {
    0xDB, 0x20, 0xE2, 0xC4, 0xE3, 0xC9, 0xA0, 0xE0, 0xF6, 0xE4, 0x53, 0xDC, 0xCE, 0x20, 0x5A, 0x20,
    0x20, 0xD4, 0xD5, 0xD2, 0xD3, 0xA5, 0xD0, 0xD1, 0xF7, 0xAA, 0x53, 0xDD, 0xCF, 0x20, 0x5A, 0xD9,
    0xCA, 0xC1, 0xA2, 0xA3, 0x20, 0xB4, 0x7C, 0xA4, 0xAC, 0xA9, 0xBB, 0xC7, 0xC2, 0x2D, 0xA8, 0xF8,
    0xA1, 0xB1, 0x32, 0x33, 0xAB, 0xB5, 0xA6, 0xE1, 0xFC, 0x31, 0xBC, 0xC8, 0x2F, 0x2F, 0x2F, 0xC0,
    0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82, 0xE9, 0x83, 0xE6, 0xE8, 0xED, 0xEA, 0xEB, 0xEC,
    0x44, 0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 0x78, 0xAF, 0xF4, 0xF2, 0xF3, 0x86, 0x59, 0x70, 0xA7,
    0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D, 0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,
    0x64, 0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, 0xD6, 0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 0x79, 0x50, 0xD8,
};

constexpr const char8* kMarker = "  <====== HERE ======  ";
// Distances in bytes from the error position: the report stops adding earlier lines at 300, or
// already at 30 once two have been added, and shows at most 200 bytes behind the error.
constexpr int32 kContextBefore = 300;
constexpr int32 kContextNear = 30;
constexpr int32 kContextAfter = 200;
constexpr Veltraxon::uint32 kShiftJisCodePage = 932;

bool isLineBreak(char8 c)
{
    return c == '\r' || c == '\n';
}

// Bytes from 0x80 up arrive sign-extended as negative numbers and count as name characters. Digits
// may start a name too.
bool isNameStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c < 0 || c == '_' ||
           c == ':';
}

bool isNameChar(int c)
{
    return isNameStart(c) || c == '.' || c == '-';
}

// 8-bit text to 16-bit; an empty text converts to an empty one.
bool decode(const char8* text, Veltraxon::uint32 codePage, std::u16string& out)
{
    out.clear();
    if (!*text) return true;
    // The first call only measures. The buffer gets one unit more than that, and the result is
    // then cut to the count actually written.
    const int32 units = Veltraxon::String::multiByteToWideString(nullptr, text, 0, codePage);
    if (units <= 0) return false;
    out.assign(static_cast<std::size_t>(units) + 1, u'\0');
    const int32 written = Veltraxon::String::multiByteToWideString(out.data(), text, units + 1, codePage);
    if (written <= 0) return false;
    out.resize(static_cast<std::size_t>(written));
    return true;
}

} // namespace

// Null data or a size of zero or less becomes an empty input. The bytes are read in place, so they
// must stay valid as long as the parser and its error report are used.
UTranslationParserOld::UTranslationParserOld(UTranslator* translator, const void* data, int32 size,
                                             bool registerLanguages)
    : translator(translator), start(data ? static_cast<const char8*>(data) : ""),
      size(data && size > 0 ? size : 0), registerLanguages(registerLanguages), work(kWorkBufferSize)
{
    current = this->size > 0 ? static_cast<signed char>(start[0]) : 0;
}

uint8 UTranslationParserOld::macRomanByte(uint8 byte)
{
    // The table covers the upper half only: byte 0xE4 reads entry 0x64.
    return byte < 0x80 ? byte : kMacRoman[byte - 0x80];
}

void UTranslationParserOld::nextChar()
{
    // The position never passes the size, and at the end current is 0. A zero byte inside the data
    // therefore also reads as the end.
    if (position < size) ++position;
    current = position < size ? static_cast<signed char>(start[position]) : 0;
}

int UTranslationParserOld::peek(int32 ahead) const
{
    // Added in 64 bits so that a position near the 32-bit limit can't overflow.
    const int64 at = static_cast<int64>(position) + ahead;
    return at < size ? static_cast<signed char>(start[at]) : 0;
}

bool UTranslationParserOld::isJapanese() const
{
    // Without an open language the text counts as not Japanese. The code is the program's "jp", in
    // either case.
    return hasLanguage && strcasecmp(language.c_str(), "jp") == 0;
}

bool UTranslationParserOld::fail(const char8* message)
{
    // Only the pointer is kept, so a message has to be a literal or live as long. The false result
    // lets callers fail and return in one statement.
    errorMessage = message;
    return false;
}

void UTranslationParserOld::skipWhite()
{
    for (;;)
    {
        // A pair in either order is one line end: "\r\n\r\n" adds two lines, not four.
        if (current == '\r')
        {
            nextChar();
            if (current == '\n') nextChar();
            ++line;
        }
        else if (current == '\n')
        {
            nextChar();
            if (current == '\r') nextChar();
            ++line;
        }
        else if (current == ' ' || current == '\t')
            nextChar();
        else
            return;
    }
}

bool UTranslationParserOld::parse()
{
    return parseContent(nullptr);
}

// Appends the name at the given offset and returns the offset behind its zero: "Key" written at 7
// returns 11. A failure gives -1, after the message is set.
int32 UTranslationParserOld::readName(int32 at)
{
    if (!isNameStart(current)) return fail("Name is not legal"), -1;
    while (isNameChar(current) && current != 0)
    {
        // Keeps one byte free for the closing zero.
        if (at >= kWorkBufferSize - 1) return fail("Name too long"), -1;
        work[at++] = static_cast<char8>(current);
        nextChar();
    }
    work[at++] = 0;
    return at;
}

int32 UTranslationParserOld::readAttributeValue(int32 at)
{
    if (current != '"') return fail("Attribute value invalid (or too long)"), -1;
    nextChar();
    while (current != '"' && current != 0)
    {
        int c = current;
        // The extra step moves onto the escaped character, and the common one below moves past it.
        // An unknown pair such as \x keeps its backslash.
        if (c == '\\')
        {
            const int following = peek(1);
            if (following == '"' || following == '<' || following == '\\')
                c = following, nextChar();
            else if (following == 'n')
                c = '\n', nextChar();
            else if (following == 't')
                c = '\t', nextChar();
        }
        if (at >= kWorkBufferSize - 1) return fail("Attribute value invalid (or too long)"), -1;
        work[at++] = static_cast<char8>(c);
        nextChar();
    }
    work[at++] = 0;
    if (current == '"') nextChar();
    return at;
}

int32 UTranslationParserOld::readText(int32 at)
{
    // Shift-JIS text stays as it is, because the second byte of a character can equal a backslash
    // and would be taken for an escape. Second bytes start at 0x40, so '<' still ends the text
    // reliably. Other text is brought to Mac Roman, which handleText decodes as code page 0.
    const bool japanese = isJapanese();
    while (current != '<' && current != 0)
    {
        int c = current;
        if (!japanese)
        {
            if (c < 0) c = static_cast<signed char>(macRomanByte(static_cast<uint8>(c)));
            if (c == '\\')
            {
                const int following = peek(1);
                if (following == '"' || following == '<' || following == '\\')
                    c = following, nextChar();
                else if (following == 'n')
                    c = '\n', nextChar();
                else if (following == 't')
                    c = '\t', nextChar();
            }
        }
        if (at >= kWorkBufferSize - 1) return -1;
        work[at++] = static_cast<char8>(c);
        nextChar();
    }
    work[at] = 0;
    return at;
}

// Handles everything up to the end tag named by endName, or up to the end of the data when that is
// null. The end of the data is a success only at the top level. The name must not lie in the work
// buffer, which is overwritten here.
bool UTranslationParserOld::parseContent(const std::string* endName)
{
    if (depth >= kMaxDepth) return fail("Too deeply nested");
    ++depth;
    // Lowers the depth on each of the many returns below.
    struct Leave
    {
        int32& depth;
        ~Leave() { --depth; }
    } leave{depth};

    for (;;)
    {
        // Remembered because white space matters only if text follows: before a tag it is dropped,
        // before text the scan goes back to it.
        const int32 mark = position;
        if (!rawText) skipWhite();
        if (current == 0) return endName == nullptr;
        if (current != '<')
        {
            // The text keeps the white space before it.
            position = mark;
            current = position < size ? static_cast<signed char>(start[position]) : 0;
            if (readText(0) < 0) return endName == nullptr;
            if (!handleText(work.data())) return false;
            continue;
        }
        nextChar();
        if (current == '/')
        {
            nextChar();
            const int32 next = readName(0);
            // Tags must close in order: in <String><de></String> the name "String" doesn't equal
            // "de" and parsing fails.
            if (next < 0 || !endName || *endName != work.data()) return fail("Non expected end tag");
            skipWhite();
            if (current != '>') return fail("syntax error at end tag");
            nextChar();
            return true;
        }
        if (current == '?')
        {
            nextChar();
            // The instruction's content is collected but not used; the buffer size just limits its
            // length.
            int32 at = 0;
            for (;;)
            {
                if (current == 0) return fail("Non closed processing instruction ( '<? ... ?>')");
                if (current == '?' && peek(1) == '>') break;
                if (at >= kWorkBufferSize - 1) return fail("Too long processing instruction");
                work[at++] = static_cast<char8>(current);
                nextChar();
            }
            nextChar();
            nextChar();
            continue;
        }
        if (current == '!')
        {
            nextChar();
            // Comments are the one accepted form, so a DOCTYPE or CDATA section fails here.
            if (current != '-' || peek(1) != '-') return fail("Non supported '<!' tag");
            nextChar();
            nextChar();
            int32 at = 0;
            for (;;)
            {
                if (current == 0) return fail("Non closed comment");
                if (current == '-' && peek(1) == '-' && peek(2) == '>') break;
                if (at >= kWorkBufferSize - 1) return fail("Too long comment");
                work[at++] = static_cast<char8>(current);
                nextChar();
            }
            nextChar();
            nextChar();
            nextChar();
            continue;
        }
        // A start tag: the name, then the pairs behind it in the work buffer.
        int32 at = readName(0);
        if (at < 0) return false;
        // Copied because nested content writes over the work buffer while the name is still needed
        // to match the end tag.
        const std::string name(work.data());
        // Offsets into the work buffer. For <String Key="a"> the tag name fills 0 to 6, "Key"
        // starts at 7 and "a" at 11, and the next free byte is 13.
        int32 names[kMaxPairs];
        int32 values[kMaxPairs];
        int32 pairs = 0;
        bool empty = false;
        for (;;)
        {
            skipWhite();
            if (current == '>')
            {
                nextChar();
                break;
            }
            if (current == '/' && peek(1) == '>')
            {
                nextChar();
                nextChar();
                empty = true;
                break;
            }
            // Tested before the offsets are written, which keeps both arrays in range.
            if (pairs == kMaxPairs) return fail("Too many attribute/value pairs");
            names[pairs] = at;
            at = readName(at);
            if (at < 0) return false;
            skipWhite();
            if (current != '=') return fail("Attribute field not valid");
            nextChar();
            skipWhite();
            values[pairs] = at;
            at = readAttributeValue(at);
            if (at < 0) return false;
            ++pairs;
        }
        // This also consumes the element's content and end tag, so the loop goes on with the next
        // sibling.
        if (!handleStartTag(name, empty, pairs, names, values)) return false;
    }
}

// The context flags decide which tags are legal. A language table takes <language key="de">, a
// string table takes <String Key="..."> with one tag per language inside, and outside both only
// the tables and Translation are known. Attribute names are case-sensitive: "key" in the one,
// "Key" in the other.
bool UTranslationParserOld::handleStartTag(const std::string& name, bool empty, int32 pairs,
                                           const int32* names, const int32* values)
{
    if (inLanguageTable)
    {
        if (name != "language") return fail("This tag is not supported in that context!");
        if (pairs != 1) return fail("The language tag requires a single key/value pair!");
        if (std::strcmp(workText(names[0]), "key") != 0)
            return fail("This tag doesnt support this attribute name!");
        // Must be copied before parseContent runs, since the attribute text lies in the shared
        // buffer.
        language = workText(values[0]);
        hasLanguage = true;
        static const std::string end("language");
        const bool result = empty || parseContent(&end);
        hasLanguage = false;
        language.clear();
        return result;
    }
    if (inStringTable)
    {
        if (name == "String")
        {
            // Refuses a String inside another, which would replace the outer key and then clear
            // it.
            if (hasKey) return fail("The string key is already set!");
            if (pairs != 1) return fail("The string tag requires a single 'key' attribute with value!");
            if (std::strcmp(workText(names[0]), "Key") != 0)
                return fail("The string tag doesn't support this attribute name!");
            key = workText(values[0]);
            hasKey = true;
            static const std::string end("String");
            const bool result = empty || parseContent(&end);
            hasKey = false;
            key.clear();
            return result;
        }
        if (!hasKey) return fail("You must set the string key first!");
        if (pairs > 0) return fail("Attribute/value pairs are not supported in that context!");
        if (hasLanguage) return fail("You haven't finished the previous translation!");
        // The tag name itself is the language code, as in <de>Datei</de>, and isn't checked
        // against a table here.
        language = name;
        hasLanguage = true;
        bool result = true;
        if (!empty)
        {
            // White space at the start of a translation belongs to it, so skipping is off until
            // the end tag. An empty tag has no text and adds nothing.
            rawText = true;
            result = parseContent(&name);
            rawText = false;
        }
        // Reached after a failure too, so the context is reset in either case.
        hasLanguage = false;
        language.clear();
        return result;
    }
    if (pairs > 0) return fail("This tag doesn't support attributes (or unknown tag)!");
    if (name == "LanguageTable")
    {
        inLanguageTable = true;
        const bool result = empty || parseContent(&name);
        inLanguageTable = false;
        return result;
    }
    if (name == "StringTable")
    {
        inStringTable = true;
        const bool result = empty || parseContent(&name);
        inStringTable = false;
        return result;
    }
    // A plain wrapper that changes no context.
    if (name == "Translation") return empty || parseContent(&name);
    return fail("This tag is not supported in that context!");
}

bool UTranslationParserOld::handleText(const char8* text)
{
    if (inLanguageTable)
    {
        if (!hasLanguage) return fail("The language code is not set! Can't read a language name yet!");
        std::u16string name;
        // A name that can't be decoded is left out without stopping the parse.
        if (translator && registerLanguages && decode(text, 0, name))
            translator->addLanguage(language.c_str(), name.c_str());
        return true;
    }
    if (!inStringTable) return fail("The context is not valid for raw text yet!");
    if (!hasKey) return fail("The key is not set!");
    if (!hasLanguage) return fail("The language is not set!");
    // Without a translator the parser still checks the structure but stores nothing.
    if (!translator) return true;
    std::u16string wideKey;
    std::u16string wideText;
    // The key is read with code page 0 for every language; only Japanese text uses 932, matching
    // the bytes readText left unconverted.
    if (decode(key.c_str(), 0, wideKey) && decode(text, isJapanese() ? kShiftJisCodePage : 0, wideText))
        translator->addTranslation(wideKey.c_str(), language.c_str(), wideText.c_str());
    return true;
}

std::string UTranslationParserOld::buildErrorReport() const
{
    std::string report = errorMessage ? errorMessage : "";
    report += "\n\n";
    const int32 error = position < size ? position : size;
    // b: the line break the context starts behind; -1 for the beginning.
    int32 b = -1;
    for (int32 i = error - 1; i >= 0; --i)
        if (isLineBreak(start[i]))
        {
            b = i;
            break;
        }
    int32 lines = 0;
    // Each pass moves the start back by one line and treats a run of breaks as one, so blank lines
    // don't count. With breaks 10, 20 and 35 bytes before the error, it goes from 10 to 20 and
    // then to 35, where two lines are added and 30 bytes reached, and stops.
    while (b >= 0 && error - b < kContextBefore)
    {
        int32 i = b;
        while (i >= 0 && isLineBreak(start[i]))
            --i;
        while (i >= 0 && !isLineBreak(start[i]))
            --i;
        b = i;
        ++lines;
        if (b < 0) break;
        if (lines >= 2 && error - b >= kContextNear) break;
    }
    // Starts just behind the break; with b at -1 that is the first byte of the data.
    report.append(start + b + 1, static_cast<std::size_t>(error - (b + 1)));
    report += kMarker;
    const int32 after = size - error < kContextAfter ? size - error : kContextAfter;
    report.append(start + error, static_cast<std::size_t>(after));
    return report;
}
