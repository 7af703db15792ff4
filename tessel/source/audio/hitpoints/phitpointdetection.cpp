/*
 * Finds attacks by comparing a fast and a slow level follower, and turns them into hit points.
 * `analyze` runs the algorithm over a stream, and PHitpoint supplies the same algorithm for its
 * clip. `process` marks out each attack and passes it to `decide`, which merges it into the last
 * hit point or appends a new one. Blocks must come in order without gaps, as followers and
 * positions run on between them. The detected list holds raw levels until `applyResults` scales
 * them and moves the hit points to the output.
 */
#include "audio/hitpoints/phitpointdetection.h"

#include "audio/events/paudioclip.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/graphics/ucursor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

bool gHitpointQPoints = false;

constexpr const char8* kHitpointPrefGroup = "Audio";
constexpr const char8* kHitpointPrefKey = "useQPoints";

CmObject* createHitpointAnalysis(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    return new PHitpoint;
}

void registerHitpointPreferences()
{
    PHitpointDetection::registerPreferences();
    FComponentRegistry::instance()->registerComponent("Audio Analyze", "Hitpoints Detection",
                                                      FComponentDescription::kManyInstances,
                                                      createHitpointAnalysis);
}

// The start-up function of the hit-point detection.
FInitializer gHitpointPreferences(registerHitpointPreferences, "PHitpointDetection");

