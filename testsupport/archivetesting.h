#pragma once
// Helpers of the binary archive tests: test classes that count how many of
// their objects live, so that a test shows the archive neither leaks nor frees
// twice, archive bytes built by hand, little-endian, and stored names damaged
// in written bytes. The bytes come from and go to the framework's memory
// stream.

#include "base/object/ftypes.h"
#include "base/streams/fmemorystream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ArchiveTesting
{

using Bytes = std::vector<uint8>;

// Objects of counted test classes alive in this program; a test compares the
// count before and after, never with an absolute value.
inline int32 liveObjects = 0;

// A base of test classes that keeps `liveObjects`.
struct Counted
{
    Counted() { ++liveObjects; }
    Counted(const Counted&) { ++liveObjects; }
    ~Counted() { --liveObjects; }
};

struct ByteWriter
{
    ByteWriter& i16(int32 value)
    {
        bytes.push_back(static_cast<uint8>(value));
        bytes.push_back(static_cast<uint8>(value >> 8));
        return *this;
    }
    ByteWriter& i32(int64 value)
    {
        for (int32 shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8>(value >> shift));
        return *this;
    }
    // The length with the zero byte, the text, the zero.
    ByteWriter& name(const char* text)
    {
        const size_t length = std::strlen(text) + 1;
        i32(static_cast<int32>(length));
        bytes.insert(bytes.end(), text, text + length);
        return *this;
    }
    ByteWriter& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Bytes bytes;
};

inline Bytes contentOf(FMemoryStream& stream)
{
    const auto* data = static_cast<const uint8*>(stream.getData());
    return data ? Bytes(data, data + stream.getSize()) : Bytes();
}

// The `nth` stored name `name` (a count, the text, its zero) given a count
// that runs far past its record, as a damaged path record holds it; the count
// stands before the text whether it also counts a byte order mark or not.
// False when there is no such name.
inline bool damageNameCount(Bytes& bytes, const std::string& name, int32 nth = 0)
{
    Bytes text(name.begin(), name.end());
    text.push_back(0);
    auto at = bytes.begin();
    for (int32 i = 0;; ++i, ++at)
    {
        at = std::search(at, bytes.end(), text.begin(), text.end());
        if (at == bytes.end() || at - bytes.begin() < 4) return false;
        if (i == nth) break;
    }
    const uint32 beyond = 0x00100000;
    for (int32 i = 0; i < 4; ++i)
        at[i - 4] = static_cast<uint8>(beyond >> (8 * i));
    return true;
}

} // namespace ArchiveTesting
