#pragma once
// A loaded translator for one test: the program-wide translator reset, its
// current language set ("de" unless given) and marked loaded, so that
// `add` stores translations as a translation file would. The destructor
// resets it again; the texts it handed out stay valid (the pool is kept).
// Framework tests only: it stands on the base layer's translator.

#include "base/strings/utranslator.h"

namespace QuivraTesting
{

class ScopedTranslation
{
public:
    explicit ScopedTranslation(const char8* code = "de") : code(code)
    {
        UTranslator* translator = UTranslator::global();
        translator->resetForTesting();
        translator->setCurrentCode(code);
        translator->setLoaded(true);
    }
    ~ScopedTranslation() { UTranslator::global()->resetForTesting(); }
    ScopedTranslation(const ScopedTranslation&) = delete;
    ScopedTranslation& operator=(const ScopedTranslation&) = delete;

    // The first translation of a key wins, as in a file.
    bool add(const char16* key, const char16* text)
    {
        return UTranslator::global()->addTranslation(key, code, text);
    }
    UTranslator* get() const { return UTranslator::global(); }

private:
    const char8* code;
};

} // namespace QuivraTesting
