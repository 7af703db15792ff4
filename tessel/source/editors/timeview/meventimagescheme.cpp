/*
 * Draws one event at a time from the record its image fills in, and owns what that drawing shares:
 * the current scheme, the name switch, its preference and the mark bitmaps, kept as file-level
 * variables. `initialize` makes the preference and bitmaps, and `terminate` gives them back and
 * drops the scheme. In between, background, labels and overlaps are separate calls that read the
 * same record; the label step asks `collectMarks` which bitmaps apply. A change of the preference
 * comes in through a callback to `setShowNames`, which redraws the editors.
 */
#include "editors/timeview/meventimagescheme.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/mtimeview.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uskincolor.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tempo/mtransposeplayer.h"

#include <algorithm>
#include <memory>

namespace
{

// Owned here. It is null until `getDefault` is first asked or `setDefault` installs a scheme, and
// null again after `setDefault(nullptr)`.
MEventImageScheme* gEventImageSchemeCurrent = nullptr;
// The preference object is given this variable's address, so it has to outlive that object;
// drawing reads the flag directly.
bool gEventImageSchemeShowNames = true;
GPrefBoolValue* gEventImageSchemeShowNamesPreference = nullptr;
// Indexed by `Mark`. A null slot means the bitmap is not made yet or is already released, and
// `collectMarks` then leaves that mark out.
UBitmap* gEventImageSchemeMarks[MEventImageScheme::kMarkCount] = {};

// Must keep the order of the `Mark` enum, because `initialize` uses one index for both the name
// and the slot.
const char* const kEventImageSchemeMarkNames[MEventImageScheme::kMarkCount] = {
    "bmEventLock", "bmEventShared", "bmEventGrouped", "bmEventTransposeLock"};

const UTranslatedString eventImageSchemeDisplayText(u"Event Display");
const UTranslatedString eventImageSchemeShowNamesText(u"Show Event Names");

// The event views' named colours, looked up once and kept up to date with the skin.
const UColor& eventImageSchemeMutedPen()
{
    static USkinColor color("mtvMutedPenColor", UColor::kGray50);
    return color;
}

const UColor& eventImageSchemeMutedBack()
{
    static USkinColor color("mtvMutedBackColor", UColor::kGray40);
    return color;
}

const UColor& eventImageSchemeSelection()
{
    static USkinColor color("mtvSelectionColor", UColor::kRed);
    return color;
}

const UColor& eventImageSchemeSelectionMute()
{
    static USkinColor color("mtvSelectionMuteColor", UColor::kRed + 1);
    return color;
}

// Parts and the groups among them hold other events; their labels differ.
bool eventImageSchemeIsContainer(MEvent* event)
{
    // A null event counts as no container, so `usesPlainLabel` answers true for it.
    return event && event->isPart();
}

// Without a host object for the transpose context the answer is false, which keeps the transpose
// lock mark hidden.
bool eventImageSchemeTransposing()
{
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(ITransposeContext::iid);
    if (!unknown) return false;
    void* found = nullptr;
    if (unknown->queryInterface(ITransposeContext::iid, &found) != Veltraxon::kResultOk || !found)
        return false;
    auto* context = static_cast<ITransposeContext*>(found);
    const bool transposing = context->hasTransposition(true);
    // A successful `queryInterface` hands over a reference, which has to be given back once the
    // question is answered.
    context->release();
    return transposing;
}

// Serves both directions of the preference: a write goes through `setShowNames`, so that the views
// redraw, with any value but 0 counting as on. Every other direction copies the current flag into
// the value.
void eventImageSchemePreferenceItem(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
        MEventImageScheme::setShowNames(value->getValue() != 0);
    else
        value->setValue(gEventImageSchemeShowNames ? 1 : 0);
}

FInitializer eventImageSchemeInitializer(&MEventImageScheme::initialize, "MEventImageScheme");
FTerminator eventImageSchemeTerminator(&MEventImageScheme::terminate, "MEventImageScheme");

} // namespace

MEventImageScheme::~MEventImageScheme() = default;

bool MEventImageScheme::getInnerRect(const URect& eventRect, URect& out)
{
    // The height is not checked: an event from 0 to 3 gives top 2 and bottom 1, still with true,
    // so users of the rectangle have to test it for being empty.
    out = eventRect;
    out.top += 2;
    out.bottom -= 2;
    return true;
}

bool MEventImageScheme::usesPlainLabel(MEvent* event)
{
    return !eventImageSchemeIsContainer(event);
}

