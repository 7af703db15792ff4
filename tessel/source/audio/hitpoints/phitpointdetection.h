#pragma once
// Hit-point detection: finds the attacks in a range of audio and turns each
// into an MHitPointEvent. The detector compares mean-square followers of
// different speeds on the average of the channels; where the fast one rises
// far enough above the slow one an attack begins, placed at the last quiet
// point just before it when there is one. A weaker attack shortly after a hit
// point (within `window`, widened by what was merged) is merged into it: it
// may raise its level or move its Q-point to its own peak.
//
// The detector has no user parameter: the user's sensitivity is the threshold
// of MValidHitPointFilter over the levels that `applyResults` normalises.
// `analyze` feeds the detector the range of a stream in blocks; the offline
// work framework calls the same two steps when it runs the analysis.

#include "audio/dsp/menvelopefollower.h"
#include "base/object/ftypes.h"

#include <atomic>

class AudioStream;
class CmLinkedList;

class PHitpointDetectionAlgorithm
{
public:
    // Result codes of `process`.
    static constexpr int16 kFailed = 0;
    static constexpr int16 kGoOn = 1;
    static constexpr int16 kFinished = 2;
    static constexpr int32 kBlockFrames = 16384;

    // The detector's two thresholds, plain settings.
    struct Settings
    {
        float baseThreshold = 0.001f;
        float divisor = 2.5f;
    };

    // Hit points are appended to `detected` (which owns them) at positions
    // `startFrame` + the frame of the range.
    PHitpointDetectionAlgorithm(float sampleRate, int32 channels, int64 startFrame, CmLinkedList& detected,
                                const Settings& settings);
    PHitpointDetectionAlgorithm(float sampleRate, int32 channels, int64 startFrame, CmLinkedList& detected)
        : PHitpointDetectionAlgorithm(sampleRate, channels, startFrame, detected, Settings())
    {
    }
    PHitpointDetectionAlgorithm(const PHitpointDetectionAlgorithm&) = delete;
    PHitpointDetectionAlgorithm& operator=(const PHitpointDetectionAlgorithm&) = delete;

    // Interleaved float frames of the next block; always kGoOn.
    int16 process(const float* samples, int32 frames);

    int32 getChannels() const { return channels; }
    int32 getWindow() const { return window; }
    int32 getMinGap() const { return minGap; }

private:
    // An attack that ended: a new hit point or merged into the last one. The
    // quiet points are those of the current block.
    void decide(int64& s, float best, int64 bestOffset, int64 q1, int64 q2);

    CmLinkedList& detected;
    int64 startFrame;
    int64 blockPos = 0;
    int32 channels;
    float baseThreshold;
    float divisor;
    mRMSEnvelopeFollower envFast;
    mRMSEnvelopeFollower envSlow;
    mRMSEnvelopeFollower envQuick;
    mAbsEnvelopeFollower riseFast;
    mAbsEnvelopeFollower riseSlow;
    bool inOnset = false;
    int64 onsetStart = 0;
    int64 quietPos = 0;
    int64 quietPos2 = 0;
    float quietLevel = 100.0f;
    float quietLevel2 = 100.0f;
    int32 quietLag = 3;
    int32 minGap;
    int32 window;
    int32 extraWindow = 0;
    float mergedBest = 0.0f;
};

namespace PHitpointDetection
{

// The preference "useQPoints" (category "Audio", default off): whether the
// delivered hit points keep their Q-points.
bool isQPointsEnabled();
void setQPointsEnabled(bool on);
// Files the preference with the preference manager, when there is one, after
// reading it from the defaults pool; the start-up runs it.
void registerPreferences();

// Runs the detector over `frameCount` frames of the stream from `startFrame`
// in blocks of 16384, appending to `detected`. False for a range that is
// negative or reaches beyond 2^31 - 1 frames, when the stream cannot be read
// or delivers fewer frames, and when `cancel` is set between blocks.
bool analyze(AudioStream* source, int64 startFrame, int64 frameCount, CmLinkedList& detected,
             const std::atomic<bool>* cancel = nullptr,
             const PHitpointDetectionAlgorithm::Settings& settings = PHitpointDetectionAlgorithm::Settings());

// Hands the hit points of `detected` to `output` with levels ln(level +
// 1.0001) normalised between the smallest and the largest; levels outside (0,
// 1e10) drop their hit point. Without `useQPoints` the Q-points are removed.
// `output` gains one reference on each (it should own or share them);
// `detected` is emptied.
void applyResults(CmLinkedList& detected, CmLinkedList& output, bool useQPoints);

} // namespace PHitpointDetection
