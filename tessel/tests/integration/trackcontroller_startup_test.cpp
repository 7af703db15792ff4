// After the start-up records ran, every track event gets the track header's
// controller on first request, unless its kind registers one of its own.

#include "audio/tracks/maudiotrackevent.h"
#include "base/object/finitializer.h"
#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "midi/instrument/minstrumenttrack.h"

#include <gtest/gtest.h>

TEST(TrackControllerStartUp, TrackEventsGetTheHeaderControllerUnlessTheirKindHasItsOwn)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    auto* audio = new MAudioTrackEvent;
    CmObject* controller = audio->getController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isA("PTrackController"));
    EXPECT_EQ(static_cast<PTrackController*>(controller)->getTrack(), audio);
    // The last outside reference lets the cached controller go, and the track with it.
    controller->releaseRef();
    EXPECT_EQ(audio->peekController(), nullptr);
    audio->releaseRef();

    auto* instrument = new MInstrumentTrackEvent;
    CmObject* own = instrument->getController();
    ASSERT_NE(own, nullptr);
    // Its own kind, which binds the rows as the header's does.
    EXPECT_TRUE(own->isA("PInstrumentTrackController"));
    own->releaseRef();
    instrument->releaseRef();
}
