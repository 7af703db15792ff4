#pragma once
// A layer that a viewer asks to draw over its own content: a tool that shows
// lines or feedback of its own in the viewer whose drawing it joins. Pass 0
// comes right after the viewer's content, pass 1 last (feedback).

#include "base/object/ftypes.h"
#include "gui/graphics/urect.h"

class GViewer;
class UDrawDevice;

class IDrawLayer
{
public:
    static constexpr int32 kContentPass = 0;
    static constexpr int32 kFeedbackPass = 1;

    // `update` in the viewer's local coordinates.
    virtual void drawLayer(GViewer& viewer, UDrawDevice& port, const Veltraxon::Rect& update, int32 pass) = 0;

protected:
    ~IDrawLayer() = default;
};
