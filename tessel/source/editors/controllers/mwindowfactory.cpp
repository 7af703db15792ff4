/*
 * Stores an editor window in a layout as a "ContextList" of event identifiers, and opens one
 * either from such a list or from what the project window has selected. The storing side asks the
 * subclass for the window's root and contexts; the opening side turns identifiers back into
 * events, wraps them in new edit contexts and passes those to MEditorConstructor::expandContexts,
 * which fills the array of windows. Events on locked tracks are dropped along both opening paths.
 * The time editor factory at the end answers the subclass questions from the window's controller.
 */
#include "editors/controllers/mwindowfactory.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "editors/controllers/mcontextlistvalue.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timeview/mtimeview.h"
#include "gui/application/gdocument.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <cstring>
#include <limits>

namespace
{

// The root a model names: the model itself when it is a root, none for
// another model, the current project's root without one.
bool windowFactoryRootOf(CmObject* model, MRoot*& root)
{
    // The result is false just for a model that is no root. Without a model it is true even when
    // there is no project, so a caller that needs a root must test `root` as well.
    if (model)
    {
        root = model->isA("MRoot") ? static_cast<MRoot*>(model) : nullptr;
        return root != nullptr;
    }
    MProject* project = MProject::instance();
    root = project ? project->getRoot() : nullptr;
    return true;
}

// An event by its stored identifier, still in the root's tree. Identifiers
// are 32-bit: anything beyond that range names no event.
MEvent* windowFactoryEventOf(FAttributes& entry, const char8* key, MRoot* root)
{
    int64 id = 0;
    if (!entry.getInt64(key, id)) return nullptr;
    // The range is tested before the cast, since a larger number would be cut to 32 bits and could
    // name a different event: 4294967297 would become 1.
    if (id <= 0 || id > std::numeric_limits<int32>::max()) return nullptr;
    return root->findEventByID(static_cast<int32>(id), true);
}

CmObject* windowFactoryDocumentOf(MRoot* root)
{
    return root ? static_cast<CmObject*>(root->getDocument()) : nullptr;
}

// The window that shows the model; none for no model (every window without
// a model of its own would match it).
UWindow* windowFactoryWindowFor(CmObject* model)
{
    return model ? UDesktop::findWindowForModel("UWindow", model) : nullptr;
}

// Whether the context may be edited on its track.
bool windowFactoryTrackIsOpen(MContext* context)
{
    // A context without a track counts as open, so that editing is refused just for a track that
    // exists and is locked.
    MEvent* track = context->getTrack();
    return !track || !track->isLocked();
}

} // namespace

// ---------------------------------------------------------------------------
// MWindowFactory

MWindowFactory::MWindowFactory(const char8* identifier, MEditorConstructor* constructor)
    : identifier(identifier), constructor(constructor)
{
}

// The pointer to the identifier is copied, not its text, so the string must outlive every copy of
// the factory.
MWindowFactory::MWindowFactory(const MWindowFactory& other)
    : UWindowFactory(other), identifier(other.identifier), constructor(other.constructor)
{
}

bool MWindowFactory::ownsWindowForContext(UWindow* window, CmObject* model)
{
    MRoot* root = nullptr;
    // The return value can be ignored: a model that is no root leaves `root` null, and null is
    // then what gets compared.
    windowFactoryRootOf(model, root);
    return root == getWindowRoot(window);
}

bool MWindowFactory::storeWindow(UWindow* window, FAttributes* state, CmObject* model)
{
    if (!window || !state) return false;
    // Without a model no context list is written, just the window's own attributes.
    if (model)
    {
        MRoot* root = getWindowRoot(window);
        const CmLinkedList* contexts = getWindowContexts(window);
        // All refusals come before the first write, so a false answer from here leaves `state` as
        // it was.
        if (!root || root != model || !contexts) return false;
        for (int32 i = 0; i < contexts->count(); ++i)
        {
            CmObject* object = contexts->at(i);
            if (!object || !object->isA("MContext")) continue;
            auto* context = static_cast<MContext*>(object);
            MEvent* owner = context->getOwner();
            // A context without an owner has no event to identify, so it gets no entry and the
            // list may be shorter than the window's contexts.
            if (!owner) continue;
            auto* entry = new FAttributes;
            entry->setInt64("EventID", root->assignEventID(owner));
            MEditContext* parent =
                object->isA("MEditContext") ? static_cast<MEditContext*>(object)->getParent() : nullptr;
            MEvent* enclosing = parent ? parent->getOwner() : nullptr;
            // A track as the enclosing event is left out. On reading, an entry without "ParentID"
            // falls back to the first owner of the event's node.
            if (enclosing && !enclosing->isTrack())
                entry->setInt64("ParentID", root->assignEventID(enclosing));
            state->queueObject("ContextList", entry);
        }
    }
    return window->storeAttributes(*state);
}

