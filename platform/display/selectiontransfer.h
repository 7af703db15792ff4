#pragma once
// The receiving side of one X selection transfer, without the server: the
// bytes the owner sends as they arrive, checked as they come. An owner
// answers with the whole value in one property, or announces an incremental
// transfer (type INCR, a size it expects to send at least) and then sends
// pieces, each a new value of the property, ending with an empty one (ICCCM
// 2.7.2). Only 8-bit data is taken; a transfer that would pass the bound, or
// a piece of another format, fails it for good, so another program cannot
// make us hold more than the bound.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform
{

class SelectionTransfer
{
public:
    enum class State
    {
        kWaiting,     // nothing came yet
        kIncremental, // the pieces are coming
        kDone,
        kFailed,
    };

    explicit SelectionTransfer(size_t maxBytes) : maxBytes(maxBytes) {}

    // The owner's first answer: the whole value (`format` 8), or the
    // announcement of pieces with the size the owner gave.
    State takeWhole(int format, const uint8_t* data, size_t size);
    State takeAnnouncement(uint64_t announcedSize);
    // One piece; an empty one ends the transfer.
    State takePiece(int format, const uint8_t* data, size_t size);
    // Gives up (the owner stopped answering).
    void fail() { state = State::kFailed; }

    State getState() const { return state; }
    // The bytes received; complete once the state is kDone.
    const std::string& getData() const { return data; }
    // The data as text: up to its first zero byte, every invalid UTF-8
    // sequence replaced by U+FFFD.
    std::string getText() const;

private:
    State failWith();

    size_t maxBytes;
    State state = State::kWaiting;
    std::string data;
};

} // namespace Platform
