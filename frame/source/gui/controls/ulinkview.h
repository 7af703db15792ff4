#pragma once
// A clickable area that opens a web address or writes a mail: the pointing
// hand while the mouse is over it; a click hands the link to the HTML
// browser (ghtmlbrowser.h) through the messenger. The usual link is a text
// in the scheme's link colour, underlined (createLink).

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class ULinkView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(ULinkView, UView)

    // The link is also the tool tip.
    ULinkView(const Veltraxon::Rect& frame, const char16* link);
    ULinkView() = default;
    // The link; no inner view (children are not copied).
    ULinkView(const ULinkView& other);
    CmObject* clone() const override { return new ULinkView(*this); }

    void setLink(const char16* text);
    const Veltraxon::String& getLink() const { return link; }
    UView* getInnerView() const { return innerView; }

    // The text as a link: a label in the link look inside a link view sized
    // to it.
    static ULinkView* createLink(const Veltraxon::Rect& frame, const char16* text, const char16* link);

    // A "mailto:" link posts "mailTo" with the rest of the link, any other
    // "openURL" with the link; without a browser or a link, the view's own.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    // The inner view's text; nothing without one.
    void setTitle(const char16* text) override;

private:
    UView* innerView = nullptr; // a child, not held twice
    Veltraxon::String link;
};
