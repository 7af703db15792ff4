// MIDI bytes as a source delivers them, in pieces of any size: the assembler
// that joins them into whole messages. The first byte picks the piece size,
// so that dumps and running status cross pieces. Every message must be whole:
// a status byte with its data bytes, or a dump from F0 to F7 within the cap.
#include "platform/midi/midiassembler.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

void check(bool holds)
{
    if (!holds) std::abort();
}

constexpr std::size_t kCap = 512;

std::size_t dataBytes(std::uint8_t status)
{
    if (status >= 0xF8 || status == 0xF6) return 0;
    if (status == 0xF1 || status == 0xF3) return 1;
    if (status == 0xF2) return 2;
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

void checkMessage(const std::uint8_t* bytes, std::size_t length)
{
    check(bytes && length >= 1);
    check(bytes[0] & 0x80);
    if (bytes[0] == 0xF0)
    {
        check(length >= 2 && length <= kCap && bytes[length - 1] == 0xF7);
        for (std::size_t i = 1; i + 1 < length; ++i)
            check(bytes[i] < 0x80);
        return;
    }
    check(bytes[0] != 0xF7 && bytes[0] != 0xF4 && bytes[0] != 0xF5);
    check(length == dataBytes(bytes[0]) + 1);
    for (std::size_t i = 1; i < length; ++i)
        check(bytes[i] < 0x80);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20) return 0;
    const std::size_t piece = std::size_t(data[0] % 16) + 1;
    Platform::Midi::MessageAssembler assembler(kCap);
    for (std::size_t at = 1; at < size; at += piece)
    {
        // A copy of exactly the piece, so that reading past it is caught.
        const std::vector<std::uint8_t> bytes(data + at, data + std::min(size, at + piece));
        assembler.feed(bytes.data(), bytes.size(), checkMessage);
    }
    return 0;
}