UWindow* MWindowFactory::openWindow(FAttributes* state, CmObject* model)
{
    MRoot* root = nullptr;
    // Two tests are needed, because the lookup succeeds with a null root when there is no current
    // project.
    if (!windowFactoryRootOf(model, root) || !root) return nullptr;
    CmArray contexts;
    // Both arrays own their elements, so each early return below also drops the contexts and
    // windows gathered so far.
    contexts.ownership = 1;
    CmArray windows;
    windows.ownership = 1;
    UWindow* parentWindow = nullptr;
    if (model && state)
    {
        restoreContextList(*state, root, contexts, parentWindow);
        // When the stored contexts give no window they are thrown away, so that the selection
        // below starts from an empty list and does not mix with them.
        if (!MEditorConstructor::expandContexts(contexts, windows, constructor, false) ||
            windows.count() == 0)
            contexts.removeAll();
    }
    if (windows.count() == 0 && findContextsFromSelection(root, contexts, parentWindow))
        MEditorConstructor::expandContexts(contexts, windows, constructor, false);
    // One window is returned, the first; an array that starts with some other object counts as a
    // failure.
    if (windows.count() == 0 || !windows.at(0)->isA("UWindow")) return nullptr;

    auto* window = static_cast<UWindow*>(windows.at(0));
    // The owning array gives up its reference when the function returns. This extra one keeps the
    // window alive and passes to the caller.
    window->retain();
    if (parentWindow) parentWindow->addAttachedWindow(window);
    // Stored attributes are applied before the window is shown, so it does not appear first in its
    // default state.
    if (state) window->restoreAttributes(*state);
    window->setSettingsApplied(true);
    window->show();
    return window;
}

bool MWindowFactory::restoreContextList(FAttributes& state, MRoot* root, CmContainer& contexts,
                                        UWindow*& parentWindow)
{
    if (!root) return true;
    MEvent* firstEnclosing = nullptr;
    const int32 entries = state.getListCount("ContextList");
    // Reading moves a position inside the list. It is rewound before the loop and again after it,
    // so this pass and the next reader both start at the first entry.
    state.rewindList("ContextList");
    for (int32 i = 0; i < entries; ++i)
    {
        FAttributes* entry = state.nextObject("ContextList");
        if (!entry) break;
        // Looked up in the tree also while a layout is stored or applied:
        // a removed event must not get a context.
        MEvent* event = windowFactoryEventOf(*entry, "EventID", root);
        MDataNode* node = event ? event->getParentNode() : nullptr;
        MEvent* enclosing = nullptr;
        if (node)
        {
            // The stored parent counts just when its child node is still the node that holds the
            // event. If two events A and B share that node, "ParentID" tells which of them was
            // open; if the parent has since been given another node, the first owner is used.
            if (entry->hasAttribute("ParentID"))
                if (MEvent* parent = windowFactoryEventOf(*entry, "ParentID", root);
                    parent && parent->getChildNode() == node)
                    enclosing = parent;
            if (!enclosing) enclosing = node->getFirstOwner();
        }
        // The entry is released here, after its last attribute was read and before the `continue`
        // statements below, so no path leaks it.
        entry->releaseRef();
        if (!enclosing) continue;
        // Noted before the track tests, so a parent window can be found even when every entry is
        // then skipped for a locked track.
        if (!firstEnclosing) firstEnclosing = enclosing;

        CmLinkedList existing;
        // This list only borrows the contexts it finds; owning them would release contexts that
        // belong to others.
        existing.ownership = 0;
        if (!MEditContext::findByOwner(enclosing, existing)) continue;
        auto* outer = static_cast<MEditContext*>(existing.at(0));
        if (!windowFactoryTrackIsOpen(outer)) continue;
        // The edited event may be a protected track itself.
        auto* context = new MEditContext(*outer, event);
        if (!windowFactoryTrackIsOpen(context))
        {
            // The new context is not in the container yet, so its reference must be given back by
            // hand.
            context->releaseRef();
            continue;
        }
        contexts.add(context);
    }
    state.rewindList("ContextList");
    // With no enclosing event found, `parentWindow` keeps the caller's value.
    if (firstEnclosing)
        parentWindow = windowFactoryWindowFor(firstEnclosing->isTrack() ? windowFactoryDocumentOf(root)
                                                                        : firstEnclosing);
    return true;
}