// A follower time in samples: the float product truncated.
int32 hitpointSamples(float value)
{
    // The float constant is 2147483648, so a positive float below it fits an int32. Negative
    // values and not a number give 0.
    return value >= 2147483647.0f ? INT32_MAX : value > 0.0f ? static_cast<int32>(value) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Detector

PHitpointDetectionAlgorithm::PHitpointDetectionAlgorithm(PAudioWork* work, float sampleRate,
                                                         int32 channelCount, int64 startFrame,
                                                         CmLinkedList& detected, const Settings& settings)
    : PAProcessAlgorithm(work), detected(detected), startFrame(startFrame),
      baseThreshold(settings.baseThreshold), divisor(settings.divisor)
{
    channels = channelCount;
    const float r = sampleRate / 44100.0f;
    // Not rounded before they are multiplied: every time truncates its own
    // float product.
    const float attack = 5.0f * r + 0.5f;
    const float release = 250.0f * r + 0.5f;
    // At 44100 Hz attack is 5.5 and release 250.5, so the fast follower gets 5 and 250 samples,
    // the slow one 137 (25 times 5.5, not 25 times 5) and 2505. A sudden rise lifts the fast level
    // first, and `process` measures that gap.
    envFast.setTimes(hitpointSamples(attack), hitpointSamples(release));
    envSlow.setTimes(hitpointSamples(25.0f * attack), hitpointSamples(10.0f * release));
    envQuick.setTimes(6, 6);
    riseFast.setTimes(hitpointSamples(attack), hitpointSamples(20.0f * release));
    riseSlow.setTimes(hitpointSamples(15.0f * attack), hitpointSamples(200.0f * release));
    minGap = hitpointSamples(80.0f * r + 0.5f);
    window = hitpointSamples(800.0f * r + 0.5f);
}

int16 PHitpointDetectionAlgorithm::process(float* samples, int32 frames)
{
    if (!samples || frames <= 0) return kGoOn;
    const auto floor = static_cast<float>(static_cast<double>(baseThreshold) * 0.16 * channels * channels);
    const auto riseThreshold = static_cast<float>(0.4 * static_cast<double>(baseThreshold) / divisor);
    // Kept relative to the block, so a negative value points into an earlier one: with blockPos
    // 4096, a quiet point at 4000 becomes -96.
    int64 s = onsetStart - blockPos;
    int64 q1 = quietPos - blockPos;
    int64 q2 = quietPos2 - blockPos;
    // The strongest rise of an attack is not carried over a block border,
    // only the attack's start is.
    float best = 0.0f;
    int64 bestOffset = 0;
    const int32 step = std::max(channels, 1);
    const float scale = 1.0f / static_cast<float>(step);

    for (int32 i = 0; i < frames; ++i)
    {
        const float* frame = samples + static_cast<size_t>(i) * static_cast<size_t>(step);
        float x = frame[0];
        if (channels > 1)
        {
            for (int32 c = 1; c < channels; ++c)
                x += frame[c];
            x *= scale;
        }
        envSlow.process(x);
        envFast.process(x);
        envQuick.process(x);
        const float eS = envSlow.getLevel();
        const float eF = envFast.getLevel();
        const float eQ = envQuick.getLevel();

        float d = 0.0f;
        if (eF > floor)
        {
            // The share of the fast level that the slow one has not reached yet: 0.5 against 0.1
            // gives 0.8. Two further followers tell a new rise from a lasting one, since the
            // slower catches up and d falls back.
            const float rel = (eF - eS) / eF;
            if (rel > 0.0f)
            {
                riseFast.process(rel);
                riseSlow.process(rel);
                d = riseFast.getLevel() - riseSlow.getLevel();
            }
            else
            {
                riseFast.process(0.0f);
                riseSlow.process(0.0f);
                d = rel;
            }
        }
        else
        {
            riseFast.process(0.0f);
            riseSlow.process(0.0f);
        }

        const bool attack = eS >= floor && d >= riseThreshold && blockPos + i > 10;
        if (attack)
        {
            if (!inOnset)
            {
                // The attack starts at the first quiet point if that is less than minGap frames
                // back: with minGap 80 at frame 500, a q1 of 460 starts it at 460, a q1 of 400 at
                // 500.
                s = (i - q1 < minGap && q1 < i) ? q1 : i;
                inOnset = true;
            }
            const float m = eF > 0.0f ? (eF - eS) / eF : 0.0f;
            if (m > best)
            {
                best = m;
                bestOffset = i - s;
            }
        }
        else if (inOnset)
        {
            // Runs before the quiet points are reset, since it still reads them and may move s.
            // The search resumes 10 frames after the peak, with 1000 as a level ordinary audio
            // stays below, so that the next quick level is taken.
            decide(s, best, bestOffset, q1, q2);
            inOnset = false;
            quietLevel = quietLevel2 = 1000.0f;
            q1 = q2 = s + bestOffset + 10;
            best = 0.0f;
        }
        else
        {
            // The first quiet point is too old. A later second one takes its place: with minGap
            // 80, q1 100 and q2 150, frame 181 makes q1 150. Without a later one both levels start
            // afresh at 100.
            if (i - q1 > minGap)
            {
                if (q1 >= q2)
                    quietLevel = quietLevel2 = 100.0f;
                else
                {
                    quietLevel = quietLevel2;
                    q1 = q2;
                }
            }
            // The first point follows the lowest quick level, a tie moving it forward, and near
            // silence is taken whatever was held. Higher levels can go to the second point, a
            // reserve for when the first expires.
            if (quietLevel >= eQ || eQ < 1e-5f)
            {
                quietLevel = eQ;
                q1 = i - quietLag;
            }
            else if (quietLevel2 >= eQ || eQ < 4e-5f)
            {
                quietLevel2 = eQ;
                q2 = i - quietLag;
            }
        }
    }

    // Turned back into positions that outlast the block, before blockPos moves on. An attack still
    // open continues in the next block with a negative s.
    quietPos = q1 + blockPos;
    quietPos2 = q2 + blockPos;
    onsetStart = s + blockPos;
    blockPos += frames;
    return kGoOn;
}

// s, q1 and q2 are offsets from the block's start, while `detected` holds clip positions. Only the
// last hit point is compared, so the list has to be in time order.
void PHitpointDetectionAlgorithm::decide(int64& s, float best, int64 bestOffset, int64 q1, int64 q2)
{
    const int64 abs = s + blockPos + startFrame;
    const int64 peak = abs + bestOffset;
    auto* last =
        static_cast<MHitPointEvent*>(detected.isEmpty() ? nullptr : detected.at(detected.count() - 1));
    if (last)
    {
        const float lastLevel = last->getLevel(true);
        const double lastPosition = last->getStart();
        const auto P = static_cast<double>(abs + 1);
        // The last hit point's memory fades with distance: level 0.8 and window 800 give 0.8 at
        // 1200 frames and 0.4 at 2400. An attack at least that strong gets a hit point of its own.
        const float memory =
            P - lastPosition > 1.0 ? static_cast<float>(lastLevel * 1.5 * window / (P - lastPosition)) : 0.0f;
        double zoneEnd = lastPosition + last->getLength() + window;
        if (mergedBest > memory) zoneEnd += extraWindow;
        if (memory > best)
        {
            // The quiet-point test compares the zone's end, a position in the
            // clip's audio, with the block-relative quiet points as plain
            // numbers, so that it holds for nearly every attack: an attack
            // below the decayed memory of the last hit point merges into it.
            const bool merge = zoneEnd >= P || (zoneEnd + extraWindow >= P && mergedBest >= 0.0f) ||
                               zoneEnd > static_cast<double>(q1) || zoneEnd > static_cast<double>(q2);
            if (merge)
            {
                // A stronger attack becomes the hit point's new peak and its length reaches there,
                // unless extraWindow has grown to window. Otherwise extraWindow records how far
                // this peak lies past the held one: 250 for position 10000, length 50 and a peak
                // at 10300. The zone for later attacks can stretch by that.
                if (best > lastLevel && extraWindow < window)
                {
                    last->setLength(static_cast<double>(peak) - lastPosition);
                    last->setLevel(best);
                }
                else
                {
                    const double widened = static_cast<double>(peak) - (lastPosition + last->getLength());
                    extraWindow = widened >= 2147483647.0    ? INT32_MAX
                                  : widened <= -2147483648.0 ? INT32_MIN
                                                             : static_cast<int32>(widened);
                    mergedBest = std::max(mergedBest, best);
                    if (best > lastLevel) last->setLevel(best);
                }
                return;
            }
        }
    }
    // In the first block a quiet point set back by quietLag can lie before the audio. In later
    // blocks a negative s is valid, as it points into earlier audio.
    if (s < 0 && blockPos == 0) s = 0;
    // The range was refused beyond 32-bit positions before it ran.
    const auto position =
        static_cast<int32>(std::clamp<int64>(s + blockPos + startFrame, INT32_MIN, INT32_MAX));
    const auto offset = static_cast<int32>(std::clamp<int64>(bestOffset, -1, INT32_MAX));
    detected.append(new MHitPointEvent(position, best, offset));
    // Both describe attacks merged into the last hit point, which is now a new one.
    extraWindow = 0;
    mergedBest = 0.0f;
}

// ---------------------------------------------------------------------------
// The analysis

CM_IMPLEMENT_CLASS(PHitpoint, PAudioAnalyze, 0);

PHitpoint::PHitpoint()
{
    detected.ownership = 1;
    setName(UTranslator::global()->translate(u"Hitpoints Detection"));
}

PHitpoint::PHitpoint(const PHitpoint& other) : PAudioAnalyze(other), settings(other.settings)
{
    detected.ownership = 1;
    // Cloned, because `applyResults` changes levels in place and must not touch the other object's
    // hit points. The output list is shared instead.
    CmLinkedListIterator walk(&other.detected);
    while (CmObject* element = walk.next())
        detected.append(element->clone());
    setOutputList(other.outputList);
}

PHitpoint::~PHitpoint()
{
    setOutputList(nullptr);
}

void PHitpoint::setOutputList(CmLinkedList* list)
{
    // Retained before the old one is released, so that setting the same list again can't destroy
    // it in between.
    if (list) list->retain();
    if (outputList) outputList->releaseRef();
    outputList = list;
}

PAProcessAlgorithm* PHitpoint::createAlgorithm()
{
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    if (!cluster) return nullptr;
    return new PHitpointDetectionAlgorithm(this, clip->getSampleRate(),
                                           std::max<int32>(cluster->getChannels(), 1), startFrame, detected,
                                           settings);
}

void PHitpoint::applyResults()
{
    if (!outputList) return;
    UWaitCursor wait;
    PHitpointDetection::applyResults(detected, *outputList, PHitpointDetection::isQPointsEnabled());
}

// ---------------------------------------------------------------------------
// Running and results

namespace PHitpointDetection
{

bool isQPointsEnabled()
{
    return gHitpointQPoints;
}

void setQPointsEnabled(bool on)
{
    gHitpointQPoints = on;
}

void registerPreferences()
{
    auto* preference = new GPrefBoolValue(u"Hitpoints have Q-Points", &gHitpointQPoints);
    preference->setDefaultsLocation(kHitpointPrefGroup, kHitpointPrefKey);
    preference->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        preference->releaseRef();
        return;
    }
    const char16* path[] = {u"Audio", nullptr};
    manager->addPreference(preference, path);
}

// False on a refused range, a failed read or a cancel; hit points found before that stay in
// `detected`. The levels are raw, so `applyResults` has to follow.
bool analyze(AudioStream* source, int64 startFrame, int64 frameCount, CmLinkedList& detected,
             const std::atomic<bool>* cancel, const PHitpointDetectionAlgorithm::Settings& settings)
{
    // Hit points keep 32-bit positions: a range beyond them is refused, not
    // wrapped.
    if (!source || startFrame < 0 || frameCount < 0 || startFrame + frameCount > INT32_MAX) return false;
    AudioAccessor reader(source, AudioCoding::kRead, 1);
    if (!reader.isValid()) return false;
    reader.setSampleFormat(AudioCoding::kFloat);
    reader.setSampleSize(32);
    const int32 channels = std::max<int32>(reader.getChannels(), 1);
    PHitpointDetectionAlgorithm algorithm(nullptr, source->getSampleRate(), channels, startFrame, detected,
                                          settings);
    std::vector<float> buffer(static_cast<size_t>(PHitpointDetectionAlgorithm::kBlockFrames) *
                              static_cast<size_t>(channels));
    // Any other start would shift the positions of the hit points.
    if (reader.setPosition(startFrame) != startFrame) return false;
    for (int64 left = frameCount; left >= 1;)
    {
        const auto want =
            static_cast<int32>(std::min<int64>(left, PHitpointDetectionAlgorithm::kBlockFrames));
        const int32 got = reader.readFrames(want, buffer.data());
        // A short read only shortens the step, but getting no frames before the range is done is a
        // failure.
        if (got < 1) return false;
        const int16 result = algorithm.process(buffer.data(), std::min(got, want));
        if (result == PHitpointDetectionAlgorithm::kFailed) return false;
        if (result == PHitpointDetectionAlgorithm::kFinished) return true;
        left -= std::min(got, want);
        // Tested after each block, so a cancel during the last one still gives false.
        if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    }
    return true;
}

// Two passes, as scaling needs the extremes of the shaped levels. Raw 0.2, 0.5 and 0.8 become
// about 0.182, 0.406 and 0.588, which scale to 0, 0.55 and 1.
void applyResults(CmLinkedList& detected, CmLinkedList& output, bool useQPoints)
{
    double maximum = 0.0, minimum = 10000.0;
    CmLinkedListIterator walk(&detected);
    while (CmObject* element = walk.next())
    {
        auto* hit = static_cast<MHitPointEvent*>(element);
        const float level = hit->getLevel(true);
        // Negated so that not a number is dropped along with zero, negative and huge levels.
        if (!(level > 0.0f && level < 1e10f))
        {
            // The iterator already stands on the next node.
            detected.remove(hit);
            continue;
        }
        // The 1.0001 keeps the logarithm above zero even for a tiny level, so the test in the
        // second pass doesn't drop it.
        const auto shaped = static_cast<float>(std::log(static_cast<double>(level) + 1.0001));
        hit->setLevel(shaped);
        maximum = std::max<double>(maximum, shaped);
        minimum = std::min<double>(minimum, shaped);
    }
    walk.first();
    while (CmObject* element = walk.next())
    {
        auto* hit = static_cast<MHitPointEvent*>(element);
        if (!useQPoints) hit->setLength(-1.0);
        const double level = hit->getLevel(true);
        if (!(level > 0.0)) continue;
        // With a lone hit point, or several of equal level, the range is zero and can't divide, so
        // the shaped level stays.
        if (maximum > minimum) hit->setLevel(static_cast<float>((level - minimum) / (maximum - minimum)));
        // A sharing list takes its reference itself; any other is handed one.
        if (output.ownership != 2) hit->retain();
        output.append(hit);
    }
    // Comes last: the output has its own references by now, so the hit points outlive this.
    detected.removeAll();
}

} // namespace PHitpointDetection
