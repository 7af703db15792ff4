/*
 * Pulls 8-bit XML from a stream and turns it into calls of startTag, endTag, characterData and
 * comment as it reads, building no tree. Bytes go from fill into one buffer, nextToken cuts them
 * into tokens, and parse hands markup and text to the method that finishes them. A hook may call
 * parse or skipElement for the element just opened; that nested call ends at the element's end tag
 * and has its own level for token and attributes. Buffer, line count, open elements and error code
 * are shared by nested calls, so a failure inside also ends the outer call.
 */
#include "storage/xml/fxmlparser.h"

#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"
#include "storage/xml/fxmlattribute.h"
#include "storage/xml/fxmlentities.h"

#include <cstring>

namespace
{

bool isBlank(uint8 c)
{
    return c == ' ' || c == '\t';
}

bool isBreak(uint8 c)
{
    return c == '\r' || c == '\n';
}

bool isWhite(uint8 c)
{
    return isBlank(c) || isBreak(c);
}

// ASCII letters only; readText uses this to tell a '<' that opens markup from one that is plain
// text.
bool isLetter(uint8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Sets the 8-bit text unless the string holds it already (a pooled attribute
// mostly gets the name it had), sparing the string's reallocation.
void assignText(FString& string, const char8* text, size_t length)
{
    // A pooled value may have been widened by parseAttribute, so the width is tested before the
    // 8-bit bytes are compared.
    if (!string.isWide() && static_cast<size_t>(string.length()) == length &&
        std::memcmp(string.text8(), text, length) == 0)
        return;
    string.assign(text, static_cast<int32>(length), false);
}

// The size test comes first because the subtraction would wrap for a text shorter than the tail.
bool endsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The XML file type joins the known file types before anything looks for one.
void registerXmlFileType()
{
    // Static, so the address handed to the registration stays valid after this function returns.
    static FFileType type(u"XML File", nullptr, u"xml", u"xml", u"text/xml");
    FFileType::registerFileType(&type);
}

FPreInitializer xmlFileTypeInitializer(&registerXmlFileType, "FXmlParser", 0);

} // namespace

// A chunk size of 1 selects the byte-wise mode, in which fill asks the stream for just the missing
// bytes. A null stream is allowed and reads as empty input.
FXmlParser::FXmlParser(FStream* stream, bool largeBuffer)
    : stream(stream), chunkSize(largeBuffer ? kLargeBufferSize : 1)
{
    if (stream) stream->retain();
}

// Attributes are released through the pool alone: the level arrays do not own them, and parseTag
// and readDeclaration put theirs back before they return.
FXmlParser::~FXmlParser()
{
    if (stream) stream->releaseRef();
    for (FXmlAttribute* attribute : attributePool)
        attribute->releaseRef();
    for (Level& each : levels)
        if (each.attributes) each.attributes->releaseRef();
}

// Answers the token buffer and attribute array of the running parse call, creating them on first
// use. `level` must already have been raised by parse. An outer parse keeps a reference to its
// token while a nested one appends levels here, so the container has to keep references to its
// elements valid when it grows.
FXmlParser::Level& FXmlParser::currentLevel()
{
    while (levels.size() <= static_cast<size_t>(level))
        levels.emplace_back();
    Level& current = levels[static_cast<size_t>(level)];
    if (!current.attributes) current.attributes = new CmArray(0, 10); // ownership 0: the pool holds them
    return current;
}

// Accepts the end tag by default; an override that answers false makes parseEndTag report
// kErrorUnexpectedTag.
bool FXmlParser::endTag(const char8*, void*)
{
    return true;
}

void FXmlParser::characterData(const char8*, int32, void*) {}

void FXmlParser::comment(const char8*, void*, bool) {}

void FXmlParser::setStream(FStream* newStream)
{
    // The new stream is retained before the old one is released, so setting the same stream again
    // cannot drop its last reference in between.
    if (newStream) newStream->retain();
    if (stream) stream->releaseRef();
    stream = newStream;
    // Bytes buffered from the old stream are thrown away and the end mark is lifted. Line count
    // and open elements are not touched here.
    input.clear();
    inputPosition = 0;
    inputEnded = false;
}

// The innermost open element, or an empty string outside the root. The pointer holds only until
// the element stack changes. An empty-element tag is never put on the stack, so during its
// startTag this still names the parent.
const char8* FXmlParser::getTagName() const
{
    return openElements.empty() ? "" : openElements.back().c_str();
}

const char16* FXmlParser::getErrorText(int32 code)
{
    switch (code)
    {
    case kErrorMalformed:
        return u"Xml data malformed!";
    case kErrorUnexpectedTag:
        return u"Unexpected tag or invalid attributes!";
    case kErrorUnexpectedEnd:
        return u"Unexpected end of file!";
    case kErrorMissingAttributes:
        return u"Not enough actual attributes in tag!";
    case kErrorUnknownTag:
        return u"Unexpected Tag!";
    // Codes without a text, kNoError among them, give an empty string rather than null.
    default:
        return u"";
    }
}

const char16* FXmlParser::getErrorText() const
{
    return getErrorText(error);
}

void FXmlParser::getLineText(Veltraxon::String& string) const
{
    // Lines are counted from 0 inside and shown from 1.
    string.printf("Line %d", lineNumber + 1);
}

int64 FXmlParser::getPosition() const
{
    if (!stream) return 0;
    // The stream is ahead of the parser by the unread part of the buffer. With the stream at 4096,
    // 100 bytes buffered and 30 of them consumed, the position is 4096 - 70 = 4026.
    return stream->tell() - static_cast<int64>(input.size() - inputPosition);
}

// ---------------------------------------------------------------------------
// Input

bool FXmlParser::fill(size_t count)
{
    // Loops until `count` unread bytes are buffered, since one read may deliver fewer than asked
    // for. On false, the bytes that did arrive stay buffered. A call may move or reallocate the
    // buffer, so pointers into it must be taken again afterwards.
    while (input.size() - inputPosition < count)
    {
        if (inputEnded || !stream) return false;
        if (inputPosition == input.size())
        {
            input.clear();
            inputPosition = 0;
        }
        else if (inputPosition >= kLargeBufferSize)
        {
            // Consumed bytes in front of unread ones are dropped only after kLargeBufferSize of
            // them have piled up, so the unread rest is not moved at each refill.
            input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(inputPosition));
            inputPosition = 0;
        }
        // The byte-wise mode never reads beyond what the caller looks at.
        const size_t want = chunkSize > 1 ? chunkSize : count - (input.size() - inputPosition);
        // The buffer is grown first and then cut back to what the stream delivered. A failed read
        // counts as the end of the input, just as an empty one does.
        const size_t old = input.size();
        input.resize(old + want);
        const int64 got = stream->readRaw(input.data() + old, static_cast<int64>(want));
        input.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) inputEnded = true;
    }
    return true;
}

