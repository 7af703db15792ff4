#pragma once
// The three gestures of the free warp tool and the copy-on-write hook.
// PAudioWarpManipulator pins the audio under the click with a warp tab and
// moves that spot in time; PAudioWarpEditManipulator slides a tab along the
// audio without warping it; PAudioWarpDeleteManipulator deletes the tabs the
// mouse passes. Each records its changes as one undoable action of clip
// commands. GCopyClipOnWriteWarpScaleHook keeps a clip that several events
// share intact: at the end the edited event gets a warped copy and the clip
// its scale from before.

#include "gui/editing/gmanipulator.h"
#include "transport/time/ttime.h"

class MMacroCommand;
class PAudioClip;
class PAudioWarpScale;

class PAudioWarpManipulator : public GManipulator, public IStringFeedback
{
    CM_DECLARE_CLASS_IDENTITY(PAudioWarpManipulator, GManipulator)

    PAudioWarpManipulator(GViewer* view, const Veltraxon::Point& point, PAudioClip* clip);
    PAudioWarpManipulator(const PAudioWarpManipulator&) = delete;
    PAudioWarpManipulator& operator=(const PAudioWarpManipulator&) = delete;
    ~PAudioWarpManipulator() override;

    bool track() override;
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

    PAudioClip* getClip() const { return clip; }
    MMacroCommand* getMacro() const { return macro; }
    const TTime& getDragTime() const { return dragTime; }

private:
    TTime dragTime;
    PAudioClip* clip = nullptr;
    MMacroCommand* macro = nullptr;
};

class PAudioWarpEditManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PAudioWarpEditManipulator, GManipulator)

    PAudioWarpEditManipulator(GViewer* view, const Veltraxon::Point& point, PAudioClip* clip);
    PAudioWarpEditManipulator(const PAudioWarpEditManipulator&) = delete;
    PAudioWarpEditManipulator& operator=(const PAudioWarpEditManipulator&) = delete;

    bool track() override;
    PAudioClip* getClip() const { return clip; }

private:
    PAudioClip* clip = nullptr;
};

class PAudioWarpDeleteManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PAudioWarpDeleteManipulator, GManipulator)

    PAudioWarpDeleteManipulator(GViewer* view, const Veltraxon::Point& point, PAudioClip* clip);
    PAudioWarpDeleteManipulator(const PAudioWarpDeleteManipulator&) = delete;
    PAudioWarpDeleteManipulator& operator=(const PAudioWarpDeleteManipulator&) = delete;
    ~PAudioWarpDeleteManipulator() override;

    bool track() override;
    PAudioClip* getClip() const { return clip; }
    MMacroCommand* getMacro() const { return macro; }

private:
    PAudioClip* clip = nullptr;
    MMacroCommand* macro = nullptr;
};

class GCopyClipOnWriteWarpScaleHook : public GManipulationHook
{
    CM_DECLARE_CLASS_IDENTITY(GCopyClipOnWriteWarpScaleHook, GManipulationHook)

    // Holds the clip until destroyed.
    explicit GCopyClipOnWriteWarpScaleHook(PAudioClip* clip);
    GCopyClipOnWriteWarpScaleHook(const GCopyClipOnWriteWarpScaleHook&) = delete;
    GCopyClipOnWriteWarpScaleHook& operator=(const GCopyClipOnWriteWarpScaleHook&) = delete;
    ~GCopyClipOnWriteWarpScaleHook() override;

    void onManipulation(GManipulator* manipulator, const Veltraxon::Point& point) override;

    PAudioClip* getClip() const { return clip; }
    PAudioWarpScale* getSavedScale() const { return savedScale; }

private:
    PAudioClip* clip = nullptr;
    PAudioWarpScale* savedScale = nullptr;
};
