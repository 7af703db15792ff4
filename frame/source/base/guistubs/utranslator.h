#pragma once
// The part of the translator that the framework base builds before the
// application layer exists: a table from source texts to translations and the
// translatable text records that ask it once. The application layer's
// translator takes these names over and fills the table from its language
// files.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class UTranslator : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UTranslator, CmObject)

    UTranslator() = default;

    // The program's translator, made on first use and destroyed at exit.
    static UTranslator* global();
    // The shared empty text handed out for missing translations.
    static const char16* emptyText();

    // The translation of `key`, or the key itself when there is none. Valid
    // until the translation is replaced.
    const char16* translate(const char16* key) const;
    // The key whose translation is `text`; null when none (or `text` is null).
    const char16* untranslate(const char16* text) const;
    // Sets (or with null removes) the translation of `key`.
    void setTranslation(const char16* key, const char16* translation);

private:
    struct Entry
    {
        Veltraxon::String key;
        Veltraxon::String translation;
    };
    std::vector<Entry> entries;
};

// A static translatable text: the source text (16-bit, or an 8-bit key) and
// its translation, asked of the global translator on first use and kept.
// GUI thread only.
class UTranslatedString
{
public:
    explicit UTranslatedString(const char16* source) : source16(source), source8(nullptr) {}
    explicit UTranslatedString(const char* key) : source16(nullptr), source8(key) {}

    // Never null: a missing or empty translation gives the translator's
    // shared empty text.
    const char16* getText() const;

private:
    const char16* source16;
    const char* source8;
    mutable bool translated = false;
    // A copy, so that later changes to the table do not pull it away.
    mutable Veltraxon::String kept;
};