// Consumes one byte and keeps the line count; 0 means the end of the input.
uint8 FXmlParser::readSlowly()
{
    if (inputPosition == input.size() && !fill(1)) return 0;
    const uint8 c = input[inputPosition];
    if (c == 0)
    {
        // A zero byte ends the input for good; leave it unconsumed.
        inputEnded = true;
        // Cutting the buffer here also drops whatever followed the zero, so later peeks and reads
        // meet the same end.
        input.resize(inputPosition);
        return 0;
    }
    ++inputPosition;
    // CR LF and LF CR are one break; CR CR and LF LF are two.
    if (isBreak(c))
    {
        // For CR LF, the CR counts a line and is remembered, then the LF differs from it and only
        // clears the memory. For LF LF the second equals the remembered byte and counts again. The
        // clearing is what makes CR LF CR LF two lines and not one.
        if (lastBreak && lastBreak != c)
            lastBreak = 0;
        else
        {
            ++lineNumber;
            lastBreak = c;
        }
    }
    else
        lastBreak = 0;
    return c;
}

// Looks `ahead` bytes past the next one (0 is the next byte itself) without consuming or counting
// anything. Answers 0 when the input ends before that byte.
uint8 FXmlParser::peekSlowly(int32 ahead)
{
    const size_t index = static_cast<size_t>(ahead);
    if (!fill(index + 1)) return 0;
    // Nothing behind a zero byte is input.
    for (size_t i = 0; i <= index; ++i)
        if (input[inputPosition + i] == 0) return 0;
    return input[inputPosition + index];
}

