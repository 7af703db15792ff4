/*
 * Feeds MIDI bytes to the assembler in arbitrary pieces and compares the whole messages it hands
 * back. The assembler keeps a partial message and the running status between calls, so the cases
 * use a fresh one each, while the cap test carries one through on purpose.
 */
#include "platform/midi/midiassembler.h"

#include <gtest/gtest.h>

#include <vector>

using Platform::Midi::MessageAssembler;
using Bytes = std::vector<std::uint8_t>;

namespace
{

// Feeds the pieces in order and copies each message inside the callback. State left in the
// assembler carries over to the next call with it.
std::vector<Bytes> assemble(MessageAssembler& assembler, const std::vector<Bytes>& pieces)
{
    std::vector<Bytes> messages;
    for (const Bytes& piece : pieces)
        assembler.feed(piece.data(), piece.size(),
                       [&](const std::uint8_t* bytes, std::size_t length)
                       { messages.emplace_back(bytes, bytes + length); });
    return messages;
}

} // namespace

// A table of pieces and expected messages. In the running status case, 0x90 is sent once and then
// serves 60 100, 62 90 and 64 80.
TEST(MessageAssembler, JoinsPiecesIntoWholeMessages)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> pieces;
        std::vector<Bytes> messages;
    };
    const Case cases[] = {
        {"a dump in three pieces",
         {{0xF0, 0x7E}, {0x7F, 0x06}, {0x01, 0xF7}},
         {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}},
        {"a stray status drops the partial dump",
         {{0xF0, 0x43, 0x10}, {0x90, 60, 100}, {0x01, 0xF7}},
         {{0x90, 60, 100}}},
        {"a clock inside a dump passes and leaves it whole",
         {{0xF0, 0x01, 0xF8, 0x02, 0xF7}},
         {{0xF8}, {0xF0, 0x01, 0x02, 0xF7}}},
        {"running status across pieces",
         {{0x90, 60}, {100, 62, 90}, {64}, {80}},
         {{0x90, 60, 100}, {0x90, 62, 90}, {0x90, 64, 80}}},
        {"a clock inside a note", {{0xB0, 7, 0xF8, 100}}, {{0xF8}, {0xB0, 7, 100}}},
        {"one data byte messages", {{0xC0, 5, 6}, {0xD1, 40}}, {{0xC0, 5}, {0xC0, 6}, {0xD1, 40}}},
        {"quarter frames end running status",
         {{0xF1, 0x10, 0x20}, {0xF1, 0x31}},
         {{0xF1, 0x10}, {0xF1, 0x31}}},
        {"song position and tune request", {{0xF2, 1, 2, 0xF6}}, {{0xF2, 1, 2}, {0xF6}}},
        {"data without a status, undefined bytes, a stray end", {{60, 100, 0xF4, 1, 0xF7, 2}}, {}},
        {"a stray end stops running status", {{0x90, 60, 100, 0xF7, 62, 100}}, {{0x90, 60, 100}}},
        {"a new dump drops the old", {{0xF0, 1, 2, 0xF0, 3, 0xF7}}, {{0xF0, 3, 0xF7}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MessageAssembler assembler;
        EXPECT_EQ(assemble(assembler, c.pieces), c.messages);
    }
}

TEST(MessageAssembler, DropsADumpLongerThanItsCapAndGoesOn)
{
    MessageAssembler assembler(8);
    // Exactly eight bytes, start and end included, so it just meets the cap.
    const Bytes fits = {0xF0, 1, 2, 3, 4, 5, 6, 0xF7};
    Bytes tooLong = {0xF0};
    // The values 0 to 99 all stay below 0x80, so none of them is a status byte that would end the
    // dump early.
    for (int i = 0; i < 100; ++i)
        tooLong.push_back(std::uint8_t(i));
    tooLong.push_back(0xF7);
    EXPECT_EQ(assemble(assembler, {tooLong, {0x80, 60, 0}, fits}), (std::vector<Bytes>{{0x80, 60, 0}, fits}));
    EXPECT_FALSE(assembler.inSystemExclusive());
    // An endless dump never ends and never grows past the cap.
    assemble(assembler, {{0xF0}, Bytes(100000, 0x11)});
    EXPECT_TRUE(assembler.inSystemExclusive());
    assembler.reset();
    // After the reset neither the open dump nor a running status is left, so bare data bytes yield
    // nothing.
    EXPECT_EQ(assemble(assembler, {{60, 100}}), std::vector<Bytes>{});
}
