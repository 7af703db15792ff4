#pragma once
// A base view with an extension on demand: a view built from a template and
// placed beside the base (above, below, left or right), carved out of the
// view's area or, with the grow style, added to it (the view and its window
// grow and shrink back). A separator may stand between the two; with the
// remember style the extension's size and state survive while it is closed.
// A value opens (non-zero) and closes (zero) the extension.

#include "base/archive/fattributes.h"
#include "gui/views/uview.h"

#include <string>

class IController;
class UValue;

class UExtensibleView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UExtensibleView, UView)

    static constexpr int32 kSeparator = 0x1;
    static constexpr int32 kSwap = 0x2;
    static constexpr int32 kGrow = 0x4;
    static constexpr int32 kAbove = 0x8;
    static constexpr int32 kBelow = 0x10;
    static constexpr int32 kLeft = 0x20;
    static constexpr int32 kRight = 0x40;
    static constexpr int32 kFullSeparator = 0x80;
    static constexpr int32 kResetSeparator = 0x100;
    static constexpr int32 kRemember = 0x200;

    // The base view's reference passes to the view.
    UExtensibleView(const Veltraxon::Rect& frame, UValue* value, int32 style, UView* baseView,
                    IController* controller, const char8* templateName);
    UExtensibleView(const UExtensibleView&) = delete;
    UExtensibleView& operator=(const UExtensibleView&) = delete;
    ~UExtensibleView() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // "Reset Position" from the separator.
    bool notify(FMessage& message) override;

    void extend();
    void collapse();
    UView* getExtendedView() const;
    UView* getBaseView() const { return baseView; }
    FAttributes& getAttributes() { return attributes; }
    // Grows the view and every ancestor up to the root by dx, dy; the root
    // reports what it got.
    static void growWithAncestors(UView* view, int32& dx, int32& dy);
    // Asks for `rect`'s size through the ancestors; `rect` gets the size granted.
    static void requestFrameSize(UView* view, URect& rect);

private:
    int32 side() const;
    bool alongWidth() const { return side() == kLeft || side() == kRight; }
    int32 along(const UView* view) const;
    int32 across(const UView* view) const;
    UView* findSeparator() const;

    UValue* value = nullptr;
    int32 style = 0;
    FAttributes attributes;
    UView* baseView = nullptr;
    IController* controller = nullptr;
    std::string templateName;
};
