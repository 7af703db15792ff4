#pragma once
// Envelope followers: a one-pole smoother that turns samples into a slowly
// moving level, rising with the attack coefficient while the new value is
// above the level and falling with the release coefficient otherwise. The
// peak follower smooths |sample|, the mean-square follower sample^2 (its
// owner takes the root where it wants one). All arithmetic is in float and
// `process` neither allocates nor calls anything, as it runs once a sample.

#include "base/object/cmobject.h"
#include "platform/threads/nonblocking.h"

class mEnvelopeFollower : public CmObject
{
public:
    CM_DECLARE_CLASS_IDENTITY(mEnvelopeFollower, CmObject)

    // Sample counts after which 1 % of a step is left: the coefficient to the
    // power n is 0.01. A count of 0 jumps at once.
    void setTimes(int32 attackSamples, int32 releaseSamples);

    virtual void process(float sample) QUIVRA_NONBLOCKING = 0;

    float getLevel() const { return level; }
    float getAttackCoefficient() const { return attackCoefficient; }
    float getReleaseCoefficient() const { return releaseCoefficient; }

protected:
    mEnvelopeFollower() = default;
    mEnvelopeFollower(const mEnvelopeFollower&) = default;

    // level = v + c (level - v), c the attack coefficient above the level.
    void follow(float v) QUIVRA_NONBLOCKING
    {
        const float c = v > level ? attackCoefficient : releaseCoefficient;
        level = v + c * (level - v);
    }

    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float level = 0.0f;
};

class mAbsEnvelopeFollower : public mEnvelopeFollower
{
public:
    CM_DECLARE_CLASS_NO_RECORD(mAbsEnvelopeFollower, mEnvelopeFollower)

    mAbsEnvelopeFollower() = default;
    void process(float sample) QUIVRA_NONBLOCKING override { follow(sample < 0.0f ? -sample : sample); }
};

class mRMSEnvelopeFollower : public mEnvelopeFollower
{
public:
    CM_DECLARE_CLASS_NO_RECORD(mRMSEnvelopeFollower, mEnvelopeFollower)

    mRMSEnvelopeFollower() = default;
    void process(float sample) QUIVRA_NONBLOCKING override { follow(sample * sample); }
};
