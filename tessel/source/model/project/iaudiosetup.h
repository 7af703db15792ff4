#pragma once
// IAudioSetup, the project document's audio set-up as the project root asks
// it: the rate the project runs at, its nominal rate, its recording sample
// size, and applying the set-up when the project becomes the active one. It is
// a plain interface of the document, not counted; the document outlives the
// root's link to it.

#include "base/object/ftypes.h"

class IAudioSetup
{
public:
    // The rate the project runs at: the nominal rate times the pull factor.
    virtual double getSampleRate() = 0;
    // The rate without the pull factor.
    virtual double getNominalSampleRate() = 0;
    // Bits per recorded sample (32: float).
    virtual int32 getSampleSize() = 0;
    // Brings the set-up into effect without touching the project's start and
    // length and without asking; false when there is nothing to apply.
    virtual bool applySetup() = 0;

protected:
    ~IAudioSetup() = default;
};
