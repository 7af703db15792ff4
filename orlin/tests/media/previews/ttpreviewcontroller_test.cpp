// The track preset previews in the media browser's preview pane: which kind
// takes which medium, the preset loaded into the hidden preview track, the
// MIDI input and MIDI file modes with the chosen file kept in the settings,
// the loop flag taken from the transport, and the activity lamp.

#include "audio/media/ppreviewcontrollerbase.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "media/previews/ppreviewcontainer.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/threads/flock.h"
#include "base/values/uvalue.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/ttpreviewcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/files/ufileselector.h"
#include "gui/values/uvaluecontainer.h"
#include "midi/channel/pmidichannel.h"
#include "midi/preview/pmidifile.h"
#include "midi/preview/previewcontext.h"
#include "midi/preview/psmfpreviewer.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// The MIDI preview with a previewer the test pumps (no thread of its own).
class LocalMidiPreview : public TTMidiPreviewController
{
public:
    static IPreviewController* make() { return new LocalMidiPreview; }

protected:
    PSmfPreviewer* createSmfPreviewer() override { return new PSmfPreviewer(false); }
};

// What the open-file dialog answers: a file, or a cancel for an empty path.
std::string gPreviewDialogAnswer;
std::vector<std::string> gPreviewDialogTitles;
std::vector<std::string> gPreviewDialogStarts;

void previewFileDialog(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    gPreviewDialogTitles.push_back(utf8Of(request.prompt ? request.prompt : u""));
    std::string start;
    if (request.startFolder) request.startFolder->toNative(start);
    gPreviewDialogStarts.push_back(start);
    if (!gPreviewDialogAnswer.empty())
        answer.paths.add(new FNPath(FNPath::fromNative(gPreviewDialogAnswer, FPath::kFile)));
}

class TrackPresetPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MAudioTrackEvent::registerAudioTrackClass();
        TrackPresetFiles::install();
        keptFactories = PreviewControllerFactories::list();
        for (auto factory : keptFactories)
            PreviewControllerFactories::remove(factory);
        root = new MRoot(nullptr);
        previousRunner = UFileSelector::setRunner(&previewFileDialog);
        gPreviewDialogAnswer.clear();
        gPreviewDialogTitles.clear();
        gPreviewDialogStarts.clear();
        forgetStoredFile();
    }
    void TearDown() override
    {
        if (pane) pane->releaseRef();
        for (CmObject* object : made)
            object->releaseRef();
        root->releaseRef();
        UFileSelector::setRunner(previousRunner);
        forgetStoredFile();
        for (auto factory :
             std::vector<PreviewControllerFactories::Factory>(PreviewControllerFactories::list()))
            PreviewControllerFactories::remove(factory);
        for (auto factory : keptFactories)
            PreviewControllerFactories::add(factory);
    }
    static void forgetStoredFile()
    {
        FDefaultPool::instance()->setObject(TTPreviewController::kSettingsGroup,
                                            TTPreviewController::kSmfPathKey, nullptr);
    }
    static const char8* storedFile()
    {
        return FDefaultPool::instance()->getString8(TTPreviewController::kSettingsGroup,
                                                    TTPreviewController::kSmfPathKey);
    }

    // A pane with the MIDI preview only; the controller in use once a MIDI
    // preset was handed in.
    TTPreviewController* midiPane()
    {
        PreviewControllerFactories::add(&LocalMidiPreview::make);
        pane = new PPreviewContainer;
        return static_cast<TTPreviewController*>(pane->getControllerAt(0));
    }
    UValue* paneValue(const char* name) { return pane->getValues()->findValue(name); }

    PTrackTemplateFile* presetOf(CmObject* track, const std::string& name)
    {
        CmArray list(0, 10);
        list.ownership = 0;
        list.add(track);
        const std::string native = temp.at(name + ".trackpreset");
        auto* writer = new PTrackTemplateFile(PTrackTemplateFile::kNew,
                                              new FNPath(FNPath::fromNative(native, FPath::kFile)));
        EXPECT_TRUE(writer->write(list));
        writer->releaseRef();
        list.removeAll();
        auto* file = new PTrackTemplateFile(PTrackTemplateFile::kExisting,
                                            new FNPath(FNPath::fromNative(native, FPath::kFile)));
        made.push_back(file);
        return file;
    }
    // A MIDI track preset whose channel's volume is `volume`.
    PTrackTemplateFile* midiPreset(int32 volume)
    {
        MMidiTrackEvent* track = MMidiTrackEvent::create(root);
        made.push_back(track);
        track->getMidiTrack()->getMidiChannelObject()->getVolumeValue().setValue(volume);
        return presetOf(track, "Keys" + std::to_string(volume));
    }
    PTrackTemplateFile* audioPreset()
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
        made.push_back(track);
        return presetOf(track, "Drums");
    }
    // A standard MIDI file of one note.
    std::string midiFile(const std::string& name)
    {
        const std::string native = temp.at(name + ".mid");
        const unsigned char bytes[] = {'M', 'T', 'h',  'd',  0,   0,   0,    6,    0,    0,   0,    1,
                                       0,   96,  'M',  'T',  'r', 'k', 0,    0,    0,    12,  0x00, 0x90,
                                       60,  100, 0x60, 0x80, 60,  0,   0x00, 0xFF, 0x2F, 0x00};
        std::ofstream(native, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        return native;
    }
    static std::string pathOf(PMidiFile* file)
    {
        return file && file->getPath().text8() ? file->getPath().text8() : "<none>";
    }

    QuivraTesting::TempFolder temp{"trackpresetpreview"};
    MRoot* root = nullptr;
    PPreviewContainer* pane = nullptr;
    std::vector<CmObject*> made;
    std::vector<PreviewControllerFactories::Factory> keptFactories;
    UFileSelector::Runner previousRunner = nullptr;
};

