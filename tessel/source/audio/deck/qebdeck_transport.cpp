// The audio device as the transport sees it: its reactions to start, stop,
// locate and the transport's state word, the start latency it asks for, the
// automatic input monitoring of the audio channels, scrub mode, exclusive
// sections with the transport halted, and the recorder's callbacks.
//
// The transport calls in from its tick while holding its listener lock, the
// recorder while holding its own; nothing here takes a lock of its own.
#include "audio/channels/qebaudiochannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessnode.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "model/devices/channels/pmixerchannel.h"
#include "transport/transport/tgtransport.h"

namespace
{

QEBMixerDevice* deckopsTransportMixer()
{
    return QEBMixerDevice::getInstance();
}

QEBAudioChannel* deckopsAudioOf(CmObject* object)
{
    return object && object->isA("QEBAudioChannel") ? static_cast<QEBAudioChannel*>(object) : nullptr;
}

// Whether the transport is started: play was asked for and not yet revoked.
// Its listeners hear of a start or stop before its run phase follows, so the
// request is what tells.
bool deckopsTransportStarted()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRequestedState() == TGTransport::kRequestPlay;
}

// Every channel of the mixer device, in mixer index order.
template <typename Visit>
void deckopsForEachMixerChannel(Visit visit)
{
    QEBMixerDevice* device = deckopsTransportMixer();
    if (!device) return;
    for (QEBMixerDevice::ChannelArray which : QEBMixerDevice::kMixerIndexOrder)
    {
        const CmArray& array = device->channelArray(which);
        for (int32 i = 0; i < array.count(); ++i)
            if (CmObject* channel = array.at(i)) visit(channel);
    }
}

template <typename Visit>
void deckopsForEachAudio(Visit visit)
{
    QEBMixerDevice* device = deckopsTransportMixer();
    if (!device) return;
    const int32 count = device->countChannelsOfKind(PMixerChannel::kDisk);
    for (int32 i = 0; i < count; ++i)
        if (QEBAudioChannel* channel = deckopsAudioOf(device->channelOfKind(PMixerChannel::kDisk, i)))
            visit(channel);
}

} // namespace

// ---------------------------------------------------------------------------
// ITransport

bool QebDeck::start()
{
    if (getTransportState() != kStateOffline) applyAutoMonitoringToAll();
    // The preload thread rests while the transport does.
    QEBPreloadThread::wakeInstance();
    return true;
}

bool QebDeck::stop()
{
    QebProcessTimer::instance().reset();
    setFlag(kRefreshVolume, hasFlag(kRecordingEnded));
    setFlag(kRecordingEnded, false);
    applyAutoMonitoringToAll();
    // What was recorded is written out after the stop.
    QEBPreloadThread::wakeInstance();
    return true;
}

bool QebDeck::locate(const TTime& position)
{
    const int32 state = getTransportState();
    if (state == kStateScrub) return true;
    locatedPosition = toSamples(position);
    if (state != kStateOffline)
    {
        QebProcessTimer::instance().setAnchorPosition(locatedPosition);
        // The windows move with the position.
        QEBPreloadThread::wakeInstance();
    }
    return true;
}

bool QebDeck::prepareLocate(const TTime& /*position*/)
{
    return true;
}

bool QebDeck::locateDone()
{
    return true;
}

bool QebDeck::setLocators(const TTime& /*left*/, const TTime& /*right*/)
{
    // A pass hands the plug-ins the locators and the cycle's mapping.
    QEBPreloadThread::wakeInstance();
    return true;
}

bool QebDeck::cycleJump()
{
    return true;
}

double QebDeck::getStartLatency()
{
    const double rate = getEffectiveRate();
    if (rate <= 0.0) return 0.0;
    QebProcessRoot* root = QebProcessRoot::instance();
    const int64 samples = root ? root->getCompensationContext().totalDelay : 0;
    return static_cast<double>(samples) / rate;
}

bool QebDeck::setTransportState(int32 state)
{
    const int32 old = getTransportState();
    if (state == old) return true;
    ITransport::setTransportState(state);
    if (state == kStateScrub) setScrubMode(true);
    if (old == kStateScrub) setScrubMode(false);
    QEBPreloadThread::wakeInstance();
    return true;
}

// ---------------------------------------------------------------------------
// The recorder's callbacks

void QebDeck::recordEnableChanged(QEBAudioChannel* channel)
{
    applyAutoMonitoring(channel);
    setFlag(kDiskCheckDue, true);
    changed(kRecordEnableChanged);
    QEBPreloadThread::wakeInstance();
}

