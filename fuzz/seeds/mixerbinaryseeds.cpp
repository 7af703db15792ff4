// Seeds of the binary mixer harnesses: the chunked form and the older form as
// the tests' writer builds them, and the older form's IO block on its own.
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "tessel/tests/audio/support/legacymixerwriter.h"
#include "tessel/tests/audio/support/qebchannelrecords.h"

#include <vector>

namespace
{

using namespace legacymixerwriter;

// The byte order is set before anything is written, since it governs how the words that follow are
// laid down. A later call would leave the image in mixed order.
Seeds::Bytes chunkedSeed(const ChunkedImage& image, uint16 order)
{
    Writer writer;
    writer.getStream().setByteOrder(order);
    writeChunked(writer, image);
    return Seeds::contentOf(writer.getStream());
}

// Counterpart of chunkedSeed for the older form, with the same need to set the order first. The
// image decides which sections are written.
Seeds::Bytes legacySeed(const LegacyImage& image, uint16 order)
{
    Writer writer;
    writer.getStream().setByteOrder(order);
    writer.legacy(image);
    return Seeds::contentOf(writer.getStream());
}

// The state is a predictable pattern, so equal arguments give equal seeds: 4 bytes are 0, 7, 14,
// 21. With stateBytes 0 the state stays empty.
Plugin seedPlugin(int32 slot, const char* identifier, size_t stateBytes)
{
    Plugin plugin;
    plugin.slot = slot;
    plugin.identifier = identifier;
    for (size_t i = 0; i < stateBytes; ++i)
        plugin.state.push_back(static_cast<uint8>(i * 7));
    return plugin;
}

// Returns a fresh block by value, so the callers below can alter their copy without affecting
// other seeds.
IOBlock seedIOBlock()
{
    IOBlock io;
    io.deviceName = "Seed Device";
    io.inputs = {{0, 1, "In 1"}, {0, 1, "In 2"}, {0, 1, "In 3"}, {0, 0, "In 4"}};
    io.outputs = {{1, 1, "Out 1"}, {1, 1, "Out 2"}};
    io.assignments = {2, 4};
    return io;
}

// Every section of the newest older form, with something in each.
LegacyImage fullLegacyImage()
{
    // The version isn't set here, so it keeps the default of LegacyImage. Optional sections take
    // two steps: the with flag and the content that belongs to it.
    LegacyImage image;
    image.fxReturns = {seedPlugin(0, "Missing Reverb", 12), seedPlugin(1, "Error", 0)};
    image.fxLevels = {100, 200};
    image.masterInserts = {seedPlugin(0, "Missing Limiter", 8)};
    Instrument instrument;
    instrument.plugin = seedPlugin(0, "Missing Synth", 16);
    instrument.name = "Synth";
    instrument.outputs = 2;
    image.instrumentNames = 1;
    image.instruments = {instrument};
    image.masterDb = -3.0f;
    image.levels = {1, 2, 3, 4};
    image.withIO = true;
    image.io = seedIOBlock();
    image.withSurround = true;
    // 0x3F sets the six lowest bits, so six speaker flags are on.
    image.surround.speakerFlags = 0x3F;
    image.withSkipped = true;
    image.skipped = {1, 2};
    image.withGroups = true;
    image.groups = {{"Group", {0x00010000, 0x00410000}, {1025}}};
    image.withSkippedPlugins = true;
    image.skippedPlugins = {{seedPlugin(2, "Skipped", 4)}};
    return image;
}

} // namespace

