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

bool isLetter(uint8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool endsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The XML file type joins the known file types before anything looks for one.
void registerXmlFileType()
{
    static FFileType type(u"XML File", nullptr, u"xml", u"xml", u"text/xml");
    FFileType::registerFileType(&type);
}

FPreInitializer xmlFileTypeInitializer(&registerXmlFileType, "FXmlParser", 0);

} // namespace

FXmlParser::FXmlParser(FStream* stream, bool largeBuffer)
    : stream(stream), chunkSize(largeBuffer ? kLargeBufferSize : 1)
{
    if (stream) stream->retain();
}

FXmlParser::~FXmlParser()
{
    if (stream) stream->releaseRef();
    for (FXmlAttribute* attribute : attributePool)
        attribute->releaseRef();
}

bool FXmlParser::endTag(const char8*, void*)
{
    return true;
}

void FXmlParser::characterData(const char8*, int32, void*) {}

void FXmlParser::comment(const char8*, void*, bool) {}

void FXmlParser::setStream(FStream* newStream)
{
    if (newStream) newStream->retain();
    if (stream) stream->releaseRef();
    stream = newStream;
    input.clear();
    inputPosition = 0;
    inputEnded = false;
}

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
    string.printf("Line %d", lineNumber + 1);
}

int64 FXmlParser::getPosition() const
{
    if (!stream) return 0;
    return stream->tell() - static_cast<int64>(input.size() - inputPosition);
}

// ---------------------------------------------------------------------------
// Input

bool FXmlParser::fill(size_t count)
{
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
            input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(inputPosition));
            inputPosition = 0;
        }
        // The byte-wise mode never reads beyond what the caller looks at.
        const size_t want = chunkSize > 1 ? chunkSize : count - (input.size() - inputPosition);
        const size_t old = input.size();
        input.resize(old + want);
        const int64 got = stream->readRaw(input.data() + old, static_cast<int64>(want));
        input.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) inputEnded = true;
    }
    return true;
}

