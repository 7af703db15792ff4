// Seeds of the device message harness: the messages our creators build for
// sending, alone and as runs a device would send.
#include "seeds/seeds.h"

#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"

namespace
{

using namespace Midi::Message;

// Builds one message from a creator, sets values by tag and copies out its bytes. If the creator
// makes no message the result is empty, and a tag it does not know is skipped.
Seeds::Bytes midiMessageSeedBytes(Creator& creator, std::initializer_list<std::pair<int32, int32>> values)
{
    Seeds::Bytes bytes;
    IdentifiedInstance* message = creator.createInstance(true);
    if (!message)
        return bytes;
    for (const auto& [tag, number] : values)
        if (Value* value = creator.findValueByTag(tag))
            value->setValue(*message, number);
    // The checksum depends on the data bytes, so it is applied only after all values are set.
    if (creator.getChecksum())
        creator.getChecksum()->apply(*message);
    for (uint32 i = 0; i < message->getSize(); ++i)
        bytes.push_back(message->getByte(i));
    message->release();
    return bytes;
}

} // namespace

QUIVRA_SEEDS(midimessages)
{
    auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
    auto* amount = new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 2);
    // Each pair is a value and a mask of its fixed bits. Mask 0xF0 leaves the low four bits for
    // the channel, 0xFF fixes the whole byte, and 0x80 leaves seven bits for data.
    const TemplateByte coarsePairs[] = {{0xB0, 0xF0}, {0x07, 0xFF}, {0x00, 0x80}};
    // 0x27 is 0x07 + 32, the controller that carries the fine part of controller 7.
    const TemplateByte finePairs[] = {{0xB0, 0xF0}, {0x27, 0xFF}, {0x00, 0x80}};
    auto* coarse = new SimpleCreator(coarsePairs, 3);
    auto* fine = new SimpleCreator(finePairs, 3);
    // Both creators share the same two value objects, so one set of tags serves both.
    for (SimpleCreator* part : {coarse, fine})
    {
        part->addValue(channel, -1);
        part->addValue(amount, -1);
    }
    auto* pair = new CombinedCreator(0, coarse, fine);
    auto* roland = new RolandChecksum;
    // 14 bits split into seven-bit halves: 0x1234 becomes 0x24 and 0x34.
    auto* data = new SimpleValue(14, 7, kDataValueType, kNoTag, 5, 6);
    const TemplateByte dumpPairs[] = {{0xF0, 0xFF}, {0x41, 0xFF}, {0x10, 0xFF}, {0x42, 0xFF},
                                      {0x12, 0xFF}, {0x00, 0x80}, {0x00, 0x80}, {0x00, 0x80}, {0xF7, 0xFF}};
    auto* dump = new SimpleCreator(dumpPairs, 9, roland);
    dump->addValue(data, -1);
    Seeds::Bytes run = midiMessageSeedBytes(*coarse, {{kChannelTag, 2}, {kControlValue7Tag, 100}});
    const Seeds::Bytes fineBytes = midiMessageSeedBytes(*fine, {{kChannelTag, 2}, {kControlValue7Tag, 16}});
    run.insert(run.end(), fineBytes.begin(), fineBytes.end());
    std::vector<Seeds::Seed> seeds = {
        {"volume", midiMessageSeedBytes(*coarse, {{kChannelTag, 3}, {kControlValue7Tag, 64}})},
        {"pair", midiMessageSeedBytes(*pair, {{kChannelTag, 1}})},
        {"coarse-fine-run", run},
        {"roland-dump", midiMessageSeedBytes(*dump, {{kNoTag, 0x1234}})},
    };
    // Creators are released before the values and checksum they use. The list type is spelled out
    // because the pointers have different classes.
    for (CmObject* object : std::initializer_list<CmObject*>{pair, coarse, fine, dump, roland, data, channel, amount})
        object->release();
    return seeds;
}
