#pragma once
// A project root with float clips on real files and audio tracks holding
// audio events on them, for the tests of the audio track.

#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "audiotesting.h"
#include "model/access/maccessor.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TrackTesting
{

constexpr double kRate = 44100.0;

// Sample k of clip n's channel 0.
inline float clipSample(int32 n, int64 k)
{
    return static_cast<float>((k % 997) + 1) * 1e-4f + static_cast<float>(n) * 1e-3f;
}

class TrackTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioTesting::AudioFileTest::SetUp();
        root = new MRoot(&document);
    }

    void TearDown() override
    {
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        clips.clear();
        root->clearUpdateQueue();
        root->releaseRef();
        AudioTesting::AudioFileTest::TearDown();
    }

    // A mono 32-bit float clip of `frames` frames whose samples are clipSample(n, k).
    PAudioClip* makeClip(int32 n, int64 frames)
    {
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int64 k = 0; k < frames; ++k)
            samples[static_cast<size_t>(k)] = clipSample(n, k);
        const std::string name = "clip" + std::to_string(n) + ".qraw";
        writeFile(name, AudioTesting::rawFile(1, 32, 2, static_cast<float>(kRate), frames,
                                              std::string(reinterpret_cast<const char*>(samples.data()),
                                                          samples.size() * sizeof(float))));
        auto* clip = new PAudioClip(open(name));
        clips.push_back(clip);
        return clip;
    }

    // A track in the root's list node; the node takes the creating reference.
    MAudioTrackEvent* addTrack(const char16* name = u"Audio")
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), name);
        insert(root->getChildNode(), track);
        return track;
    }

    // An event on the track (the node takes the creating reference), placed
    // in seconds.
    static MAudioEvent* addEvent(MAudioTrackEvent* track, PAudioClip* clip, double start, double length,
                                 double offset = 0.0, int32 lane = 0)
    {
        auto* event = new MAudioEvent(clip);
        event->setStart(start);
        event->setLength(length);
        event->setOffset(offset);
        event->setVertical(lane);
        insert(track->getChildNode(), event);
        return event;
    }

    // The node takes over the caller's reference.
    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(event));
        accessor->release();
    }

    // The playlist as (start, end, offset) in a walk that steps from segment
    // to segment the way the channel's loader does.
    struct Piece
    {
        double start;
        double end;
        double offset;
    };
    static std::vector<Piece> walk(MAudioTrack* track)
    {
        std::vector<Piece> pieces;
        PAudioSegment* previous = nullptr;
        double at = -1e9;
        while (PAudioSegment* segment = track->getSegment(at, previous))
        {
            pieces.push_back({segment->getStart(), segment->getEnd(), segment->getOffset()});
            at = segment->getEnd();
            if (previous) previous->releaseRef();
            previous = segment;
            if (pieces.size() > 100000) break;
        }
        if (previous) previous->releaseRef();
        return pieces;
    }

    GDocument document;
    MRoot* root = nullptr;
    std::vector<PAudioClip*> clips;
};

} // namespace TrackTesting
