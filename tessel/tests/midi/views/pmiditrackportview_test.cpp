// The MIDI track's port menus a description asks the track's channel for
// ("midiInputPort", "midiOutputPort"): what a pick connects, the connection
// made elsewhere that the menu follows, and a channel without a track.

#include "midi/views/pmiditrackportview.h"

#include "../miditesting.h"
#include "../model/midiparttesting.h"
#include "recordedwindow.h"

#include "gui/description/fviewnode.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmidisocket.h"
#include "midi/tracks/mmiditrack.h"
#include "model/devices/ports/pportvalue.h"

#include <gtest/gtest.h>

#include <string>

namespace MidiTrackPortViewTests
{

using MidiPartTesting::Held;
using Veltraxon::Rect;

// The system's sockets registered with the port registry, as the program's
// start-up has them, so that menus offer them by runtime number.
class TrackPortViewTest : public MidiTesting::LoopbackTest
{
protected:
    TrackPortViewTest() { PMidiSystem::instance().setRegistering(true); }
    ~TrackPortViewTest() override { PMidiSystem::instance().setRegistering(false); }

    PMidiTrackPortView* make(PMidiChannel* channel, const char* name)
    {
        FViewNode node(FViewNode::kView, name, "", URect(4, 30, 164, 48));
        UView* made = channel->createSubView(&node);
        return made && made->isA("PMidiTrackPortView") ? static_cast<PMidiTrackPortView*>(made) : nullptr;
    }
    static std::string shownText(PMidiTrackPortView* view)
    {
        Veltraxon::String text;
        view->getPortValue()->getText(text);
        return MidiTesting::text8(text);
    }

    MidiViewTesting::RecordedWindow shown;
};

} // namespace MidiTrackPortViewTests

using namespace MidiTrackPortViewTests;

TEST_F(TrackPortViewTest, APickConnectsTheTracksInputOrOutput)
{
    Held<MMidiTrack> track(new MMidiTrack(nullptr, PConnectionInfo()));
    PMidiChannel* channel = track->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    PPort* keys = PMidiSystem::instance().findSource("Keys", "Port 1");
    PPort* synth = PMidiSystem::instance().findDestination("Synth", "In 2");
    ASSERT_TRUE(keys && synth);

    struct Case
    {
        const char* name;
        bool input;
        PPort* chosen;
        PPort* own;
    };
    const Case cases[] = {
        {"midiInputPort", true, keys, track->getInputPort()},
        {"midiOutputPort", false, synth, track->getOutputPort()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PMidiTrackPortView* view = shown.show(make(channel, c.name));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isInput(), c.input);
        EXPECT_EQ(Rect(view->getFrameRect()), Rect(4, 30, 164, 48));
        EXPECT_EQ(view->getPortValue()->getObservedPort(), c.own);

        // As the menu's popup takes a pick: the value, then its edit.
        view->getPortValue()->selectPort(c.chosen);
        view->getPortValue()->update();
        EXPECT_TRUE(c.input ? c.chosen->isConnectedTo(c.own) : c.own->isConnectedTo(c.chosen));
        Veltraxon::String name;
        c.chosen->getDisplayName(name);
        EXPECT_EQ(shownText(view), MidiTesting::text8(name));
        shown.redrawAll();
        EXPECT_TRUE(shown.painted(MidiTesting::text8(name)));

        // Disconnected elsewhere: the menu follows.
        if (c.input)
            track->connectInput(nullptr);
        else
            track->setOutput(nullptr);
        shown.flush();
        EXPECT_EQ(view->getPortValue()->getValue(), 0);
        shown.window->removeView(view);
        view->releaseRef();
    }
}

// Without a track the channel has no port menus; the view holds the
// channel while it lives.
TEST_F(TrackPortViewTest, TheMenusNeedATrackAndHoldTheChannel)
{
    auto* loose = new PMidiChannel;
    EXPECT_EQ(make(loose, "midiInputPort"), nullptr);
    EXPECT_EQ(make(loose, "midiOutputPort"), nullptr);
    loose->releaseRef();

    Held<MMidiTrack> track(new MMidiTrack(nullptr, PConnectionInfo()));
    PMidiChannel* channel = track->getMidiChannelObject();
    const int32 before = channel->getRefCount();
    PMidiTrackPortView* view = make(channel, "midiInputPort");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(channel->getRefCount(), before + 1);
    view->releaseRef();
    EXPECT_EQ(channel->getRefCount(), before);
}
