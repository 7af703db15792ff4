#pragma once
// Helpers of the string tests: reading a string's text without converting it,
// and scopes that set the system encoding or the process locale for one test.

#include "base/strings/systemencoding.h"
#include "base/strings/vstring.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace StringTesting
{

// The 16-bit text of a string, read as stored; a failure when it is 8-bit.
inline std::u16string wide(const Veltraxon::ConstString& string)
{
    if (!string.isWide())
    {
        ADD_FAILURE() << "expected 16-bit text";
        return u"<8-bit>";
    }
    auto* text = static_cast<const char16_t*>(string.rawText());
    return text ? std::u16string(text, static_cast<std::size_t>(string.length())) : std::u16string();
}

// The 8-bit text of a string, read as stored; a failure when it is 16-bit.
inline std::string narrow(const Veltraxon::ConstString& string)
{
    if (string.isWide())
    {
        ADD_FAILURE() << "expected 8-bit text";
        return "<16-bit>";
    }
    auto* text = static_cast<const char*>(string.rawText());
    return text ? std::string(text, static_cast<std::size_t>(string.length())) : std::string();
}

// Sets the system encoding for one scope.
class SystemEncodingScope
{
public:
    explicit SystemEncodingScope(uint32 encoding) : saved(SystemEncoding::get())
    {
        SystemEncoding::set(encoding);
    }
    ~SystemEncodingScope() { SystemEncoding::set(saved); }

private:
    uint32 saved;
};

// Switches the process to a locale for one scope; `active` tells whether the
// machine has one of the names.
class LocaleScope
{
public:
    explicit LocaleScope(std::initializer_list<const char*> names)
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        saved = previous ? previous : "C";
        for (const char* name : names)
            if (std::setlocale(LC_ALL, name))
            {
                active = true;
                break;
            }
    }
    ~LocaleScope() { std::setlocale(LC_ALL, saved.c_str()); }
    bool active = false;

private:
    std::string saved;
};

inline LocaleScope decimalCommaLocale()
{
    return LocaleScope({"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"});
}

} // namespace StringTesting
