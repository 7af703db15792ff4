// Lookups on several threads while another thread adds translations, as a
// plug-in's or a skin's file does off the GUI thread: additions take the
// writer lock and lookups the shared one, and every text handed out stays
// where it is.
#include "base/strings/utranslator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(UTranslatorThreads, LookupsRunWhileTranslationsAreAdded)
{
    UTranslator translator;
    translator.setCurrentCode("de");
    translator.setLoaded(true);
    ASSERT_TRUE(translator.addTranslation(u"Fixed", "de", u"Fest"));
    const char16* fixed = translator.translate(u"Fixed");

    constexpr int kAdded = 2000;
    std::vector<std::u16string> keys;
    for (int i = 0; i < kAdded; ++i)
        keys.push_back(u"Added " + std::u16string(1, static_cast<char16>(0x400 + i)));

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back(
            [&]
            {
                while (!done.load())
                {
                    if (translator.translate(u"Fixed") != fixed) ++wrong;
                    for (int i = 0; i < kAdded; i += 97)
                    {
                        const std::u16string answer =
                            translator.translate(keys[static_cast<std::size_t>(i)].c_str());
                        if (answer != keys[static_cast<std::size_t>(i)] && answer != u"Neu") ++wrong;
                    }
                    translator.findKey(u"Neu");
                }
            });
    for (const std::u16string& key : keys)
        translator.addTranslation(key.c_str(), "de", u"Neu");
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(translator.countTranslations(), kAdded + 1);
    EXPECT_EQ(std::u16string(fixed), u"Fest");
}