uint8 FXmlParser::readChar()
{
    if (!fill(1)) return 0;
    const uint8 c = input[inputPosition];
    if (c == 0)
    {
        // A zero byte ends the input for good; leave it unconsumed.
        inputEnded = true;
        input.resize(inputPosition);
        return 0;
    }
    ++inputPosition;
    // CR LF and LF CR are one break; CR CR and LF LF are two.
    if (isBreak(c))
    {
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

uint8 FXmlParser::peekChar(int32 ahead)
{
    const size_t index = static_cast<size_t>(ahead);
    if (!fill(index + 1)) return 0;
    // Nothing behind a zero byte is input.
    for (size_t i = 0; i <= index; ++i)
        if (input[inputPosition + i] == 0) return 0;
    return input[inputPosition + index];
}

// ---------------------------------------------------------------------------
// Tokens

int32 FXmlParser::nextToken(std::string& text, bool tagMode)
{
    text.clear();
    const uint8 c = readChar();
    if (c == 0) return kTokenEnd;
    text.push_back(static_cast<char8>(c));

    // Inside a tag spaces always separate; keeping them applies to content only.
    if (isBlank(c) && (tagMode || !(flags & kKeepWhitespace)))
    {
        while (isBlank(peekChar()))
            text.push_back(static_cast<char8>(readChar()));
        return kTokenSpace;
    }
    if (isBreak(c))
    {
        const uint8 n = peekChar();
        if (isBreak(n) && n != c) text.push_back(static_cast<char8>(readChar()));
        return kTokenLineBreak;
    }

    if (tagMode)
    {
        if (c == '/' || c == '?')
        {
            const uint8 n = readChar();
            if (n == 0) return kTokenEnd;
            text.push_back(static_cast<char8>(n));
            if (n != '>') return kTokenInvalid;
            return c == '/' ? kTokenEmptyEnd : kTokenDeclarationEnd;
        }
        if (c == '>') return kTokenTagEnd;
        // An attribute: the name up to '=', white space, then a quoted value.
        for (;;)
        {
            const uint8 b = readChar();
            if (b == 0) return kTokenEnd;
            text.push_back(static_cast<char8>(b));
            if (b == '=') break;
            if (static_cast<int64>(text.size()) >= kMaxTokenLength) return kTokenInvalid;
        }
        while (isWhite(peekChar()))
            text.push_back(static_cast<char8>(readChar()));
        const uint8 quote = readChar();
        if (quote == 0) return kTokenEnd;
        text.push_back(static_cast<char8>(quote));
        if (quote != '"' && quote != '\'') return kTokenInvalid;
        uint8 previous = 0;
        for (;;)
        {
            const uint8 b = readChar();
            if (b == 0) return kTokenEnd;
            text.push_back(static_cast<char8>(b));
            if (b == quote && !((flags & kBackslashQuotes) && previous == '\\')) break;
            if (static_cast<int64>(text.size()) >= kMaxTokenLength) return kTokenInvalid;
            previous = b;
        }
        return kTokenAttribute;
    }

    if (c == '<')
    {
        const uint8 n = peekChar();
        if (n == '/')
        {
            for (;;)
            {
                const uint8 b = readChar();
                if (b == 0) return kTokenEnd;
                if (isWhite(b)) return kTokenInvalid;
                text.push_back(static_cast<char8>(b));
                if (b == '>') return kTokenEndTag;
                if (static_cast<int64>(text.size()) >= kMaxTokenLength) return kTokenInvalid;
            }
        }
        if (n == '?')
        {
            for (;;)
            {
                const uint8 b = peekChar();
                if (b == 0) return kTokenEnd;
                if (isWhite(b)) return kTokenDeclarationStart;
                text.push_back(static_cast<char8>(readChar()));
                if (static_cast<int64>(text.size()) >= kMaxTokenLength) return kTokenInvalid;
            }
        }
        if (n == '!')
        {
            text.push_back(static_cast<char8>(readChar()));
            const uint8 kind = readChar();
            if (kind == 0) return kTokenEnd;
            text.push_back(static_cast<char8>(kind));
            // Exactly the rest of "<!--", "<![CDATA[" and "<!DOCTYPE", so that
            // no byte of the content is swallowed with the marker.
            int32 more;
            int32 token;
            if (kind == '-')
            {
                more = 1;
                token = kTokenComment;
            }
            else if (kind == '[')
            {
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
        for (;;)
        {
            const uint8 b = peekChar();
            if (b == 0) return kTokenEnd;
            if (isWhite(b) || b == '/' || b == '>') break;
            text.push_back(static_cast<char8>(readChar()));
            if (static_cast<int64>(text.size()) >= kMaxTokenLength) return kTokenInvalid;
        }
        return text.size() > 1 ? kTokenStartTag : kTokenInvalid;
    }

    // Character data, up to the end tag of the innermost open element.
    for (;;)
    {
        const uint8 b = peekChar();
        if (b == 0) return kTokenEnd;
        if (b == '<')
        {
            if (openElements.empty()) return kTokenText;
            if (peekChar(1) == '/')
            {
                const std::string& name = openElements.back();
                bool match = true;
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
    const int32 startDepth = getDepth();
    if (stopFlag) return error == kNoError;
    std::string token;
    for (;;)
    {
        switch (nextToken(token, false))
        {
        case kTokenEnd:
            // A document that ends inside an element is truncated.
            if (error == kNoError && getDepth() > 0) error = kErrorUnexpectedEnd;
            return error == kNoError;
        case kTokenStartTag:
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

void FXmlParser::skipElement()
{
    const bool wasSkipping = skipFlag;
    skipFlag = true;
    parse(nullptr);
    skipFlag = wasSkipping;
}

FXmlAttribute* FXmlParser::takeAttribute()
{
    if (attributePool.empty()) return new FXmlAttribute;
    FXmlAttribute* attribute = attributePool.back();
    attributePool.pop_back();
    return attribute;
}

void FXmlParser::recycleAttributes(CmArray& attributes)
{
    for (int32 i = 0; i < attributes.count(); ++i)
        attributePool.push_back(static_cast<FXmlAttribute*>(attributes.at(i)));
    attributes.removeAll();
}

void FXmlParser::parseTag(const char8* name, void* userArgument)
{
    CmArray attributes(0, 10); // ownership 0: the pool holds the references
    bool isEmpty = false;
    std::string token;
    bool done = false;
    while (!done && error == kNoError)
    {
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
            if (getDepth() >= kMaxDepth)
                error = kErrorMalformed;
            else
                openElements.emplace_back(name);
        }
        if (error == kNoError && !skipFlag && !startTag(name, attributes, isEmpty, userArgument) &&
            error == kNoError)
            error = kErrorUnexpectedTag;
    }
    recycleAttributes(attributes);
}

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
    if (i >= length || token[i] != '=') return false;
    ++i;
    while (i < length && isWhite(static_cast<uint8>(token[i])))
        ++i;
    if (i >= length || (token[i] != '"' && token[i] != '\'')) return false;
    const char8 quote = token[i++];
    const size_t start = i;
    while (i < length &&
           !(token[i] == quote && !((flags & kBackslashQuotes) && i > start && token[i - 1] == '\\')))
        ++i;
    std::string value(token, start, i - start);
    bool nonAscii = false;
    const int32 decoded = FXmlEntities::decodeAttributeValue(value.data(), static_cast<int32>(value.size()),
                                                             (flags & kLatin1References) != 0, &nonAscii);
    value.resize(static_cast<size_t>(decoded));

    FXmlAttribute* attribute = takeAttribute();
    attribute->getName().assign(token.data(), static_cast<int32>(nameLength), false);
    FString& text = attribute->getValue();
    text.assign(value.c_str(), static_cast<int32>(value.size()), false);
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
    if (!skipFlag) characterData(text.c_str(), static_cast<int32>(text.size()), userArgument);
    std::string piece;
    for (;;)
    {
        const uint8 c = peekChar();
        if (c == 0)
        {
            error = kErrorUnexpectedEnd;
            return;
        }
        if (c == '<')
        {
            const uint8 n = peekChar(1);
            if (n == '/' || n == '?' || n == '!' || n == '_' || isLetter(n)) break;
        }
        piece.push_back(static_cast<char8>(readChar()));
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
                if (deliver && !piece.empty()) comment(piece.c_str(), userArgument, true);
                piece.clear();
            }
            else
                ++nesting;
        }
        if (!deliver)
        {
            if (piece.size() > 3) piece.erase(0, piece.size() - 3);
        }
        else if (piece.size() >= static_cast<size_t>(kCommentPieceSize) + 3)
        {
            const std::string full = piece.substr(0, static_cast<size_t>(kCommentPieceSize));
            piece.erase(0, static_cast<size_t>(kCommentPieceSize));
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

void FXmlParser::readDeclaration()
{
    CmArray attributes(0, 10);
    std::string token;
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
        if (attribute->getName() == "encoding" && attribute->getValue() == "utf-8") codePage = 65001;
    }
    recycleAttributes(attributes);
}

// ---------------------------------------------------------------------------
// Character data decoding

int32 FXmlParser::decodeText(uint32 decodeFlags, const char8* text, int32 length, char8* output,
                             int32 outputSize)
{
    if (!text || !output || length <= 0 || outputSize <= 0) return 0;
    int32 out = 0;
    int32 i = 0;
    auto put = [&](char8 c)
    {
        if (out < outputSize) output[out++] = c;
    };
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
            if (end > i + 1)
            {
                const uint8 code = FXmlEntities::referenceCode(text + i + 1, end - i - 1, false);
                if (code != 0)
                {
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