// Appends bytes to `text` while `keep` accepts them, across buffer refills. The answer is
// `through` if that byte ended the run and was consumed with it, otherwise the byte that stopped
// the run, still unread. 0 stands for the end of the input and -1 for `limit` bytes taken without
// a stop.
template <class Keep>
int32 FXmlParser::takeWhile(std::string& text, Keep keep, size_t limit, uint8 through)
{
    size_t taken = 0;
    for (;;)
    {
        if (inputPosition == input.size() && !fill(1)) return 0;
        // Taken anew in each round, because fill may have moved the buffer.
        const uint8* const begin = input.data() + inputPosition;
        const uint8* const buffered = input.data() + input.size();
        const size_t room = limit - taken;
        // The lengths are compared before anything is added, since begin + room would overflow
        // with the unlimited size nextToken passes.
        const uint8* const end = static_cast<size_t>(buffered - begin) > room ? begin + room : buffered;
        // The run is counted the way readChar counts byte by byte.
        const uint8* p = begin;
        // The run works on copies of the break state; the members are updated below, together with
        // the position.
        uint8 breakSeen = lastBreak;
        int32 lines = 0;
        for (; p < end; ++p)
        {
            const uint8 c = *p;
            if (c == 0 || !keep(c)) break;
            if (isBreak(c))
            {
                if (breakSeen && breakSeen != c)
                    breakSeen = 0;
                else
                {
                    ++lines;
                    breakSeen = c;
                }
            }
            else
                breakSeen = 0;
        }
        // The closing byte goes with the run (it is never a break).
        const bool closed = through && p < end && *p == through;
        if (closed) breakSeen = 0;
        const size_t count = static_cast<size_t>(p - begin) + (closed ? 1 : 0);
        if (count > 0)
        {
            lastBreak = breakSeen;
            lineNumber += lines;
            text.append(reinterpret_cast<const char8*>(begin), count);
            inputPosition += count;
            taken += count;
        }
        if (closed) return through;
        if (p < end) return *p;
        if (taken >= limit) return -1;
    }
}

void FXmlParser::skipSpace(bool blanks)
{
    for (;;)
    {
        const uint8 c = peekChar();
        if (isBlank(c) && blanks)
        {
            // A run of buffered blanks at once; each would be read alone.
            size_t end = inputPosition + 1;
            while (end < input.size() && isBlank(input[end]))
                ++end;
            // These blanks bypass readChar, so the break memory is cleared by hand. Otherwise the
            // LF in CR, space, LF would pass for the second half of one break.
            inputPosition = end;
            lastBreak = 0;
        }
        else if (isBreak(c))
            readChar();
        else
            return;
    }
}

// ---------------------------------------------------------------------------
// Tokens

