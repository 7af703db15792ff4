// The loader reads the playlist under the track's playlist lock while the
// GUI thread edits events and rebuilds: every walk sees a whole playlist.

#include "tracktesting.h"

#include <atomic>
#include <set>
#include <thread>

using namespace TrackTesting;

namespace
{

class MAudioTrackThreads : public TrackTest
{
};

} // namespace

TEST_F(MAudioTrackThreads, ALoaderNeverSeesAHalfBuiltPlaylist)
{
    constexpr int32 kEvents = 16;
    PAudioClip* clip = makeClip(0, 44100 * 4);
    MAudioTrackEvent* track = addTrack();
    std::vector<MAudioEvent*> events;
    for (int32 i = 0; i < kEvents; ++i)
        events.push_back(addEvent(track, clip, i * 1.0, 0.5, 0.0));
    MAudioTrack* data = track->getAudioTrack();
    data->playlistChanged(0.0, 0.0);
    ASSERT_EQ(walk(data).size(), static_cast<size_t>(kEvents));

    std::atomic<bool> done{false};
    std::atomic<int32> walks{0};
    std::atomic<int32> partial{0};
    std::thread loader(
        [&]
        {
            while (!done.load())
            {
                // Every walk steps through the whole playlist, one locked
                // lookup at a time, as the channel's loader does; a playlist
                // seen half built would end the walk early.
                std::set<double> starts;
                for (const TrackTest::Piece& piece : walk(data))
                    starts.insert(piece.start);
                if (starts.size() != static_cast<size_t>(kEvents)) partial.fetch_add(1);
                walks.fetch_add(1);
            }
        });
    // The GUI thread edits (lengths change, the count stays) and rebuilds.
    for (int32 round = 0; round < 20 || walks.load() < 5; ++round)
    {
        for (MAudioEvent* event : events)
            event->setLength(0.25 + 0.5 * ((round + 1) % 2));
        data->playlistChanged(0.0, 0.0);
        if (round > 10000) break;
    }
    done.store(true);
    loader.join();
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(partial.load(), 0);
}
