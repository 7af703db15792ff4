#pragma once
// An in-memory inner stream for the stream-on-stream tests: it records every
// read, write and seek that reaches it and can be told to deliver short reads,
// refuse part of a write or fail seeks.

#include "base/streams/fmemorystream.h"

#include <cstring>
#include <string>
#include <vector>

namespace StreamTesting
{

class RecordingStream : public FMemoryStream
{
public:
    struct Transfer
    {
        int64 position;
        int64 count;
        bool operator==(const Transfer& other) const = default;
    };

    RecordingStream() = default;
    explicit RecordingStream(const std::string& content)
    {
        FMemoryStream::writeRaw(content.data(), static_cast<int64>(content.size()));
        FMemoryStream::seek(0, 0);
    }

    int64 readRaw(void* buffer, int64 count) override
    {
        reads.push_back({FMemoryStream::tell(), count});
        if (maxRead > 0 && count > maxRead) count = maxRead;
        return FMemoryStream::readRaw(buffer, count);
    }

    int64 writeRaw(const void* buffer, int64 count) override
    {
        writes.push_back({FMemoryStream::tell(), count});
        if (maxWrite >= 0 && count > maxWrite) count = maxWrite;
        return FMemoryStream::writeRaw(buffer, count);
    }

    int64 seek(int64 position, int32 mode) override
    {
        ++seeks;
        if (failSeeks) return -1;
        return FMemoryStream::seek(position, mode);
    }

    void flush() override { ++flushes; }

    std::string content() const
    {
        return std::string(reinterpret_cast<const char*>(getData()), static_cast<size_t>(getSize()));
    }

    void clearRecord()
    {
        reads.clear();
        writes.clear();
        seeks = 0;
    }

    using FMemoryStream::seek;
    using FMemoryStream::tell;

    std::vector<Transfer> reads;
    std::vector<Transfer> writes;
    int32 seeks = 0;
    int32 flushes = 0;
    int64 maxRead = 0;   // above 0: no read delivers more
    int64 maxWrite = -1; // 0 or above: no write takes more
    bool failSeeks = false;
};

// `size` bytes that differ from their neighbours and repeat rarely.
inline std::string pattern(size_t size, unsigned seed = 7)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + seed + i / 251) & 0xFF);
    return text;
}

} // namespace StreamTesting
