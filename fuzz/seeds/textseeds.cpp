// Seeds of the code page harness: the code page's number, then a text our own
// encoder wrote in it (names with the letters each code page holds).
#include "seeds/seeds.h"

#include "platform/text/textcodec.h"

namespace
{

struct Sample
{
    uint8_t which;
    const char* name;
    const char16_t* text;
};

constexpr Sample kSamples[] = {
    {0, "macroman", u"Caf\u00e9 \u00c5ngstr\u00f6m \u2122 \u00df \u201cquoted\u201d"},
    {1, "shiftjis", u"\u30c6\u30b9\u30c8 \u6f22\u5b57 \u304b\u309a abc \uff71"},
    {2, "windowslatin1", u"Na\u00efve \u20ac 5 \u2013 \u0152uvre \u00fe"},
    {3, "maccentraleurope", u"\u0158\u00edzen\u00ed \u0141\u00f3d\u017a \u0151"},
    {4, "utf8", u"Gr\u00fc\u00dfe \u4e2d\u6587 \U0001F3B5 \u00e9"},
    {5, "ascii", u"Audio 01 - Take 3"},
};

} // namespace

QUIVRA_SEEDS(codepagetext)
{
    std::vector<Seeds::Seed> seeds;
    for (const Sample& sample : kSamples)
    {
        const std::u16string text(sample.text);
        std::string bytes;
        if (!Platform::encodeText(static_cast<Platform::TextEncoding>(sample.which), text.data(), text.size(),
                                  bytes))
            continue;
        Seeds::Bytes seed{sample.which};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back({sample.name, seed});
    }
    return seeds;
}

// A Shift-JIS X0213 text ending in a kana the encoder held back for a
// combining mark: it was dropped from the encoded text.
QUIVRA_REGRESSIONS(codepagetext)
{
    return {{"held-back-kana", Seeds::Bytes{1, 'a', 0x82, 0xa9}}};
}
