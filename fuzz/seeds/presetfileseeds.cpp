// Seeds of the preset file harness: presets as the preset writer makes them,
// with and without controller state and meta information, and one program.
#include "seeds/seeds.h"

#include "audio/plugins/interface/qebpluginhelpers.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "base/streams/fmemorystream.h"

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Supplies fixed bytes as component state. sizeof includes the terminating zero, so 16 bytes are
// written.
class SeedEffect : public AudioEffect
{
public:
    tresult saveState(IBStream* stream) override
    {
        const char state[] = "component state";
        return stream->write(state, sizeof(state), nullptr);
    }
};

// The same for the controller: 11 bytes with the terminating zero.
class SeedController : public EditController
{
public:
    tresult saveControllerState(IBStream* stream) override
    {
        const char state[] = "controller";
        return stream->write(state, sizeof(state), nullptr);
    }
};

// The controller object is created in either case, and null is passed when its state should stay
// out, so both releases below are unconditional.
Seeds::Bytes preset(bool controller, const char8* meta)
{
    FMemoryStream stream;
    auto* effect = new SeedEffect;
    auto* edit = new SeedController;
    PresetFile::writePresetFile(&stream, FUID(1, 2, 3, 4), effect, controller ? edit : nullptr, meta);
    edit->release();
    effect->release();
    return Seeds::contentOf(stream);
}

Seeds::Bytes program()
{
    FMemoryStream stream;
    FMemoryStream source;
    // 12 is the length of the text without its terminator, unlike the states above.
    source.write("program data", 12, nullptr);
    // Back to the start, or the preset file would copy from the end of the source.
    source.seek(0, 0, nullptr);
    {
        PresetFile file(&stream);
        // The order matters: the class identifier is set before the header is written, and the
        // chunk directory follows the data it lists.
        file.setClassID(FUID(1, 2, 3, 4));
        file.writeFileHeader();
        file.putProgramDataFromStream(&source, 7);
        file.writeChunkDirectory();
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(presetfile)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"component", preset(false, nullptr)});
    seeds.push_back({"component-controller", preset(true, nullptr)});
    seeds.push_back({"with-meta", preset(true, "<MetaInfo><Attr id=\"x\"/></MetaInfo>")});
    seeds.push_back({"program", program()});
    return seeds;
}
