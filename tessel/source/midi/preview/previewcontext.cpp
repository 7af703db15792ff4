/*
 * Builds a hidden channel from a preset's attributes, connects the merged MIDI input to it and
 * takes both steps back on unload. A null `channel` is the one sign that nothing is loaded, so the
 * small methods below test it and then do nothing.
 */
#include "midi/preview/previewcontext.h"

#include "base/archive/fattributes.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidiport.h"

PreviewContext::PreviewContext() = default;

PreviewContext::~PreviewContext()
{
    unload();
}

bool PreviewContext::load(CmObject* medium)
{
    // Comes before the checks on the medium, so an object of the wrong kind answers false and
    // leaves the context empty.
    unload();
    if (!medium) return true;
    auto* attributes = dynamic_cast<FAttributes*>(medium);
    if (!attributes) return false;
    channel = new PMidiChannel;
    channel->restoreAttributes(*attributes);
    channel->update();
    channel->activate();
    // The hidden track takes all MIDI inputs.
    if (PMergedMidiInput* merged = PMergedMidiInput::getInstance())
        if (merged->getOutput()) merged->getOutput()->connect(channel->getInputPort());
    activity.setValue(1);
    return true;
}

void PreviewContext::unload()
{
    if (!channel) return;
    // The note-offs have to go out while the channel is still connected and active, so this
    // precedes the teardown.
    stop();
    if (PMergedMidiInput* merged = PMergedMidiInput::getInstance())
        if (merged->getOutput()) merged->getOutput()->disconnect(channel->getInputPort());
    channel->deactivate();
    channel->releaseRef();
    channel = nullptr;
    activity.setValue(0);
}

void PreviewContext::stop()
{
    if (channel) channel->sendNoteOffs();
}

PMidiOutput* PreviewContext::getMidiOutput() const
{
    return channel ? channel->getOutputPort() : nullptr;
}

void PreviewContext::update(int32 volume)
{
    if (channel) channel->getVolumeValue().setValue(volume);
}

bool PreviewQEBPresetContext::load(CmObject* medium)
{
    if (!medium)
    {
        unload();
        return true;
    }
    return false;
}
