#pragma once
// The preview of MIDI loop files ("MidiLoop"). A loop carries an instrument
// track's template: the preview builds a hidden instrument track from it,
// lends that track's instrument channel to the mixer while it is set up, and
// plays the loop's part into the track's MIDI channel with the MIDI file
// previewer. A further loop is applied to the same track, so that the
// instrument is rebuilt in place rather than made anew. Without an open
// project nothing is set up and the pane's "activate" goes off. GUI thread.

#include "media/previews/ptimescalepreviewcontrollerbase.h"

#include "base/containers/cmarray.h"

class PMidiChannel;
class PMidiLoopFile;
class PSmfPreviewer;
class QEBChannel;

namespace WzMedia
{

class PLoopFilePreviewController : public PTimeScalePreviewControllerBase
{
    CM_DECLARE_CLASS_IDENTITY(PLoopFilePreviewController, PTimeScalePreviewControllerBase)

public:
    static constexpr const char8* kMediaType = "MidiLoop";

    // `playerThread` false: the MIDI file previewer is pumped by its owner
    // (tests) instead of a thread of its own.
    explicit PLoopFilePreviewController(bool playerThread = true);
    PLoopFilePreviewController(const PLoopFilePreviewController&) = delete;
    ~PLoopFilePreviewController() override;

    // The registry's factory.
    static IPreviewController* create();

    const char8* mediaType() override { return kMediaType; }
    // "MediaLoopPreviewSmall" with bit 0 of the flags, else "MediaLoopPreview".
    UView* createView(const Veltraxon::Rect& rect, int32 flags) override;
    using PTimeScalePreviewControllerBase::createView;
    // Keeps the loops of the list (only when `allowStart`), sets the
    // instrument up for the first and starts when "autoplay" is on.
    void setMedia(const std::vector<CmObject*>& media, bool allowStart) override;
    // The common preview volume reaches the preview channel at once.
    void valueChanged(UValue* value) override;

    PSmfPreviewer* getPlayer() const { return player; }
    PMidiLoopFile* getLoop() const;
    int32 countInstrumentTracks() const { return tracks.count(); }
    CmObject* getInstrumentTrack() const { return tracks.count() > 0 ? tracks.at(0) : nullptr; }
    // The first track's MIDI channel while the instrument is set up.
    PMidiChannel* getPreviewChannel() const { return previewChannel; }
    // The channel lent to the mixer; null while none is.
    QEBChannel* getMixerChannel() const { return lentChannel; }

protected:
    bool playerIsPlaying() override;
    bool playerIsPaused() override;
    void playerStart() override;
    void playerStop() override;
    // A loop pauses by stopping: the base keeps the position it resumes at.
    void playerSetPaused(bool paused) override;
    void playerSetPosition(double position) override;
    double playerGetPosition() override;
    double playerGetLength() override;
    void attachPlayer() override;
    void detachPlayer() override;

private:
    void releaseMedia();
    // Sets the instrument up for the first loop; false, with "activate"
    // switched off, when it cannot be.
    bool refreshInstrument();
    // Null tears the instrument down; false when nothing is set up.
    bool setUpInstrument(PMidiLoopFile* loop);
    void returnMixerChannel();
    void applyCommonVolume();
    bool playLoop(PMidiLoopFile* loop);

    bool playerThread;
    CmArray media{0, 10};  // the loops, one reference each; the first plays
    CmArray tracks{0, 10}; // owned: the tracks the current template made
    PSmfPreviewer* player = nullptr;
    PMidiChannel* previewChannel = nullptr;
    QEBChannel* lentChannel = nullptr; // held by the mixer while lent
    int64 loopLength = 0;              // ticks of the part in play
};

} // namespace WzMedia
