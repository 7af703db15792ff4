#pragma once
// MActiveContextViewer, the strip that shows an editor's parts: a thin event
// view over the same contexts as the editor which draws, instead of their
// events, each context's owner event (the part) at its place in the enclosing
// context. The current context is drawn last, on top, and is found first; a
// locked part is drawn but never found. Its image (MActiveContextImage)
// switches the current part on a click and sizes a part by its ends.
//
// Every context of the strip has an enclosing context: the strip is only
// built over the part contexts of an editor.

#include "editors/timeview/mtimeview.h"

class MActiveContextViewer : public MTimeView
{
    CM_DECLARE_CLASS_IDENTITY(MActiveContextViewer, MTimeView)

    // The strip leaves this many pixels free below the parts.
    static constexpr int32 kBottomGap = 2;

    // Makes its own MActiveContextImage.
    MActiveContextViewer(const Veltraxon::Rect& frame, const CmContainer& contexts);

    // No background of its own.
    void drawBackground(UDrawPort& port, const Veltraxon::Rect& rect) override;
    using MTimeView::drawBackground;
    // The parts from the last context to the current one.
    void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect) override;
    // Redraws at once when the parts themselves changed (the enclosing
    // node's content mark); a change inside a part leaves the strip alone.
    void rootChanged() override;
    // An owner event's bar: the whole height but the bottom gap, between the
    // times of its start and end in the given (enclosing) context.
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
    // The part under the point, in context order; `context` answers the
    // enclosing context.
    bool findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context) override;

    // The enclosing context of one of the strip's contexts, or null.
    static MContext* enclosingContext(MContext* context);
};