int32 FXmlParser::nextToken(std::string& text, bool tagMode)
{
    // Runs of bytes are taken in one piece (takeWhile); a byte that ends a
    // run is then read or left exactly as a byte-by-byte reading would. The
    // first byte is looked at before it is taken, so that it can start a run.
    constexpr size_t kNoLimit = ~size_t(0);
    // Bytes left until the whole token reaches `most`. The subtraction wraps if the text is
    // already longer, so callers that may be past the limit test the size first.
    auto room = [&text](int64 most) { return static_cast<size_t>(most) - text.size(); };
    auto blank = [](uint8 b) { return isBlank(b); };
    auto white = [](uint8 b) { return isWhite(b); };
    auto takeFirst = [this, &text]()
    {
        const uint8 first = readChar();
        text.push_back(static_cast<char8>(first));
        return first;
    };
    text.clear();
    const uint8 c = peekChar();
    if (c == 0)
    {
        readChar(); // a zero byte ends the input for good
        return kTokenEnd;
    }

    // Inside a tag spaces always separate; keeping them applies to content only.
    if (isBlank(c) && (tagMode || !(flags & kKeepWhitespace)))
    {
        takeWhile(text, blank, kNoLimit);
        return kTokenSpace;
    }
    if (isBreak(c))
    {
        takeFirst();
        const uint8 n = peekChar();
        if (isBreak(n) && n != c) text.push_back(static_cast<char8>(readChar()));
        return kTokenLineBreak;
    }

    if (tagMode)
    {
        if (c == '/' || c == '?' || c == '>') takeFirst();
        if (c == '/' || c == '?')
        {
            // Only '>' may follow: "/>" closes an empty element and "?>" a declaration.
            const uint8 n = readChar();
            if (n == 0) return kTokenEnd;
            text.push_back(static_cast<char8>(n));
            if (n != '>') return kTokenInvalid;
            return c == '/' ? kTokenEmptyEnd : kTokenDeclarationEnd;
        }
        if (c == '>') return kTokenTagEnd;
        // An attribute: the name up to '=' (the first byte is part of the
        // name whatever it is), white space, then a quoted value.
        if (c == '=') takeFirst();
        // Takes everything up to and including '=', even white space, and leaves judging the name
        // to parseAttribute. For `a = "x"` the text is now "a =".
        const int32 equals = takeWhile(
            text, [](uint8 b) { return b != '='; }, room(kMaxTokenLength), '=');
        if (equals < 0) return kTokenInvalid;
        if (equals == 0)
        {
            readChar(); // a byte-by-byte reading takes the zero byte in
            return kTokenEnd;
        }
        if (isWhite(peekChar())) takeWhile(text, white, kNoLimit);
        const uint8 quote = readChar();
        if (quote == 0) return kTokenEnd;
        text.push_back(static_cast<char8>(quote));
        if (quote != '"' && quote != '\'') return kTokenInvalid;
        const bool backslashes = (flags & kBackslashQuotes) != 0;
        uint8 previous = 0;
        for (;;)
        {
            // The white space before the quote is taken without a limit, so the text may already
            // be at or beyond kMaxTokenLength, where room() must not be called.
            if (static_cast<int64>(text.size()) < kMaxTokenLength)
            {
                const size_t before = text.size();
                // Without escapes the first quote ends the value and is taken at once.
                const int32 next = takeWhile(
                    text, [quote](uint8 b) { return b != quote; }, room(kMaxTokenLength),
                    backslashes ? 0 : quote);
                if (next < 0) return kTokenInvalid;
                if (next == quote && !backslashes) break;
                // Remembers the byte before the quote. For `"a\"b"` with kBackslashQuotes the
                // first run ends behind the backslash, so the quote after it is taken as text; the
                // second run ends behind 'b', and the next quote closes the value.
                if (text.size() > before) previous = static_cast<uint8>(text.back());
            }
            // The quote, or whatever a token grown to its limit meets.
            const uint8 b = readChar();
            if (b == 0) return kTokenEnd;
            text.push_back(static_cast<char8>(b));
            if (b == quote && !(backslashes && previous == '\\')) break;
            if (static_cast<int64>(text.size()) >= kMaxTokenLength) return kTokenInvalid;
            previous = b;
        }
        return kTokenAttribute;
    }

    if (c == '<')
    {
        // Peeked and not read, so that takeWhile below can still take '<' and the byte after it as
        // one run.
        const uint8 n = peekChar(1);
        if (n == '/')
        {
            const int32 next = takeWhile(
                text, [](uint8 b) { return b != '>' && !isWhite(b); }, room(kMaxTokenLength), '>');
            if (next < 0) return kTokenInvalid;
            if (next == '>') return kTokenEndTag;
            // White space (consumed, as a byte-by-byte reading would) or the end.
            return readChar() == 0 ? kTokenEnd : kTokenInvalid;
        }
        if (n == '?')
        {
            const int32 next = takeWhile(
                text, [](uint8 b) { return !isWhite(b); }, room(kMaxTokenLength));
            if (next < 0) return kTokenInvalid;
            return next == 0 ? kTokenEnd : kTokenDeclarationStart;
        }
        if (n == '!')
        {
            takeFirst();
            text.push_back(static_cast<char8>(readChar()));
            // The third byte alone picks the kind of markup.
            const uint8 kind = readChar();
            if (kind == 0) return kTokenEnd;
            text.push_back(static_cast<char8>(kind));
            // Exactly the rest of "<!--", "<![CDATA[" and "<!DOCTYPE", so that
            // no byte of the content is swallowed with the marker.
            int32 more;
            int32 token;
            if (kind == '-')
            {
                // "<!--" has 4 bytes, 3 of them read.
                more = 1;
                token = kTokenComment;
            }
            else if (kind == '[')
            {
                // "<![CDATA[" has 9 bytes, 3 of them read; the same sum holds for "<!DOCTYPE".
                more = 6;
                token = kTokenCData;
            }
            else if (kind == 'D' || kind == 'd')
            {
                more = 6;
                token = kTokenDoctype;
            }
            else
                return kTokenInvalid;
            for (int32 i = 0; i < more; ++i)
            {
                const uint8 b = readChar();
                if (b == 0) return kTokenEnd;
                text.push_back(static_cast<char8>(b));
            }
            return token;
        }
        // A start tag: the name up to white space, '/' or '>'.
        const int32 next = takeWhile(
            text, [](uint8 b) { return !isWhite(b) && b != '/' && b != '>'; }, room(kMaxTokenLength));
        if (next < 0) return kTokenInvalid;
        if (next == 0) return kTokenEnd;
        // A lone '<' without a name is no tag.
        return text.size() > 1 ? kTokenStartTag : kTokenInvalid;
    }

    // Character data, up to the end tag of the innermost open element.
    for (;;)
    {
        // Inside an element a '<' ends the token only if "</" and the open element's name follow;
        // any other '<' is taken as text. With "a" open, "1<2</a>" gives the text "1<2". Outside
        // any element the first '<' ends it.
        const int32 next = static_cast<int32>(text.size()) >= kTextPieceSize
                               ? peekChar()
                               : takeWhile(
                                     text, [](uint8 b) { return b != '<'; }, room(kTextPieceSize));
        // After -1 the piece is full, but the next byte is still looked at, so the end of the
        // input and the end tag are recognised first.
        const uint8 b = next < 0 ? peekChar() : static_cast<uint8>(next);
        if (b == 0) return kTokenEnd;
        if (b == '<')
        {
            if (openElements.empty()) return kTokenText;
            if (peekChar(1) == '/')
            {
                const std::string& name = openElements.back();
                bool match = true;
                // The name starts two bytes on, behind "</". The cast matters for name bytes of
                // 0x80 or more, which would not compare equal as signed characters.
                for (size_t i = 0; i < name.size() && match; ++i)
                    match = peekChar(static_cast<int32>(i) + 2) == static_cast<uint8>(name[i]);
                if (match) return kTokenText;
            }
        }
        if (static_cast<int32>(text.size()) >= kTextPieceSize) return kTokenText;
        text.push_back(static_cast<char8>(readChar()));
    }
}

