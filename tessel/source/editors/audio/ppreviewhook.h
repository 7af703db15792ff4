#pragma once
// Heard while an audio event's edge or content moves: the event's clip plays
// from the event's content start (or, for its end edge, from the content
// end) and follows each step of the drag; the end of the drag stops it.

#include "gui/editing/gmanipulator.h"

class MAudioEvent;
class MContext;
class MEvent;

namespace Veltraxon
{
class IAudioPreviewer;
}

class PPreviewHook : public GManipulationHook
{
    CM_DECLARE_CLASS_NO_RECORD(PPreviewHook, GManipulationHook)

    // Nothing is heard for another kind of event, a missing or unavailable
    // clip, or without the host's previewer.
    PPreviewHook(MContext* context, MEvent* event, bool useEnd);
    PPreviewHook(const PPreviewHook& other);
    PPreviewHook& operator=(const PPreviewHook&) = delete;
    ~PPreviewHook() override;

    void onManipulation(GManipulator* manipulator, const Veltraxon::Point& point) override;
    // Phase 1 starts the preview, 2 moves it, 3 stops it.
    virtual void update(int32 phase);
    using CmObject::update;

    MAudioEvent* getEvent() const { return event; }
    bool hasPreviewer() const { return previewer != nullptr; }
    bool usesEnd() const { return useEnd; }

private:
    // The clip frame the preview plays from now.
    int64 framePosition() const;

    MAudioEvent* event = nullptr;                    // not held
    Veltraxon::IAudioPreviewer* previewer = nullptr; // a reference
    bool useEnd = false;
};
