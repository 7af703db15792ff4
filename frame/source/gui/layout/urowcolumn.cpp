/*
 * Keeps child views laid out by following changes to the child list, a child's frame or the
 * margins with a fresh arrange(), once the base view has accepted the change. The rack adds a list
 * of its expandable children, and its state, lookup and open or close calls walk that list in the
 * order the sections were added. The slot column counts on the view at position i standing for
 * slot i. It asks its informer again on each update instead of storing which slots are used, then
 * passes its new size on to its parent.
 */
#include "gui/layout/urowcolumn.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmbitset.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/layout/uexpandview.h"
#include "platform/text/textcodec.h"

#include <algorithm>
#include <string>

using Veltraxon::Rect;

// ---------------------------------------------------------------- row and column

bool URowColumn::addView(UView* view)
{
    UView::addView(view);
    arrange();
    return true;
}

bool URowColumn::removeView(UView* view)
{
    // A view that is no child is refused before the base would object.
    if (!view || view->getParent() != this || !UView::removeView(view)) return false;
    arrange();
    return true;
}

bool URowColumn::onSize(const Rect& oldContent)
{
    // While this flag is set, a resize reaches neither the base handling nor the layouter.
    // fitWithMinimumSize() relies on that to change the frame without moving children.
    if (getFlags() & kNoChildLayout) return true;
    const bool result = UView::onSize(oldContent);
    UViewLayouter::onSize(this, oldContent);
    return result;
}

bool URowColumn::setChildFrame(UView* child, const Rect& childFrame, bool redraw)
{
    if (!UView::setChildFrame(child, childFrame, redraw)) return false;
    arrange();
    return true;
}

void URowColumn::sizeToFit(int32 horizontalMargin, int32 verticalMargin)
{
    UViewLayouter::sizeToFit(this, horizontalMargin, verticalMargin);
}

bool URowColumn::attached(UView* parentView)
{
    arrange();
    return UView::attached(parentView);
}

bool URowColumn::insertView(UView* view, UView* before)
{
    if (!view) return false;
    // Without `before`, or when its index comes back negative, the view is appended.
    const int32 at = before ? indexOfSubView(before) : -1;
    if (!UView::insertView(at >= 0 ? at : countSubViews(), view)) return false;
    arrange();
    return true;
}

bool URowColumn::insertView(UView* view, int32 index)
{
    if (!view) return false;
    const int32 count = countSubViews();
    // An index outside the list appends: with 3 children, 2 goes in front of the last one, while
    // -1, 3 and 7 all become 3.
    if (!UView::insertView(index >= 0 && index + 1 <= count ? index : count, view)) return false;
    arrange();
    return true;
}

void URowColumn::setMargin(int32 x, int32 y)
{
    UViewLayouter::setMargin(x, y);
    arrange();
}

void URowColumn::setMargins(int32 horizontalMargin, int32 verticalMargin, int32 horizontalSpacing,
                            int32 verticalSpacing)
{
    UViewLayouter::setMargins(horizontalMargin, verticalMargin, horizontalSpacing, verticalSpacing);
    arrange();
}

void URowColumn::fitWithMinimumSize(int32 width, int32 height)
{
    // The flag's earlier state is put back at the end, so a caller that had already suspended
    // child layout keeps it suspended.
    const bool wasSuspended = (getFlags() & kNoChildLayout) != 0;
    setNoChildLayout(true);
    sizeToFit(0, 0);
    URect r = frame;
    // Grows but never shrinks: a fitted width of 150 with a minimum of 200 gives right = left +
    // 200, while a minimum of 100 leaves 150.
    if (width > r.getWidth()) r.right = r.left + width;
    if (height > r.getHeight()) r.bottom = r.top + height;
    setFrameRect(r, false);
    setNoChildLayout(wasSuspended);
}

// ---------------------------------------------------------------- rack

namespace
{

std::string keyOf(const Veltraxon::String& name)
{
    std::string out;
    Platform::encodeText(Platform::TextEncoding::Utf8, name.text16(), size_t(name.length()), out);
    return out;
}

} // namespace

