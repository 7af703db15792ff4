#pragma once
// The alignment container, standing in until the layout family builds it:
// it places its first child inside itself (centred, against the right or
// the bottom edge) whenever the child comes or the container is resized.
// Dialogs keep their button rows at the right with it.

#include "gui/views/uview.h"

class UAlignView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UAlignView, UView)

    static constexpr uint32 kHorizontalCenter = 1;
    static constexpr uint32 kVerticalCenter = 2;
    static constexpr uint32 kRight = 4;
    static constexpr uint32 kBottom = 8;

    UAlignView(const Veltraxon::Rect& frame, uint32 alignment) : UView(frame), alignment(alignment) {}

    bool addView(UView* view) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;
    uint32 getAlignment() const { return alignment; }
    // Places the first child by the alignment.
    void align();

private:
    uint32 alignment;
    bool aligning = false;
};
