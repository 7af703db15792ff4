/*
 * Opens a template-built view beside a base view and takes it away again. A change of the value
 * reaches update(), which calls extend() or collapse(); a value that is already set at
 * construction extends at once. The child list itself tells whether the extension is open, and
 * `attributes` carries sizes and saved state from one call to the next. In the grow style both
 * calls send the new size through requestFrameSize(), so the ancestors are resized before the
 * children get their final places. The controller hears of the extension after it is in place and
 * again before it is removed.
 */
#include "gui/layout/uextensibleview.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/layout/useparatorview.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A controller that is also a CmObject gets the message through notify(); handleMessage() is the
// way in for the others. The message stays the caller's and can live on its stack.
void tellController(IController* controller, FMessage& message)
{
    if (!controller) return;
    if (CmObject* object = CmObject::castFromUnknown(controller, "CmObject"))
        object->notify(message);
    else
        controller->handleMessage(&message);
}

} // namespace

UExtensibleView::UExtensibleView(const Rect& frameRect, UValue* given, int32 styleBits, UView* base,
                                 IController* owner, const char8* name)
    : UView(frameRect), value(given), style(styleBits), baseView(base), controller(owner),
      templateName(name ? name : "")
{
    if (controller) controller->addRef();
    if (baseView)
    {
        URect local;
        getLocalRect(local);
        baseView->setFrameRect(local, true);
        baseView->setAttachment(uint16(kAttachAll));
        insertView(0, baseView);
    }
    // State is kept unless there is a separator without kRemember, the combination for which
    // storeAttributes() has nothing to write.
    if (!((style & kSeparator) && !(style & kRemember))) setKeepsState(true);
    if (value)
    {
        value->retain();
        value->addDependent(this);
        // No change message arrives for a value that was set earlier, so its state has to be
        // applied here.
        if (value->getValue() != 0)
        {
            extend();
            // extend() has just enlarged the view. The frame passed in counts as the size with the
            // extension open, so it is put back.
            if (style & kGrow) setFrameRect(frameRect, false);
        }
    }
}

UExtensibleView::~UExtensibleView()
{
    if (value)
    {
        value->removeDependent(this);
        value->releaseRef();
    }
    if (controller) controller->release();
}

// Yields one side even if the style holds several: left wins over right, then below, then above.
// Without a side bit the result is 0, which extend() places like kAbove.
int32 UExtensibleView::side() const
{
    for (int32 bit : {kLeft, kRight, kBelow, kAbove})
        if (style & bit) return bit;
    return 0;
}

// The size in the direction in which base and extension are lined up: the width for left and
// right, otherwise the height. across() gives the other dimension.
int32 UExtensibleView::along(const UView* view) const
{
    return alongWidth() ? view->getFrameRect().getWidth() : view->getFrameRect().getHeight();
}

int32 UExtensibleView::across(const UView* view) const
{
    return alongWidth() ? view->getFrameRect().getHeight() : view->getFrameRect().getWidth();
}

// Finds the extension by elimination, as the child that is neither the base nor a separator. Null
// means that the extension is closed.
UView* UExtensibleView::getExtendedView() const
{
    for (UView* child : subViews())
        if (child != baseView && !child->isA("USeparatorView")) return child;
    return nullptr;
}

UView* UExtensibleView::findSeparator() const
{
    for (UView* child : subViews())
        if (child->isA("USeparatorView")) return child;
    return nullptr;
}

// Climbs to the root first and changes frames on the way back. The root's frame is read back after
// the change, and dx and dy then hold what it really gained. If 100 is asked and the root gains
// 60, the views below it grow by 60 too.
void UExtensibleView::growWithAncestors(UView* view, int32& dx, int32& dy)
{
    UView* holder = view->getParent();
    URect r = view->getFrameRect();
    if (!holder)
    {
        const int32 width = r.getWidth(), height = r.getHeight();
        view->setFrameRect(Rect(r.left, r.top, r.right + dx, r.bottom + dy), true);
        dx = view->getFrameRect().getWidth() - width;
        dy = view->getFrameRect().getHeight() - height;
        return;
    }
    // The parent's reference comes back with the removal and goes back with
    // the view.
    const int32 place = holder->indexOfSubView(view);
    // The view is out of its parent while the parent changes size, so the parent's layout can't
    // resize it as well; its own growth is applied below. `place` puts it back at its old position
    // among the siblings.
    holder->removeView(view);
    growWithAncestors(holder, dx, dy);
    view->setFrameRect(Rect(r.left, r.top, r.right + dx, r.bottom + dy), true);
    holder->insertView(std::min(place, holder->countSubViews()), view);
}