URackView::URackView(const Rect& frameRect, UValue* given) : URowColumn(frameRect, kVertical), value(given)
{
    if (value) value->retain();
    setKeepsState(true);
}

URackView::URackView(const URackView& other) : URowColumn(other), sections(other.sections), value(other.value)
{
    if (value) value->retain();
}

URackView::~URackView()
{
    // The section list holds no references, so clearing it releases no view; the value's reference
    // taken at construction is given back below.
    sections.clear();
    if (value) value->releaseRef();
}

bool URackView::addView(UView* view)
{
    UView::addView(view);
    arrange();
    if (view && view->isA("UExpandView"))
    {
        auto* section = static_cast<UExpandView*>(view);
        // A second entry for the same section would shift the indexes that openPrevious() and
        // openNext() step through.
        if (std::find(sections.begin(), sections.end(), section) == sections.end())
            sections.push_back(section);
    }
    return true;
}

bool URackView::notify(FMessage& message)
{
    if (message.isMessage("UExpandViewAware")) return GCommandManager::answer(message, 1);
    if (message.isMessage("expandStateChanged"))
    {
        // The value is a signal and carries no section index: it is set to 0 whichever section
        // changed, and update() follows each time.
        if (value)
        {
            value->setValue(0);
            value->update();
        }
        return true;
    }
    return URowColumn::notify(message);
}

UExpandView* URackView::getSection(int32 index) const
{
    return index >= 0 && index < countSections() ? sections[size_t(index)] : nullptr;
}

bool URackView::storeAttributes(FAttributes& attributes)
{
    for (UExpandView* section : sections)
        attributes.setInt(keyOf(section->getStateName()).c_str(), section->isExpanded() ? 1 : 0);
    return true;
}

bool URackView::restoreAttributes(FAttributes& attributes)
{
    for (UExpandView* section : sections)
    {
        int32 state = 0;
        // A section without a stored entry closes, just like one stored as 0.
        const bool open = attributes.getInt(keyOf(section->getStateName()).c_str(), state) && state > 0;
        section->setExpanded(open);
    }
    return true;
}

void URackView::setSectionStates(const CmBitSet& open)
{
    // Sections past the end of the bit set close: with 2 bits and 3 sections, the third one does.
    for (int32 i = 0; i < countSections(); ++i)
        sections[size_t(i)]->setExpanded(i < open.size() && open.getBit(i));
}

int32 URackView::getFirstOpenSection() const
{
    for (int32 i = 0; i < countSections(); ++i)
        if (sections[size_t(i)]->isExpanded()) return i;
    return -1;
}

void URackView::openSectionExclusive(UExpandView* section, bool open)
{
    if (!section) return;
    // Being exclusive matters for opening alone. Closing leaves the other sections as they are,
    // while opening closes them first so that two don't stand open together.
    if (!open)
    {
        section->setExpanded(false);
        return;
    }
    for (UExpandView* other : sections)
        if (other != section) other->setExpanded(false);
    section->setExpanded(true);
}

void URackView::openPrevious()
{
    if (sections.empty()) return;
    const int32 first = getFirstOpenSection();
    // None open (-1) and the first open (0) both wrap to the last section; with 3 sections, 2
    // leads to 1. If several are open, the lowest index counts.
    openSectionExclusive(first <= 0 ? sections.back() : sections[size_t(first - 1)], true);
}

void URackView::openNext()
{
    if (sections.empty()) return;
    const int32 first = getFirstOpenSection();
    // With 3 sections, -1 leads to 0, 0 to 1, and 2 wraps round to 0.
    openSectionExclusive(
        first < 0 || first == countSections() - 1 ? sections.front() : sections[size_t(first + 1)], true);
}

void URackView::openFirst()
{
    if (!sections.empty()) openSectionExclusive(sections.front(), true);
}

void URackView::setAllOpen(bool open)
{
    for (UExpandView* section : sections)
        section->setExpanded(open);
}

