/*
 * Checks the encoding the process starts with and how detect() picks one from the language
 * variables. For each row of its table the detection test clears four variables, sets those the
 * row names and calls detect(), which returns the encoding and also makes it current. Scope
 * objects put the variables and the encoding back, so later tests in the process see neither
 * change.
 */
#include "base/strings/systemencoding.h"

#include "strings/stringtesting.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{

// Sets the language variables for one test and puts them back afterwards.
class LanguageEnvironment
{
public:
    LanguageEnvironment()
    {
        // The values are copied into strings because getenv's pointers need not survive the
        // changes below. A variable that was unset gets no entry and so stays unset afterwards,
        // not empty.
        for (const char* name : kNames)
            if (const char* value = std::getenv(name)) saved[name] = value;
        for (const char* name : kNames)
            unsetenv(name);
    }
    ~LanguageEnvironment()
    {
        for (const char* name : kNames)
            unsetenv(name);
        for (auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    void set(const char* name, const char* value) { setenv(name, value, 1); }

    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::map<std::string, std::string> saved;
};

} // namespace

TEST(SystemEncoding, StartsAsMacRoman)
{
    EXPECT_EQ(SystemEncoding::get(), SystemEncoding::kMacRoman);
}

TEST(SystemEncoding, DetectFollowsTheApplicationLanguage)
{
    StringTesting::SystemEncodingScope restore(SystemEncoding::kMacRoman);
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        uint32 expected;
    };
    // The variables are asked in the order of the columns. Only the language part counts:
    // "ja_JP.eucJP" also gives Shift JIS, and "C.UTF-8" in LC_ALL hides the Japanese LC_MESSAGES.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, SystemEncoding::kMacRoman},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", SystemEncoding::kShiftJisX0213},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", SystemEncoding::kMacRoman},
        {"ja:en", nullptr, nullptr, "en_US.UTF-8", SystemEncoding::kShiftJisX0213},
        {"en", nullptr, nullptr, "ja_JP.UTF-8", SystemEncoding::kMacRoman},    // the first one set decides
        {"", "ja_JP.eucJP", nullptr, "en_US", SystemEncoding::kShiftJisX0213}, // empty counts as unset
        {nullptr, nullptr, "ja_JP", "de_DE", SystemEncoding::kShiftJisX0213},
        {nullptr, "C.UTF-8", "ja_JP", nullptr, SystemEncoding::kMacRoman},
    };
    for (const auto& c : cases)
    {
        LanguageEnvironment environment;
        if (c.language) environment.set("LANGUAGE", c.language);
        if (c.lcAll) environment.set("LC_ALL", c.lcAll);
        if (c.lcMessages) environment.set("LC_MESSAGES", c.lcMessages);
        if (c.lang) environment.set("LANG", c.lang);
        // Starts each row from the same encoding, so the get() below cannot pass on the previous
        // row's result.
        SystemEncoding::set(SystemEncoding::kMacRoman);
        EXPECT_EQ(SystemEncoding::detect(), c.expected) << (c.lang ? c.lang : "-");
        EXPECT_EQ(SystemEncoding::get(), c.expected);
    }
}
