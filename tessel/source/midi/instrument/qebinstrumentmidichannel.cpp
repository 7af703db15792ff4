/*
 * Narrows an ordinary MIDI channel for use inside an instrument channel: four mix parameters
 * disappear from its count, its index, its tag lookup and its path lookup alike, while the base
 * class still holds them. It also ties the channel to its owner track and points that track's
 * output at the instrument. installMaker must run before instrument channels can make their MIDI
 * channels with this class.
 */
#include "midi/instrument/qebinstrumentmidichannel.h"

#include "midi/instrument/minstrumenttrack.h"

#include <cstring>

CM_IMPLEMENT_CLASS(QebInstrumentMidiChannel, PMidiChannel, 0);

namespace
{

IInstrumentMidiChannel* makeInstrumentMidiChannel(CmObject* ownerTrack)
{
    auto* made = new QebInstrumentMidiChannel;
    made->bindOwnerTrack(ownerTrack);
    return made;
}

} // namespace

void QebInstrumentMidiChannel::installMaker()
{
    QebInstrumentChannel::setMidiChannelMaker(&makeInstrumentMidiChannel);
}

// The subtraction is right only while the base's table lists all four hidden tags: a table of 20
// entries gives 16.
int32 QebInstrumentMidiChannel::countParameters()
{
    return static_cast<int32>(getInfo(kInfoCount, 0, nullptr)) - kHiddenCount;
}

int32 QebInstrumentMidiChannel::getParameterTag(int32 index)
{
    // The index-th of the tags that are not hidden: the others close up, so
    // that every remaining tag is listed once.
    // The base's table is read directly: its own lookup is bounded by the
    // lowered count.
    if (index < 0) return -1;
    const auto count = static_cast<int32>(getInfo(kInfoCount, 0, nullptr));
    // If the table ran 7, 1025, 1026, 9, index 0 would give 7 and index 1 would give 9, since seen
    // advances on visible tags only.
    for (int32 i = 0, seen = 0; i < count; ++i)
    {
        const auto tag = static_cast<int32>(getInfo(kInfoTag, i, nullptr));
        if (isHiddenTag(tag)) continue;
        if (seen++ == index) return tag;
    }
    return -1;
}

UValue* QebInstrumentMidiChannel::getParameterByTag(int32 tag)
{
    return isHiddenTag(tag) ? nullptr : PMidiChannel::getParameterByTag(tag);
}

UValue* QebInstrumentMidiChannel::findValueByPath(const char8* path)
{
    for (const char8* hidden : {"volume", "pan", "mute", "solo"})
        if (path && std::strcmp(path, hidden) == 0) return nullptr;
    return PMidiChannel::findValueByPath(path);
}

void QebInstrumentMidiChannel::bindOwnerTrack(CmObject* track)
{
    // An object that does not implement IMidiChannelTrack binds as no owner at all.
    setOwnerTrack(track ? dynamic_cast<IMidiChannelTrack*>(track) : nullptr);
}

CmObject* QebInstrumentMidiChannel::getOwnerTrackObject()
{
    IMidiChannelTrack* track = getOwnerTrack();
    return track ? track->getTrackObject() : nullptr;
}

void QebInstrumentMidiChannel::rerouteOwnerTrack()
{
    CmObject* track = getOwnerTrackObject();
    if (track && track->isA("MInstrumentTrack"))
    {
        auto* instrument = static_cast<MInstrumentTrack*>(track);
        // Without a plug-in the input is null, so the track's output is cleared rather than left
        // on an earlier port.
        instrument->setOutput(instrument->getInstrumentInput());
    }
}
