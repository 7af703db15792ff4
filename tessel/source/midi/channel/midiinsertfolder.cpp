/*
 * Copies a channel's insert effects into a track preset and back, passing over the built-in track
 * effect both ways: extract doesn't write it and apply doesn't clear it.
 */
#include "midi/channel/midiinsertfolder.h"

#include "base/archive/fattributes.h"
#include "midi/channel/pmidichannel.h"

bool MidiInsertFolder::hasInserts() const
{
    for (int32 i = 0; i < PMidiChannel::kInsertCount; ++i)
        if (IMidiSlotEffect* effect = channel.getInsert(i); effect && effect != channel.getTrackParaEffect())
            return true;
    return false;
}

bool MidiInsertFolder::extract(FAttributes& preset, FAttributes& media) const
{
    media.setInt(kTemplateKey, hasInserts() ? 1 : 0);
    auto* inserts = new FAttributes;
    for (int32 i = 0; i < PMidiChannel::kInsertCount; ++i)
    {
        IMidiSlotEffect* effect = channel.getInsert(i);
        if (!effect || effect == channel.getTrackParaEffect()) continue;
        // The list takes over one reference, so the channel's own stays.
        effect->getEffectDevice()->retain();
        inserts->addListObject("Inserts", effect->getEffectDevice(), true);
        inserts->addInt("InsertIndex", i);
    }
    return preset.setObject(kExtractKey, inserts, 1);
}

bool MidiInsertFolder::apply(FAttributes& preset) const
{
    FAttributes* inserts = preset.getSubAttributes(kExtractKey);
    if (!inserts) return false;
    // Cleared first, because restoreAttributes fills just the slots the preset names and leaves
    // the others as they are.
    for (int32 i = 0; i < PMidiChannel::kInsertCount; ++i)
        if (channel.getInsert(i) && channel.getInsert(i) != channel.getTrackParaEffect())
            channel.setInsert(i, nullptr);
    return channel.restoreAttributes(*inserts);
}
