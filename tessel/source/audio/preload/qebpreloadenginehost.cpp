/*
 * Answers the preload thread's questions by looking up the engine's global objects afresh on each
 * call and passing the request on. Nothing is cached here, so an object that is created or goes
 * away between two calls is noticed at the next one. Where such an object is missing, the methods
 * return a neutral value or do nothing. Work on the mixer's audio channels goes through one shared
 * loop, which takes a callback per channel.
 */
#include "audio/preload/qebpreloadenginehost.h"

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "audio/plugins/host/qebpluginstreamprefetcher.h"
#include "audio/recording/qebdroptask.h"
#include "audio/recording/qebrecorder.h"
#include "gui/controller/ucontroller.h"
#include "transport/scrub/tscrubclockprovider.h"
#include "transport/transport/tgtransport.h"

namespace
{

// Calls `visit` for every audio channel of the mixer device.
template <class Visit>
void forEachAudioChannel(Visit visit)
{
    // Without a mixer, no channel is visited. Entries of the disk array that are not a
    // QEBAudioChannel are skipped by the cast. The count is read once before the loop, so a
    // visitor must not remove channels.
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return;
    const CmArray& channels = mixer->channelArray(QEBMixerDevice::kDiskArray);
    for (int32 i = 0, n = channels.count(); i < n; ++i)
        if (auto* channel = dynamic_cast<QEBAudioChannel*>(channels.at(i))) visit(*channel);
}

} // namespace

bool QebPreloadEngineHost::hasEngine()
{
    return QebProcessRoot::instance() != nullptr;
}

int64 QebPreloadEngineHost::getEnginePosition()
{
    QebProcessRoot* root = QebProcessRoot::instance();
    // 0 is also a valid position, so only hasEngine tells a missing engine from one standing at
    // the start.
    return root ? root->getCurrentPosition() : 0;
}

double QebPreloadEngineHost::getSampleRate()
{
    QebProcessRoot* root = QebProcessRoot::instance();
    // A rate of 0.0 means there is no engine; check for it before dividing by the result.
    return root ? root->getSharedSampleRate() : 0.0;
}

void QebPreloadEngineHost::prefetchPlugins(double seconds)
{
    if (QebProcessRoot* root = QebProcessRoot::instance())
        if (QebPluginStreamPrefetcher* prefetcher = root->getPrefetcher()) prefetcher->setEngineTime(seconds);
}

int32 QebPreloadEngineHost::getTransportState()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getTransportState() : QEBPreloadThread::kTransportIdle;
}

bool QebPreloadEngineHost::isTransportRunning()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

// Not the opposite of isTransportRunning: both are false without a transport, and also while it is
// stopped with a play request outstanding.
bool QebPreloadEngineHost::isTransportAtRest()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    // A start asked for moves the position soon; one carried out already
    // waits for its start clock time.
    const int32 phase = transport->getRunPhase();
    return (phase == TGTransport::kStopped || phase == TGTransport::kLocated) &&
           transport->getRequestedState() != TGTransport::kRequestPlay;
}

bool QebPreloadEngineHost::getScrubPosition(double& samples)
{
    TScrubClockProvider* clock = QebMixerStartup::getScrubClock();
    // On false, samples keeps what the caller had in it.
    if (!clock || clock->getMode() != TScrubClockProvider::kScrub) return false;
    samples = clock->getCurrentSamples();
    return true;
}

double QebPreloadEngineHost::getPreloadTime()
{
    QEBRecorder* recorder = QEBRecorder::instance();
    return recorder ? recorder->getPreloadTime() : QEBRecorder::kDefaultPreloadTime;
}

bool QebPreloadEngineHost::writeRecordedAudio(bool channels)
{
    // The preview channel records nothing yet.
    bool wrote = false;
    // Every channel gets its turn, even after one has written; the result only says whether at
    // least one did. With channels false, the mixer isn't touched and the result is false.
    if (channels)
        forEachAudioChannel(
            [&wrote](QEBAudioChannel& channel)
            {
                if (channel.writeRecordedAudio()) wrote = true;
            });
    return wrote;
}

void QebPreloadEngineHost::readAheadPreview()
{
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
        if (QEBPreviewAudioChannel* channel = mixer->getChannelPreview()) channel->readAhead();
}

void QebPreloadEngineHost::collectTimeBuffers(std::vector<QEBTimeBuffer*>& buffers)
{
    // Appends without clearing, so the caller decides whether the vector starts empty. Playing
    // channels come first, then the recorder's own buffers.
    forEachAudioChannel(
        [&buffers](QEBAudioChannel& channel)
        {
            if (channel.hasPlayback()) buffers.push_back(channel.getTimeBuffer());
        });
    if (QEBRecorder* recorder = QEBRecorder::instance())
        for (int32 i = 0, n = recorder->countTimeBuffers(); i < n; ++i)
            buffers.push_back(recorder->getTimeBuffer(i));
}

// Finds how far the channels are loaded together, which the one furthest behind decides: ends of
// 96000 and 48000 give 48000. False means that no channel counted, and end is then unchanged.
bool QebPreloadEngineHost::getSmallestLoadedEnd(int64& end)
{
    bool found = false;
    forEachAudioChannel(
        [&](QEBAudioChannel& channel)
        {
            // The hasPlayback test also guards the getTimeBuffer call below, whose result is used
            // without a null check.
            if (channel.isRecording() || channel.isExcluded() || !channel.hasPlayback()) return;
            int64 start = 0;
            int64 loadedEnd = 0;
            // A buffer without a range counts as loaded up to 0, which pulls the result down to 0
            // instead of leaving the channel out.
            if (!channel.getTimeBuffer()->getRange(start, loadedEnd)) loadedEnd = 0;
            // The first channel that counts overwrites whatever the caller left in end; only later
            // ones are compared with it.
            if (!found || loadedEnd < end) end = loadedEnd;
            found = true;
        });
    return found;
}

bool QebPreloadEngineHost::isPunchOutPending()
{
    return QebDropTask::countPunchOuts() > 0;
}

int64 QebPreloadEngineHost::getHostTimeNanos()
{
    return QebProcessTimer::hostTimeNanos();
}

// Comes from another source than getHostTimeNanos, so take time differences within one of the two,
// not across them.
int64 QebPreloadEngineHost::getMilliseconds()
{
    return UController::getSystemTime();
}
