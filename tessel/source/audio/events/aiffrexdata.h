#pragma once
// AiffRexData: the musical slices of a clip's audio (from a REX file, or cut
// at its hit points) with the tempo they were cut for. Each slice is a
// position and a length in samples and its musical position in ticks of the
// PPQ base. The record travels in two archived forms (binary and attribute
// lists) and as the "AudioREXSliceList" of the clip's first file.

#include "base/containers/cmtarray.h"
#include "base/object/cmobject.h"

class AiffRexData : public CmObject
{
    CM_DECLARE_CLASS(AiffRexData, CmObject)

    struct Slice
    {
        int32 position;
        int32 length;
        double ppq;

        bool operator==(const Slice& other) const = default;
    };

    explicit AiffRexData(int32 capacity = 0);
    AiffRexData(const AiffRexData& other);
    AiffRexData& operator=(const AiffRexData&) = delete;

    // Tempo, PPQ base, count, then per slice position, length and PPQ.
    bool writeBinary(FArchive& archive) override;
    // The stored count is bounded by the bytes left; slices are appended as
    // they are read.
    bool readBinary(FArchive& archive) override;
    // "Tempo", "PPQBase" and one "AIFREXSlice" list per slice.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // Tempo, PPQ base and every slice.
    bool isEqual(const CmObject* other) const override;

    void addSlice(int32 position, int32 length, double ppq);
    int32 countSlices() const { return slices.count(); }
    // The slice at a valid index; a zero slice otherwise.
    Slice getSlice(int32 index) const;
    void removeAllSlices() { slices.removeAll(); }

    double getTempo() const { return tempo; }
    void setTempo(double value) { tempo = value; }
    int32 getPPQBase() const { return ppqBase; }
    void setPPQBase(int32 value) { ppqBase = value; }

private:
    double tempo = 0.0;
    int32 ppqBase = 0;
    CmTArray<Slice> slices;
};
