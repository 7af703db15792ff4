/*
 * Turns the first kept loop into sound. setMedia keeps the loops and has setUpInstrument rebuild
 * the hidden track; playLoop then hands the loop's part to the player, which feeds the track's
 * MIDI channel. previewChannel and lentChannel point into that track, so the teardown silences the
 * player and takes the channel back from the mixer before the track is switched off or dropped.
 * Volume changes go to the lent audio channel if there is one, else to the MIDI channel. The
 * functions at the end enter the factory in the preview registry and take it out again.
 */
#include "media/previews/loopfilepreview.h"

#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelvalues.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/description/uguidescription.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"
#include "midi/channel/pmidichannel.h"
#include "midi/channel/pmidichannelvalues.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/preview/pmidifile.h"
#include "midi/preview/psmfpreviewer.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mproject.h"
#include "transport/time/ttime.h"

namespace WzMedia
{

namespace
{

// Null, or a track event of another kind, gives null, which the callers treat as having no usable
// track.
MMidiTrack* loopPreviewTrackData(CmObject* track)
{
    auto* event = dynamic_cast<MMidiTrackEvent*>(track);
    return event ? event->getMidiTrack() : nullptr;
}

// The activations are not virtual, and only the instrument track's own makes
// its instrument channel.
void loopPreviewActivate(MMidiTrack& data, bool on)
{
    if (auto* instrument = dynamic_cast<MInstrumentTrack*>(&data))
        on ? instrument->activate() : instrument->deactivate();
    else
        on ? data.activate() : data.deactivate();
}

} // namespace

PLoopFilePreviewController::PLoopFilePreviewController(bool playerThread) : playerThread(playerThread)
{
    // The arrays do the reference keeping: media holds a reference to each loop and tracks owns
    // its entries, so emptying them needs no release here.
    media.ownership = 2;
    tracks.ownership = 1;
    attachPlayer();
}

// The instrument goes first, while the player still exists to be stopped and parted from the
// channel. The steps after it find little left to do and do no harm when repeated.
PLoopFilePreviewController::~PLoopFilePreviewController()
{
    setUpInstrument(nullptr);
    if (player) player->stop();
    tracks.removeAll();
    detachPlayer();
    releaseMedia();
}

IPreviewController* PLoopFilePreviewController::create()
{
    return new PLoopFilePreviewController;
}

PMidiLoopFile* PLoopFilePreviewController::getLoop() const
{
    return media.count() > 0 ? dynamic_cast<PMidiLoopFile*>(media.at(0)) : nullptr;
}

void PLoopFilePreviewController::releaseMedia()
{
    media.removeAll();
}

UView* PLoopFilePreviewController::createView(const Veltraxon::Rect& rect, int32 flags)
{
    // A player dropped by detachPlayer is made again before the view can ask for playback.
    attachPlayer();
    UView* view =
        UGuiDescription::createView((flags & 1) ? "MediaLoopPreviewSmall" : "MediaLoopPreview", this);
    if (view) view->setFrameRect(rect, false);
    return view;
}

void PLoopFilePreviewController::setMedia(const std::vector<CmObject*>& given, bool allowStart)
{
    // A loop that played goes on with the next one once its instrument is
    // rebuilt, as the user hears it switch rather than stop.
    const bool wasPlaying = playerIsPlaying();
    releaseMedia();
    stopPlayback();
    // Without allowStart the list stays empty, so refreshInstrument below tears the instrument
    // down and nothing starts, even if a loop was playing.
    if (allowStart)
        for (CmObject* medium : given)
            if (auto* loop = dynamic_cast<PMidiLoopFile*>(medium)) media.add(loop);
    if (getScaleView() && media.count() > 0) setScaleRange(TTime(TTimeDomain::secondsDomain, 0.0));
    const bool ready = refreshInstrument();
    // With "autoplay" off, a loop that was playing is still followed by the new one; from silence,
    // both allowStart and "autoplay" are needed.
    if (ready && (wasPlaying || (allowStart && isAutoplay()))) startPlayback();
}

// The two failures differ: an empty list only tears the instrument down, while a loop that cannot
// be set up also switches the preview off.
bool PLoopFilePreviewController::refreshInstrument()
{
    if (media.count() == 0)
    {
        setUpInstrument(nullptr);
        return false;
    }
    if (setUpInstrument(getLoop())) return true;
    setPreviewActive(false);
    return false;
}

// Unregistering comes before the release, as the mixer call still needs the channel. Clearing the
// pointer makes a second call do nothing.
void PLoopFilePreviewController::returnMixerChannel()
{
    if (!lentChannel) return;
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->unregisterPreviewChannel(lentChannel);
    lentChannel->releaseRef();
    lentChannel = nullptr;
}

// Works in a fixed order: silence the player, take the channel back, deactivate the old track,
// then fit or make the track, activate it and connect player and mixer. A failure on the way
// leaves previewChannel null, so applyCommonVolume has no effect.
bool PLoopFilePreviewController::setUpInstrument(PMidiLoopFile* loop)
{
    // Nothing may play into an instrument that is rebuilt or goes.
    if (player)
    {
        player->stop();
        player->setTarget(static_cast<PMidiChannel*>(nullptr));
    }
    returnMixerChannel();
    if (MMidiTrack* data = tracks.count() > 0 ? loopPreviewTrackData(tracks.at(0)) : nullptr)
        loopPreviewActivate(*data, false);
    previewChannel = nullptr;
    // A loop's instrument lives beside an open project.
    if (!loop || !MProject::instance()->getActiveRoot())
    {
        tracks.removeAll();
        return false;
    }
    // The next loop rebuilds the instrument on the same track; a track its
    // template does not fit is made anew.
    if (tracks.count() > 0 && !loop->applyTrackTemplate(tracks.at(0))) tracks.removeAll();
    if (tracks.count() == 0)
        if (CmObject* track = loop->readTrackTemplate()) tracks.add(track);
    MMidiTrack* data = tracks.count() > 0 ? loopPreviewTrackData(tracks.at(0)) : nullptr;
    if (!data) return false;
    // Activation has to come before the channels are fetched below, because it is what makes the
    // instrument channel.
    loopPreviewActivate(*data, true);
    previewChannel = data->getMidiChannelObject();
    if (!previewChannel) return false;
    if (player) player->setTarget(previewChannel);
    if (auto* instrument = dynamic_cast<MInstrumentTrack*>(data))
        if (QebInstrumentChannel* channel = instrument->getInstrumentChannel())
            if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
            {
                mixer->registerPreviewChannel(channel);
                // This reference is the one returnMixerChannel releases; it keeps the channel
                // alive for unregistering.
                channel->addRef();
                lentChannel = channel;
            }
    // Done last, since lentChannel decides which volume is set.
    applyCommonVolume();
    return true;
}

void PLoopFilePreviewController::applyCommonVolume()
{
    IPreviewContainer* container = getContainer();
    UValueContainer* values = container ? container->getValues() : nullptr;
    UValue* common = values ? values->findValueByTag(IPreviewContainer::kCommonPreviewVolume) : nullptr;
    if (!common || !previewChannel) return;
    // The instrument's audio channel carries the track's volume; a plain
    // MIDI track's own channel does.
    UValue* volume = lentChannel ? lentChannel->findValueByPath("volume") : previewChannel->findValueByPath("volume");
    // The common value is passed on unscaled: 0.5 becomes a gain of 0.5 on an audio channel or a
    // normalized 0.5 on a MIDI channel.
    if (auto* audio = dynamic_cast<QEBVolumeValue*>(volume))
        audio->setGain(common->getFloatValue());
    else if (auto* midi = dynamic_cast<PMidiVolumeValue*>(volume))
        midi->setNormalized(common->getFloatValue());
}

void PLoopFilePreviewController::valueChanged(UValue* value)
{
    if (value && value->getTag() == IPreviewContainer::kCommonPreviewVolume)
    {
        applyCommonVolume();
        return;
    }
    PTimeScalePreviewControllerBase::valueChanged(value);
}

// Reads the part afresh on each start and plays it from the base's position. The file is released
// here whether or not it played, and a refused start sets loopLength to 0, so that playerGetLength
// falls back on the player's figure.
bool PLoopFilePreviewController::playLoop(PMidiLoopFile* loop)
{
    if (!player || !loop) return false;
    int64 length = 0;
    PMidiFile* file = loop->readMidiFile(length);
    if (!file) return false;
    IPreviewContainer* container = getContainer();
    const bool inContext = container && container->isPlayingInContext();
    // The part's own length is the loop's period, not its last event.
    const bool played = player->play(file, position, length, true, inContext ? 1 : 0);
    loopLength = played ? length : 0;
    file->releaseRef();
    return played;
}

bool PLoopFilePreviewController::playerIsPlaying()
{
    return player && player->isPlaying();
}

// Pausing is stopping, so the state is derived: stopped at position 480 counts as paused, stopped
// at 0 does not.
bool PLoopFilePreviewController::playerIsPaused()
{
    return player && !player->isPlaying() && position != 0;
}

void PLoopFilePreviewController::playerStart()
{
    PMidiLoopFile* loop = getLoop();
    if (!loop) return;
    // Tracks can be missing because no project was open when the loop was chosen; starting tries
    // the set-up again.
    if (tracks.count() == 0 && !refreshInstrument()) return;
    playLoop(loop);
}

void PLoopFilePreviewController::playerStop()
{
    if (player) player->stop();
}

void PLoopFilePreviewController::playerSetPaused(bool paused)
{
    if (paused)
        playerStop();
    else
        playLoop(getLoop());
}

void PLoopFilePreviewController::playerSetPosition(double at)
{
    if (player) player->setPosition(static_cast<int64>(at));
}

double PLoopFilePreviewController::playerGetPosition()
{
    return player ? static_cast<double>(player->getPosition()) : 0.0;
}

double PLoopFilePreviewController::playerGetLength()
{
    // A part of 3840 ticks whose last note ends at 3000 reports 3840 once it has been started.
    if (!player) return 0.0;
    // The ruler's cursor runs over the whole loop, its silence after the
    // last event included.
    return static_cast<double>(loopLength > 0 ? loopLength : player->getLength());
}

// Does nothing when a player exists. A new one is pointed at the channel already set up, since
// setUpInstrument only targets the player it finds.
void PLoopFilePreviewController::attachPlayer()
{
    if (player) return;
    player = new PSmfPreviewer(playerThread);
    if (previewChannel) player->setTarget(previewChannel);
}

void PLoopFilePreviewController::detachPlayer()
{
    if (!player) return;
    player->stop();
    player->releaseRef();
    player = nullptr;
}

namespace
{

void registerLoopFilePreview()
{
    PreviewControllerFactories::add(&PLoopFilePreviewController::create);
}

void unregisterLoopFilePreview()
{
    PreviewControllerFactories::remove(&PLoopFilePreviewController::create);
}

// Both records pass the same factory function, so the removal matches the entry that was added.
FInitializer loopFilePreviewRecord(&registerLoopFilePreview, "PLoopFilePreviewController");
FTerminator loopFilePreviewEnd(&unregisterLoopFilePreview, "PLoopFilePreviewController");

} // namespace

} // namespace WzMedia
