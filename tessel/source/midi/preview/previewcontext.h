#pragma once
// The preview contexts of the track preset and media previews. A context owns
// a hidden preview track's channel, which takes all MIDI inputs (the merged
// input "All MIDI Inputs" feeds it) so that the user can play the previewed
// sound. `load` applies a medium (a track preset's attributes, or a plug-in
// preset for the Qeb kind); null unloads. `stop` ends every note that went
// out through the preview track (the channel's output stage counts them).
//
// Kinds: PreviewMidiContext (a MIDI track preset), PreviewInstrumentContext
// (an instrument track preset: instruments are not linked to MIDI tracks yet,
// so it plays as the MIDI kind) and PreviewQEBPresetContext (a plug-in preset;
// no instrument host for it yet, so loading one answers false).

#include "base/object/cmobject.h"
#include "base/values/uvalue.h"
#include "midi/imidieventreceiver.h"

class PMidiChannel;
class PMidiOutput;

class PreviewContext : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PreviewContext, CmObject)

    PreviewContext();
    PreviewContext(const PreviewContext&) = delete;
    ~PreviewContext() override;

    // The track preset's attributes (the channel's own keys), or null to
    // unload; answers success.
    virtual bool load(CmObject* medium);
    void stop();
    bool isLoaded() const { return channel != nullptr; }
    // The preview track's output; null while nothing is loaded.
    PMidiOutput* getMidiOutput() const;
    PMidiChannel* getPreviewChannel() const { return channel; }
    // On while the preview track plays.
    UValue& getActivityValue() { return activity; }
    // The preview volume (0 to 127) goes to the preview track.
    void update(int32 volume);
    using CmObject::update;

protected:
    void unload();

private:
    PMidiChannel* channel = nullptr;
    UValue activity;
};

class PreviewMidiContext : public PreviewContext
{
    CM_DECLARE_CLASS_IDENTITY(PreviewMidiContext, PreviewContext)
    PreviewMidiContext() = default;
};

class PreviewInstrumentContext : public PreviewContext
{
    CM_DECLARE_CLASS_IDENTITY(PreviewInstrumentContext, PreviewContext)
    PreviewInstrumentContext() = default;
};

class PreviewQEBPresetContext : public PreviewContext
{
    CM_DECLARE_CLASS_IDENTITY(PreviewQEBPresetContext, PreviewContext)
    PreviewQEBPresetContext() = default;
    // Null unloads; a plug-in preset has no instrument host yet: false.
    bool load(CmObject* medium) override;
};
