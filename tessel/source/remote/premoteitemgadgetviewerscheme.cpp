/*
 * Hands out one shared scheme that answers scroll bar requests with bars built from a skin bitmap
 * collection and passes other requests to its delegate. instance() creates the object on first
 * use, and the terminator registered here drops it through releaseInstance().
 */
#include "remote/premoteitemgadgetviewerscheme.h"

#include "base/object/finitializer.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/graphics/ubitmap.h"

CM_IMPLEMENT_CLASS(PRemoteItemGadgetViewerScheme, UDelegatingScheme, 0);

namespace
{

// Fewer bitmaps than a bar's twelve pieces: the delegate's bar.
constexpr int32 kLiteBitmapsNeeded = 12;
// End pieces, one track under the thumb, no arrows.
constexpr int32 kLiteStyle = 0x0E;
constexpr int32 kLiteTransferMode = 4;

// Returned by reference so that instance() and releaseInstance() read and write the same pointer.
PRemoteItemGadgetViewerScheme*& gadgetViewerScheme()
{
    static PRemoteItemGadgetViewerScheme* scheme = nullptr;
    return scheme;
}

const FTerminator gGadgetViewerSchemeShutdown(&PRemoteItemGadgetViewerScheme::releaseInstance,
                                              "PRemoteItemGadgetViewerScheme");

} // namespace

UBitmapCollection& PRemoteItemGadgetViewerScheme::getScrollBarBitmaps()
{
    static USkinBitmapCollection collection("bcScrollbarsLite");
    return collection;
}

PRemoteItemGadgetViewerScheme* PRemoteItemGadgetViewerScheme::instance()
{
    PRemoteItemGadgetViewerScheme*& scheme = gadgetViewerScheme();
    if (!scheme) scheme = new PRemoteItemGadgetViewerScheme(UScheme::getDefault());
    return scheme;
}

void PRemoteItemGadgetViewerScheme::releaseInstance()
{
    PRemoteItemGadgetViewerScheme*& scheme = gadgetViewerScheme();
    if (!scheme) return;
    // Must come before the release: otherwise the current scheme could still point at an object
    // that has just lost its owner.
    if (UScheme::peekCurrent() == scheme) UScheme::setCurrent(nullptr);
    scheme->release();
    // Back to null, so a second call returns early and does not release twice.
    scheme = nullptr;
}

UView* PRemoteItemGadgetViewerScheme::createControl(int32 kind, const URect& rect, const char16* title,
                                                    int32 style, UValue* value) const
{
    // With 11 bitmaps or an invalid collection, control leaves this block and the delegate builds
    // the bar.
    if (kind == kScrollBar)
    {
        UBitmapCollection& bitmaps = getScrollBarBitmaps();
        if (bitmaps.isValid() && bitmaps.count() >= kLiteBitmapsNeeded)
            return new UBitmapScrollBar(rect, &bitmaps, style | kLiteStyle, value, false,
                                        getMetric(kScrollBarWidth), kLiteTransferMode);
    }
    return UDelegatingScheme::createControl(kind, rect, title, style, value);
}
