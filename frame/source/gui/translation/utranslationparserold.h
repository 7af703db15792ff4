#pragma once
// The older, XML-like translation format with 8-bit texts: start and end
// tags, attributes in double quotes with backslash escapes instead of
// entities, text, comments and processing instructions. Texts are
// Windows-1252 (Shift-JIS for "jp"); keys are in code page 0. The parse stops
// at the first error, and the report shows the message, the text before the
// error, a marker and what follows.
//
// Elements nest by recursion; one heap work buffer per parse holds the name
// and attributes of one start tag, or one text, comment or processing
// instruction (32,000 bytes, as the format always allowed), and nesting is
// capped, so that a hostile file can neither overflow the stack nor run long.

#include "base/object/ftypes.h"

#include <string>
#include <vector>

class UTranslator;

class UTranslationParserOld
{
public:
    static constexpr int32 kWorkBufferSize = 32000;
    static constexpr int32 kMaxPairs = 8;
    // No valid file nests more than 4 levels.
    static constexpr int32 kMaxDepth = 64;

    UTranslationParserOld(UTranslator* translator, const void* data, int32 size, bool registerLanguages);
    virtual ~UTranslationParserOld() = default;

    bool parse();
    // The message, "\n\n", the text before the error, the marker and at most
    // 200 bytes after it.
    std::string buildErrorReport() const;
    int32 getLine() const { return line; }
    const char8* getErrorMessage() const { return errorMessage; }

    // What `readText` makes of a byte of 0x80 or above in a language other
    // than "jp": the Mac Roman byte of the same Windows-1252 character, or a
    // plain substitute.
    static uint8 macRomanByte(uint8 byte);

    // One attribute value at the current position into the work buffer from
    // `at`: the offset behind its NUL, or -1 (with the message set).
    int32 readAttributeValue(int32 at);
    const char8* workText(int32 at) const { return work.data() + at; }

protected:
    virtual void nextChar();

private:
    bool parseContent(const std::string* endName);
    int32 readName(int32 at);
    int32 readText(int32 at);
    bool handleStartTag(const std::string& name, bool empty, int32 pairs, const int32* names,
                        const int32* values);
    bool handleText(const char8* text);
    void skipWhite();
    bool fail(const char8* message);
    int peek(int32 ahead) const;
    bool isJapanese() const;

    UTranslator* translator;
    const char8* start;
    int32 size;
    int32 position = 0;
    const char8* errorMessage = nullptr;
    int current = 0;
    bool inStringTable = false;
    bool inLanguageTable = false;
    bool hasLanguage = false;
    std::string language;
    bool hasKey = false;
    std::string key;
    int32 line = 0;
    bool rawText = false;
    bool registerLanguages;
    int32 depth = 0;
    std::vector<char8> work;
};
