#pragma once
// PAudioPreviewController plays the audio file chosen in a file dialog before
// the dialog is confirmed: a strip of play, stop, pause and cycle buttons, a
// volume slider, a ruler whose cursor follows the playback and seeks where
// it is clicked, and an "Auto Play" check box. It drives the program's one
// audio previewer and only touches playback it started itself (the previewer
// serves one client at a time). "Auto Play" and "Looping" are kept in the
// preference group its owner names. GUI thread only.

#include "gui/values/fcontroller.h"

#include <string>

class PAudioClip;
class PTimeScaleView;
class UControl;
class UFrame;
class UValue;
class UView;

namespace Veltraxon
{
class IAudioPreviewer2;
struct Rect;
}

class PAudioPreviewController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PAudioPreviewController, FController)
    // A copy would release the previewer and the clip twice.
    CmObject* clone() const override { return nullptr; }

public:
    // The strip's control tags.
    enum Tag : int32
    {
        kPlayTag = 0,
        kStopTag = 1,
        kPauseTag = 2,
        kCycleTag = 3,
        kAutoPlayTag = 5,
    };
    static constexpr const char8* kAutoPlayKey = "Auto Play";
    static constexpr const char8* kLoopingKey = "Looping";

    // An empty group name stores nothing.
    explicit PAudioPreviewController(const char8* groupName);
    PAudioPreviewController(const PAudioPreviewController&) = delete;
    PAudioPreviewController& operator=(const PAudioPreviewController&) = delete;
    ~PAudioPreviewController() override;

    // The strip (one reference for the caller).
    UView* createView(const Veltraxon::Rect& rect);
    using FController::createView;
    // Stops this controller's playback, keeps the clip (null: none) and
    // plays it when "Auto Play" is on.
    void setMedium(PAudioClip* clip);
    PAudioClip* getMedium() const { return medium; }
    // False without a previewer; true for an invalid clip, which plays
    // nothing. Null stops the previewer and answers false.
    bool playMedium(PAudioClip* clip);
    bool isPlaying();
    bool isPaused();
    void setPaused(bool paused);
    // Answers the previewer's looping now, then applies the stored one.
    bool applyStoredLooping();
    // Stores the previewer's looping and puts the earlier one back.
    void storeLooping(bool previous);
    // Position / length of this controller's playback, in 0..1.
    float positionFraction();
    void seekToFraction(float fraction);

    UValue* findValue(const char8*) override { return nullptr; }
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "Idle" moves the ruler's cursor; "Update Play State" shows the
    // previewer's state on the buttons.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    UFrame* getRulerFrame() const { return rulerFrame; }
    // Null while no clip has a length.
    PTimeScaleView* getRuler() const;
    UControl* getPlayControl() const { return playControl; }
    UValue* getStopValue() const { return stopValue; }
    UValue* getPauseValue() const { return pauseValue; }
    UValue* getCycleValue() const { return cycleValue; }
    UValue* getAutoPlayValue() const { return autoPlayValue; }
    const std::string& getGroupName() const { return defaultsGroup; }

private:
    bool ownsPlayback();
    int32 previewerState();
    void updateRuler();
    void postUpdate();
    UValue* makeValue(int32 tag);
    void updatePlayState();
    // Stops hearing the strip's frame and ruler.
    void forgetStrip();

    Veltraxon::IAudioPreviewer2* previewer = nullptr;
    UFrame* rulerFrame = nullptr; // the strip owns it
    UControl* playControl = nullptr;
    UValue* playValue = nullptr;
    UValue* stopValue = nullptr;
    UValue* pauseValue = nullptr;
    UValue* autoPlayValue = nullptr;
    UValue* cycleValue = nullptr;
    std::string defaultsGroup;
    PAudioClip* medium = nullptr;
    bool idling = false;
    bool textButton = false;
};
