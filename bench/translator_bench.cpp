// Lookups in the translator beside a plain std::unordered_map of the same
// texts: 100,000 lookups against a table of 20,000 translations, most of
// them found, one in eight a key without translation (the key comes back).
// The translator hashes at most 30 units into 2048 buckets and takes a shared
// lock per lookup; the map hashes the whole key.

#include "base/strings/utranslator.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int kEntries = 20000;
constexpr int kLookups = 100000;

struct Texts
{
    std::vector<std::u16string> keys;
    std::vector<std::u16string> translations;
    std::vector<std::u16string> asked;
    Texts()
    {
        for (int i = 0; i < kEntries; ++i)
        {
            // Program texts: a few words, often sharing their start.
            const std::string number = std::to_string(i);
            keys.push_back(u"Menu Item Title Number " +
                           std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                           std::u16string(number.begin(), number.end()));
            translations.push_back(u"Men\u00fceintrag " + keys.back());
        }
        for (int i = 0; i < kLookups; ++i)
            asked.push_back(i % 8 == 7
                                ? u"Missing Text " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))
                                : keys[static_cast<std::size_t>((i * 7919) % kEntries)]);
    }
};

const Texts& texts()
{
    static const Texts made;
    return made;
}

void TranslatorLookups(benchmark::State& state)
{
    const Texts& t = texts();
    UTranslator translator;
    translator.setCurrentCode("de");
    translator.setLoaded(true);
    for (int i = 0; i < kEntries; ++i)
        translator.addTranslation(t.keys[static_cast<std::size_t>(i)].c_str(), "de",
                                  t.translations[static_cast<std::size_t>(i)].c_str());
    for (auto _ : state)
        for (const std::u16string& key : t.asked)
            benchmark::DoNotOptimize(translator.translate(key.c_str()));
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(TranslatorLookups)->Unit(benchmark::kMillisecond);

void UnorderedMapLookups(benchmark::State& state)
{
    const Texts& t = texts();
    std::unordered_map<std::u16string, std::u16string> map;
    for (int i = 0; i < kEntries; ++i)
        map.emplace(t.keys[static_cast<std::size_t>(i)], t.translations[static_cast<std::size_t>(i)]);
    for (auto _ : state)
        for (const std::u16string& key : t.asked)
        {
            const auto found = map.find(key);
            benchmark::DoNotOptimize(found == map.end() ? key.c_str() : found->second.c_str());
        }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(UnorderedMapLookups)->Unit(benchmark::kMillisecond);

} // namespace
