// What another client sends when we read the clipboard: its first answer,
// whole or the announcement of pieces (INCR), then the pieces, each of some
// format, as SelectionTransfer takes them. The first byte: bit 0 pieces,
// bits 1-2 the first answer's format (8, 16, 32, 0). Whole: the rest is the
// value. Pieces: four bytes of announced size, then per piece a format byte
// (its low two bits as above) and a 16-bit length before the bytes. The
// bound must hold, a failed transfer must keep nothing, and the text must
// be valid UTF-8 without a zero byte.
#include "platform/display/dropdata.h"
#include "platform/display/selectiontransfer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

constexpr size_t kBound = 1024;

int formatOf(uint8_t bits)
{
    static const int formats[] = {8, 16, 32, 0};
    return formats[bits & 3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    using Platform::SelectionTransfer;
    SelectionTransfer transfer(kBound);
    const bool pieces = data[0] & 1;
    const int firstFormat = formatOf(uint8_t(data[0] >> 1));
    size_t at = 1;
    if (!pieces)
        transfer.takeWhole(firstFormat, data + at, size - at);
    else
    {
        uint32_t announced = 0;
        for (int i = 0; i < 4 && at < size; ++i, ++at)
            announced |= uint32_t(data[at]) << (8 * i);
        transfer.takeAnnouncement(announced);
        while (at < size && transfer.getState() == SelectionTransfer::State::kIncremental)
        {
            const int format = formatOf(data[at++]);
            size_t length = 0;
            for (int i = 0; i < 2 && at < size; ++i, ++at)
                length |= size_t(data[at]) << (8 * i);
            if (length > size - at) length = size - at;
            transfer.takePiece(format, length ? data + at : nullptr, length);
            at += length;
        }
    }
    const std::string& received = transfer.getData();
    if (received.size() > kBound) __builtin_trap();
    if (transfer.getState() == SelectionTransfer::State::kFailed && !received.empty()) __builtin_trap();
    const std::string text = transfer.getText();
    if (text.find('\0') != std::string::npos) __builtin_trap();
    // Valid already: a second decoding changes nothing.
    if (Platform::DropData::readText(reinterpret_cast<const uint8_t*>(text.data()), text.size()) != text)
        __builtin_trap();
    if (text.size() > 3 * received.size()) __builtin_trap();
    return 0;
}
