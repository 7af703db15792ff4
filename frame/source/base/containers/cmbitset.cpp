#include "base/containers/cmbitset.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/memory/buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

CM_IMPLEMENT_CLASS(CmBitSet, CmObject, 0);

namespace
{

constexpr int32 kBitsPerWord = 32;

int32 wordsFor(int32 bits)
{
    return bits / kBitsPerWord + (bits % kBitsPerWord != 0 ? 1 : 0);
}

uint32 maskOf(int32 index)
{
    return uint32(1) << (index % kBitsPerWord);
}

// The bits of word `w` that lie below `size`.
uint32 usedBits(int32 w, int32 size)
{
    int32 below = size - w * kBitsPerWord;
    return below >= kBitsPerWord ? 0xFFFFFFFFu : (uint32(1) << below) - 1;
}

} // namespace

CmBitSet::CmBitSet(int32 size)
{
    setSize(size);
}

CmBitSet::CmBitSet(const CmBitSet& other) : CmObject(other)
{
    if (other.wordCount > 0 && setSize(other.bitCount))
        std::memcpy(words, other.words, static_cast<std::size_t>(wordCount) * sizeof(uint32));
}

CmBitSet& CmBitSet::operator=(const CmBitSet& other)
{
    if (&other == this) return *this;
    if (wordCount != other.wordCount)
    {
        setSize(0);
        if (!setSize(other.bitCount)) return *this;
    }
    // Same word count: the size is taken over directly, so no bit sends a notice.
    bitCount = other.bitCount;
    if (wordCount > 0) std::memcpy(words, other.words, static_cast<std::size_t>(wordCount) * sizeof(uint32));
    return *this;
}

CmBitSet::~CmBitSet()
{
    delete[] words;
}

bool CmBitSet::getBit(int32 index) const
{
    if (index < 0 || index >= bitCount || !words) return false;
    return (words[index / kBitsPerWord] & maskOf(index)) != 0;
}

void CmBitSet::setBit(int32 index)
{
    if (index < 0) return;
    if (index >= bitCount && (index == 0x7FFFFFFF || !setSize(index + 1))) return;
    words[index / kBitsPerWord] |= maskOf(index);
    changed(1);
}

void CmBitSet::clearBit(int32 index)
{
    if (index < 0) return;
    if (index >= bitCount && (index == 0x7FFFFFFF || !setSize(index + 1))) return;
    words[index / kBitsPerWord] &= ~maskOf(index);
    changed(1);
}

void CmBitSet::toggleBit(int32 index)
{
    if (index < 0) return;
    if (index < bitCount && getBit(index))
        words[index / kBitsPerWord] &= ~maskOf(index);
    else
    {
        if (index >= bitCount && (index == 0x7FFFFFFF || !setSize(index + 1))) return;
        words[index / kBitsPerWord] |= maskOf(index);
    }
    changed(1);
}

void CmBitSet::clearAll()
{
    if (words) std::memset(words, 0, static_cast<std::size_t>(wordCount) * sizeof(uint32));
    changed(1);
}

void CmBitSet::setAll()
{
    if (words) std::memset(words, 0xFF, static_cast<std::size_t>(wordCount) * sizeof(uint32));
}

bool CmBitSet::setSize(int32 size)
{
    if (size < 0) return false;
    if (size == 0)
    {
        delete[] words;
        words = nullptr;
        bitCount = 0;
        wordCount = 0;
        return true;
    }
    int32 count = wordsFor(size);
    if (count == wordCount)
    {
        // Each dropped bit is a change a selection view must see.
        for (int32 i = size; i < bitCount; ++i)
            clearBit(i);
        bitCount = size;
        return true;
    }
    auto* fresh = new (std::nothrow) uint32[static_cast<std::size_t>(count)]();
    if (!fresh) return false;
    if (words)
        std::memcpy(fresh, words, static_cast<std::size_t>(std::min(count, wordCount)) * sizeof(uint32));
    delete[] words;
    words = fresh;
    bitCount = size;
    wordCount = count;
    return true;
}

bool CmBitSet::isEmpty() const
{
    return firstSet() == -2;
}

