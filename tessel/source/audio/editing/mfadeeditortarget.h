#pragma once
// What a fade editor is asked to show: one fade (kind 0 the fade-in, 1 the
// fade-out) of an audio event in a context, or the crossfade (kind 2) that
// starts at the event. The window factory of the fade
// editors gets it as the context of the window it opens; it holds the event
// and the context while it lives.

#include "base/object/cmobject.h"

class MAudioEvent;
class MContext;

class MFadeEditorTarget : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MFadeEditorTarget, CmObject)

    static constexpr int32 kCrossfade = 2;

    MFadeEditorTarget(MAudioEvent* event, MContext* context, int32 kind);
    MFadeEditorTarget(const MFadeEditorTarget& other);
    MFadeEditorTarget& operator=(const MFadeEditorTarget&) = delete;
    ~MFadeEditorTarget() override;

    MAudioEvent* getEvent() const { return event; }
    MContext* getContext() const { return context; }
    int32 getKind() const { return kind; }

private:
    MAudioEvent* event;
    MContext* context;
    int32 kind;
};
