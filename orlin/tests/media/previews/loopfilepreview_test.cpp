// The preview of MIDI loop files in the preview pane: the instrument track
// built from the loop's template and lent to the mixer, the loop's part
// (written by python3-mido, imported and saved as a loop) playing into a
// test instrument behind the track's channel, the common preview volume on
// the instrument's channel, a second loop rebuilt on the same track while it
// plays, the tear-down for a medium that is no loop, and the preview
// switched off without a project.

#include "media/previews/loopfilepreview.h"
#include "media/database/databasemedium.h"
#include "media/loops/pmidiloopmanager.h"
#include "base/strings/variant.h"

#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "media/previews/ppreviewcontainer.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/preview/psmfpreviewer.h"
#include "model/root/mproject.h"
#include "looppreviewtesting.h"
#include "previewtesting.h"
#include "platform/midi/midibackend.h"
#include "tessel/tests/midi/channel/midichanneltestsupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

using WzMedia::PPreviewContainer;
using WzMedia::PreviewControllerFactories;
using WzMedia::PLoopFilePreviewController;

// The loop preview with a previewer the test pumps.
IPreviewController* makePumpedLoopPreview()
{
    return new PLoopFilePreviewController(false);
}

// The loop project with a pane that holds the loop preview only.
class LoopPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loops.ready());
        keptFactories = PreviewControllerFactories::list();
        for (auto factory : keptFactories)
            PreviewControllerFactories::remove(factory);
        PreviewControllerFactories::add(&makePumpedLoopPreview);
        pane = new PPreviewContainer;
        preview = dynamic_cast<PLoopFilePreviewController*>(pane->getControllerAt(0));
        ASSERT_NE(preview, nullptr);
    }
    void TearDown() override
    {
        if (pane) pane->releaseRef();
        for (auto factory :
             std::vector<PreviewControllerFactories::Factory>(PreviewControllerFactories::list()))
            PreviewControllerFactories::remove(factory);
        for (auto factory : keptFactories)
            PreviewControllerFactories::add(factory);
    }

    UValue* paneValue(const char* name) { return pane->getValues()->findValue(name); }
    // The instrument behind the preview channel hears what the channel puts out.
    MidiChannelTest::Capture* listen()
    {
        auto* capture = new MidiChannelTest::Capture;
        if (PMidiChannel* channel = preview->getPreviewChannel()) channel->getOutputPort()->connect(capture->input);
        return capture;
    }
    void unlisten(MidiChannelTest::Capture* capture)
    {
        if (PMidiChannel* channel = preview->getPreviewChannel())
            channel->getOutputPort()->disconnect(capture->input);
        capture->releaseRef();
    }
    // The pitches of the note-ons the instrument heard (a slow machine may
    // hear the loop start over).
    static std::set<int> pitchesHeard(MidiChannelTest::Capture& capture)
    {
        std::set<int> pitches;
        capture.count();
        std::lock_guard<std::mutex> guard(capture.lock);
        for (PMidiEvent* event : capture.events)
            if ((event->getStatus() & 0xF0) == 0x90 && event->getData2() > 0) pitches.insert(event->getData1());
        return pitches;
    }
    // The player sends what lies within the next two seconds of its clock.
    void pumpTwoSeconds()
    {
        preview->getPlayer()->pumpAt(Platform::Midi::currentBackend().now() + 2'000'000'000);
    }
    static int32 patchOf(CmObject* track)
    {
        auto* event = dynamic_cast<MInstrumentTrackEvent*>(track);
        return event && event->getInstrumentTrack() ? event->getInstrumentTrack()->getPatch() : -1;
    }
    double instrumentGain()
    {
        auto* volume = dynamic_cast<QEBVolumeValue*>(preview->getMixerChannel()->findValueByPath("volume"));
        return volume ? volume->getGain() : -1.0;
    }

    PreviewTesting::LoopProject loops;
    std::vector<PreviewControllerFactories::Factory> keptFactories;
    PMidiLoopFile*& keys = loops.keys;
    PMidiLoopFile*& bass = loops.bass;
    QEBMixerDevice*& mixer = loops.mixer;
    PPreviewContainer* pane = nullptr;
    PLoopFilePreviewController* preview = nullptr;
};