bool MEventImageScheme::drawBackground(UDrawPort& port, MEventImageDrawRecord& record)
{
    // Selection decides the frame colour before muting does; an event that is neither keeps the
    // black frame.
    UPen pen(UColor::kBlack);
    if (record.selected)
        pen.setColor(record.muted ? eventImageSchemeSelectionMute() : eventImageSchemeSelection());
    else if (record.muted)
        pen.setColor(eventImageSchemeMutedPen());
    pen.setWidth(1);
    port.setPen(pen);
    port.drawRect(record.eventRect);

    URect inside(record.eventRect);
    inside.inset(1);
    // The frame is already drawn here, so a narrow event stays visible. An event 2 pixels wide has
    // nothing left after the inset of 1 on each side and ends with false.
    if (inside.right <= inside.left) return false;
    // The fill follows the muted look alone; selection shows in the frame, not here.
    port.setBrush(UBrush(record.muted ? eventImageSchemeMutedBack() : record.color));
    port.fillRect(inside);
    return true;
}

// The name comes first and the marks after it, so marks cover the end of a long name. Both steps
// change the clip, and the one found on entry is put back at the end.
void MEventImageScheme::drawLabels(UDrawPort& port, MEventImageDrawRecord& record, MEvent* event,
                                   MContext* context)
{
    URect nameRect(record.eventRect);
    nameRect.inset(2);
    URect savedClip;
    port.getClipRect(savedClip);

    // Shifts the event's own colour to a label shade that stands out from it: darker colours get
    // lighter and light ones darker. A lightness of 100 becomes 140, 200 becomes 150, and at the
    // border 175 becomes 215 while 176 becomes 126.
    UColor labelColor(record.color);
    int hue = 0, lightness = 0, saturation = 0;
    labelColor.getHSL(hue, lightness, saturation);
    labelColor.setHSL(hue, lightness < 176 ? lightness + 40 : lightness - 50, saturation);
    labelColor.setIndex(-1);

    const char16* name = event ? event->getName() : nullptr;
    // A missing or empty name, or names switched off, skips the text only; the marks below are
    // still drawn.
    if (name && *name && gEventImageSchemeShowNames)
    {
        UFont font(UScheme::getDefault()->getFont(2));
        FString text;
        int32 start = nameRect.left;
        if (usesPlainLabel(event))
        {
            font.setMode(0);
            font.setColor(UColor(UColor::kWhite));
            text.assign(name);
            // Plain labels get their distance from the left by moving the start, container labels
            // by the spaces put around the name.
            start += 2;
        }
        else
        {
            font.setMode(1);
            font.setColor(UColor(UColor::kBlack));
            port.setBrush(UBrush(labelColor));
            text.assign(u"  ");
            text.append(name);
            text.append(u" ");
        }
        port.setFont(font);
        // The text rectangle takes the measured size of the string and may reach past the event;
        // the clip, not this rectangle, cuts a long name off.
        Veltraxon::Rect size;
        port.getStringRect(text.text16(), size);
        URect textRect(start, nameRect.top, start + size.getWidth(), nameRect.top + size.getHeight());
        URect clip(nameRect.left + 1, nameRect.top, nameRect.right - 1, nameRect.bottom);
        // Keeps the text inside both the event and the clip found on entry. An event 6 pixels wide
        // leaves a name rectangle of 2 and a clip of 0, so no text is drawn.
        if (clip.bound(savedClip) && clip.left < clip.right && clip.top < clip.bottom)
        {
            port.setClipRect(clip);
            port.drawString(text.text16(), textRect, UDrawDevice::kAlignLeft, 0);
        }
    }

    // The list borrows the bitmaps from the shared slots, so nothing is released after drawing.
    CmLinkedList marks;
    if (collectMarks(event, context, marks))
    {
        port.setClipRect(nameRect);
        // The first pass measures all marks, so that one patch of the label colour can be filled
        // behind them before any is drawn. Bitmaps of 10 x 8 and 12 x 9 need a patch of 22 x 9.
        int32 width = 0, height = 0;
        for (int32 i = 0; i < marks.count(); ++i)
        {
            auto* bitmap = static_cast<UBitmap*>(marks.at(i));
            width += bitmap->getWidth();
            height = std::max(height, bitmap->getHeight());
        }
        port.setBrush(UBrush(labelColor));
        port.fillRect(URect(nameRect.right - width, nameRect.top, nameRect.right, nameRect.top + height));
        // Marks are placed from the right edge inwards, so the first in the list ends up
        // rightmost. With the edge at 100 and widths of 10 and 12, they start at 90 and 78.
        int32 right = nameRect.right;
        for (int32 i = 0; i < marks.count(); ++i)
        {
            auto* bitmap = static_cast<UBitmap*>(marks.at(i));
            right -= bitmap->getWidth();
            port.drawBitmap(bitmap, Veltraxon::Point(right, nameRect.top), 3);
        }
    }
    port.setClipRect(savedClip);
}

