// Seeds of the logical script harness: condition and action texts as the
// editor prints them, after the byte that chooses the reader.
#include "seeds/seeds.h"

#include "base/strings/vstring.h"
#include "midi/logical/logicalpreset.h"

#include <string>

namespace
{

// Stores logic texts as UTF-16, low byte first, after a byte that is 0 for conditions and 1 for
// actions. Condition texts are first read into a preset and printed back, so the seed has the
// printer's spelling; action texts are stored just as written here. An empty or null text leaves
// the kind byte alone.
Seeds::Bytes logicalScriptSeed(uint8_t kind, const Veltraxon::String& text)
{
    Seeds::Bytes bytes{kind};
    const char16* each = text.text16();
    for (int32 i = 0; each && each[i]; ++i)
    {
        bytes.push_back(static_cast<uint8_t>(each[i] & 0xFF));
        bytes.push_back(static_cast<uint8_t>(each[i] >> 8));
    }
    return bytes;
}

} // namespace

QUIVRA_SEEDS(logicalscript)
{
    std::vector<Seeds::Seed> seeds;
    const char16* const conditions[] = {
        u"( Value2 inside 60 64 AND Channel = 0 )",
        u"NOT ( Type = 144 OR Flag flagSet selected ) AND Name contains Bass",
        u"Position inside 0 1920 AND Length > 480 AND Value1 noteEqual 1",
        u"MediaType = MIDI OR ContainerType = Part",
        u"History = Eventcounter 3",
    };
    int index = 0;
    for (const char16* text : conditions)
    {
        logicalPreset* preset = new logicalPreset;
        // A text the reader turns down gives no seed and does not use up a number, so the names
        // count the accepted texts. The preset is released either way.
        if (preset->readConditions(text))
        {
            Veltraxon::String printed;
            preset->printConditions(printed, true);
            seeds.push_back({"conditions-" + std::to_string(index++), logicalScriptSeed(0, printed)});
        }
        preset->releaseRef();
    }
    const char16* const actions[] = {
        u"Value1 add 12 Value2 = 100",
        u"Value1 swap2",
        u"Flag setFlag muted",
        u"Name replaceSubString b c",
        u"Position add 1 Sec",
    };
    // Counting starts again, so the action seeds are named from actions-0 to actions-4.
    index = 0;
    for (const char16* text : actions)
        seeds.push_back({"actions-" + std::to_string(index++), logicalScriptSeed(1, Veltraxon::String(text))});
    return seeds;
}
