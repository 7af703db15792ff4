#pragma once
// FStreamProxy, a window on another stream.
//
// The window shows the inner stream's bytes from `start` on, limited to
// `length` bytes when that is above 0 and open-ended otherwise, as a stream
// whose positions start at 0. It keeps its own position (`current`, an offset
// in the inner stream) and seeks the inner stream there before every transfer,
// taking the inner position back afterwards; seeks of the window only move
// `current`. So several windows and the inner stream's owner can share one
// inner stream, as long as they take turns. The inner stream is neither owned
// nor retained: its owner keeps it alive while the window lives.
//
// Seeks are clamped into the window, and transfers never cross its end.

#include "base/streams/fstream.h"

class FStreamProxy : public FStream
{
    CM_DECLARE_CLASS(FStreamProxy, FStream)

    // Takes over the inner stream's file type and byte order. `flag` is kept
    // for the creator; the window does not use it.
    FStreamProxy(FStream* inner = nullptr, int64 start = 0, int64 length = 0, bool flag = false);
    // A window on the same inner stream with the same start, position and length.
    FStreamProxy(const FStreamProxy& other) = default;
    FStreamProxy& operator=(const FStreamProxy&) = delete;

    void rewind() override { current = start; }
    // Flushes the inner stream.
    void flush() override;

    // Bytes moved; 0 at the end of a limited window; -1 without an inner
    // stream, beyond the window's end, or when the inner stream cannot be
    // positioned.
    int64 readRaw(void* buffer, int64 count) override;
    int64 writeRaw(const void* buffer, int64 count) override;
    // The new window position, clamped into the window; -1 without an inner stream.
    int64 seek(int64 position, int32 mode) override;
    // -1 without an inner stream.
    int64 tell() override;

    using FStream::seek;
    using FStream::tell;

    FStream* getStream() const { return inner; }
    int64 getStart() const { return start; }
    // 0 or below: open-ended.
    int64 getLength() const { return length; }
    bool getFlag() const { return flag; }

protected:
    FStream* inner;

private:
    // Limits `count` to the window; negative beyond its end.
    int64 limit(int64 count) const;

    int64 start;
    int64 current;
    int64 length;
    bool flag;
};
