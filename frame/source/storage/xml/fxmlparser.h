#pragma once
// FXmlParser, the framework's own XML reader.
//
// It reads the documents the framework writes itself, not arbitrary XML: bytes
// are 8-bit text, references in attribute values are decoded through the
// entity table of fxmlentities.h, character data is everything up to the end
// tag of the innermost open element (markup inside it included), and CDATA
// sections and document type declarations are skipped. The input is split into
// tokens that drive four hooks, which subclasses override; a subclass usually
// reads an element's content by calling `parse` again from its start-tag hook,
// and that call returns when the element closes. So the content of each
// element is read by its own nested call with its own user argument.
//
// Input is read through a buffer of 2048 bytes, or byte by byte (never beyond
// what was consumed) for streams that carry more data behind the document.
// Token texts grow as needed, so values of any length that the writers produce
// can be read back; the open elements are bounded by kMaxDepth so that a
// hostile document cannot exhaust the stack through nested hook calls, and a
// document that ends while an element is still open fails.

#include "base/object/ftypes.h"

#include <deque>
#include <string>
#include <vector>

class CmArray;
class FStream;
class FXmlAttribute;
namespace Veltraxon
{
class String;
}

class FXmlParser
{
public:
    enum Flags : uint32
    {
        kReadComments = 1,        // comments go to the comment hook, else skipped
        kBackslashQuotes = 2,     // \" does not end a quoted attribute value
        kFlatComments = 4,        // a nested comment start ends the current piece
        kKeepWhitespace = 8,      // spaces between markup are character data
        kStopAtRootEnd = 16,      // parse returns when the last open element closes
        kWideNonAsciiValues = 32, // values with a decoded byte >= 0x80 become 16-bit
        kLatin1References = 64,   // named references take the Latin-1 codes
    };

    enum Errors : int32
    {
        kNoError = 0,
        kErrorMalformed = 1,
        kErrorUnexpectedTag = 2,
        kErrorUnexpectedEnd = 3,
        kErrorMissingAttributes = 4,
        kErrorUnknownTag = 5,
    };

    enum Tokens : int32
    {
        kTokenEnd = 0,
        kTokenInvalid = 1,
        kTokenStartTag = 2,
        kTokenEndTag = 3,
        kTokenEmptyEnd = 4,
        kTokenAttribute = 5,
        kTokenTagEnd = 6,
        kTokenText = 7,
        kTokenLineBreak = 8,
        kTokenSpace = 9,
        kTokenDeclarationStart = 10,
        kTokenDeclarationEnd = 11,
        kTokenComment = 12,
        kTokenCData = 14,
        kTokenDoctype = 16,
    };

    // `decodeText` flags.
    enum DecodeFlags : uint32
    {
        kDecodeBreakAsSpace = 1,
        kDecodeReferences = 2,
    };

    // Open elements beyond this depth make the document malformed.
    static constexpr int32 kMaxDepth = 256;
    static constexpr int32 kMaxAttributeNameLength = 47;
    // Character data and comments arrive in pieces of at most this many bytes.
    static constexpr int32 kTextPieceSize = 4095;
    static constexpr int32 kCommentPieceSize = 4094;
    // A single token (tag, attribute with its value) may not grow beyond this.
    static constexpr int64 kMaxTokenLength = int64(1) << 28;
    static constexpr int32 kLargeBufferSize = 2048;

    // Takes a reference on the stream, which may be null.
    FXmlParser(FStream* stream, bool largeBuffer);
    FXmlParser(const FXmlParser&) = delete;
    FXmlParser& operator=(const FXmlParser&) = delete;
    virtual ~FXmlParser();

