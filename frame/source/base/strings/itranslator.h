#pragma once
// The translator as plug-ins see it. The slots are published: keep the order.

#include "base/object/funknown.h"

namespace Veltraxon
{

class ITranslator : public FUnknown
{
public:
    // Parses translation data held in memory without declaring languages:
    // kResultOk when it parsed, kResultFalse when not. `outValue` (may be
    // null) receives 0.
    virtual tresult loadTranslations(const void* data, int32 size, int32* outValue) = 0;
    // A slot the host does not provide: answers 3 (not implemented).
    virtual tresult notImplemented() = 0;
    // The current language code with its NUL into `buffer` (at least 3 bytes).
    virtual tresult copyLanguageCode(char8* buffer) = 0;
    // The translation of `key` (or the key) into `buffer`, at most `size`
    // units, the last unit always 0. kInvalidArgument for a null key or
    // buffer or a size of 0.
    virtual tresult translateInto(const char16* key, char16* buffer, int32 size) = 0;

    static const FUID iid;

protected:
    ~ITranslator() = default;
};

class ITranslator2 : public ITranslator
{
public:
    // The translation of `key`, the key itself when there is none; null for a
    // null key. The text lives as long as the host.
    virtual const char16* translateKey(const char16* key) = 0;
    // Loads the text resource `name` of `bundle` (the host's bundle when null)
    // once per `identityPath` (may be null). kResultOk or kResultFalse.
    virtual tresult loadTranslationResource(void* bundle, const char16* name, const char8* identityPath) = 0;

    static const FUID iid;

protected:
    ~ITranslator2() = default;
};

} // namespace Veltraxon