// ---------------------------------------------------------------------------
// Parsing

bool FXmlParser::parse(void* userArgument)
{
    error = kNoError;
    // A startTag hook runs with its element already open, so a nested call for an element at depth
    // 2 starts with 2 and returns when the end tag brings the depth to 1. A call started at depth
    // 0 never meets that condition and reads to the end of the input, unless kStopAtRootEnd or
    // stopFlag ends it.
    const int32 startDepth = getDepth();
    if (stopFlag) return error == kNoError;
    // A hook may parse again; each call has its level and token buffer, and
    // the name handed to startTag stays in this one's.
    struct Nesting
    {
        explicit Nesting(int32& running) : running(running) { ++running; }
        ~Nesting() { --running; }
        int32& running;
    } nesting(level);
    std::string& token = currentLevel().token;
    for (;;)
    {
        // Line breaks (and spaces, unless they are kept) between markup are
        // tokens that change nothing: they are passed over without one.
        skipSpace((flags & kKeepWhitespace) == 0);
        switch (nextToken(token, false))
        {
        case kTokenEnd:
            // A document that ends inside an element is truncated.
            if (error == kNoError && getDepth() > 0) error = kErrorUnexpectedEnd;
            return error == kNoError;
        case kTokenStartTag:
            // The name skips the '<' and points into this level's token, which must stay unchanged
            // until parseTag returns.
            parseTag(token.c_str() + 1, userArgument);
            break;
        case kTokenEndTag:
            parseEndTag(token, userArgument);
            if (error == kNoError &&
                (((flags & kStopAtRootEnd) && getDepth() == 0) || getDepth() == startDepth - 1))
                return true;
            break;
        case kTokenText:
            readText(token, userArgument);
            break;
        case kTokenLineBreak:
        case kTokenSpace:
            break;
        case kTokenDeclarationStart:
            readDeclaration();
            break;
        case kTokenComment:
            readComment(userArgument, (flags & kReadComments) && !skipFlag);
            break;
        case kTokenCData:
            skipCData();
            break;
        case kTokenDoctype:
            skipDoctype();
            break;
        default:
            error = kErrorMalformed;
            break;
        }
        if (error != kNoError) return false;
        if (stopFlag) return true;
    }
}

// Reads on to the end tag of the current element with the hooks silenced; nesting and end tags are
// still checked, and a failure is left in `error`. Call it only for an element that is open: after
// an empty-element tag it would run on to the parent's end tag. Restoring the old flag lets skips
// nest.
void FXmlParser::skipElement()
{
    const bool wasSkipping = skipFlag;
    skipFlag = true;
    parse(nullptr);
    skipFlag = wasSkipping;
}

