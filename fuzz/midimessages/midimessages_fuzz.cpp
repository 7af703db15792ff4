// Bytes a device definition meets: an identified message turned into engine
// events, and incoming bytes recognised by simple and combined creators with
// a Roland checksum. Every event must come from the message's own bytes, and
// every recognised message must lie inside the source.
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/pmidistring.h"

#include <cstdlib>

namespace
{

using namespace Midi::Message;

// Calls abort directly, so a failed check ends the process even in a build where assert is
// compiled out.
void midiMessagesCheck(bool holds)
{
    if (!holds)
        std::abort();
}

// Searches the source twice: once for all matches together, then for each match by its index. Both
// searches must agree, so match i of the list has to compare equal to what findInstance returns
// for i. The caller owns every instance from either search.
void midiMessagesRecognise(Creator& creator, const Instance& source)
{
    std::vector<IdentifiedInstance*> found;
    creator.findAllInstances(source, found);
    // Bounds the repeated searches: with 100 matches, 64 are looked up again and the other 36 are
    // only released below.
    for (size_t i = 0; i < found.size() && i < 64; ++i)
    {
        IdentifiedInstance* message = found[i];
        midiMessagesCheck(message->getSize() <= source.getSize());
        for (int32 v = 0; v < message->countValues(); ++v)
        {
            // The number itself is not checked; the call is there to make each value read its
            // bytes from the message.
            int32 number = 0;
            message->getValueAt(v)->getValue(*message, number);
        }
        IdentifiedInstance* again = creator.findInstance(source, static_cast<int32>(i));
        midiMessagesCheck(again != nullptr && again->compare(message) == 0);
        again->release();
    }
    for (IdentifiedInstance* message : found)
        message->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Limits the input to 16384 bytes, which bounds the searching and keeps the 32-bit casts
    // exact.
    if (size > 1 << 14)
        return 0;
    const BufferImp source(data, static_cast<uint32>(size));

    const TemplateByte anything[] = {{0x00, 0x00}};
    auto* plain = new SimpleCreator(anything, 1);
    auto* message = new SimpleIdentifiedInstance;
    // The message is assigned straight from the source rather than searched for, so conversion
    // runs on whatever bytes came in.
    message->assign(plain, source, 0, -1);
    if (PMidiString* string = convertToMidiString({message}, 1.0))
    {
        for (int32 i = 0; i < string->countEvents(); ++i)
            midiMessagesCheck(string->getEventAt(i) != nullptr);
        string->release();
    }
    message->release();

    auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
    auto* amount = new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 2);
    // Each pair is a byte and the mask it is compared under. B3 07 64 fits: B3 & F0 is B0, 07
    // matches exactly, and 64 & 80 is 0.
    const TemplateByte volumePairs[] = {{0xB0, 0xF0}, {0x07, 0xFF}, {0x00, 0x80}};
    const TemplateByte finePairs[] = {{0xB0, 0xF0}, {0x27, 0xFF}, {0x00, 0x80}};
    auto* coarse = new SimpleCreator(volumePairs, 3);
    auto* fine = new SimpleCreator(finePairs, 3);
    for (SimpleCreator* part : {coarse, fine})
    {
        // Both creators share the same two value objects, so the local references are kept until
        // the creators are done.
        part->addValue(channel, -1);
        part->addValue(amount, -1);
    }
    auto* roland = new RolandChecksum;
    const TemplateByte dumpPairs[] = {{0xF0, 0xFF}, {0x41, 0xFF}, {0x10, 0xFF}, {0x42, 0xFF},
                                      {0x12, 0xFF}, {0x00, 0x80}, {0x00, 0x80}, {0xF7, 0xFF}};
    auto* dump = new SimpleCreator(dumpPairs, 8, roland);
    midiMessagesRecognise(*coarse, source);
    midiMessagesRecognise(*dump, source);
    // Also runs the checksum over the raw input, which need not have matched the dump template.
    roland->verify(source);
    for (uint32 type : {0u, 1u, 2u, 4u, 9u})
    {
        // Every pass combines the same coarse and fine creators, so they must outlive the loop
        // while each pair is released within it.
        auto* pair = new CombinedCreator(type, coarse, fine);
        midiMessagesRecognise(*pair, source);
        pair->release();
    }
    dump->release();
    roland->release();
    coarse->release();
    fine->release();
    channel->release();
    amount->release();
    plain->release();
    return 0;
}
