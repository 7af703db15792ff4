#include "base/strings/cmregularexpression.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"

#include <algorithm>
#include <cctype>
#include <vector>

CM_IMPLEMENT_CLASS(CmRegularExpression, CmObject, 1);

using Veltraxon::String;

CmRegularExpression::CmRegularExpression(const char8* text, bool caseSensitive)
    : pattern(text), caseSensitive(caseSensitive)
{
    pattern.toWideString();
}

CmRegularExpression::CmRegularExpression(const char16* text, bool caseSensitive)
    : pattern(text), caseSensitive(caseSensitive)
{
}

CmRegularExpression::CmRegularExpression(const CmRegularExpression& other)
    : CmObject(other), pattern(other.pattern), caseSensitive(other.caseSensitive)
{
}

CmRegularExpression& CmRegularExpression::operator=(const CmRegularExpression& other)
{
    pattern = other.pattern;
    caseSensitive = other.caseSensitive;
    return *this;
}

bool CmRegularExpression::isUninterpreted() const
{
    const char16* p = pattern.text16();
    const int32 n = pattern.length();
    for (int32 i = 0; i + 1 < n; ++i)
        if (p[i] == kAnyRun && p[i + 1] == kAnyRun && (i == 0 || p[i - 1] != kEscape)) return true;
    return false;
}

bool CmRegularExpression::matches(const char16* text) const
{
    if (!text) text = u"";
    if (isUninterpreted())
    {
        const char16* p = pattern.text16();
        for (;; ++p, ++text)
        {
            if (fold(*p) != fold(*text)) return false;
            if (*p == 0) return true;
        }
    }
    return matchWildcards(text);
}

// Pattern positions are states; a state i means "the text so far is matched by
// the pattern before i". A "*" entered before the text's end becomes a loop
// that swallows any character and may hand over to the next position at every
// later point, the end included. Moves that take no character only go forward,
// so one ascending sweep per text position settles them.
bool CmRegularExpression::matchWildcards(const char16* text) const
{
    const char16* p = pattern.text16();
    const int32 n = pattern.length();
    std::vector<uint8> arrived(static_cast<std::size_t>(n) + 1, 0);
    std::vector<uint8> next(arrived.size(), 0);
    std::vector<uint8> looping(arrived.size(), 0);
    bool anyLoop = false;
    arrived[0] = 1;

    for (const char16* t = text;; ++t)
    {
        const bool atEnd = *t == 0;
        for (int32 i = 0; i < n; ++i)
        {
            if (arrived[i])
            {
                if (p[i] == kAnyChar)
                    arrived[i + 1] = 1;
                else if (p[i] == kAnyRun)
                {
                    if (!atEnd)
                    {
                        looping[i] = 1;
                        anyLoop = true;
                    }
                    else if (i == n - 1)
                        arrived[n] = 1; // a trailing "*" matches the empty rest
                }
            }
            if (looping[i]) arrived[i + 1] = 1;
        }
        if (atEnd) return arrived[n] != 0;

        const char16 c = fold(*t);
        bool alive = anyLoop;
        std::fill(next.begin(), next.end(), 0);
        for (int32 i = 0; i < n; ++i)
        {
            if (!arrived[i]) continue;
            int32 to = -1;
            if (p[i] == kAnyChar)
                to = i + 1;
            else if (p[i] == kEscape)
            {
                // A backslash at the very end has nothing to make literal and
                // matches nothing.
                if (i + 1 < n && fold(p[i + 1]) == c) to = i + 2;
            }
            else if (p[i] != kAnyRun && fold(p[i]) == c)
                to = i + 1;
            if (to >= 0)
            {
                next[to] = 1;
                alive = true;
            }
        }
        if (!alive) return false;
        arrived.swap(next);
    }
}

bool CmRegularExpression::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    return FString(pattern).writeBinary(*stream) && stream->writeBool(caseSensitive);
}

bool CmRegularExpression::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString text;
    bool flag = true;
    if (!text.readBinary(*stream) || !stream->readBool(flag)) return false;
    text.toWideString();
    pattern = text;
    caseSensitive = flag;
    return true;
}

int32 CmRegularExpression::classifyExpressionChar(char8 c)
{
    switch (c)
    {
    case '(':
    case '[':
    case '{':
        return kOpenChar;
    case ')':
    case ']':
    case '}':
        return kCloseChar;
    case '+':
    case '-':
    case '*':
    case '/':
    case '&':
    case '|':
        return kOperatorChar;
    default:
        // Cast first: a negative char is outside isspace's domain.
        return std::isspace(static_cast<unsigned char>(c)) ? kSpaceChar : kPlainChar;
    }
}
