// Costs of the string classes on the paths the program takes most: building
// names by appending (one reallocation per append, by design), comparing and
// sorting names, and converting between the two widths.

#include "base/strings/vstring.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using Veltraxon::ConstString;
using Veltraxon::String;

namespace
{

// Times single string operations in small loops: appending, comparing, converting between widths,
// and printing and scanning numbers. Strings that an operation changes are mostly built inside the
// timed loop, so their construction counts, while strings that are only compared are made once
// beforehand. Results go to `DoNotOptimize` so that the work isn't dropped.
void AppendCharacters(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        String s;
        for (int i = 0; i < count; ++i)
            s.append(static_cast<char16_t>(u'a' + i % 26));
        benchmark::DoNotOptimize(s.rawText());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(AppendCharacters)->Arg(16)->Arg(256)->Arg(4096);

// Alternates narrow and wide pieces on a string that starts wide, so each round appends both
// kinds. The 32 rounds end at 6 + 32 * 8 = 262 characters.
void AppendWords(benchmark::State& state)
{
    for (auto _ : state)
    {
        String s(u"Audio ");
        for (int i = 0; i < 32; ++i)
            s.append("Track ").append(u"\u00e9 ");
        benchmark::DoNotOptimize(s.rawText());
    }
}
BENCHMARK(AppendWords);

std::vector<String> trackNames(int count)
{
    std::vector<String> names;
    for (int i = 0; i < count; ++i)
    {
        char text[32];
        // 7919 is prime and the counts used here, 64 and 1024, are powers of two, so each number
        // occurs once, in scattered order. With 64 names the order begins 00, 47, 30.
        std::snprintf(text, sizeof text, "Audio %02d", (i * 7919) % count);
        names.emplace_back(text);
        // Every second name is widened, so neighbours in the list differ in width.
        if (i % 2) names.back().toWideString();
    }
    return names;
}

void CompareExact(benchmark::State& state)
{
    // The strings differ only in their last character, so 22 equal characters come before the
    // difference.
    String a(u"Audio Track 12 - Vocals");
    String b(u"Audio Track 12 - Vocalz");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compareAt(0, b));
}
BENCHMARK(CompareExact);

void CompareIgnoringCase(benchmark::State& state)
{
    String a(u"Audio Track 12 - Vocals");
    String b(u"AUDIO TRACK 12 - VOCALS");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compareAt(0, b, -1, true));
}
BENCHMARK(CompareIgnoringCase);

void CompareMixedWidths(benchmark::State& state)
{
    String a("Audio Track 12 - Vocals");
    String b(u"Audio Track 12 - Vocals");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compareAt(0, b));
}
BENCHMARK(CompareMixedWidths);

// One pass over neighbouring names, 63 or 1023 comparisons. The list is not reordered, so each
// iteration does the same work.
void NaturalSort(benchmark::State& state)
{
    const std::vector<String> names = trackNames(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        int32 order = 0;
        for (std::size_t i = 1; i < names.size(); ++i)
            order += names[i - 1].naturalCompare(names[i], true);
        benchmark::DoNotOptimize(order);
    }
}
BENCHMARK(NaturalSort)->Arg(64)->Arg(1024);

void WidenMacRoman(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The literal is split because a hex escape takes in all hex digits that follow: the `e`
        // would otherwise become part of `\x8E`.
        String s("Caf\x8E Cr\x8Fme Br\x9Bl\x8E"
                 "e - Take 12");
        benchmark::DoNotOptimize(s.toWideString(0));
    }
}
BENCHMARK(WidenMacRoman);

void NarrowToUtf8(benchmark::State& state)
{
    for (auto _ : state)
    {
        String s(u"\u65e5\u672c\u8a9e Track \u00e9t\u00e9 12");
        benchmark::DoNotOptimize(s.toMultiByte(65001));
    }
}
BENCHMARK(NarrowToUtf8);

void PrintAndScanNumbers(benchmark::State& state)
{
    // The string lives across iterations, so each print goes into a string that already held the
    // previous number.
    String s;
    int64 value = 0;
    for (auto _ : state)
    {
        s.printFloat(1234.5678);
        s.scanInt64(0, value, true);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(PrintAndScanNumbers);

} // namespace