TEST_F(LoopPreviewTest, ALoopPlaysItsPartIntoTheInstrumentOfItsTemplateWhoseChannelTheMixerHoldsMeanwhile)
{
    EXPECT_STREQ(preview->mediaType(), "MidiLoop");
    ASSERT_NE(preview->getPlayer(), nullptr) << "the player is made with the preview";
    EXPECT_EQ(mixer->previewChannelCount(), 0);
    pane->setMediaSelection({keys}, true);
    ASSERT_EQ(preview->countInstrumentTracks(), 1);
    EXPECT_TRUE(preview->getInstrumentTrack()->isA("MInstrumentTrackEvent"));
    ASSERT_NE(preview->getPreviewChannel(), nullptr);
    ASSERT_NE(preview->getMixerChannel(), nullptr);
    EXPECT_TRUE(preview->getMixerChannel()->isA("QebInstrumentChannel"));
    ASSERT_EQ(mixer->previewChannelCount(), 1);
    EXPECT_EQ(mixer->previewChannelAt(0), preview->getMixerChannel());
    EXPECT_DOUBLE_EQ(instrumentGain(), 0.75) << "the common preview volume reached the instrument";

    // "autoplay" is on: the loop plays, looping over the part's length.
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(paneValue("start")->getValue(), 1);
    EXPECT_TRUE(preview->getPlayer()->isLooping());
    MidiChannelTest::Capture* capture = listen();
    pumpTwoSeconds();
    EXPECT_EQ(pitchesHeard(*capture), (std::set<int>{60, 64}));

    // Pausing keeps the place; resuming goes on from it.
    paneValue("pause")->editValue(1);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_TRUE(preview->isPaused());
    EXPECT_GT(preview->getPosition(), 0);
    paneValue("pause")->editValue(1);
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_GT(preview->getPlayer()->getPosition(), 0) << "not from the start";

    // The ruler runs over the part's length, the silence after its last
    // event included.
    preview->getPlayer()->setPosition(960);
    EXPECT_FLOAT_EQ(preview->positionFraction(), 960.0f / 3360.0f);

    // The common preview volume reaches the instrument's channel at once.
    paneValue("commonpreviewvolume")->setNormalizedValue(0.5f, true);
    EXPECT_DOUBLE_EQ(instrumentGain(), 0.5);

    paneValue("stop")->editValue(1);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->isPaused());
    unlisten(capture);
}

TEST_F(LoopPreviewTest, ABrowsersDatabaseRowPlaysItsLoopFile)
{
    // The registry makes loop files of their paths, as at start-up.
    MidiLoopFiles::installFileType();
    MidiLoopFiles::installFactory();
    // What the browser's list holds: the database's record of the loop.
    auto* row = new WzMedia::DatabaseMedium(keys->getPath());
    EXPECT_EQ(row->getInfo()->setAttribute("MediaType", Variant("MidiLoop"), 0), 0);
    pane->setMediaSelection({row}, true);
    PMidiLoopFile* played = preview->getLoop();
    EXPECT_NE(played, nullptr) << "the row's loop file is previewed";
    EXPECT_EQ(preview->countInstrumentTracks(), 1);
    EXPECT_TRUE(preview->isPlaying());
    pane->setMediaSelection({}, true);
    row->releaseRef();
}

