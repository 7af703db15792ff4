#pragma once
// CmRegularExpression: file-name style wildcard patterns over 16-bit text.
//
// "?" matches zero or one character, "*" any run of characters, and a
// backslash makes the next character literal; nothing else is special. A "*"
// that is reached only once the text is used up matches there only when it is
// the pattern's last character. A pattern holding two unescaped "*" in a row is
// not interpreted at all: it then matches only its own text.
//
// Matching runs the pattern as a set of live positions over the text, one pass
// per character, so it takes at most text length times pattern length steps
// however many stars the pattern has.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class CmRegularExpression : public CmObject
{
    CM_DECLARE_CLASS(CmRegularExpression, CmObject)

    // An empty, case-sensitive pattern.
    CmRegularExpression() = default;
    // An 8-bit pattern is widened through the system encoding.
    explicit CmRegularExpression(const char8* pattern, bool caseSensitive = true);
    explicit CmRegularExpression(const char16* pattern, bool caseSensitive = true);
    CmRegularExpression(const CmRegularExpression& other);
    CmRegularExpression& operator=(const CmRegularExpression& other);
    ~CmRegularExpression() override = default;

    // True when the whole text matches; a null text counts as empty.
    bool matches(const char16* text) const;

    // The pattern as a string record, then the flag as a 16-bit boolean.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    const Veltraxon::String& getPattern() const { return pattern; }
    bool isCaseSensitive() const { return caseSensitive; }

    // The character classes of the variant expression tokenizer.
    enum ExpressionCharClass
    {
        kPlainChar = 0,
        kOperatorChar = 1,
        kOpenChar = 2,
        kCloseChar = 3,
        kSpaceChar = 4,
    };
    static int32 classifyExpressionChar(char8 c);

    static constexpr char16 kAnyChar = u'?';
    static constexpr char16 kAnyRun = u'*';
    static constexpr char16 kEscape = u'\\';

private:
    // True when the pattern holds "**" not preceded by a backslash.
    bool isUninterpreted() const;
    bool matchWildcards(const char16* text) const;
    char16 fold(char16 c) const { return caseSensitive ? c : Veltraxon::String::toLower(c); }

    Veltraxon::String pattern;
    bool caseSensitive = true;
};