void UExtensibleView::requestFrameSize(UView* view, URect& rect)
{
    int32 dx = rect.getWidth() - view->getFrameRect().getWidth();
    int32 dy = rect.getHeight() - view->getFrameRect().getHeight();
    // The old frame is copied because the call below changes it. A view 200 wide that asks for 300
    // and is granted 60 more reports 260 in `rect`.
    const URect before = view->getFrameRect();
    growWithAncestors(view, dx, dy);
    rect.right = rect.left + before.getWidth() + dx;
    rect.bottom = rect.top + before.getHeight() + dy;
}

void UExtensibleView::extend()
{
    // More than one child means that the extension is already open, so a repeated call does
    // nothing.
    if (!controller || countSubViews() > 1 || !baseView) return;
    UView* extension = UIWizard::instance()->createView(templateName.c_str(), controller);
    if (!extension) return;
    UWindowUpdateLock lock(this, true);
    const int32 extW = extension->getFrameRect().getWidth();
    const int32 extH = extension->getFrameRect().getHeight();
    const int32 W = getWidth(), H = getHeight();
    URect baseRect(0, 0, W, H);
    URect extRect;
    // With a separator, kSwap doesn't exchange the attachments; it selects kStickToFarEdge further
    // down.
    const bool swap = (style & kSwap) && !(style & kSeparator);
    const bool grow = (style & kGrow) != 0;
    // The grow style can stretch the base across as well. This is the size that collapse() gives
    // back.
    attributes.setInt("baseDefSize", across(baseView));
    uint16 pinned = 0, opposite = 0;
    // Without grow the extension is cut so that 10 pixels stay for the base: 300 wanted in a width
    // of 200 gives 190. With grow both get the larger cross size: a 200 by 100 view with a 50 by
    // 140 extension on the left becomes 250 by 140, the extension at 0 to 50 and the base at 50 to
    // 250.
    switch (side())
    {
    case kLeft:
        extRect = grow ? URect(0, 0, extW, std::max(H, extH)) : URect(0, 0, std::min(W - 10, extW), H);
        if (grow) baseRect = URect(extW, 0, extW + W, std::max(H, extH));
        pinned = 0xb00, opposite = 0xe00;
        break;
    case kRight:
        extRect = grow ? URect(W, 0, W + extW, std::max(H, extH)) : URect(std::max(10, W - extW), 0, W, H);
        if (grow) baseRect = URect(0, 0, W, std::max(H, extH));
        pinned = 0xe00, opposite = 0xb00;
        break;
    case kBelow:
        extRect = grow ? URect(0, H, std::max(W, extW), H + extH) : URect(0, std::max(10, H - extH), W, H);
        if (grow) baseRect = URect(0, 0, std::max(W, extW), H);
        pinned = 0xd00, opposite = 0x700;
        break;
    case kAbove:
    default:
        extRect = grow ? URect(0, 0, std::max(W, extW), extH) : URect(0, 0, W, std::min(H - 10, extH));
        if (grow) baseRect = URect(0, extH, std::max(W, extW), extH + H);
        pinned = 0x700, opposite = 0xd00;
        break;
    }
    if (swap)
    {
        baseView->setAttachment(opposite);
        extension->setAttachment(uint16(kAttachAll));
    }
    else
    {
        extension->setAttachment(pinned);
        baseView->setAttachment(uint16(kAttachAll));
    }
    if (!grow)
    {
        // The base keeps what the extension leaves.
        switch (side())
        {
        case kLeft:
            baseRect.left = extRect.right;
            break;
        case kRight:
            baseRect.right = extRect.left;
            break;
        case kBelow:
            baseRect.bottom = extRect.top;
            break;
        default:
            baseRect.top = extRect.bottom;
            break;
        }
    }
    else
    {
        URect wanted = baseRect;
        wanted.join(extRect);
        URect target(frame.left, frame.top, frame.left + wanted.getWidth(), frame.top + wanted.getHeight());
        // Child layout is off while the frame changes, because both children get explicit
        // rectangles afterwards. The earlier setting is put back, not simply cleared.
        const bool wasSuspended = (flags & kNoChildLayout) != 0;
        setNoChildLayout(true);
        requestFrameSize(this, target);
        setNoChildLayout(wasSuspended);
    }
    baseView->setFrameRect(baseRect, true);
    extension->setFrameRect(extRect, true);
    addView(extension);
    USeparatorView* separator = nullptr;
    if (style & kSeparator)
    {
        const bool extensionFirst = side() == kLeft || side() == kAbove;
        int32 separatorStyle = USeparatorView::kLive;
        if (!(style & kFullSeparator)) separatorStyle |= USeparatorView::kThin;
        if (style & kSwap) separatorStyle |= USeparatorView::kStickToFarEdge;
        if (style & kResetSeparator) separatorStyle |= USeparatorView::kDoubleClickResets;
        switch (side())
        {
        case kLeft:
            separatorStyle |= 0x10;
            break;
        case kRight:
            separatorStyle |= 0x08;
            break;
        case kBelow:
            separatorStyle |= 0x09;
            break;
        default:
            separatorStyle |= 0x11;
            break;
        }
        separator = new USeparatorView(extensionFirst ? extension : baseView,
                                       extensionFirst ? baseView : extension, separatorStyle);
        addView(separator);
    }
    // Taken before a remembered size is applied, so "Reset Position" returns to the size of a
    // fresh opening.
    const int32 defSize = along(extension);
    attributes.setInt("defSize", defSize);
    if (style & kRemember)
    {
        int32 last = 0;
        if (separator && attributes.getInt("lastExtendedSize", last) && last != defSize)
        {
            // On the right or below, the extension grows when the separator moves towards zero.
            // With a default of 100 and a remembered 150 the move is -50 there, and +50 for an
            // extension on the left.
            const bool farSide = side() == kRight || side() == kBelow;
            separator->moveBy(farSide ? defSize - last : last - defSize, true);
        }
        if (FAttributes* saved = attributes.getSubAttributes("extendedAttributes"))
            extension->restoreViewState(*saved);
    }
    // The remembered values are used up now. While the extension is open its own size and state
    // count, and collapse() records them anew.
    attributes.removeAttribute("lastExtendedSize");
    attributes.removeAttribute("extendedAttributes");
    FMessage added("View Added");
    added.setString8("Template", templateName.c_str());
    added.setObject("View", extension, 0);
    tellController(controller, added);
}