TEST_F(LoopPreviewTest, ASecondLoopWhileTheFirstPlaysRebuildsTheInstrumentOnTheSameTrackAndPlaysOn)
{
    paneValue("autoplay")->setValue(0);
    pane->setMediaSelection({keys}, true);
    ASSERT_FALSE(preview->isPlaying()) << "without autoplay it waits";
    CmObject* track = preview->getInstrumentTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(patchOf(track), 5);
    paneValue("start")->editValue(1);
    ASSERT_TRUE(preview->isPlaying());
    pumpTwoSeconds();
    ASSERT_GT(preview->getPlayer()->getPosition(), 0);

    pane->setMediaSelection({bass}, true);
    EXPECT_EQ(preview->getLoop(), bass);
    ASSERT_EQ(preview->countInstrumentTracks(), 1);
    EXPECT_EQ(preview->getInstrumentTrack(), track) << "the same track";
    EXPECT_EQ(patchOf(track), 33) << "with the new template";
    EXPECT_TRUE(preview->isPlaying()) << "it plays on";
    EXPECT_EQ(preview->getPlayer()->getPosition(), 0) << "the new loop from its start";
    ASSERT_EQ(mixer->previewChannelCount(), 1) << "one channel lent, not two";
    EXPECT_EQ(mixer->previewChannelAt(0), preview->getMixerChannel());

    // A stopped loop stays stopped when the next one is selected.
    paneValue("stop")->editValue(1);
    pane->setMediaSelection({keys}, true);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(preview->getInstrumentTrack(), track);
    EXPECT_EQ(patchOf(track), 5);
}

TEST_F(LoopPreviewTest, AMediumThatIsNoLoopTearsTheInstrumentDownAndTakesItsChannelOutOfTheMixer)
{
    pane->setMediaSelection({keys}, true);
    ASSERT_EQ(mixer->previewChannelCount(), 1);
    ASSERT_TRUE(preview->isPlaying());
    // The user selects an audio file: the pane leaves the loop preview.
    auto* audio = new PreviewTesting::FakeMedium("Audio");
    pane->setMediaSelection({audio}, true);
    EXPECT_EQ(pane->getCurrentController(), nullptr);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(preview->countInstrumentTracks(), 0);
    EXPECT_EQ(mixer->previewChannelCount(), 0);
    EXPECT_EQ(preview->getLoop(), nullptr) << "the loop is let go";
    pane->setMediaSelection({}, true);
    audio->releaseRef();

    // Handed to the loop preview itself.
    PreviewTesting::FakeMedium other("Audio");
    const struct
    {
        const char* what;
        std::vector<CmObject*> media;
        bool allowStart;
    } cases[] = {
        {"an audio file", {&other}, true},
        {"nothing", {}, true},
        {"a loop handed over without start", {keys}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        preview->setMedia({keys}, true);
        ASSERT_EQ(mixer->previewChannelCount(), 1);
        preview->setMedia(c.media, c.allowStart);
        EXPECT_EQ(preview->countInstrumentTracks(), 0);
        EXPECT_EQ(preview->getPreviewChannel(), nullptr);
        EXPECT_EQ(preview->getMixerChannel(), nullptr);
        EXPECT_EQ(mixer->previewChannelCount(), 0);
        EXPECT_FALSE(preview->isPlaying());
        EXPECT_EQ(paneValue("activate")->getValue(), 1) << "nothing failed";
    }
}

TEST_F(LoopPreviewTest, WithoutAnOpenProjectTheInstrumentIsNotSetUpAndThePreviewSwitchesOff)
{
    MProject::instance()->setActiveRoot(nullptr);
    ASSERT_EQ(paneValue("activate")->getValue(), 1);
    pane->setMediaSelection({keys}, true);
    EXPECT_EQ(paneValue("activate")->getValue(), 0);
    EXPECT_EQ(preview->countInstrumentTracks(), 0);
    EXPECT_EQ(mixer->previewChannelCount(), 0);
    EXPECT_FALSE(preview->isPlaying());
    paneValue("start")->editValue(1);
    EXPECT_FALSE(preview->isPlaying()) << "nothing to play on";

    // The project opened, the next selection sets the instrument up.
    MProject::instance()->setActiveRoot(loops.root());
    pane->setMediaSelection({keys}, true);
    EXPECT_EQ(preview->countInstrumentTracks(), 1);
    EXPECT_EQ(mixer->previewChannelCount(), 1);
}

TEST_F(LoopPreviewTest, ThePreviewGoingReturnsTheChannelAndStopsTheLoop)
{
    pane->setMediaSelection({keys}, true);
    ASSERT_EQ(mixer->previewChannelCount(), 1);
    pane->releaseRef();
    pane = nullptr;
    preview = nullptr;
    EXPECT_EQ(mixer->previewChannelCount(), 0);
}

} // namespace