TEST_F(TrackPresetPreviewTest, TheStartUpRecordListsTheThreeKindsInItsOrderAndEachTakesItsMediaType)
{
    registerTrackPresetPreviews();
    pane = new PPreviewContainer;
    ASSERT_EQ(pane->countControllers(), 3);
    const struct
    {
        const char* className;
        const char* registered;
        const char* mediaType;
    } kinds[] = {
        {"TTInstrumentPreviewController", "WzMedia::TTInstrumentPreviewController", "TrackPreset|Instrument"},
        {"TTMidiPreviewController", "WzMedia::TTMidiPreviewController", "TrackPreset|Midi"},
        {"TTQebPresetPreviewController", "WzMedia::TTQebPresetPreviewController", "QebPreset"},
    };
    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(kinds[i].className);
        auto* controller = dynamic_cast<TTPreviewController*>(pane->getControllerAt(i));
        ASSERT_NE(controller, nullptr);
        EXPECT_STREQ(controller->className(), kinds[i].className);
        EXPECT_STREQ(controller->mediaType(), kinds[i].mediaType);
        EXPECT_EQ(pane->findController(kinds[i].mediaType), controller);
        EXPECT_TRUE(controller->isA("TTPreviewController"));
        // Made by name from the class registry, as the media namespace names it.
        CmObject* byName = FClassRegistry::instance()->createInstance(kinds[i].registered);
        ASSERT_NE(byName, nullptr);
        EXPECT_STREQ(byName->className(), kinds[i].className);
        byName->releaseRef();
    }
    EXPECT_EQ(pane->findController("TrackPreset"), nullptr) << "types compare exactly";
    // A second registration is kept: a new pane makes each kind twice.
    registerTrackPresetPreviews();
    EXPECT_EQ(PreviewControllerFactories::list().size(), 6u);
    auto* twice = new PPreviewContainer;
    ASSERT_EQ(twice->countControllers(), 6);
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(twice->getControllerAt(i + 3)->mediaType(), kinds[i].mediaType);
        EXPECT_NE(twice->getControllerAt(i), pane->getControllerAt(i)) << "each pane makes its own";
    }
    twice->releaseRef();
}

