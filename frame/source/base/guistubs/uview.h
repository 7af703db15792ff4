#pragma once
// The part of views that the framework base uses before the view layer exists:
// a rectangle, the cursor shown over the view and the attachment to the sides
// of its parent. The view layer's classes take these names over.

#include "base/guistubs/udrawport.h"
#include "base/object/cmobject.h"

class UCursor
{
public:
    static constexpr int32 kArrow = 0;
    static constexpr int32 kPointingHand = 4;

    // The shared cursor of an id; it lives until exit.
    static UCursor* getCursor(int32 id);
    int32 getId() const { return id; }

private:
    explicit UCursor(int32 id) : id(id) {}
    int32 id;
};

class UView : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UView, CmObject)

    // Attachment bits: the view follows these sides of its parent.
    static constexpr uint32 kAttachLeft = 0x100;
    static constexpr uint32 kAttachTop = 0x200;
    static constexpr uint32 kAttachRight = 0x400;
    static constexpr uint32 kAttachBottom = 0x800;
    static constexpr uint32 kAttachAll = 0xF00;

    explicit UView(const URect& rect = URect()) : rect(rect) {}

    const URect& getRect() const { return rect; }
    // Null shows the arrow. The cursor is shared, not owned.
    void setCursor(UCursor* newCursor) { cursor = newCursor; }
    UCursor* getCursor() const { return cursor; }
    void setAttachment(uint32 bits) { attachment = bits; }
    uint32 getAttachment() const { return attachment; }

private:
    URect rect;
    UCursor* cursor = nullptr;
    uint32 attachment = 0;
};