// The pool's reference passes to the caller until recycleAttributes returns it.
FXmlAttribute* FXmlParser::takeAttribute()
{
    if (attributePool.empty()) return new FXmlAttribute;
    FXmlAttribute* attribute = attributePool.back();
    attributePool.pop_back();
    return attribute;
}

void FXmlParser::recycleAttributes(CmArray& attributes)
{
    // Last first, so that the next tag's first attribute is this tag's first
    // one again: tags mostly share their attribute names, and a name of the
    // same length is rewritten in place.
    for (int32 i = attributes.count() - 1; i >= 0; --i)
        attributePool.push_back(static_cast<FXmlAttribute*>(attributes.at(i)));
    // Only empties the array; the references now belong to the pool.
    attributes.removeAll();
}

void FXmlParser::parseTag(const char8* name, void* userArgument)
{
    CmArray& attributes = *currentLevel().attributes;
    bool isEmpty = false;
    // A buffer apart from the level's token, since `name` points into that one. One for all levels
    // is enough, because it is no longer needed when startTag runs and may parse again.
    std::string& token = tagToken;
    bool done = false;
    while (!done && error == kNoError)
    {
        skipSpace(true);
        switch (nextToken(token, true))
        {
        case kTokenLineBreak:
        case kTokenSpace:
            break;
        case kTokenAttribute:
            if (!parseAttribute(token, attributes)) error = kErrorMalformed;
            break;
        case kTokenEmptyEnd:
            isEmpty = true;
            done = true;
            break;
        case kTokenTagEnd:
            done = true;
            break;
        default:
            error = kErrorMalformed;
            break;
        }
    }
    if (error == kNoError)
    {
        if (!isEmpty)
        {
            // The element is opened before startTag is called, so that a nested parse finds its
            // end tag and getTagName names it. kMaxDepth bounds the stack, and with it hooks that
            // recurse.
            if (getDepth() >= kMaxDepth)
                error = kErrorMalformed;
            else
                openElements.emplace_back(name);
        }
        // The second test of `error` keeps a code set by the hook or by a nested parse from being
        // overwritten when startTag answers false.
        if (error == kNoError && !skipFlag && !startTag(name, attributes, isEmpty, userArgument) &&
            error == kNoError)
            error = kErrorUnexpectedTag;
    }
    // Reached on failure too, so the array is empty for this level's next tag.
    recycleAttributes(attributes);
}

// Splits an attribute token into name and value. For `width = "10"` the name has 5 bytes, the
// value starts at index 9, and the closing quote at 11 gives it a length of 2.
bool FXmlParser::parseAttribute(const std::string& token, CmArray& attributes)
{
    const size_t length = token.size();
    size_t i = 0;
    while (i < length && token[i] != '=' && !isWhite(static_cast<uint8>(token[i])))
        ++i;
    const size_t nameLength = i;
    if (nameLength == 0 || nameLength > static_cast<size_t>(kMaxAttributeNameLength)) return false;
    while (i < length && isWhite(static_cast<uint8>(token[i])))
        ++i;
    // This is where a name with white space inside fails: in `a b="x"` the 'b' stands where '='
    // must be.
    if (i >= length || token[i] != '=') return false;
    ++i;
    while (i < length && isWhite(static_cast<uint8>(token[i])))
        ++i;
    if (i >= length || (token[i] != '"' && token[i] != '\'')) return false;
    const char8 quote = token[i++];
    const size_t start = i;
    if (flags & kBackslashQuotes)
    {
        // The same rule for escaped quotes as in nextToken, so both find the same closing quote.
        // The backslash itself stays in the value.
        while (i < length && !(token[i] == quote && !(i > start && token[i - 1] == '\\')))
            ++i;
    }
    else if (const void* end = std::memchr(token.data() + i, quote, length - i))
        i = static_cast<size_t>(static_cast<const char8*>(end) - token.data());
    else
        i = length;
    // References are decoded in a copy; a value without any is taken as it
    // stands in the token.
    const char8* value = token.data() + start;
    size_t valueLength = i - start;
    bool nonAscii = false;
    if (std::memchr(value, '&', valueLength))
    {
        // Decoding shortens the copy in place: "a&#65;b" goes from 7 bytes to "aAb" with 3. The
        // token is left as it was.
        valueText.assign(value, valueLength);
        valueLength = static_cast<size_t>(FXmlEntities::decodeAttributeValue(
            valueText.data(), static_cast<int32>(valueLength), (flags & kLatin1References) != 0, &nonAscii));
        value = valueText.data();
    }

    FXmlAttribute* attribute = takeAttribute();
    assignText(attribute->getName(), token.data(), nameLength);
    FString& text = attribute->getValue();
    assignText(text, value, valueLength);
    // Only a reference sets `nonAscii`; bytes of 0x80 or more written directly in the value do not
    // widen it.
    if ((flags & kWideNonAsciiValues) && nonAscii) text.toWideString(0);
    attributes.add(attribute);
    return true;
}