void MEventImageScheme::drawOverlaps(UDrawPort& port, MEventImageDrawRecord& record, MTimeView* view)
{
    // The view has a list only after `enableOverlapMarking` made one; without a view or a list
    // nothing is shaded.
    if (const CmLinkedList* drawn = view ? view->getOverlapRects() : nullptr)
        shadeOverlaps(port, record, *drawn);
}

void MEventImageScheme::shadeOverlaps(UDrawPort& port, const MEventImageDrawRecord& record,
                                      const CmContainer& rects)
{
    URect area(record.innerRect);
    area.left += 2;
    area.right -= 1;
    port.setFillColor(UColor::kGray70);
    // The iterator is a new object owned here, and the loop also accepts that none was returned.
    std::unique_ptr<CmIterator> it(rects.newIterator());
    while (it && !it->done())
    {
        // The cast is unchecked, so the container may hold nothing but URect objects.
        auto* drawn = static_cast<URect*>(it->next());
        // Works on a copy, because `bound` narrows the rectangle in place and the view's entry
        // must stay whole for later events. With an inner rectangle from 10 to 50 the area is 12
        // to 49, so an entry from 40 to 80 is shaded from 40 to 49.
        URect shared(*drawn);
        if (shared.bound(area) && shared.left < shared.right && shared.top < shared.bottom)
            port.fillRect(shared);
    }
}

bool MEventImageScheme::getSizeHandleRect(const URect& eventRect, int32 edge, URect& out)
{
    // For an edge that is neither start nor end the whole event rectangle stays in `out`, and an
    // event of positive size then fails the size test below.
    out = eventRect;
    if (edge == kStartEdge)
    {
        out.top = out.bottom - kSizeHandleSize;
        out.right = out.left + kSizeHandleSize;
    }
    else if (edge == kEndEdge)
    {
        out.top = out.bottom - kSizeHandleSize;
        out.left = out.right - kSizeHandleSize;
    }
    // The strict comparison of widths keeps the two handles apart: 17 pixels leave one column
    // between two squares of 8, while 16 would make them touch. `out` is filled in either case.
    return eventRect.getHeight() >= 2 * out.getHeight() && eventRect.getWidth() > 2 * out.getWidth();
}

void MEventImageScheme::drawSizeHandle(UDrawPort& port, const URect& handleRect, int32 /*edge*/, bool muted)
{
    // Handles take the colours of the selection frame, so both change together with the skin.
    port.setBrush(UBrush(muted ? eventImageSchemeSelectionMute() : eventImageSchemeSelection()));
    port.fillRect(handleRect);
}

bool MEventImageScheme::getEventBackColor(UColor& out)
{
    static USkinColor color("eventBack", UColor::kGray50);
    // The caller gets a copy of the present colour and has to ask again after a skin change.
    out = color;
    return true;
}

bool MEventImageScheme::collectMarks(MEvent* event, MContext* context, CmContainer& list)
{
    if (!event) return false;
    // The list may already hold entries, so the result compares counts instead of testing for an
    // empty list.
    const int32 before = list.count();
    auto addMark = [&list](Mark mark)
    {
        if (UBitmap* bitmap = gEventImageSchemeMarks[mark]) list.add(bitmap);
    };
    MEvent* track = context ? context->getTrack() : nullptr;
    // A locked track marks its events as locked too, even when their own flag is off.
    if (event->isLocked() || (track && track->isLocked())) addMark(kLockMark);
    if (MDataNode* node = event->getParentNode())
        if (node->instanceCount() > 1) addMark(kSharedMark);
    if (event->isInGroup()) addMark(kGroupedMark);
    // The event's flag is tested first, so the transpose context is looked up only for events that
    // could show this mark.
    if (event->isTransposeLocked() && eventImageSchemeTransposing()) addMark(kTransposeLockMark);
    return list.count() > before;
}

