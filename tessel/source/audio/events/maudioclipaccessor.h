#pragma once
// MAudioClipAccessor: the accessor over a clip's own events (hit points and
// markers). It takes the project's lock as its mode asks (0 read, 1 write,
// 2 none) and marks the clip while it is open, so that the clip refuses
// edits of its audio meanwhile.

#include "model/access/maccessor.h"

class PAudioClip;

class MAudioClipAccessor : public MListAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MAudioClipAccessor, MListAccessor)

    // The filter stays the caller's; with one the accessor starts at the
    // first event it passes.
    MAudioClipAccessor(PAudioClip* clip, int32 mode, MEventFilter* filter = nullptr);
    MAudioClipAccessor(const MAudioClipAccessor& other);
    MAudioClipAccessor& operator=(const MAudioClipAccessor&) = delete;
    ~MAudioClipAccessor() override;

    PAudioClip* getClip() const { return clip; }

    // Moves the event to the position inside the accessor's list, keeping the
    // order; nothing when it starts there already.
    static bool moveEventInList(MAccessor& accessor, MEvent* event, double position);

private:
    PAudioClip* clip;
};