bool MWindowFactory::findContextsFromSelection(MRoot* root, CmContainer& contexts, UWindow*& parentWindow)
{
    if (!constructor || !root) return false;
    UWindow* projectWindow = windowFactoryWindowFor(windowFactoryDocumentOf(root));
    CmObject* controller = projectWindow ? projectWindow->getController() : nullptr;
    if (!controller || !controller->isA("MTimeEditController")) return false;
    auto* editor = static_cast<MTimeEditController*>(controller);
    GEditUnitController* unit = editor->countUnits() > 0 ? editor->getUnitAt(0) : nullptr;
    MTimeView* view = nullptr;
    // Walks the viewers of the first unit until one is a time view; a null viewer marks the end.
    for (int32 i = 0; unit && !view; ++i)
    {
        GViewer* viewer = unit->viewerAt(i);
        if (!viewer) break;
        if (viewer->isA("MTimeView")) view = static_cast<MTimeView*>(viewer);
    }
    if (!view) return false;

    int32 added = 0;
    // Adds a context for one event, copied from the context in which the view shows it. Events
    // without an edit context, refused by canInsert or on a locked track are passed over in
    // silence, which is why `added` is counted separately.
    auto addFor = [&](MEvent* event)
    {
        MContext* holder = view->contextOfEvent(event);
        if (!holder || !holder->isA("MEditContext")) return;
        MEditMethods* methods = holder->getEditMethods();
        if (!methods || !methods->canInsert(holder, event) || !windowFactoryTrackIsOpen(holder)) return;
        contexts.add(new MEditContext(*static_cast<MEditContext*>(holder), event));
        ++added;
    };
    if (GSelection* selection = view->getSelection())
        for (int32 i = 0; i < selection->count(); ++i)
            if (CmObject* object = selection->at(i);
                object && object->isA("MEvent") && constructor->canEdit(object))
                addFor(static_cast<MEvent*>(object));
    // The fallback depends on contexts added, not on events selected: with three selected events
    // that are all on locked tracks, `added` is still 0 and the first event matching the
    // constructor's filter is tried.
    if (added == 0)
    {
        MConstructorEventFilter filter(constructor, view);
        if (MEvent* event = MEvent::findFirstMatching(root, &filter, true)) addFor(event);
    }
    if (added == 0) return false;
    // Set on success alone, so a failed search leaves the caller's parent window untouched.
    parentWindow = projectWindow;
    return true;
}

// ---------------------------------------------------------------------------
// MTimeWindowFactory

bool MTimeWindowFactory::ownsWindow(UWindow* window)
{
    const char8* id = getID();
    CmObject* controller = window ? window->getController() : nullptr;
    // The name comparison narrows the class test to one exact class, so a controller class derived
    // from the named one, with a name of its own, is not claimed.
    return id && controller && controller->isA("MTimeEditController") &&
           std::strcmp(controller->className(), id) == 0;
}

MRoot* MTimeWindowFactory::getWindowRoot(UWindow* window)
{
    CmObject* controller = window ? window->getController() : nullptr;
    // The class test guards the cast: a window with another kind of controller, or with none, has
    // no root here.
    if (!controller || !controller->isA("MTimeEditController")) return nullptr;
    return static_cast<MTimeEditController*>(controller)->getRoot();
}

const CmLinkedList* MTimeWindowFactory::getWindowContexts(UWindow* window)
{
    CmObject* controller = window ? window->getController() : nullptr;
    if (!controller || !controller->isA("MTimeEditController")) return nullptr;
    // This is the address of the controller's list, not a copy, so it must not be used after the
    // controller is gone.
    return &static_cast<MTimeEditController*>(controller)->getContexts();
}