void FXmlParser::parseEndTag(const std::string& token, void* userArgument)
{
    if (openElements.empty())
    {
        error = kErrorMalformed;
        return;
    }
    // Moved out before the pop, because endTag still needs the name while the stack already shows
    // the parent as innermost.
    const std::string name = std::move(openElements.back());
    openElements.pop_back();
    // The end tag must begin with the name, so "</ab>" closes "a".
    if (token.compare(2, name.size(), name) != 0)
    {
        error = kErrorMalformed;
        return;
    }
    if (!skipFlag && !endTag(name.c_str(), userArgument) && error == kNoError) error = kErrorUnexpectedTag;
}

void FXmlParser::readText(const std::string& text, void* userArgument)
{
    // The text goes out as read, with its references undecoded; decodeText is there to resolve
    // them. Text may arrive in several pieces, and a last call of length 0 tells the hook that it
    // is complete.
    if (!skipFlag) characterData(text.c_str(), static_cast<int32>(text.size()), userArgument);
    std::string piece;
    for (;;)
    {
        const int32 next = takeWhile(
            piece, [](uint8 b) { return b != '<'; }, static_cast<size_t>(kTextPieceSize) - piece.size());
        if (next > 0)
        {
            // At a '<': markup ends the text, anything else is text.
            const uint8 n = peekChar(1);
            // The '<' is left unread for the next nextToken call. In "a < b" a space follows it,
            // so it is text and reading goes on.
            if (n == '/' || n == '?' || n == '!' || n == '_' || isLetter(n)) break;
            piece.push_back(static_cast<char8>(readChar()));
        }
        else if (next == 0)
        {
            error = kErrorUnexpectedEnd;
            return;
        }
        // Clearing a full piece also keeps the limit passed to takeWhile above zero.
        if (static_cast<int32>(piece.size()) >= kTextPieceSize)
        {
            if (!skipFlag) characterData(piece.c_str(), static_cast<int32>(piece.size()), userArgument);
            piece.clear();
        }
    }
    if (!skipFlag)
    {
        if (!piece.empty()) characterData(piece.c_str(), static_cast<int32>(piece.size()), userArgument);
        if (error == kNoError) characterData("", 0, userArgument);
    }
}

void FXmlParser::readComment(void* userArgument, bool deliver)
{
    // The piece keeps three bytes back, so a marker is never split between two
    // deliveries and can still be taken out of the text.
    std::string piece;
    int32 nesting = 0;
    for (;;)
    {
        const uint8 c = readChar();
        if (c == 0)
        {
            error = kErrorUnexpectedEnd;
            return;
        }
        piece.push_back(static_cast<char8>(c));
        if (endsWith(piece, "-->"))
        {
            // Markers of nested comments are cut out of the text: "a<!--b-->c-->" is delivered as
            // "abc".
            piece.resize(piece.size() - 3);
            if (nesting == 0)
            {
                if (deliver && !piece.empty()) comment(piece.c_str(), userArgument, true);
                return;
            }
            --nesting;
        }
        else if (endsWith(piece, "<!--"))
        {
            piece.resize(piece.size() - 4);
            if (flags & kFlatComments)
            {
                // With kFlatComments an inner "<!--" ends the comment so far and starts another,
                // and the next "-->" closes the whole. For "a<!--b-->" the hook gets "a" and then
                // "b", both as final pieces.
                if (deliver && !piece.empty()) comment(piece.c_str(), userArgument, true);
                piece.clear();
            }
            else
                ++nesting;
        }
        if (!deliver)
        {
            // Three bytes are enough to recognise the longest marker when its fourth byte arrives,
            // and a skipped comment of any length takes no more memory than that.
            if (piece.size() > 3) piece.erase(0, piece.size() - 3);
        }
        else if (piece.size() >= static_cast<size_t>(kCommentPieceSize) + 3)
        {
            const std::string full = piece.substr(0, static_cast<size_t>(kCommentPieceSize));
            piece.erase(0, static_cast<size_t>(kCommentPieceSize));
            // False tells the hook that this comment is not finished yet.
            comment(full.c_str(), userArgument, false);
        }
    }
}

