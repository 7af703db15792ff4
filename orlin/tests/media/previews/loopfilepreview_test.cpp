// The preview of MIDI loop files in the preview pane: the instrument track
// built from the loop's template and lent to the mixer, the loop's part
// (written by python3-mido, imported and saved as a loop) playing into a
// test instrument behind the track's channel, the common preview volume on
// the instrument's channel, a second loop rebuilt on the same track while it
// plays, the tear-down for a medium that is no loop, and the preview
// switched off without a project.

#include "media/previews/loopfilepreview.h"

#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "media/previews/ppreviewcontainer.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/preview/psmfpreviewer.h"
#include "model/root/mproject.h"
#include "previewtesting.h"
#include "platform/midi/midibackend.h"
#include "tessel/tests/midi/channel/midichanneltestsupport.h"
#include "tessel/tests/midi/functions/importedprojecttesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"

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

// A project with an instrument track holding a part of 3360 ticks (notes 60
// at 0 and 64 at 960), saved as two loops whose tracks differ in their patch; the
// pane holds the loop preview only.
class LoopPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        MInstrumentTrack::startUp();
        keptMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        keptRoot = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(project.project.root);
        keptFactories = PreviewControllerFactories::list();
        for (auto factory : keptFactories)
            PreviewControllerFactories::remove(factory);
        PreviewControllerFactories::add(&makePumpedLoopPreview);

        instrument = MInstrumentTrackEvent::create(project.project.root);
        ASSERT_NE(instrument, nullptr);
        MidiPartTesting::insert(project.project.root->getChildNode(), instrument);
        std::vector<MMidiPartEvent*> imported = project.parts(project.tracks()[0]);
        ASSERT_FALSE(imported.empty());
        auto* part = static_cast<MMidiPartEvent*>(static_cast<MEvent*>(imported[0])->duplicate(0));
        ASSERT_NE(part, nullptr);
        part->setStart(0);
        part->setLength(3360);
        MidiPartTesting::insert(instrument->getChildNode(), part);
        MContext* lane = MContext::createContext(instrument->getChildNode());
        ASSERT_NE(lane, nullptr);
        instrument->getInstrumentTrack()->setPatch(5);
        keys = save("keys.midiloop", part, lane);
        instrument->getInstrumentTrack()->setPatch(33);
        bass = save("bass.midiloop", part, lane);
        lane->releaseRef();
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(bass, nullptr);
        pane = new PPreviewContainer;
        preview = dynamic_cast<PLoopFilePreviewController*>(pane->getControllerAt(0));
        ASSERT_NE(preview, nullptr);
    }
    void TearDown() override
    {
        if (pane) pane->releaseRef();
        for (CmObject* loop : {static_cast<CmObject*>(keys), static_cast<CmObject*>(bass)})
            if (loop) loop->releaseRef();
        for (auto factory :
             std::vector<PreviewControllerFactories::Factory>(PreviewControllerFactories::list()))
            PreviewControllerFactories::remove(factory);
        for (auto factory : keptFactories)
            PreviewControllerFactories::add(factory);
        MProject::instance()->setActiveRoot(keptRoot);
        QEBMixerDevice::setInstance(keptMixer);
        FDependencies::instance()->flushDeferred(mixer);
        mixer->releaseRef();
        if (files) files->releaseRef();
    }

    // The loop read back from its file, as the library hands it over.
    PMidiLoopFile* save(const char* name, MMidiPartEvent* part, MContext* lane)
    {
        const std::string native = project.folder.at(name);
        auto* writer = new PMidiLoopFile(PMidiLoopFile::kNew, new FNPath(FNPath::fromNative(native, FPath::kFile)));
        const bool written = writer->write(part, lane);
        writer->releaseRef();
        EXPECT_TRUE(written) << name;
        if (!written) return nullptr;
        return new PMidiLoopFile(PMidiLoopFile::kExisting, new FNPath(FNPath::fromNative(native, FPath::kFile)));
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
    // The note-ons the instrument heard, as pitches.
    static std::multiset<int> pitchesHeard(MidiChannelTest::Capture& capture)
    {
        std::multiset<int> pitches;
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

    ImportedTesting::ImportedProject project{{"n:0:240:60:100:0,n:960:240:64:90:0"}};
    FNFileSystem* files = nullptr;
    QEBMixerDevice* keptMixer = nullptr;
    QEBMixerDevice* mixer = nullptr;
    MRoot* keptRoot = nullptr;
    std::vector<PreviewControllerFactories::Factory> keptFactories;
    MInstrumentTrackEvent* instrument = nullptr;
    PMidiLoopFile* keys = nullptr;
    PMidiLoopFile* bass = nullptr;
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
    EXPECT_EQ(pitchesHeard(*capture), (std::multiset<int>{60, 64}));

    // Pausing keeps the place; resuming goes on from it.
    paneValue("pause")->editValue(1);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_TRUE(preview->isPaused());
    EXPECT_GT(preview->getPosition(), 0);
    paneValue("pause")->editValue(1);
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_GT(preview->getPlayer()->getPosition(), 0) << "not from the start";

    // The common preview volume reaches the instrument's channel at once.
    paneValue("commonpreviewvolume")->setNormalizedValue(0.5f, true);
    EXPECT_DOUBLE_EQ(instrumentGain(), 0.5);

    paneValue("stop")->editValue(1);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->isPaused());
    unlisten(capture);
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
    MProject::instance()->setActiveRoot(project.project.root);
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
