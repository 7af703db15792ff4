// After the start-up records ran, every track event gets the track header's
// controller on first request, or the one its kind registers, derived from
// it (MIDI and instrument tracks), and the header meters have their painters.

#include "audio/tracks/maudiotrackevent.h"
#include "base/object/finitializer.h"
#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrackevent.h"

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

    // The exact class decides: an instrument track is a MIDI track too.
    struct Kind
    {
        MTrackEvent* track;
        const char* controller;
    };
    for (const Kind& kind : {Kind{new MInstrumentTrackEvent, "PInstrumentTrackController"},
                             Kind{new MMidiTrackEvent, "PMidiTrackController"}})
    {
        SCOPED_TRACE(kind.controller);
        CmObject* own = kind.track->getController();
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->isTypeOf(kind.controller)) << own->className();
        EXPECT_TRUE(own->isA("PTrackController"));
        own->releaseRef();
        EXPECT_EQ(kind.track->peekController(), nullptr);
        kind.track->releaseRef();
    }

    // The meters paint through the header rows' painters.
    EXPECT_EQ(PTrackController::getMeterPainter(false), &PTrackControls::drawMeterPart);
    EXPECT_EQ(PTrackController::getMeterPainter(true), &PTrackControls::drawMeterPartWithBack);
}