UExpandView* URackView::findSection(const char16* name) const
{
    if (!name) return nullptr;
    const std::u16string wanted(name);
    // Names are compared by content, and the first of several equal names wins.
    for (UExpandView* section : sections)
        if (std::u16string(section->getStateName().text16()) == wanted) return section;
    return nullptr;
}

bool URackView::isSectionOpen(const char16* name) const
{
    UExpandView* section = findSection(name);
    return section && section->isExpanded();
}

bool URackView::setSectionOpen(const char16* name, bool open, bool exclusive)
{
    UExpandView* section = findSection(name);
    if (!section) return false;
    if (exclusive)
        openSectionExclusive(section, open);
    else
        section->setExpanded(open);
    return true;
}

// ---------------------------------------------------------------- slots

USlotsView::USlotsView(const Rect& frameRect, int32 slotKind, ISlotsViewInformer* given)
    : URowColumn(frameRect, kVertical), kind(slotKind), informer(given)
{
    if (!informer) return;
    const int32 n = informer->getSlotCount(kind);
    bool usedSeen = false;
    // Walking down and inserting at position 0 leaves the views in rising order. With 5 slots of
    // which 0 and 2 are used, 4 and 3 are passed over, 2 goes in, 3 is appended as the empty one,
    // then 1 and 0 go in front. With none used, slot 0 alone gets a view.
    for (int32 i = n - 1; i >= 0; --i)
    {
        const bool used = !informer->isSlotEmpty(kind, i);
        if (used || usedSeen || i == 0)
            if (UView* view = informer->createSlotView(kind, i)) insertView(view, 0);
        if (used && !usedSeen)
        {
            if (i + 1 < n)
                if (UView* view = informer->createSlotView(kind, i + 1)) addView(view);
            usedSeen = true;
        }
    }
}

bool USlotsView::notify(FMessage& message)
{
    if (message.isMessage("Update Slot"))
    {
        // The message counts as handled even when the index is refused.
        updateSlot(static_cast<int32>(message.getInt("Index")));
        return true;
    }
    return URowColumn::notify(message);
}

bool USlotsView::updateSlot(int32 index)
{
    if (!informer) return false;
    const int32 n = informer->getSlotCount(kind);
    if (index < 0 || index >= n) return false;
    // With views 0 to 3 and slot 0 alone still used, view 3 goes, then view 2; the loop stops at
    // view 1 because slot 0 before it is used.
    if (informer->isSlotEmpty(kind, index))
    {
        // One empty slot stays behind the last used one (or slot 0 alone).
        for (int32 c = countSubViews(); c > 1; --c)
        {
            if (!informer->isSlotEmpty(kind, c - 1) || !informer->isSlotEmpty(kind, c - 2)) break;
            UView* last = getLastSubView();
            removeView(last);
            // The column took over a reference when the view was added, so it is dropped by hand
            // after the removal.
            last->releaseRef();
        }
    }
    else if (index >= countSubViews() - 1)
    {
        // With views 0 to 3 and 6 slots, filling slot 3 adds just view 4 as the new empty one.
        // Filling slot 5 adds views 4 and 5 and no empty one, as no slot is left.
        for (int32 i = countSubViews(); i <= index; ++i)
            if (UView* view = informer->createSlotView(kind, i)) addView(view);
        if (index < n - 1)
            if (UView* view = informer->createSlotView(kind, index + 1)) addView(view);
    }
    // The slot's own view shows what the slot holds now; the others stay.
    if (index < countSubViews()) getSubView(index)->invalidate();
    fitParent();
    return true;
}

void USlotsView::fitParent()
{
    UView* holder = getParent();
    if (!holder) return;
    const URect& f = holder->getFrameRect();
    const URect wanted(f.left, f.top, f.left + frame.getWidth(), f.top + frame.getHeight());
    // An unchanged size ends here and causes no layout further up.
    if (Rect(wanted) == Rect(f)) return;
    // Going through the grandparent lets a container there arrange its other children around the
    // new size.
    if (UView* grand = holder->getParent())
        grand->setChildFrame(holder, wanted, true);
    else
        holder->setFrameRect(wanted, true);
}
