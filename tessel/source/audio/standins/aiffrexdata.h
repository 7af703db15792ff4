#pragma once
// AiffRexData: the REX slices of a clip, each a position and a length in
// samples and its position in pulses per quarter. A stand-in until the REX
// clip settings bring the full record under this name.

#include "base/object/cmobject.h"

#include <vector>

class AiffRexData : public CmObject
{
    CM_DECLARE_CLASS(AiffRexData, CmObject)

    struct Slice
    {
        int64 position;
        int64 length;
        int32 ppq;
    };

    AiffRexData() = default;
    AiffRexData(const AiffRexData& other) = default;

    bool writeBinary(FArchive& archive) override;
    // At most as many slices as the bytes left can hold.
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void addSlice(int64 position, int64 length, int32 ppq) { slices.push_back({position, length, ppq}); }
    int32 countSlices() const { return static_cast<int32>(slices.size()); }
    const Slice& getSlice(int32 index) const { return slices.at(static_cast<std::size_t>(index)); }

private:
    std::vector<Slice> slices;
};