MEventImageScheme* MEventImageScheme::getDefault()
{
    // Callers should not keep the pointer across a `setDefault`, which deletes the scheme it
    // points to.
    if (!gEventImageSchemeCurrent) gEventImageSchemeCurrent = new MEventImageScheme;
    return gEventImageSchemeCurrent;
}

QUIVRA_SEAM(mEventImageSchemeSetDefaultSeam, "MEventImageScheme::setDefault", "tessel_app");

void MEventImageScheme::setDefault(MEventImageScheme* scheme)
{
    // Reported before the early return, so installing the same scheme again also updates the seam.
    mEventImageSchemeSetDefaultSeam.setInstalled(scheme != nullptr);
    // Without this test, passing the current scheme would delete the very object that is then
    // kept.
    if (scheme == gEventImageSchemeCurrent) return;
    delete gEventImageSchemeCurrent;
    gEventImageSchemeCurrent = scheme;
}

bool MEventImageScheme::getShowNames()
{
    return gEventImageSchemeShowNames;
}

UBitmap* MEventImageScheme::getMarkBitmap(Mark mark)
{
    // Values outside the enum, `kMarkCount` included, give null instead of reading past the array.
    // No reference is added for the caller.
    return mark >= 0 && mark < kMarkCount ? gEventImageSchemeMarks[mark] : nullptr;
}

GPrefBoolValue* MEventImageScheme::getShowNamesPreference()
{
    return gEventImageSchemeShowNamesPreference;
}

void MEventImageScheme::setShowNames(bool state)
{
    if (state == gEventImageSchemeShowNames) return;
    // Set before the redraws are requested, because `drawLabels` reads the flag when it runs.
    gEventImageSchemeShowNames = state;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        CmObject* owner = window ? window->getController() : nullptr;
        // The class check has to come before the cast to PTimeEditController below; windows
        // without such a controller are passed over.
        if (!owner || !owner->isA("PTimeEditController")) continue;
        window->invalidate();
        if (UView* frame = static_cast<PTimeEditController*>(owner)->getFrameView())
        {
            FMessage message("invalid");
            frame->notify(message);
        }
    }
    UDesktop* desktop = UDesktop::getDesktop();
    FMessenger* messenger = FMessenger::instance();
    if (desktop && messenger)
        messenger->postMessage(static_cast<CmObject*>(desktop), new FMessage("redrawWindow"), true);
}

void MEventImageScheme::initialize()
{
    // Each object is guarded by its own null test, so a repeated call makes just what is missing:
    // if there was no preference manager the first time, a later call adds the preference and
    // leaves the bitmaps alone.
    if (!gEventImageSchemeShowNamesPreference)
        if (GPreferenceManager* manager = GPreferenceManager::instance())
        {
            auto* preference =
                new GPrefBoolValue(eventImageSchemeShowNamesText.getText(), &gEventImageSchemeShowNames);
            // The location has to be set before `load`, which needs to know where to read. The
            // callback follows after `load`, so that reading the stored value cannot start a
            // redraw through `setShowNames`.
            preference->setDefaultsLocation("Event Image", "Show Names");
            preference->load();
            preference->setCallback(&eventImageSchemePreferenceItem, kShowNamesTag);
            const char16* path[] = {eventImageSchemeDisplayText.getText(), nullptr};
            // Kept with a reference of our own, so that it stays valid to the
            // end whatever the manager's tree does first.
            preference->addRef();
            // When the manager refuses the preference, the global stays null, and a later
            // `initialize` tries again.
            if (manager->addPreference(preference, path))
                gEventImageSchemeShowNamesPreference = preference;
            else
                preference->releaseRef();
        }
    for (int32 i = 0; i < kMarkCount; ++i)
        if (!gEventImageSchemeMarks[i])
            gEventImageSchemeMarks[i] = new USkinBitmap(kEventImageSchemeMarkNames[i]);
}

void MEventImageScheme::terminate()
{
    // Taken by reference, so that clearing `bitmap` clears the slot itself; `collectMarks` then
    // finds no mark, and `initialize` could make the bitmaps again.
    for (UBitmap*& bitmap : gEventImageSchemeMarks)
    {
        if (bitmap) bitmap->releaseRef();
        bitmap = nullptr;
    }
    if (gEventImageSchemeShowNamesPreference) gEventImageSchemeShowNamesPreference->releaseRef();
    gEventImageSchemeShowNamesPreference = nullptr;
    setDefault(nullptr);
}
