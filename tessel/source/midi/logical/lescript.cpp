/*
 * Turns script text into lists of condition or action lines and back, and supplies the number and
 * word scanners for parameters. Reading moves through the text by word positions: a word is
 * classified, the word after a target gives its comparison or operation, a factory makes the line,
 * and the line parses its own parameters. The search for the next keyword then resumes behind the
 * first parameter word. The steps share the keyword tables of LogicalSettings, which must be built
 * before a lookup.
 */
#include "midi/logical/lescript.h"

#include "midi/logical/letokens.h"
#include "midi/logical/logicalsettings.h"

#include "base/containers/cmlinkedlist.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace leScript
{

bool isSpace(char16 c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

namespace
{

// The text needs no length check: its terminating zero differs from the keyword character still
// expected, so a text that ends early stops the loop there.
bool beginsWith(const char16* text, int32 at, const char8* keyword)
{
    for (int32 i = 0; keyword[i]; ++i)
        if (text[at + i] != static_cast<char16>(static_cast<uint8>(keyword[i]))) return false;
    return true;
}

int32 skipSpace(const char16* text, int32 at)
{
    while (text[at] && isSpace(text[at])) ++at;
    return text[at] ? at : -1;
}

} // namespace

// Leaves the word at the position first, then the white space. In "Value1 Equal 60" position 0
// leads to 7, 7 to 13, and 13 to -1. A position inside a word works too, and -1 passes through.
int32 nextWord(const char16* text, int32 at)
{
    if (!text || at < 0) return -1;
    while (text[at] && !isSpace(text[at])) ++at;
    return skipSpace(text, at);
}

int32 longestKeyword(const LogicalKeyword* table, int32 count, const char16* text, int32 at)
{
    if (!table || !text || at < 0) return -1;
    int32 code = -1;
    size_t longest = 0;
    for (int32 i = 0; i < count; ++i)
    {
        const char8* keyword = table[i].keyword;
        if (!keyword) continue;
        const size_t length = std::strlen(keyword);
        // Strictly longer, so of two fitting keywords with the same length the earlier record
        // wins, and an empty keyword cannot match.
        if (length > longest && beginsWith(text, at, keyword))
        {
            longest = length;
            code = table[i].code;
        }
    }
    return code;
}

WordClass classifyWord(const char16* text, int32 at)
{
    LogicalSettings::buildTables();
    WordClass answer;
    // The target table ends with the list words; they classify as list words.
    constexpr int32 kTargetWords = LogicalSettings::kConditionTargetCount - LogicalSettings::kLogicCount;
    // Leaving out the list words at the end of the table matters: with the full count they would
    // be found here and answered as targets, and readConditions would expect a comparison after
    // them.
    answer.code = longestKeyword(LogicalSettings::getConditionTargets(), kTargetWords, text, at);
    if (answer.code >= 0)
    {
        answer.kind = WordKind::kTarget;
        return answer;
    }
    answer.code = longestKeyword(LogicalSettings::getLogic(), LogicalSettings::kLogicCount, text, at);
    if (answer.code >= 0) answer.kind = WordKind::kList;
    return answer;
}

// Words that begin with no keyword are passed over. The readers rely on this to skip the
// parameters a line has already parsed, and the word at the starting position is itself not
// tested.
int32 nextKeyword(const char16* text, int32 at)
{
    for (int32 word = nextWord(text, at); word >= 0; word = nextWord(text, word))
        if (classifyWord(text, word).kind != WordKind::kNone) return word;
    return -1;
}

bool readConditions(const char16* text, CmLinkedList& into, const ConditionFactory& make)
{
    into.removeAll();
    LogicalSettings::buildTables();
    if (!text) return true;
    int32 word = skipSpace(text, 0);
    while (word >= 0)
    {
        const WordClass found = classifyWord(text, word);
        if (found.kind == WordKind::kList)
            into.append(new leToken(found.code));
        else if (found.kind == WordKind::kTarget)
        {
            const int32 comparisonWord = nextWord(text, word);
            if (comparisonWord < 0) return false;
            // An unknown comparison word gives -1 and still goes to the factory, which decides by
            // answering null whether to refuse it.
            const int32 comparison = longestKeyword(LogicalSettings::getComparisons(),
                                                    LogicalSettings::kComparisonCount, text, comparisonWord);
            leConditionTarget* line = make ? make(found.code, comparison) : nullptr;
            if (!line) return false;
            // From here the line belongs to the list, so it stays there when its parse fails and
            // the reader answers false.
            into.append(line);
            const int32 parameters = nextWord(text, comparisonWord);
            // The line receives the whole remaining text, including later conditions, so its parse
            // has to stop after its own parameters. Null tells it that the text ended after the
            // comparison.
            if (!line->parse(parameters >= 0 ? text + parameters : nullptr)) return false;
            if (parameters < 0) return true;
            // The search below starts behind this word, so a first parameter that happens to look
            // like a keyword is not taken for the next line. Later parameter words have no such
            // protection.
            word = parameters;
        }
        else
            return false;
        word = nextKeyword(text, word);
    }
    return true;
}

bool readActions(const char16* text, CmLinkedList& into, const ActionFactory& make)
{
    into.removeAll();
    LogicalSettings::buildTables();
    if (!text) return true;
    int32 word = skipSpace(text, 0);
    while (word >= 0)
    {
        const WordClass found = classifyWord(text, word);
        // An action list has no list words, so one of them ends the reading just as an unknown
        // first word does.
        if (found.kind != WordKind::kTarget) return false;
        const int32 operationWord = nextWord(text, word);
        if (operationWord < 0) return false;
        const int32 operation =
            longestKeyword(LogicalSettings::getActions(), LogicalSettings::kActionCount, text, operationWord);
        leActionBase* line = make ? make(found.code, operation) : nullptr;
        if (!line) return false;
        const int32 parameters = nextWord(text, operationWord);
        line->parse(parameters >= 0 ? text + parameters : nullptr);
        into.append(line);
        if (parameters < 0) break;
        word = nextKeyword(text, parameters);
    }
    return true;
}

void printConditions(const CmLinkedList& list, Veltraxon::String& text, bool raw)
{
    CmIterator* each = list.newIterator();
    while (CmObject* token = each->next())
    {
        // The cast below relies on this test; an object of another class adds nothing, not even
        // the blanks.
        if (!token->isA("leToken")) continue;
        text.append(u" ");
        static_cast<const leToken*>(token)->print(text, raw);
        text.append(u" ");
    }
    delete each;
}

void printActions(const CmLinkedList& list, Veltraxon::String& text, bool raw)
{
    // The iterator is created for this call and has to be deleted here; the lines it answers stay
    // with the list.
    CmIterator* each = list.newIterator();
    while (CmObject* line = each->next())
    {
        if (!line->isA("leActionBase")) continue;
        text.append(u" ");
        static_cast<const leActionBase*>(line)->print(text, raw);
        text.append(u" ");
    }
    delete each;
}

// ---------------------------------------------------------------------------
// Scanning

std::string toUtf8(const char16* text)
{
    std::string out;
    if (!text) return out;
    for (int32 i = 0; text[i]; ++i)
    {
        uint32 c = text[i];
        // Reading one unit ahead is within bounds, as this unit is not the terminator. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace
{

bool byteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%lf" (at most `width` characters when positive) at `at`, after white
// space; moves `at` past it.
bool scanOne(const std::string& text, size_t& at, int32 width, double& number)
{
    while (at < text.size() && byteSpace(text[at])) ++at;
    if (at >= text.size()) return false;
    // The cut keeps strtod from reading beyond the width, which counts from the first character
    // after the white space. With width 3, "12345" reads as 123 and then 45.
    std::string piece = text.substr(at, width > 0 ? static_cast<size_t>(width) : std::string::npos);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(piece.c_str(), &end);
    if (end == piece.c_str()) return false;
    at += static_cast<size_t>(end - piece.c_str());
    number = value;
    return true;
}

} // namespace

// Stops at the first failure, so "12 abc" answers 1 with two wanted and leaves the second number
// untouched. The array needs room for the wanted count.
int32 scanNumbers(const std::string& text, int32 wanted, int32 width, double* numbers)
{
    size_t at = 0;
    int32 read = 0;
    while (read < wanted && scanOne(text, at, width, numbers[read])) ++read;
    return read;
}

bool firstNumber(const std::string& text, double& number)
{
    for (size_t at = 0; at < text.size(); ++at)
    {
        // Each try works on its own copy of the position. Going from left to right meets a sign
        // before its digits, so "abc-5" gives -5 and not 5.
        size_t from = at;
        if (scanOne(text, from, 0, number)) return true;
    }
    return false;
}

bool firstInteger(const std::string& text, int64& number)
{
    for (size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        // A sign counts only directly before a digit: "a-b7" gives 7, "x-12" gives -12.
        const bool sign = (c == '-' || c == '+') && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
        if (!sign && !(c >= '0' && c <= '9')) continue;
        errno = 0;
        const long long value = std::strtoll(text.c_str() + at, nullptr, 10);
        number = value;
        return true;
    }
    return false;
}

bool scanInteger(const std::string& text, int32& number)
{
    size_t at = 0;
    while (at < text.size() && byteSpace(text[at])) ++at;
    if (at >= text.size()) return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str() + at, &end, 10);
    if (end == text.c_str() + at) return false;
    // Clamping before the cast keeps large numbers at the end of the range: 3000000000 becomes
    // 2147483647 instead of wrapping to a negative number.
    number = static_cast<int32>(std::clamp<long long>(value, std::numeric_limits<int32>::min(),
                                                      std::numeric_limits<int32>::max()));
    return true;
}

// The word is emptied before the text is read, so it must be a different string from the text. On
// failure it stays empty and the rest is left unchanged; on success the rest begins with the white
// space behind the word.
bool scanWord(const std::string& text, int32 limit, std::string& word, std::string* rest)
{
    word.clear();
    size_t at = 0;
    while (at < text.size() && byteSpace(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !byteSpace(text[end])) ++end;
    if (end == at) return false;
    if (end - at > static_cast<size_t>(limit)) return false;
    word = text.substr(at, end - at);
    if (rest) *rest = text.substr(end);
    return true;
}

bool hasWord(const std::string& text)
{
    for (char c : text)
        if (!byteSpace(c)) return true;
    return false;
}

int32 truncateSaturating(double number)
{
    // NaN and numbers outside the range are answered before the cast, whose result would be
    // undefined for them. Within the range the fraction is dropped toward zero, so -3.9 gives -3.
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return std::numeric_limits<int32>::max();
    if (number <= -2147483648.0) return std::numeric_limits<int32>::min();
    return static_cast<int32>(number);
}

} // namespace leScript