TEST_F(TrackPresetPreviewTest, AMidiPresetLoadsIntoThePreviewTrackWithPlayingDisabledWhileMidiInputIsOn)
{
    TTPreviewController* preview = midiPane();
    PTrackTemplateFile* preset = midiPreset(90);
    pane->setMediaSelection({preset}, false);
    EXPECT_EQ(pane->getCurrentController(), preview);
    ASSERT_TRUE(preview->getContext()->isLoaded());
    EXPECT_EQ(preview->getContext()->getPreviewChannel()->getVolumeValue().getValue(), 90)
        << "the preset's own channel settings";
    EXPECT_EQ(paneValue("midiinput")->getValue(), 1);
    UValue* playing = preview->findValue("playing");
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->getTag(), TTPreviewController::kPlaying);
    EXPECT_FALSE(playing->isEnabled());
    UValue* setPath = preview->findValue("setpath");
    ASSERT_NE(setPath, nullptr);
    EXPECT_EQ(setPath->getValue(), 0);
    EXPECT_EQ(paneValue("midiinput")->getTag(), TTPreviewController::kMidiInput);

    // Another preset replaces it; switching the previews off unloads.
    pane->setMediaSelection({midiPreset(40)}, false);
    EXPECT_EQ(preview->getContext()->getPreviewChannel()->getVolumeValue().getValue(), 40);
    pane->getValues()->findValue("activate")->editValue(0);
    EXPECT_FALSE(preview->getContext()->isLoaded());
    pane->getValues()->findValue("activate")->editValue(1);
    ASSERT_TRUE(preview->getContext()->isLoaded()) << "activating loads the first medium again";
    EXPECT_EQ(preview->getContext()->getPreviewChannel()->getVolumeValue().getValue(), 40);

    // The common volume reaches the preview track.
    paneValue("commonpreviewvolume")->setFloatValue(0.5f, false);
    paneValue("commonpreviewvolume")->signalEdit();
    EXPECT_EQ(preview->getContext()->getPreviewChannel()->getVolumeValue().getValue(), 64);
}

TEST_F(TrackPresetPreviewTest, AMediumTheContextCannotLoadSwitchesThePreviewsOff)
{
    TTPreviewController* preview = midiPane();
    // An audio track preset given to the MIDI preview: no MIDI channel in it.
    pane->getValues()->setIntValueOf(PPreviewContainer::kActivate, 1);
    preview->setMedia({audioPreset()}, true);
    EXPECT_FALSE(preview->getContext()->isLoaded());
    EXPECT_EQ(paneValue("activate")->getValue(), 0);
}

TEST_F(TrackPresetPreviewTest, TheQebPreviewTakesQebPresetsOnlyAndTheTrackPresetPreviewsNoQebPreset)
{
    registerTrackPresetPreviews();
    pane = new PPreviewContainer;
    auto* qeb = static_cast<TTPreviewController*>(pane->findController("QebPreset"));
    auto* midi = static_cast<TTPreviewController*>(pane->findController("TrackPreset|Midi"));
    auto* plugin = new QebPresetMedium;
    made.push_back(plugin);
    PTrackTemplateFile* preset = midiPreset(90);

    qeb->setMedia({preset}, true);
    EXPECT_EQ(qeb->countMedia(), 0) << "a track preset file is ignored";
    EXPECT_FALSE(qeb->getContext()->isLoaded());
    EXPECT_EQ(paneValue("activate")->getValue(), 1) << "nothing was loaded, so nothing failed";

    midi->setMedia({plugin}, true);
    EXPECT_EQ(midi->countMedia(), 0);
    qeb->setMedia({plugin, preset}, true);
    EXPECT_EQ(qeb->countMedia(), 1);
}

TEST_F(TrackPresetPreviewTest, AChosenMidiFileIsStoredAndLoadedAgainAtTheNextSetPathWithMidiInputOff)
{
    TTPreviewController* preview = midiPane();
    pane->setMediaSelection({midiPreset(90)}, false);
    const std::string song = midiFile("song");
    gPreviewDialogAnswer = song;
    UValue* setPath = preview->findValue("setpath");
    setPath->editValue(1);
    ASSERT_EQ(gPreviewDialogTitles.size(), 1u);
    EXPECT_EQ(gPreviewDialogTitles[0], "Select MIDI File");
    EXPECT_EQ(paneValue("midiinput")->getValue(), 0);
    ASSERT_NE(storedFile(), nullptr);
    EXPECT_EQ(std::string(storedFile()), song);
    EXPECT_EQ(pathOf(preview->getMidiFile()), song);
    EXPECT_TRUE(preview->findValue("playing")->isEnabled());
    EXPECT_TRUE(preview->getContext()->isLoaded()) << "reloaded in file mode";

    // The next dialog starts where the file lies.
    setPath->editValue(0);
    gPreviewDialogAnswer.clear();
    setPath->editValue(1);
    ASSERT_EQ(gPreviewDialogStarts.size(), 2u);
    EXPECT_EQ(std::filesystem::path(gPreviewDialogStarts[1]), std::filesystem::path(song).parent_path());
    // Cancelled: no path, MIDI input stays off, the stored path stays.
    EXPECT_EQ(pathOf(preview->getMidiFile()), "");
    EXPECT_EQ(paneValue("midiinput")->getValue(), 0);
    ASSERT_NE(storedFile(), nullptr);
    EXPECT_EQ(std::string(storedFile()), song);

    // A new pane with MIDI input off reads the stored file when "setpath" is made.
    pane->releaseRef();
    pane = new PPreviewContainer;
    auto* next = static_cast<TTPreviewController*>(pane->getControllerAt(0));
    next->findValue("midiinput")->setValue(0);
    EXPECT_EQ(next->getMidiFile(), nullptr);
    EXPECT_EQ(next->findValue("setpath")->getValue(), 1);
    EXPECT_EQ(pathOf(next->getMidiFile()), song);
}