    // Hooks, in slot order after the destructors. The attributes (FXmlAttribute
    // in document order) belong to the parser and are valid during the call.
    // False from startTag or endTag ends the parse with error 2 unless the hook
    // set an error itself.
    virtual bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument) = 0;
    virtual bool endTag(const char8* name, void* userArgument);
    // Text arrives in pieces; a call with length 0 ends each run.
    virtual void characterData(const char8* text, int32 length, void* userArgument);
    // `complete` is false for a full piece that continues in the next call.
    virtual void comment(const char8* text, void* userArgument, bool complete);

    // Parses until the end of the input, or, called from a start-tag hook of a
    // non-empty element, until that element's end tag. True without an error.
    bool parse(void* userArgument);
    // From a start-tag hook: consumes the rest of the element without hooks.
    void skipElement();
    void setStream(FStream* stream);

    // The innermost open element's name; "" when none is open.
    const char8* getTagName() const;
    const char16* getErrorText() const;
    static const char16* getErrorText(int32 error);
    // "Line %d" with the 1-based line where the parser stopped.
    void getLineText(Veltraxon::String& string) const;
    // The stream position of the next unconsumed byte.
    int64 getPosition() const;

    int32 getError() const { return error; }
    void setError(int32 code) { error = code; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 value) { flags = value; }
    void setFlag(uint32 flag, bool state) { flags = state ? (flags | flag) : (flags & ~flag); }
    bool isStopped() const { return stopFlag; }
    void stop() { stopFlag = true; }
    int32 getCodePage() const { return codePage; }
    void setCodePage(int32 value) { codePage = value; }
    // The declaration's "encoding" as written; empty when the document has
    // no declaration or none names an encoding.
    const std::string& getDeclaredEncoding() const { return declaredEncoding; }
    // Line breaks read so far (0 on the first line).
    int32 getLineNumber() const { return lineNumber; }
    int32 getDepth() const { return static_cast<int32>(openElements.size()); }
    FStream* getStream() const { return stream; }

    // Decodes a run of character data into `output` and answers the bytes
    // written (never more than `outputSize`, never more than `length`): white
    // space at the start of each line is dropped, each line break (CR or LF,
    // with a directly following CR or LF) becomes one line feed, or one space
    // with kDecodeBreakAsSpace, and with kDecodeReferences references of at
    // most 10 name bytes are decoded with the Mac Roman codes.
    static int32 decodeText(uint32 flags, const char8* text, int32 length, char8* output, int32 outputSize);

protected:
    // Reads one token into `text` (terminated); answers its kind.
    int32 nextToken(std::string& text, bool tagMode);
    void parseTag(const char8* name, void* userArgument);
    bool parseAttribute(const std::string& token, CmArray& attributes);
    void parseEndTag(const std::string& token, void* userArgument);
    void readText(const std::string& text, void* userArgument);
    void readComment(void* userArgument, bool deliver);
    void skipCData();
    void skipDoctype();
    void readDeclaration();

    // The next byte, consumed; 0 at the end of input (a zero byte ends it too).
    uint8 readChar()
    {
        // A plain byte that is buffered needs none of the checks.
        if (inputPosition < input.size())
        {
            const uint8 c = input[inputPosition];
            if (c > '\r')
            {
                ++inputPosition;
                lastBreak = 0;
                return c;
            }
        }
        return readSlowly();
    }
    // The byte `ahead` places after the next one, not consumed; 0 at the end.
    uint8 peekChar(int32 ahead = 0)
    {
        if (ahead == 0 && inputPosition < input.size()) return input[inputPosition];
        return peekSlowly(ahead);
    }

    // Attributes are recycled through the pool instead of being made per tag.
    FXmlAttribute* takeAttribute();
    void recycleAttributes(CmArray& attributes);

    FStream* stream = nullptr;
    int32 lineNumber = 0;
    bool skipFlag = false;
    bool stopFlag = false;
    int32 error = kNoError;
    uint32 flags = 0;
    int32 codePage = 0;

private:
    uint8 readSlowly();
    uint8 peekSlowly(int32 ahead);
    // Reads over line breaks, and spaces and tabs when `blanks`, exactly as
    // the tokens they form would be read, without making the tokens.
    void skipSpace(bool blanks);
    // Makes `count` unconsumed bytes available; false when the input ends first.
    bool fill(size_t count);
    // Moves bytes from the input to `text` while `keep` accepts them, at most
    // `limit` of them, counting line breaks as readChar does. Answers the next
    // byte, not consumed (0 at the end of input or at a zero byte), or -1 once
    // `limit` bytes were taken. When the run ends within the limit at a byte
    // equal to `through` (neither 0 nor a line break), that byte is taken as
    // well and answered.
    template <class Keep>
    int32 takeWhile(std::string& text, Keep keep, size_t limit, uint8 through = 0);

    // What one running parse call works with: its token (whose text holds the
    // element name handed to startTag) and the attribute array of its tags.
    // Kept from element to element, so that reading allocates neither.
    struct Level
    {
        std::string token;
        CmArray* attributes = nullptr;
    };
    // The level of the innermost running parse call, made on first use.
    Level& currentLevel();

    std::vector<uint8> input;
    size_t inputPosition = 0;
    size_t chunkSize;
    bool inputEnded = false;
    uint8 lastBreak = 0;
    std::vector<std::string> openElements;
    std::vector<FXmlAttribute*> attributePool;
    // Nested parse calls (a deque keeps each level in place as it grows).
    std::deque<Level> levels;
    int32 level = 0;
    // The tokens inside a tag and the value of an attribute being decoded.
    std::string tagToken;
    std::string valueText;
    std::string declaredEncoding;
};
