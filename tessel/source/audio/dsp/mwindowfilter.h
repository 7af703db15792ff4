#pragma once
// MWindowFilter: a table of analysis-window weights applied to a block of
// samples. The weights are recomputed whenever the block size or the window
// type changes; that allocates, so it is never done on the audio thread.

#include "base/object/cmobject.h"

class MWindowFilter : public CmObject
{
public:
    CM_DECLARE_CLASS_NO_RECORD(MWindowFilter, CmObject)

    enum Type : uint32
    {
        kRectangular = 0,
        kHamming = 1,
        kHann = 2,
        kTriangular = 3,
        kBlackman = 4,
        kBlackmanHarris = 5,
    };

    MWindowFilter();
    MWindowFilter(uint32 windowType, uint32 size);
    MWindowFilter(const MWindowFilter& other);
    MWindowFilter& operator=(const MWindowFilter&) = delete;
    ~MWindowFilter() override;

    // out[i] = weight[i] x in[i]; n other than the size recomputes the
    // weights first. In and out may be the same buffer.
    bool apply(const float* in, float* out, uint32 n);
    // False when t is the current type; otherwise recomputes.
    bool setType(uint32 t);

    uint32 getType() const { return windowType; }
    uint32 getSize() const { return size; }
    double weightAt(uint32 i) const { return i < size ? weights[i] : 0.0; }

private:
    void compute(uint32 n);

    double* weights = nullptr;
    uint32 size = 0;
    uint32 windowType = kHamming;
};
