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
// PHitpoint is the analysis the offline work framework runs over a clip's
// range; `PHitpointDetection::analyze` runs the same detector over any
// stream.

#include "audio/dsp/menvelopefollower.h"
#include "audio/process/paudioprocess.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/ftypes.h"

#include <atomic>

class AudioStream;

class PHitpointDetectionAlgorithm : public PAProcessAlgorithm
{
public:
    // The detector's two thresholds, plain settings.
    struct Settings
    {
        float baseThreshold = 0.001f;
        float divisor = 2.5f;
    };

    // Hit points are appended to `detected` (which owns them) at positions
    // `startFrame` + the frame of the range. The work, when there is one, is
    // the analysis that runs the detector.
    PHitpointDetectionAlgorithm(PAudioWork* work, float sampleRate, int32 channels, int64 startFrame,
                                CmLinkedList& detected, const Settings& settings);
    PHitpointDetectionAlgorithm(float sampleRate, int32 channels, int64 startFrame, CmLinkedList& detected)
        : PHitpointDetectionAlgorithm(nullptr, sampleRate, channels, startFrame, detected, Settings())
    {
    }
    PHitpointDetectionAlgorithm(const PHitpointDetectionAlgorithm&) = delete;
    PHitpointDetectionAlgorithm& operator=(const PHitpointDetectionAlgorithm&) = delete;

    // Interleaved float frames of the next block, left as they are; always
    // kGoOn.
    int16 process(float* samples, int32 frames) override;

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

// The hit-point analysis of a clip's range ("Hitpoints Detection"): the
// detector over the range, then the kept hit points into the output list.
class PHitpoint : public PAudioAnalyze
{
    CM_DECLARE_CLASS(PHitpoint, PAudioAnalyze)

    PHitpoint();
    // The output list is shared; the detected hit points are copied.
    PHitpoint(const PHitpoint& other);
    PHitpoint& operator=(const PHitpoint&) = delete;
    ~PHitpoint() override;

    // Keeps one reference; null forgets it.
    void setOutputList(CmLinkedList* list);
    CmLinkedList* getOutputList() const { return outputList; }
    // The hit points found and not handed on yet.
    const CmLinkedList& getDetected() const { return detected; }
    void setSettings(const PHitpointDetectionAlgorithm::Settings& values) { settings = values; }

    // Needs a clip; the detector for its rate and channels.
    PAProcessAlgorithm* createAlgorithm() override;
    // The detection shows no progress display.
    void beginProgress() override {}
    // Only with an output list, under the wait cursor.
    void applyResults() override;

private:
    CmLinkedList detected;
    CmLinkedList* outputList = nullptr;
    PHitpointDetectionAlgorithm::Settings settings;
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