TEST_F(TrackPresetPreviewTest, ACancelledFirstDialogLeavesNoPathAndTheMidiInputOff)
{
    TTPreviewController* preview = midiPane();
    pane->setMediaSelection({midiPreset(90)}, false);
    preview->findValue("setpath")->editValue(1);
    ASSERT_NE(preview->getMidiFile(), nullptr);
    EXPECT_EQ(pathOf(preview->getMidiFile()), "");
    EXPECT_EQ(paneValue("midiinput")->getValue(), 0);
    EXPECT_EQ(storedFile(), nullptr);
    // Switching the input on again plays through the preset once more.
    paneValue("midiinput")->editValue(1);
    EXPECT_EQ(paneValue("activate")->getValue(), 1);
    EXPECT_TRUE(preview->getContext()->isLoaded());
}

TEST_F(TrackPresetPreviewTest, PlayingLoopsTheFileExactlyWhileTheTransportWasAskedToPlay)
{
    FHostClasses::runRegistrars();
    FLock idleLock;
    TGTransport::setIdleLock(&idleLock);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    TTPreviewController* preview = midiPane();
    pane->setMediaSelection({midiPreset(90)}, false);
    gPreviewDialogAnswer = midiFile("loop");
    preview->findValue("setpath")->editValue(1);
    UValue* playing = preview->findValue("playing");
    ASSERT_TRUE(playing->isEnabled());

    const struct
    {
        const char* what;
        int32 command; // 0 stop, 1 locate, 3 start
        bool loops;
    } cases[] = {
        {"started", 3, true}, {"stopped", 0, false}, {"located", 1, false}, {"started again", 3, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.command == 3) transport->start();
        if (c.command == 0) transport->stop();
        if (c.command == 1) transport->locate(TTime());
        ASSERT_EQ(transport->getRequestedState(), c.command);
        playing->editValue(1);
        ASSERT_NE(preview->getSmfPreviewer(), nullptr);
        EXPECT_TRUE(preview->getSmfPreviewer()->isPlaying());
        EXPECT_EQ(preview->getSmfPreviewer()->isLooping(), c.loops);
        playing->editValue(0);
        EXPECT_EQ(preview->getSmfPreviewer(), nullptr) << "switched off, the previewer goes";
    }

    // The previewer's end switches "playing" off at the next idle.
    playing->editValue(1);
    preview->getSmfPreviewer()->stop();
    UController::instance().onIdle();
    EXPECT_EQ(playing->getValue(), 0);
    EXPECT_EQ(preview->getSmfPreviewer(), nullptr);

    pane->releaseRef();
    pane = nullptr;
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

TEST_F(TrackPresetPreviewTest, ActivityGoesOffAtTheFirstIdleHalfASecondOfPlayPastTheLastActivity)
{
    FHostClasses::runRegistrars();
    FLock idleLock;
    TGTransport::setIdleLock(&idleLock);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    TTPreviewController* preview = midiPane();
    UValue* activity = preview->findValue("activity");
    ASSERT_NE(activity, nullptr) << "the first request answers it";
    EXPECT_EQ(paneValue("activity"), activity);
    EXPECT_EQ(preview->findValue("activity"), activity) << "later requests find the same";
    pane->setMediaSelection({midiPreset(90)}, false);
    // Loading lit the preview track; the notice sets the start time.
    UController::instance().onIdle();
    ASSERT_EQ(activity->getValue(), 1);
    const double start = preview->getActivityStart();

    UController::instance().onIdle();
    EXPECT_EQ(activity->getValue(), 1) << "with the transport stopped it stays on";
    transport->start();
    transport->advanceOffline(start + 0.4);
    UController::instance().onIdle();
    EXPECT_EQ(activity->getValue(), 1) << "0.4 s past";
    transport->advanceOffline(start + 0.56);
    UController::instance().onIdle();
    EXPECT_EQ(activity->getValue(), 0) << "more than 0.5 s past";
    EXPECT_EQ(preview->getContext()->getActivityValue().getValue(), 0)
        << "the lamp is the context's own value";
    transport->stop();

    pane->releaseRef();
    pane = nullptr;
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

TEST_F(TrackPresetPreviewTest,
       InFileModeActivatingEnablesPlayingAtTheAutoplayStateAndASelectionWithoutItStops)
{
    TTPreviewController* preview = midiPane();
    pane->setMediaSelection({midiPreset(90)}, false);
    gPreviewDialogAnswer = midiFile("song");
    preview->findValue("setpath")->editValue(1);
    UValue* playing = preview->findValue("playing");
    const struct
    {
        int32 autoplay;
        int32 playing;
    } cases[] = {{1, 1}, {0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.autoplay);
        pane->getValues()->setIntValueOf(PPreviewContainer::kAutoplay, c.autoplay);
        pane->getValues()->findValue("activate")->editValue(0);
        EXPECT_FALSE(preview->getContext()->isLoaded());
        pane->getValues()->findValue("activate")->editValue(1);
        EXPECT_TRUE(playing->isEnabled());
        EXPECT_EQ(playing->getValue(), c.playing);
        EXPECT_EQ(preview->getSmfPreviewer() != nullptr, c.playing == 1);
        EXPECT_TRUE(preview->getContext()->isLoaded());
    }
    playing->editValue(1);
    // A selection handed over without auto play, in file mode: playing stops.
    pane->setMediaSelection({midiPreset(50)}, false);
    EXPECT_EQ(playing->getValue(), 0);
    EXPECT_EQ(preview->getSmfPreviewer(), nullptr);
}

} // namespace

namespace
{

TEST_F(TrackPresetPreviewTest, TheMidiInputSwitchStopsTheFileAndTurnsThePreviewsOnAndOff)
{
    TTPreviewController* preview = midiPane();
    pane->setMediaSelection({midiPreset(90)}, false);
    gPreviewDialogAnswer = midiFile("song");
    preview->findValue("setpath")->editValue(1);
    UValue* playing = preview->findValue("playing");
    UValue* midiInput = paneValue("midiinput");
    playing->editValue(1);
    ASSERT_NE(preview->getSmfPreviewer(), nullptr);

    // On: the file stops and the preset stays loaded for the inputs.
    midiInput->editValue(1);
    EXPECT_EQ(playing->getValue(), 0);
    EXPECT_EQ(preview->getSmfPreviewer(), nullptr);
    EXPECT_EQ(paneValue("activate")->getValue(), 1);
    EXPECT_TRUE(preview->getContext()->isLoaded());
    // Off: the previews go off and the preview track is unloaded.
    midiInput->editValue(0);
    EXPECT_EQ(paneValue("activate")->getValue(), 0);
    EXPECT_FALSE(preview->getContext()->isLoaded());
    // On again while they are off: they come on and the preset is loaded again.
    midiInput->editValue(1);
    EXPECT_EQ(paneValue("activate")->getValue(), 1);
    EXPECT_TRUE(preview->getContext()->isLoaded());
    // Stopping the pane switches the file off and silences the preview track.
    midiInput->setValue(0);
    playing->editValue(1);
    ASSERT_NE(preview->getSmfPreviewer(), nullptr);
    pane->stopPreview();
    EXPECT_EQ(playing->getValue(), 0);
    EXPECT_EQ(preview->getSmfPreviewer(), nullptr);
}

} // namespace

namespace
{

// A control may keep a preview's switch after the pane and its previews went.
TEST_F(TrackPresetPreviewTest, ASwitchHeldLongerThanThePreviewEditsNobody)
{
    TTPreviewController* preview = midiPane();
    pane->setMediaSelection({midiPreset(90)}, false);
    UValue* playing = preview->findValue("playing");
    playing->addRef();
    pane->releaseRef();
    pane = nullptr;
    playing->editValue(1);
    EXPECT_EQ(playing->getValue(), 1);
    playing->releaseRef();
}

} // namespace

namespace
{

// Someone may keep a preview past its pane: the lamp went with the pane's values.
TEST_F(TrackPresetPreviewTest, APreviewHeldLongerThanItsPaneLetsGoOfTheLampCleanly)
{
    TTPreviewController* preview = midiPane();
    ASSERT_NE(preview->findValue("activity"), nullptr);
    pane->setMediaSelection({midiPreset(90)}, false);
    preview->addRef();
    pane->releaseRef();
    pane = nullptr;
    EXPECT_EQ(preview->getContainer(), nullptr);
    preview->getContext()->load(nullptr);
    UController::instance().onIdle();
    preview->releaseRef();
}

} // namespace
