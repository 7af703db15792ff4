#pragma once
// CmTokens splits a 16-bit text into tokens separated by any character of a
// delimiter set, one token per call. Runs of delimiters count as one, so the
// only empty token is the one that says the text has ended.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class CmTokens : public CmObject
{
    CM_DECLARE_CLASS(CmTokens, CmObject)

    // An empty text.
    CmTokens() = default;
    // A copy of the text (null is empty); the delimiter starts as line feed.
    explicit CmTokens(const char16* text);
    // Copies the text, the last token and its delimiter, and starts again at
    // the beginning of the text.
    CmTokens(const CmTokens& other);
    CmTokens& operator=(const CmTokens& other);

    // Other tokenizers compare by their texts as CmString does; other objects
    // as root objects.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    uint32 hash(uint32 tableSize) const override;

    // The next token after skipping delimiters of the zero-terminated set (null
    // or empty: none); the empty text at the end. Valid until the next call.
    const char16* nextToken(const char16* delimiters);

    // The character that ended the last token; 0 when the text ended.
    char16 getDelimiter() const { return delimiter; }
    // Characters of the text before the position of the next search.
    int32 getIndex() const { return index; }
    const CmString& getText() const { return source; }
    const CmString& getToken() const { return token; }

private:
    CmString source;
    CmString token;
    int32 index = 0;
    char16 delimiter = 0;
};
