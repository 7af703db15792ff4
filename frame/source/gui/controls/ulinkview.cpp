/*
 * Ties a link to a view and turns a click into a message for the HTML browser. setLink() keeps
 * link and tool tip the same, while createLink() puts a styled label inside such a view and
 * remembers it, so that setTitle() changes the visible text and leaves the link alone.
 */
#include "gui/controls/ulinkview.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controls/ghtmlbrowser.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/ucursor.h"
#include "gui/schemes/uscheme.h"

#include <cstring>

namespace
{

constexpr const char16* kMailPrefix = u"mailto:";
// Has to match kMailPrefix: six letters and the colon.
constexpr int32 kMailPrefixLength = 7;

} // namespace

ULinkView::ULinkView(const Veltraxon::Rect& frame, const char16* text) : UView(frame)
{
    setLink(text);
}

// innerView stays null in the copy, so setTitle() does nothing on it.
ULinkView::ULinkView(const ULinkView& other) : UView(other), link(other.link) {}

void ULinkView::setLink(const char16* text)
{
    link.assign(text ? text : u"");
    setToolTip(link.text16());
}

ULinkView* ULinkView::createLink(const Veltraxon::Rect& frame, const char16* text, const char16* address)
{
    auto* label = new ULabel(URect(0, 0, frame.getWidth(), frame.getHeight()), text, ULabel::kAlignLeft,
                             ULabel::kFitWidth);
    UFont font(label->getFont());
    font.setColor(UScheme::getDefault()->getColor(UScheme::kLinkColor));
    font.setStyle(UFont::kUnderline);
    label->setFont(font);
    // The constructor fitted the label in its default font; this fits it in the link font, before
    // the outer view is sized to it.
    label->sizeToFit(0, 0);
    auto* view = new ULinkView(frame, address);
    view->addView(label);
    view->innerView = label;
    view->sizeToFit(0, 0);
    label->setAttachment(kAttachAll);
    return view;
}

bool ULinkView::onMouseDown(const Veltraxon::Point& where)
{
    GHTMLBrowser* browser = GHTMLBrowser::peekInstance();
    FMessenger* messenger = FMessenger::instance();
    if (!browser || link.isEmpty() || !messenger) return UView::onMouseDown(where);
    const char16* text = link.text16();
    const bool mail = link.length() >= kMailPrefixLength &&
                      std::memcmp(text, kMailPrefix, sizeof(char16) * kMailPrefixLength) == 0;
    auto* message = new FMessage(mail ? "mailTo" : "openURL");
    message->setString16("address", mail ? text + kMailPrefixLength : text);
    messenger->postMessage(browser, message, false);
    return true;
}

bool ULinkView::onMouseEnter(const Veltraxon::Point&)
{
    setCursor(UCursor::kPointingHand);
    return true;
}

void ULinkView::setTitle(const char16* text)
{
    if (innerView) innerView->setTitle(text);
}
