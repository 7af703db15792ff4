#pragma once
// FStreamCounter stores nothing: it only counts what is written to it, so that
// a compressed size can be measured without keeping the bytes.

#include "base/streams/fstream.h"

class FStreamCounter : public FStream
{
    CM_DECLARE_CLASS_NO_RECORD(FStreamCounter, FStream)

    FStreamCounter() = default;

    // Virtual operations in slot order.
    int64 tell() override { return position; }
    // Mode 0 sets the position, 1 adds to it, 2 sets it to the size minus
    // `offset`; other modes answer -1. A negative position becomes 0, one
    // beyond the size raises the size.
    int64 seek(int64 offset, int32 mode) override;
    // Nothing to read: always 0.
    int64 readRaw(void* buffer, int64 count) override;
    // Takes every byte: answers `count`.
    int64 writeRaw(const void* buffer, int64 count) override;
    // Both size and position back to 0.
    void rewind() override;

    using FStream::seek;
    using FStream::tell;

    // The largest position reached.
    int64 getSize() const { return size; }

private:
    int64 size = 0;
    int64 position = 0;
};
