// The viewer's drag and drop: the feedback while a drag is over it, whether
// a drop is accepted, and drops of its own objects, which become edit
// actions that the derived viewers perform.

#include "gui/editing/gviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gdragfeedback.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/udragpack.h"

#include <vector>

namespace
{

// Borrowed, not retained: a pool set here has to outlive its use, until another pool or null
// replaces it.
GEditModifierPool* viewerDropPool = nullptr;

// The first item of the pack that is a selection.
GSelection* viewerDraggedSelection(UDragPack* pack)
{
    // A null pack counts as empty and gives null.
    for (int32 i = 0, n = pack ? pack->count() : 0; i < n; ++i)
        if (CmObject* item = pack->at(i); item && item->isA("GSelection"))
            return static_cast<GSelection*>(item);
    return nullptr;
}

GViewer* viewerSelectionOwner(GSelection* selection)
{
    // Accepts a null selection, and gives null as well for an owner that is not a viewer, so
    // callers need to test only the result.
    CmObject* owner = selection ? selection->getOwner() : nullptr;
    return owner && owner->isA("GViewer") ? static_cast<GViewer*>(owner) : nullptr;
}

// The keys of the drops: from the "Drag & Drop" group, or the defaults
// without it.
struct ViewerDropKeys
{
    int32 copy = 2;
    int32 sharedCopy = 3;
    int32 constraint = 4;
};

ViewerDropKeys viewerDropKeys()
{
    // Read afresh for each drop, so changed settings count from the next one. When the group
    // exists, all three values come from it and no default is mixed in.
    ViewerDropKeys keys;
    GEditModifierPool& pool = viewerDropPool ? *viewerDropPool : GEditModifierPool::global();
    if (GEditModifiers* group = pool.findGroup("Drag & Drop"))
    {
        keys.copy = group->getModifiers("Copy");
        keys.sharedCopy = group->getModifiers("Shared Copy");
        keys.constraint = group->getModifiers("Constraint Direction");
    }
    return keys;
}

} // namespace

QUIVRA_OPTIONAL_SEAM(gViewerSetDropModifierPoolSeam, "GViewer::setDropModifierPool", "frame_gui");

void GViewer::setDropModifierPool(GEditModifierPool* pool)
{
    // The seam's state follows the pointer, so passing null also marks it as not installed.
    gViewerSetDropModifierPoolSeam.setInstalled(pool != nullptr);
    viewerDropPool = pool;
}

bool GViewer::onDragEnter(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return false;
    if (!pack->isSource(this))
    {
        Veltraxon::String text;
        URect outline;
        // The pack itself is passed as the object, so an overriding getObjectRect() must expect a
        // UDragPack. Text and outline are thrown away; only the answers matter.
        if (!getDropLabel(where, pack, text) && !getObjectRect(pack, outline)) return checkDrop(where, pack);
    }
    if (GEditController* editor = getEditController()) editor->manipulationChanged(true);
    auto* feedback = new GDragFeedback(this, pack);
    // The flags are completed before the pack receives the feedback.
    if (showsCrossHairWhileDragging())
        feedback->setFlags(feedback->getFlags() | GDragFeedback::kShowCrossHair);
    pack->setFeedback(feedback);
    return true;
}

bool GViewer::onDragLeave(const Veltraxon::Point&, UDragPack*)
{
    if (GEditController* editor = getEditController()) editor->manipulationChanged(false);
    return true;
}

bool GViewer::onDragOver(const Veltraxon::Point& where, UDragPack* pack)
{
    return checkDrop(where, pack);
}

bool GViewer::checkDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return false;
    if (pack->isSource(this)) return true;
    GSelection* selection = viewerDraggedSelection(pack);
    if (!selection)
    {
        // Without a selection one acceptable item is enough. If none is accepted, the last line
        // says yes only to an empty pack.
        for (int32 i = pack->count() - 1; i >= 0; --i)
            if (CmObject* item = pack->at(i); item && acceptsObject(where, item)) return true;
        return pack->count() == 0;
    }
    GViewer* owner = viewerSelectionOwner(selection);
    if (!owner) return false;
    // This check changes the pack. Later calls during the same drag find the made object instead
    // of the selection and take the plain item path above.
    if (CmObject* made = owner->createDragObject(selection))
    {
        // The pack holds the one object that stands for the selection now.
        pack->removeAll();
        pack->add(made);
        // Gives back the reference from createDragObject(); the pack's hold keeps the object alive
        // for the question that follows.
        made->release();
        return acceptsObject(where, made);
    }
    // A range selection describes an area, so the viewer that owns it must name the objects
    // inside, in its own coordinates. One accepted object is enough.
    if (selection->getSelectionKind() == GSelection::kRangeSelection)
    {
        URect area;
        CmArray inside(0, 10);
        if (!owner->getSelectionRect(selection, area) || !owner->getObjectsInRect(area, inside)) return false;
        for (int32 i = 0, n = inside.count(); i < n; ++i)
            if (acceptsObject(where, inside.at(i))) return true;
        return false;
    }
    for (int32 i = 0, n = selection->count(); i < n; ++i)
        if (acceptsObject(where, selection->at(i))) return true;
    return false;
}