void QebDeck::recordStateChanged(QEBAudioChannel* channel, bool started)
{
    applyAutoMonitoring(channel);
    setFlag(kDiskCheckDue, true);
    if (!started) setFlag(kRecordingEnded, true);
}

// ---------------------------------------------------------------------------
// Auto monitoring

void QebDeck::setAutoMonitoringMode(int32 mode)
{
    if (mode < kManualMonitoring || mode > kTapemachineStyle) return;
    autoMonitoringMode = mode;
    applyAutoMonitoringToAll();
}

void QebDeck::applyAutoMonitoring(QEBAudioChannel* channel)
{
    if (!channel || autoMonitoringMode == kManualMonitoring) return;
    const bool enabled = channel->getRecordEnable() > 0;
    const bool recordState =
        (channel->isRecording() && !channel->isPunchOutPending()) || channel->isPunchInPending();
    const int32 monitoring = channel->getMonitoring();
    if (autoMonitoringMode == kTapemachineStyle && !enabled && monitoring == QEBAudioChannel::kMonitoringOff)
        return;

    bool wanted = false;
    switch (autoMonitoringMode)
    {
    case kWhileRecordEnabled:
        wanted = enabled;
        break;
    case kWhileRecordRunning:
        wanted = recordState;
        break;
    case kTapemachineStyle:
        wanted = recordState || (enabled && !deckopsTransportStarted());
        break;
    default:
        return;
    }
    if (wanted && monitoring != QEBAudioChannel::kMonitoringOn)
        channel->setMonitoring(QEBAudioChannel::kMonitoringOn);
    else if (!wanted && monitoring != QEBAudioChannel::kMonitoringOff)
        channel->setMonitoring(QEBAudioChannel::kMonitoringOff);
}

void QebDeck::applyAutoMonitoringToAll()
{
    deckopsForEachAudio([this](QEBAudioChannel* channel) { applyAutoMonitoring(channel); });
}

// ---------------------------------------------------------------------------
// Scrub

void QebDeck::setScrubMode(bool on)
{
    if (!on)
    {
        // Whatever the CPU saving switch says now: inserts bypassed when
        // scrubbing began come back (a channel without any does nothing), so
        // that turning the switch off meanwhile leaves no plug-in off for good.
        deckopsForEachMixerChannel(
            [](CmObject* object)
            {
                if (QEBAudioChannel* channel = deckopsAudioOf(object))
                {
                    channel->bypassInsertsForScrub(false);
                    channel->setPlaybackMode(QEBAudioChannel::kPlaybackNormal);
                }
            });
        return;
    }
    if (cpuSavingScrub)
    {
        // Only the audio channels can bypass their inserts for scrubbing
        // yet; the other kinds keep theirs running.
        deckopsForEachMixerChannel(
            [](CmObject* object)
            {
                if (QEBAudioChannel* channel = deckopsAudioOf(object))
                {
                    channel->bypassInsertsForScrub(true);
                    channel->setPlaybackMode(QEBAudioChannel::kPlaybackScrub);
                }
            });
        return;
    }
    deckopsForEachAudio([](QEBAudioChannel* channel)
                        { channel->setPlaybackMode(QEBAudioChannel::kPlaybackScrub); });
}

// ---------------------------------------------------------------------------
// Exclusive sections

int32 QebDeck::beginExclusive(bool stopTransport)
{
    if (++exclusiveCount != 1) return exclusiveCount;
    if (QEBMixerDevice* device = deckopsTransportMixer())
        if (AudioStreamPlayer* player = device->getPreviewPlayer()) device->endPreview(player);
    TGTransport* transport = TGTransport::getGlobal();
    if (stopTransport && transport && deckopsTransportStarted())
    {
        setFlag(kStoppedByExclusive, true);
        transport->stop();
    }
    QEBPreloadThread::instance().pause();
    return exclusiveCount;
}

int32 QebDeck::endExclusive()
{
    // An end without its begin would resume a pause somebody else holds.
    if (exclusiveCount <= 0) return 0;
    if (--exclusiveCount != 0) return exclusiveCount;
    if (hasFlag(kStoppedByExclusive))
    {
        if (TGTransport* transport = TGTransport::getGlobal())
        {
            const TTime here = transport->getPosition();
            transport->locate(here);
            transport->start();
        }
        setFlag(kStoppedByExclusive, false);
    }
    QEBPreloadThread::instance().resume();
    return exclusiveCount;
}
