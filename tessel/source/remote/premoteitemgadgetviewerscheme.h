#pragma once
// The look of the gadget viewer's list of remote controls: the skin's lite
// scroll bars ("bcScrollbarsLite": thin bars without arrows) where the skin
// holds them, everything else as the scheme it was made over. The list makes
// its bar with this scheme current for the moment (`UCurrentSchemeScope`), so
// no other view of the program gets a lite bar.

#include "gui/schemes/udelegatingscheme.h"

class UBitmapCollection;

class PRemoteItemGadgetViewerScheme : public UDelegatingScheme
{
    CM_DECLARE_CLASS(PRemoteItemGadgetViewerScheme, UDelegatingScheme)

    explicit PRemoteItemGadgetViewerScheme(UScheme* delegate = nullptr) : UDelegatingScheme(delegate) {}
    PRemoteItemGadgetViewerScheme(const PRemoteItemGadgetViewerScheme& other) = default;

    // A scroll bar (kind 4) while the lite collection holds more than 11
    // bitmaps: a bitmap bar of them with the requested style and 0x0E (end
    // pieces, one track under the thumb, no arrows); anything else, or a
    // skin without the bitmaps, is the delegate's.
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override;

    // The program's one instance, made over the default scheme of the moment
    // it is first asked for; released at shut-down.
    static PRemoteItemGadgetViewerScheme* instance();
    static void releaseInstance();
    // The skin's "bcScrollbarsLite", followed across skin changes.
    static UBitmapCollection& getScrollBarBitmaps();
};
