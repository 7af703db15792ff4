#pragma once
// PRegionClip: a range of a clip, named directly (start and length in
// samples) or through a region event of the clip. It travels on the
// clipboard and in drags; it is not archived.

#include "base/object/cmobject.h"

class MEvent;
class PAudioClip;

class PRegionClip : public CmObject
{
    CM_DECLARE_CLASS(PRegionClip, CmObject)

    PRegionClip() = default;
    // Both retained; start and length 0.
    PRegionClip(PAudioClip* clip, MEvent* region);
    PRegionClip(PAudioClip* clip, int64 start, int64 length);
    PRegionClip(const PRegionClip& other);
    PRegionClip& operator=(const PRegionClip&) = delete;
    ~PRegionClip() override;

    // Same clip; the same region when both have one, else equal start and
    // length as whole samples.
    bool isEqual(const CmObject* other) const override;

    PAudioClip* getClip() const { return clip; }
    MEvent* getRegion() const { return region; }
    // The region's (truncated) start and length when there is one.
    int64 getStart() const;
    int64 getLength() const;
    // Seconds: a region's own time when not negative, else the clip's origin
    // time plus the region start converted from the clip's domain.
    double getOriginTime() const;

private:
    PAudioClip* clip = nullptr;
    MEvent* region = nullptr;
    int64 start = 0;
    int64 length = 0;
};
