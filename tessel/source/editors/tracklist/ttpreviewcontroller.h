#pragma once
// The track preset previews of the media browser's preview pane: the user
// hears a MIDI or instrument track preset, or a Qeb instrument preset, by
// playing the MIDI inputs through it (the default) or a chosen standard MIDI
// file. The preview context (a hidden track that takes every MIDI input)
// holds the previewed sound; the MIDI file previewer plays into it.
//
// Values added to the pane's value container, with the controller as their
// controller: "playing" (30, the MIDI file plays), "setpath" (31, a MIDI file
// is to be chosen), "midiinput" (32, the inputs play) and "activity" (33, a
// proxy of the context's activity value). The chosen file's path is kept
// under "SmfPath" in the preference group "TTPreviewer".

#include "audio/media/ppreviewcontrollerbase.h"

#include <vector>

class PMidiFile;
class PreviewContext;
class PSmfPreviewer;
class UValueProxy;

namespace WzMedia
{

class TTPreviewController : public PPreviewControllerBase
{
public:
    const char* className() const override { return "TTPreviewController"; }
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;

    enum Tag : int32
    {
        kPlaying = 30,
        kSetPath = 31,
        kMidiInput = 32,
        kActivity = 33,
    };
    static constexpr const char8* kSettingsGroup = "TTPreviewer";
    static constexpr const char8* kSmfPathKey = "SmfPath";
    // How long past the last activity of the preview track its indicator
    // stays on, in seconds of the transport's play position.
    static constexpr double kActivityHold = 0.5;

    // Takes over the context (null: none).
    explicit TTPreviewController(PreviewContext* context = nullptr);
    TTPreviewController(const TTPreviewController&) = delete;
    ~TTPreviewController() override;

    // Leaving a pane detaches the activity lamp that lives in its values.
    void setContainer(IPreviewContainer* container) override;
    CmObject* getObject(const char8* name) override;
    UView* createView(const Veltraxon::Rect& rect, int32 flags) override;
    using PPreviewControllerBase::createView;
    void valueChanged(UValue* value) override;
    void setMedia(const std::vector<CmObject*>& media, bool force) override;
    void stop() override;
    bool notify(FMessage& message) override;
    using CmObject::notify;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The object as the medium this kind accepts; null when it is none.
    virtual CmObject* castMedium(CmObject* object) = 0;
    bool usesMidiInput();

    PreviewContext* getContext() const { return context; }
    PSmfPreviewer* getSmfPreviewer() const { return smfPreviewer; }
    PMidiFile* getMidiFile() const { return midiFile; }
    int32 countMedia() const { return static_cast<int32>(media.size()); }
    double getActivityStart() const { return activityStart; }

protected:
    // The previewer of a chosen MIDI file; one reference for the caller.
    virtual PSmfPreviewer* createSmfPreviewer();
    // What the context loads for the medium: a track preset's first track's
    // MIDI channel settings, other media as they are. One reference for the
    // caller; null when the medium gives nothing to load.
    virtual CmObject* loadableOf(CmObject* medium);

private:
    UValue* value(const char8* name);
    void switchOff(const char8* name);
    void reload();
    void releasePreviewer();
    void chooseMidiFile();
    void releaseMedia();
    void detachActivity();

    std::vector<CmObject*> media; // one reference each
    PreviewContext* context;
    PSmfPreviewer* smfPreviewer = nullptr;
    PMidiFile* midiFile = nullptr;
    double activityStart = 0.0;
    UValueProxy* activityProxy = nullptr; // owned by the pane's values
};

class TTMidiPreviewController : public TTPreviewController
{
public:
    const char* className() const override { return "TTMidiPreviewController"; }
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;
    TTMidiPreviewController();
    const char8* mediaType() override { return "TrackPreset|Midi"; }
    CmObject* castMedium(CmObject* object) override;
    static IPreviewController* create();
};

class TTInstrumentPreviewController : public TTPreviewController
{
public:
    const char* className() const override { return "TTInstrumentPreviewController"; }
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;
    TTInstrumentPreviewController();
    const char8* mediaType() override { return "TrackPreset|Instrument"; }
    CmObject* castMedium(CmObject* object) override;
    static IPreviewController* create();
};

class TTQebPresetPreviewController : public TTPreviewController
{
public:
    const char* className() const override { return "TTQebPresetPreviewController"; }
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;
    TTQebPresetPreviewController();
    const char8* mediaType() override { return "QebPreset"; }
    CmObject* castMedium(CmObject* object) override;
    static IPreviewController* create();
};

// The start-up record "TTPreviewContainer": the instrument, the MIDI and the
// Qeb preset previews join the preview pane's controller factories.
void registerTrackPresetPreviews();

} // namespace WzMedia
