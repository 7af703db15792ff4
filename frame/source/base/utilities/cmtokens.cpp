/*
 * Walks a private copy of the text with one index that rests on the delimiter ending the last
 * token. Each nextToken call skips delimiters from there, cuts the next token and stores the
 * delimiter it stopped at. Comparison and hashing look at the text alone, so the progress of the
 * walk does not count.
 */
#include "base/utilities/cmtokens.h"

CM_IMPLEMENT_CLASS(CmTokens, CmObject, 1);

namespace
{

bool isDelimiter(char16 c, const char16* delimiters)
{
    for (const char16* d = delimiters; *d; ++d)
        if (*d == c) return true;
    return false;
}

} // namespace

CmTokens::CmTokens(const char16* text) : source(text ? text : u""), delimiter(u'\n') {}

CmTokens::CmTokens(const CmTokens& other)
    : CmObject(other), source(other.source), token(other.token), index(0), delimiter(other.delimiter)
{
}

CmTokens& CmTokens::operator=(const CmTokens& other)
{
    // Without this exit, assigning a tokenizer to itself would set index back to 0 and restart its
    // walk.
    if (this == &other) return *this;
    source = other.source;
    token = other.token;
    index = 0;
    delimiter = other.delimiter;
    return *this;
}

bool CmTokens::isEqual(const CmObject* other) const
{
    if (other && other->isA("CmTokens")) return source.isEqual(&static_cast<const CmTokens*>(other)->source);
    return CmObject::isEqual(other);
}

int32 CmTokens::compare(const CmObject* other) const
{
    if (other && other->isA("CmTokens")) return source.compare(&static_cast<const CmTokens*>(other)->source);
    return CmObject::compare(other);
}

uint32 CmTokens::hash(uint32 tableSize) const
{
    return source.hash(tableSize);
}

const char16* CmTokens::nextToken(const char16* delimiters)
{
    if (!delimiters) delimiters = u"";
    const char16* text = source.text16();
    const int32 length = source.length();

    if (index >= length)
    {
        token.assign(u"");
        delimiter = 0;
        return token.text16();
    }
    while (index < length && isDelimiter(text[index], delimiters))
        ++index;
    if (index >= length)
    {
        // The delimiter that ended the last token stays.
        token.assign(u"");
        return token.text16();
    }
    int32 end = index;
    while (end < length && !isDelimiter(text[end], delimiters))
        ++end;
    delimiter = end < length ? text[end] : char16(0);
    token.assign(text + index, end - index);
    // Stays on the delimiter, which the next call tests against its own set: in "a=b;c", "=" gives
    // "a", then ";" gives "=b".
    index = end;
    return token.text16();
}
