// Seeds of the clipboard transfer harness: whole answers and transfers in
// pieces as xclip and our own serving side send them, behind the mode byte.
#include "seeds/seeds.h"

namespace
{

Seeds::Bytes whole(const std::string& text)
{
    Seeds::Bytes bytes{0}; // whole, format 8
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Pieces of 8-bit data after an announcement of `announced` bytes; an empty
// piece ends it.
Seeds::Bytes pieces(uint32_t announced, const std::vector<std::string>& parts)
{
    Seeds::Bytes bytes{1}; // pieces
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(announced >> (8 * i)));
    for (const std::string& part : parts)
    {
        bytes.push_back(0);
        bytes.push_back(uint8_t(part.size()));
        bytes.push_back(uint8_t(part.size() >> 8));
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

std::vector<Seeds::Seed> clipboardSeeds()
{
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC";
    return {
        {"whole", whole(text)},
        {"whole_invalid", whole("ok\xFF\xC3"
                                "A")},
        // xclip announces nothing, our own side the whole size.
        {"pieces_unannounced", pieces(0, {"Gr\xC3",
                                          "\xBC\xC3\x9F"
                                          "e ",
                                          "\xE2\x82\xAC", ""})},
        {"pieces_announced", pieces(uint32_t(text.size()), {text, ""})},
        {"pieces_past_the_bound", pieces(0, {std::string(700, 'a'), std::string(400, 'b'), ""})},
    };
}

Seeds::Registration registration("clipboardtransfer", clipboardSeeds);

} // namespace
