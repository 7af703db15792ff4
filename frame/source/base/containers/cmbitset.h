#pragma once
// CmBitSet: a growable set of bits addressed by index, for selections and
// masks. Bit i lies in word i / 32 at position i % 32. Every single-bit change
// tells the dependents (`changed(1)`), so views can follow a selection. Bits of
// the last word beyond the size are not part of the set, but they are not
// forced to 0 either: `setAll` sets them, and growing within the same word
// count brings them back.

#include "base/object/cmobject.h"

class CmBitSet : public CmObject
{
public:
    CM_DECLARE_CLASS(CmBitSet, CmObject)

    CmBitSet() = default;
    explicit CmBitSet(int32 size);
    CmBitSet(const CmBitSet& other);
    // Copies size and words without a change notice.
    CmBitSet& operator=(const CmBitSet& other);
    ~CmBitSet() override;

    int32 size() const { return bitCount; }
    int32 countWords() const { return wordCount; }

    bool getBit(int32 index) const;
    // Setting, clearing or toggling at or beyond the size grows the set first.
    // A negative index is ignored.
    void setBit(int32 index);
    void clearBit(int32 index);
    void toggleBit(int32 index);
    void clearAll();
    // Every word all ones, the bits beyond the size included; no change notice.
    void setAll();

    // Shrinking within the same word count clears each dropped bit with its own
    // notice; any other change of size sends none. False (nothing changed) when
    // the size is negative or the words cannot be had.
    bool setSize(int32 size);

    bool isEmpty() const;
    // Set bits among indexes 0 to count - 1 (-1: the whole set).
    int32 countSet(int32 count = -1) const;
    // -2 when no bit is set.
    int32 firstSet() const;
    int32 lastSet() const;
    // -1 when every bit is set; 0 when none is (-2 for an empty set of size 0).
    int32 firstClear() const;
    // Whole words are compared, so bits beyond the size count.
    bool differs(const CmBitSet& other) const;

    // Size, then the words in the processor's byte order.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // "Bitsize" and the words as a binary block "Bits", least significant byte first.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    int32 bitCount = 0;
    int32 wordCount = 0;
    uint32* words = nullptr;
};
