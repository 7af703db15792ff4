#pragma once
// The base of the previews that play a medium along a time line (the audio
// file preview, the MIDI loop preview). It turns the pane's shared "start",
// "stop" and "pause" into player commands, keeps those switches in step with
// the player, and drives a small ruler whose cursor follows the playback on
// every idle pass and which the user clicks to a position. The derived class
// supplies the player through the player primitives.

#include "audio/media/ppreviewcontrollerbase.h"
#include "editors/timescale/ptimescaleview.h"

class TTime;

// The preview's ruler: the whole medium always fits its width, and its
// position cursor shows once it is in a window.
class APCTimeScaleView : public PTimeScaleView
{
    CM_DECLARE_CLASS_IDENTITY(APCTimeScaleView, PTimeScaleView)
    CmObject* clone() const override { return new APCTimeScaleView(*this); }

public:
    // The least distance between labelled steps of the ruler's scale.
    static constexpr int32 kLabelSpacing = 40;

    explicit APCTimeScaleView(const Veltraxon::Rect& frame) : PTimeScaleView(frame) {}
    APCTimeScaleView(const APCTimeScaleView& other) = default;

    // Seconds per pixel = length / width, redrawn at once.
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool attached(UView* parent) override;

    // A length above 0 gets a scale of that range and domain (made when the
    // view has none); 0 or less removes the scale.
    void setRange(const TTime& length);
    void redrawNow();

private:
    void fitResolution();
};

class PTimeScalePreviewControllerBase : public PPreviewControllerBase
{
    CM_DECLARE_CLASS_IDENTITY(PTimeScalePreviewControllerBase, PPreviewControllerBase)

public:
    PTimeScalePreviewControllerBase() = default;
    PTimeScalePreviewControllerBase(const PTimeScalePreviewControllerBase&) = delete;
    // The derived class stopped and detached its player before.
    ~PTimeScalePreviewControllerBase() override;

    // "scale": the ruler, attached to all four sides; none for other names.
    UView* createView(const char8* name, FViewNode* node) override;
    using PPreviewControllerBase::createView;
    // Null forgets the ruler and detaches the player; a ruler while one is
    // set is ignored.
    virtual void setScaleView(APCTimeScaleView* view);
    APCTimeScaleView* getScaleView() const { return scaleView; }

    void play() override { startPlayback(); }
    void stop() override { stopPlayback(); }
    bool hasTransportControls() override { return true; }
    bool isPlaying() override { return playerIsPlaying(); }
    bool isPaused() override { return playerIsPaused(); }

    virtual void startPlayback();
    virtual void stopPlayback();
    // A playing player pauses; a paused or stopped one is told to resume.
    void togglePause();
    // Stops, forgets the ruler and lets go of the controller.
    void close();

    // The pane's "start", "stop" and "pause" presses.
    void valueChanged(UValue* value) override;
    // The ruler going (2) or clicked (1).
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "Idle": the cursor follows the player, and the switches follow a player
    // that changed by itself; "Update Play State".
    bool notify(FMessage& message) override;
    using CmObject::notify;

    // The switches and the cursor as the player is now.
    void updatePlayState();
    // Position / length, in 0..1; 0 without a length.
    float positionFraction();
    int64 getPosition() const { return position; }

protected:
    virtual bool playerIsPlaying() = 0;
    virtual bool playerIsPaused() = 0;
    virtual void playerStart() = 0;
    virtual void playerStop() = 0;
    virtual void playerSetPaused(bool paused) = 0;
    virtual void playerSetPosition(double position) = 0;
    virtual double playerGetPosition() = 0;
    // 0 without a medium.
    virtual double playerGetLength() = 0;
    virtual void attachPlayer() = 0;
    virtual void detachPlayer() = 0;

    void setScaleRange(const TTime& length);
    void redrawScale();
    // The start position handed to the player, in its units.
    int64 position = 0;

private:
    void setSwitch(int32 tag, int32 state);
    int32 cursorPixelOf(float fraction) const;

    APCTimeScaleView* scaleView = nullptr; // the view tree owns it
};