void UExtensibleView::collapse()
{
    UWindowUpdateLock lock(this, true);
    // Walks backwards because children are removed during the loop.
    for (ReversedWalk walk(this); UView* child = walk.next();)
    {
        if (child == baseView) continue;
        if (controller && !child->isA("USeparatorView"))
        {
            // Sent while the extension is still a child, and before its state is stored, so what
            // the controller resets is part of what gets remembered.
            FMessage reset("Reset State");
            reset.setObject("Parent", child, 0);
            tellController(controller, reset);
            if (style & kRemember)
            {
                attributes.setInt("lastExtendedSize", along(child));
                auto* saved = new FAttributes;
                // The new object is either handed to `attributes` or released here when there is
                // nothing to store.
                if (child->storeViewState(*saved))
                    attributes.setObject("extendedAttributes", saved, 1);
                else
                    saved->releaseRef();
            }
        }
        removeView(child);
        // removeView() hands back the parent's reference, and this gives it up.
        child->releaseRef();
    }
    attributes.removeAttribute("defSize");
    if (!baseView) return;
    if (!(style & kGrow))
    {
        URect local;
        getLocalRect(local);
        baseView->setFrameRect(local, true);
        // extend() may have given the base the other attachment for kSwap, so full attachment is
        // set again.
        baseView->setAttachment(uint16(kAttachAll));
        return;
    }
    // The size along the extension comes from the base as it is now, so a resize made while open
    // survives. The cross size comes from "baseDefSize": a base of 200 by 140 with 100 stored goes
    // back to 200 by 100.
    URect target(frame.left, frame.top, frame.left + baseView->getFrameRect().getWidth(),
                 frame.top + baseView->getFrameRect().getHeight());
    int32 stored = 0;
    if (attributes.getInt("baseDefSize", stored) && stored > 0)
    {
        if (alongWidth())
            target.bottom = target.top + stored;
        else
            target.right = target.left + stored;
    }
    const bool wasSuspended = (flags & kNoChildLayout) != 0;
    setNoChildLayout(true);
    requestFrameSize(this, target);
    // `target` now holds the granted size, which the base fills from the origin.
    baseView->setFrameRect(Rect(0, 0, target.getWidth(), target.getHeight()), true);
    baseView->setAttachment(uint16(kAttachAll));
    setNoChildLayout(wasSuspended);
}

