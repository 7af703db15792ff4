#pragma once
// Joins the bytes one source delivers, in whatever pieces they come, into
// whole messages:
//
// - a channel message without its status byte takes the last channel status
//   of the source (running status), also across deliveries;
// - a system exclusive message is gathered from F0 to F7 across pieces, up to
//   a cap; a longer one, or one that a status byte other than a real-time
//   byte cuts short, is dropped whole, so that outside input never grows the
//   buffer without end or hands on a torn dump;
// - real-time bytes (F8 to FF, such as the clock) pass on at once, also from
//   inside another message, without disturbing it;
// - system common messages (F1 quarter frame, F2, F3, F6) end running status.
//
// One assembler per source, used by one thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform::Midi
{

class MessageAssembler
{
public:
    static constexpr std::size_t kMaxSysex = 65536;

    explicit MessageAssembler(std::size_t maxSysex = kMaxSysex) : maxSysex(maxSysex) {}

    // Calls emit(const std::uint8_t* bytes, std::size_t length) for each
    // message the bytes complete, in order.
    template <class Emit>
    void feed(const std::uint8_t* bytes, std::size_t length, Emit&& emit)
    {
        for (std::size_t i = 0; i < length; ++i)
            take(bytes[i], emit);
    }

    // Forgets a message in progress and the running status.
    void reset()
    {
        sysex.clear();
        inSysex = overflow = false;
        status = 0;
        have = need = 0;
    }

    bool inSystemExclusive() const { return inSysex; }

private:
    static int dataLength(std::uint8_t status)
    {
        switch (status & 0xF0)
        {
        case 0xC0:
        case 0xD0:
            return 1;
        case 0xF0:
            return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2 : 0;
        default:
            return 2;
        }
    }

    template <class Emit>
    void take(std::uint8_t byte, Emit& emit)
    {
        if (byte >= 0xF8)
        {
            emit(&byte, 1);
            return;
        }
        if (byte == 0xF7)
        {
            if (inSysex && !overflow)
            {
                sysex.push_back(byte);
                emit(sysex.data(), sysex.size());
            }
            // Like every system common byte, it also ends running status.
            sysex.clear();
            inSysex = overflow = false;
            status = 0;
            have = 0;
            return;
        }
        if (byte & 0x80)
        {
            // Any other status byte ends a dump in progress: it is dropped.
            sysex.clear();
            inSysex = overflow = false;
            have = 0;
            if (byte == 0xF0)
            {
                status = 0;
                inSysex = true;
                sysex.push_back(byte);
                return;
            }
            if (byte == 0xF4 || byte == 0xF5)
            {
                status = 0;
                return;
            }
            status = byte;
            need = dataLength(byte);
            if (need == 0) // F6
            {
                emit(&byte, 1);
                status = 0;
            }
            return;
        }
        if (inSysex)
        {
            if (sysex.size() + 1 >= maxSysex)
                overflow = true;
            else if (!overflow)
                sysex.push_back(byte);
            return;
        }
        if (!status) return; // a data byte without a status
        data[have++] = byte;
        if (have < need) return;
        const std::uint8_t message[3] = {status, data[0], data[1]};
        emit(message, std::size_t(need) + 1);
        have = 0;
        if (status >= 0xF0) status = 0;
    }

    std::size_t maxSysex;
    std::vector<std::uint8_t> sysex;
    bool inSysex = false;
    bool overflow = false;
    std::uint8_t status = 0;
    std::uint8_t data[2] = {0, 0};
    int have = 0;
    int need = 0;
};

} // namespace Platform::Midi