bool GViewer::expandDraggedSelection(UDragPack* pack)
{
    if (!pack || pack->isSource(this)) return false;
    GSelection* selection = viewerDraggedSelection(pack);
    GViewer* owner = viewerSelectionOwner(selection);
    if (!owner || selection->isEmpty()) return false;
    // Works like checkDrop() but does not ask acceptsObject(), so the caller still has to judge
    // each item.
    if (CmObject* made = owner->createDragObject(selection))
    {
        pack->removeAll();
        pack->add(made);
        made->release();
        return true;
    }
    // Collected first: emptying the pack may let the selection go.
    std::vector<CmObject*> objects;
    if (selection->getSelectionKind() == GSelection::kRangeSelection)
    {
        URect area;
        CmArray inside(0, 10);
        // The pack is left as it was here, so true does not prove that the selection was replaced.
        if (!owner->getSelectionRect(selection, area) || !owner->getObjectsInRect(area, inside)) return true;
        for (int32 i = 0, n = inside.count(); i < n; ++i)
            objects.push_back(inside.at(i));
    }
    else
        for (int32 i = 0, n = selection->count(); i < n; ++i)
            objects.push_back(selection->at(i));
    // These references carry the objects across removeAll(), which may drop the last other holder.
    // Each is given back once the pack has the object again, in the original order.
    for (CmObject* object : objects)
        object->retain();
    pack->removeAll();
    for (CmObject* object : objects)
    {
        pack->add(object);
        object->release();
    }
    return true;
}

int32 GViewer::onDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack || !pack->isSource(this)) return 0;
    // The grab offset by the same rules as the feedback's.
    const GDragFeedback measure(this, pack);
    const UPoint& grab = measure.getGrabOffset();

    const ViewerDropKeys keys = viewerDropKeys();
    // The constraint key is masked out first, so it does not affect the choice. With the defaults,
    // modifiers 6 become 2 and copy, 7 become 3 and make a shared copy, and 4 become 0 and move.
    const int32 held = UController::instance().getModifiers() & ~keys.constraint;
    // The match is exact: with the defaults, 1 fits neither key and the drop is a move. The test
    // for 0 keeps a copy key set to 0 from turning plain drops into duplicates.
    const bool duplicate = held != 0 && (held == keys.copy || held == keys.sharedCopy);
    auto* action = new GAction("Edit", duplicate ? "Duplicate" : "Move");
    if (duplicate && held == keys.sharedCopy) action->setInt("LightCopy", 1);

    auto* origin = new UPoint(pack->getStartPoint());
    auto* destination = new UPoint(where);
    // Turns pointer positions into object positions. With a start of (110, 50), a drop at (160,
    // 70) and a grab of (10, 5), x goes from 100 to 150. The y values stay 50 and 70 unless
    // kFreeVertical makes them 45 and 65.
    origin->x -= grab.x;
    destination->x -= grab.x;
    if (getViewerFlags() & kFreeVertical)
    {
        origin->y -= grab.y;
        destination->y -= grab.y;
        // A drop at y 3 with a grab of 5 would give -2, which becomes 0.
        if (destination->y < 0) destination->y = 0;
    }
    // Applied after the offsets, so a held axis shows no displacement at all.
    if (pack->getFlags() & UDragPack::kHoldVertical) destination->y = origin->y;
    if (pack->getFlags() & UDragPack::kHoldHorizontal) destination->x = origin->x;
    action->setObject("Origin", origin, true);
    action->setObject("Destination", destination, true);
    // The cast only satisfies setObject(); the rectangle still belongs to the pack, so handlers
    // must treat it as read-only.
    action->setObject("Pack Size", const_cast<URect*>(&pack->getDragRect()), false);
    if (CmObject* reference = pack->getRefObject()) action->setObject("RefObject", reference, false);

    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    // A handler has to read or copy the parameters during this call, because they are removed from
    // the action right after it.
    const int32 answer = GCommandManager::ask(this, message);

    // The pack's rectangle and reference object are not the action's to keep.
    for (const char8* key : {"Origin", "Destination", "Pack Size", "RefObject"})
        action->removeParameter(key);
    action->release();
    // Both 0 and a negative answer count as not done.
    if (answer < 1) return 0;
    return duplicate ? 2 : 1;
}