void UExtensibleView::update(CmObject* subject, int32 message)
{
    if (subject != value || !value) return;
    if (message == UValue::kDestroyed)
    {
        value->removeDependent(this);
        value = nullptr;
        return;
    }
    if (message != UValue::kChanged) return;
    if (value->getValue() > 0)
        extend();
    else
        collapse();
}

bool UExtensibleView::notify(FMessage& message)
{
    if (message.isMessage("Reset Position"))
    {
        auto* separator = dynamic_cast<USeparatorView*>(message.getObject("Separator"));
        int32 defSize = 0;
        UView* extension = getExtendedView();
        if (separator && attributes.getInt("defSize", defSize) && defSize > 0 && extension)
        {
            const int32 size = along(extension);
            if (size != defSize)
            {
                // The reverse of the move in extend(): an extension on the right that is 150 wide
                // with a default of 100 needs +50, one on the left -50.
                const bool farSide = side() == kRight || side() == kBelow;
                separator->moveBy(farSide ? size - defSize : defSize - size, true);
            }
            return true;
        }
    }
    return UView::notify(message);
}

// An open extension without a separator is stored as two rectangles. With kRemember and the
// extension closed, the size and state waiting for the next opening are passed on instead.
bool UExtensibleView::storeAttributes(FAttributes& target)
{
    UView* extension = getExtendedView();
    if (!(style & kSeparator) && extension && baseView)
    {
        URect baseRect = baseView->getFrameRect(), extRect = extension->getFrameRect();
        target.storeObject("BaseViewRect", &baseRect);
        target.storeObject("ExtendedViewRect", &extRect);
    }
    if ((style & kRemember) && !extension)
    {
        int32 last = 0;
        if (attributes.getInt("lastExtendedSize", last)) target.setInt("lastExtendedSize", last);
        if (FAttributes* saved = attributes.getSubAttributes("extendedAttributes"))
            target.setObject("extendedAttributes", saved, 2);
    }
    return true;
}

bool UExtensibleView::restoreAttributes(FAttributes& source)
{
    // These values are not applied here; the next extend() reads them.
    if (style & kRemember)
    {
        int32 last = 0;
        if (source.getInt("lastExtendedSize", last)) attributes.setInt("lastExtendedSize", last);
        if (FAttributes* saved = source.getSubAttributes("extendedAttributes"))
            attributes.setObject("extendedAttributes", saved, 2);
    }
    UView* extension = getExtendedView();
    if (!(style & kSeparator) && extension && baseView && source.hasAttribute("BaseViewRect") &&
        source.hasAttribute("ExtendedViewRect"))
    {
        URect baseRect, extRect;
        // Both rectangles must be read before either is used, so an incomplete pair leaves the
        // present layout alone.
        if (source.restoreObject("BaseViewRect", &baseRect) &&
            source.restoreObject("ExtendedViewRect", &extRect))
        {
            const bool wasSuspended = (flags & kNoChildLayout) != 0;
            setNoChildLayout(true);
            baseView->setFrameRect(baseRect, true);
            extension->setFrameRect(extRect, true);
            setNoChildLayout(wasSuspended);
        }
    }
    return true;
}