QUIVRA_SEEDS(mixerbinary)
{
    std::vector<Seeds::Seed> seeds;
    // Both byte order settings are run through each chunked version and the full older form. The
    // suffix keeps the seed names distinct.
    for (uint16 order = 0; order < 2; ++order)
    {
        const std::string suffix = order == 0 ? "-order0" : "-order1";
        for (int32 version = QEBMixerDevice::kChunkedFirst; version <= QEBMixerDevice::kChunkedLast;
             ++version)
        {
            ChunkedImage image;
            image.version = version;
            // The effects count starts at this version: 0x60000005 gets 0, 0x60000006 gets 3.
            image.externalEffects = version >= 0x60000006 ? 3 : 0;
            // The number in the name is the distance from the chunked base, not the full version.
            seeds.push_back({"chunked-" + std::to_string(version - QEBMixerDevice::kChunkedBase) + suffix,
                             chunkedSeed(image, order)});
        }
        seeds.push_back({"legacy-full" + suffix, legacySeed(fullLegacyImage(), order)});
    }
    // The oldest form: the first word is the number of effect returns.
    LegacyImage oldest;
    oldest.version = 0;
    // Three returns make the first word 3. Their state sizes differ (4, 0 and 2 bytes), so the
    // records aren't all of one length.
    oldest.fxReturns = {seedPlugin(0, "A", 4), seedPlugin(1, "B", 0), seedPlugin(2, "C", 2)};
    seeds.push_back({"legacy-oldest", legacySeed(oldest, 0)});
    // Each older version with its default sections.
    for (int32 version = QEBMixerDevice::kLegacyBase + 1; version <= QEBMixerDevice::kLegacyLast; ++version)
    {
        LegacyImage image;
        image.version = version;
        image.fxReturns = {seedPlugin(0, "Missing Fx", 4)};
        image.withIO = true;
        image.io = seedIOBlock();
        seeds.push_back(
            {"legacy-" + std::to_string(version - QEBMixerDevice::kLegacyBase), legacySeed(image, 0)});
    }
    // The instruments without their marker.
    LegacyImage unmarked = fullLegacyImage();
    // The one difference from the full older image in order 0, so comparing the two seeds shows
    // what the marker adds.
    unmarked.markedInstruments = false;
    seeds.push_back({"legacy-unmarked-instruments", legacySeed(unmarked, 0)});
    // A channel's own binary forms, which the harness reads into channels.
    for (uint32 version : {0x60000003u, 0x60000009u})
    {
        // The name below is chosen by a test for the first version alone. Another version added to
        // the list would be named "channel-version-9" too, unless that test is extended.
        qebchannelrecords::Generation2 record;
        record.version = version;
        seeds.push_back({version == 0x60000003u ? "channel-version-3" : "channel-version-9",
                         qebchannelrecords::writeGeneration2(record)});
    }
    seeds.push_back({"channel-first-generation-12-sends", qebchannelrecords::writeGeneration1(12, 5, 6)});
    return seeds;
}

QUIVRA_SEEDS(mixerbinaryio)
{
    // Each variant starts from a new seedIOBlock and departs from it in one respect, so a failing
    // seed points to its cause.
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"io-block", seedIOBlock().bytes()});
    IOBlock claimsMore = seedIOBlock();
    // The claimed counts are set apart from the lists, which still hold four inputs and two
    // outputs. 0x7FFFFFFF is the largest signed 32-bit value, so multiplying it by a record size
    // above one leaves that range.
    claimsMore.claimedInputs = 1000;
    claimsMore.claimedOutputs = 0x7FFFFFFF;
    seeds.push_back({"claims-more-records", claimsMore.bytes()});
    IOBlock cut = seedIOBlock();
    // Whether 170 falls inside a record depends on the field sizes and on the entries in
    // seedIOBlock. Check it again when either changes.
    cut.cutTo = 170;
    seeds.push_back({"cut-inside-a-record", cut.bytes()});
    IOBlock longNames = seedIOBlock();
    longNames.deviceName = std::string(200, 'D');
    // Replaces the four inputs with two: a 40-character name, then a short one, so there is still
    // a record to read after the long name.
    longNames.inputs = {{0, 1, std::string(40, 'N')}, {0, 1, "pair"}};
    seeds.push_back({"names-beyond-their-fields", longNames.bytes()});
    IOBlock mismatched = seedIOBlock();
    // Changes the second input alone; its neighbours keep their direction.
    mismatched.inputs[1].direction = 1;
    seeds.push_back({"direction-mismatch", mismatched.bytes()});
    return seeds;
}
