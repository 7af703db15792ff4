/*
 * Reduces a channel to one kind bit, 0 for kinds that have none, and shows it when the mask holds
 * that bit, unless its stored hide attribute keeps it out first.
 */
#include "audio/mixer/trackmixer/ptrackmixerchannelfilter.h"

#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "model/devices/channels/pmixerchannel.h"

uint32 PTrackMixerChannelFilter::kindBitOf(PMixerChannel* channel)
{
    if (!channel) return 0;
    if (channel->isA("PMidiChannel")) return kMidi;
    if (!channel->isA("QEBChannel")) return 0;
    switch (channel->getChannelKind())
    {
    case PMixerChannel::kDisk:
        return kAudioTracks;
    case PMixerChannel::kSubmixer:
        return kGroups;
    case PMixerChannel::kSynth:
    case PMixerChannel::kInstrument:
        return kInstruments;
    case PMixerChannel::kInterApp:
        return kInterApp;
    case PMixerChannel::kFxMixer:
        return kEffectReturns;
    default:
        return 0;
    }
}

bool PTrackMixerChannelFilter::accept(PMixerChannel* channel)
{
    if (!channel) return false;
    // No list is created here: a channel without one, or a set still deferred, answers none and
    // counts as not hidden, so only the kind decides.
    if (attributes && !(mask & kShowHidden))
        if (PTrackMixerAttributesSet::AttributeList* list = attributes->getAttributes(channel, false);
            list && list->getIntOrZero(PTrackMixerAttributesSet::kHide) != 0)
            return false;
    return (kindBitOf(channel) & mask) != 0;
}