int32 CmBitSet::countSet(int32 count) const
{
    if (count == -1) count = bitCount;
    count = std::min(count, bitCount);
    if (count < 1 || !words) return 0;
    int32 total = 0;
    for (int32 w = 0, last = wordsFor(count); w < last; ++w)
        total += std::popcount(words[w] & usedBits(w, count));
    return total;
}

int32 CmBitSet::firstSet() const
{
    for (int32 w = 0; w < wordCount; ++w)
    {
        uint32 bits = words[w] & usedBits(w, bitCount);
        if (bits) return w * kBitsPerWord + std::countr_zero(bits);
    }
    return -2;
}

int32 CmBitSet::lastSet() const
{
    for (int32 w = wordCount - 1; w >= 0; --w)
    {
        uint32 bits = words[w] & usedBits(w, bitCount);
        if (bits) return w * kBitsPerWord + 31 - std::countl_zero(bits);
    }
    return -2;
}

int32 CmBitSet::firstClear() const
{
    if (isEmpty()) return bitCount == 0 ? -2 : 0;
    for (int32 w = 0; w < wordCount; ++w)
    {
        uint32 clear = ~words[w] & usedBits(w, bitCount);
        if (clear) return w * kBitsPerWord + std::countr_zero(clear);
    }
    return -1;
}

bool CmBitSet::differs(const CmBitSet& other) const
{
    if (bitCount != other.bitCount) return true;
    if (wordCount == 0) return false;
    return std::memcmp(words, other.words, static_cast<std::size_t>(wordCount) * sizeof(uint32)) != 0;
}

bool CmBitSet::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(bitCount)) return false;
    if (bitCount < 1) return true;
    // The words go in the processor's own order, whatever the stream's setting.
    uint16 order = stream->getByteOrder();
    stream->setByteOrder(0);
    bool ok = stream->writeInt32uArray(words, wordCount);
    stream->setByteOrder(order);
    return ok;
}

bool CmBitSet::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 stored = 0;
    if (!stream || !stream->readInt32(stored) || stored < 0) return false;
    if (stored == 0) return setSize(0);

    // Read before sizing, so a corrupt size cannot make the set larger than the
    // data that is really there.
    int32 wanted = wordsFor(stored);
    std::vector<uint32> read;
    uint16 order = stream->getByteOrder();
    stream->setByteOrder(0);
    uint32 word = 0;
    while (static_cast<int32>(read.size()) < wanted && stream->readInt32u(word))
        read.push_back(word);
    stream->setByteOrder(order);

    bool complete = static_cast<int32>(read.size()) == wanted;
    int32 size = complete ? stored : static_cast<int32>(read.size()) * kBitsPerWord;
    if (!setSize(size)) return false;
    if (wordCount > 0) std::memcpy(words, read.data(), static_cast<std::size_t>(wordCount) * sizeof(uint32));
    return complete;
}

bool CmBitSet::storeAttributes(FAttributes& attributes)
{
    if (bitCount <= 0) return true;
    if (!attributes.setInt64("Bitsize", bitCount)) return false;
    CmBuffer block(static_cast<uint32>(wordCount) * 4);
    if (block.getSize() != static_cast<uint32>(wordCount) * 4) return false;
    auto* bytes = static_cast<uint8*>(block.getData());
    for (int32 w = 0; w < wordCount; ++w)
        for (int32 b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<uint8>(words[w] >> (8 * b));
    return attributes.setBinary("Bits", bytes, block.getSize(), true);
}

bool CmBitSet::restoreAttributes(FAttributes& attributes)
{
    int32 stored = 0;
    attributes.getInt("Bitsize", stored);
    if (!setSize(stored)) return false;
    if (bitCount < 1) return true;
    uint32 length = attributes.getBinarySize("Bits");
    if (length == 0) return true;
    CmBuffer block(length);
    if (block.getSize() != length || !attributes.getBinary("Bits", block.getData(), length)) return false;
    // Words the block does not cover stay 0.
    std::memset(words, 0, static_cast<std::size_t>(wordCount) * sizeof(uint32));
    const auto* bytes = static_cast<const uint8*>(block.getData());
    for (uint32 i = 0; i < length && i / 4 < static_cast<uint32>(wordCount); ++i)
        words[i / 4] |= uint32(bytes[i]) << (8 * (i % 4));
    return true;
}