void FXmlParser::skipCData()
{
    uint8 a = 0, b = 0;
    for (;;)
    {
        const uint8 c = readChar();
        if (c == 0)
        {
            error = kErrorUnexpectedEnd;
            return;
        }
        // The window slides by one byte at a time, so "]]]>" also ends the section: after the
        // third ']' the last two bytes are still "]]".
        if (a == ']' && b == ']' && c == '>') return;
        a = b;
        b = c;
    }
}

void FXmlParser::skipDoctype()
{
    bool quoted = false;
    int32 brackets = 0;
    for (;;)
    {
        const uint8 c = readChar();
        if (c == 0)
        {
            error = kErrorUnexpectedEnd;
            return;
        }
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '[')
            ++brackets;
        else if (c == ']' && brackets > 0)
            --brackets;
        else if (c == '>' && brackets == 0)
            return;
    }
}

// Shares parseTag's token buffer and this level's array, but calls no hook; of the attributes only
// "encoding" is used.
void FXmlParser::readDeclaration()
{
    CmArray& attributes = *currentLevel().attributes;
    std::string& token = tagToken;
    bool done = false;
    while (!done && error == kNoError)
    {
        switch (nextToken(token, true))
        {
        case kTokenSpace:
            break;
        case kTokenDeclarationEnd:
            done = true;
            break;
        case kTokenAttribute:
            if (!parseAttribute(token, attributes)) error = kErrorMalformed;
            break;
        default:
            error = kErrorMalformed;
            break;
        }
    }
    for (int32 i = 0; i < attributes.count(); ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        if (attribute->getName() != "encoding") continue;
        declaredEncoding = attribute->getValue().text8();
        // 65001 is the Windows code page number of UTF-8.
        if (attribute->getValue() == "utf-8") codePage = 65001;
    }
    recycleAttributes(attributes);
}

// ---------------------------------------------------------------------------
// Character data decoding

int32 FXmlParser::decodeText(uint32 decodeFlags, const char8* text, int32 length, char8* output,
                             int32 outputSize)
{
    // Answers the number of bytes written, 0 for null or empty arguments. The output gets no
    // terminator, and decoding stops when it is full.
    if (!text || !output || length <= 0 || outputSize <= 0) return 0;
    int32 out = 0;
    int32 i = 0;
    auto put = [&](char8 c)
    {
        if (out < outputSize) output[out++] = c;
    };
    // Indentation is dropped at the start of the text and after each break: "a", CR LF, two spaces
    // and "b" become "a", one '\n' (or a space with kDecodeBreakAsSpace) and "b".
    bool lineStart = true;
    while (i < length && out < outputSize)
    {
        const char8 c = text[i];
        if (lineStart && (c == ' ' || c == '\t'))
        {
            ++i;
            continue;
        }
        lineStart = false;
        if (c == '\r' || c == '\n')
        {
            ++i;
            if (i < length && (text[i] == '\r' || text[i] == '\n')) ++i;
            put((decodeFlags & kDecodeBreakAsSpace) ? ' ' : '\n');
            lineStart = true;
            continue;
        }
        if (c == '&' && (decodeFlags & kDecodeReferences))
        {
            // Up to 10 name bytes and a ';'; white space or the end means no reference.
            int32 end = -1;
            // The ';' may stand at i + 11 at the latest, which leaves i + 1 to i + 10 for the
            // name.
            for (int32 j = i + 1; j < length && j <= i + 11; ++j)
            {
                const uint8 b = static_cast<uint8>(text[j]);
                if (b == ';')
                {
                    end = j;
                    break;
                }
                if (isWhite(b)) break;
            }
            // An empty name, as in "&;", is no reference; the '&' is then copied like any other
            // byte.
            if (end > i + 1)
            {
                const uint8 code = FXmlEntities::referenceCode(text + i + 1, end - i - 1, false);
                if (code != 0)
                {
                    // Written directly, so the decoded byte is not examined again: "&#32;x" at the
                    // start of a line keeps its space, and a decoded '&' starts no new reference.
                    put(static_cast<char8>(code));
                    i = end + 1;
                    continue;
                }
            }
        }
        put(c);
        ++i;
    }
    return out;
}
