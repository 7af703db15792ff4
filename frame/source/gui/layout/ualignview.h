#pragma once
// A container that places its first child inside itself: centred, against
// the right or the bottom edge, shown only while it fits; or, with two
// children, the second beside or below the first, filling the rest. The
// placement is made again whenever the container is resized, a child asks
// for a new size or a child comes. Dialogs keep their button rows at the
// right with it.

#include "gui/views/uview.h"

class UAlignView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UAlignView, UView)

    static constexpr uint32 kHorizontalCenter = 0x1;
    static constexpr uint32 kVerticalCenter = 0x2;
    static constexpr uint32 kRight = 0x4;  // when not centred horizontally
    static constexpr uint32 kBottom = 0x8; // when not centred vertically
    static constexpr uint32 kHideOutside = 0x10;
    static constexpr uint32 kSecondRight = 0x20; // two children: the second right of the first
    static constexpr uint32 kSecondBelow = 0x40; // two children: the second below the first

    // `name` (may be null) is kept as its string hash.
    UAlignView(const Veltraxon::Rect& frame, uint32 flags, const char* name);
    // The dialogs' form: alignment flags alone.
    UAlignView(const Veltraxon::Rect& frame, uint32 alignment) : UAlignView(frame, alignment, nullptr) {}
    UAlignView(const UAlignView& other) = default;
    CmObject* clone() const override { return new UAlignView(*this); }

    bool addView(UView* view) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;
    uint32 getAlignment() const { return alignment; }
    uint32 getNameHash() const { return nameHash; }
    // Places the children by the flags.
    void align();

private:
    uint32 alignment = 0;
    uint32 nameHash = 0;
    bool aligning = false;
};
