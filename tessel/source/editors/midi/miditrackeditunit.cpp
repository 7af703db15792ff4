#include "editors/midi/miditrackeditunit.h"

#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "editors/midi/mkeytrackeditcontroller.h"
#include "editors/midi/pmidipartimage.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/views/uview.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"

namespace
{

FInitializer midiTrackEditUnitInitializer(&MidiTrackEditUnitFactory::registerComponents, "MidiTrackEditUnit");

// What a view tells its dependents as it goes.
constexpr int32 kMidiTrackEditUnitViewGone = 2;

// The parts the track keeps from editing carry the edit lock of their other
// attributes; the in-track editor leaves them out.
bool midiTrackEditUnitEditsPart(MEvent* event)
{
    return event && event->isA("MPartEvent") && (event->getFlags() & MEvent::kLocked) == 0;
}

Veltraxon::IEditUnit* midiTrackEditUnitFace(CmObject* object)
{
    void* face = nullptr;
    if (!object || object->queryInterface(Veltraxon::IEditUnit::iid, &face) != Veltraxon::kResultOk)
        return nullptr;
    return static_cast<Veltraxon::IEditUnit*>(face);
}

} // namespace

MidiTrackEditUnit::MidiTrackEditUnit(MTrackEvent* track, MContext* parent) : PTrackView(track, parent)
{
    setViewImage(new PMidiPartImage(this));
}

MidiTrackEditUnitFactory::~MidiTrackEditUnitFactory()
{
    closeKeyEditor();
    releaseRetired();
}

MTimeView* MidiTrackEditUnitFactory::createTrackView(MTrackEvent* track, MContext* parent)
{
    return track ? new MidiTrackEditUnit(track, parent) : nullptr;
}

bool MidiTrackEditUnitFactory::collectPartContexts(MTrackEvent* track, MEditContext* parent, CmContainer& out)
{
    MDataNode* node = track ? track->getChildNode() : nullptr;
    if (!node || !parent) return false;
    for (int32 i = 0, n = node->count(); i < n; ++i)
        if (MEvent* part = node->eventAt(i); midiTrackEditUnitEditsPart(part) && !part->isEditable())
            return false;
    for (int32 i = 0, n = node->count(); i < n; ++i)
    {
        MEvent* part = node->eventAt(i);
        if (!midiTrackEditUnitEditsPart(part)) continue;
        auto* context = new MEditContext(*parent, part);
        if (!out.add(context) || out.ownership == 2) context->releaseRef();
    }
    return true;
}

Veltraxon::IEditUnit* MidiTrackEditUnitFactory::createView(int32 index, MContext* parent)
{
    if (index != kInTrackEditor)
    {
        closeKeyEditor();
        if (!retiredRoot) releaseRetired();
        return AutomationOverlayTrackFactory::createView(index, parent);
    }
    if (keyEditor) return midiTrackEditUnitFace(keyEditor);
    if (!retiredRoot) releaseRetired();
    MTrackEvent* track = getTrack();
    auto* editParent = parent && parent->isA("MEditContext") ? static_cast<MEditContext*>(parent) : nullptr;
    CmLinkedList contexts;
    if (!collectPartContexts(track, editParent, contexts) || contexts.count() == 0)
    {
        for (int32 i = 0; i < contexts.count(); ++i)
            contexts.at(i)->releaseRef();
        return nullptr;
    }
    keyEditor = new MKeyTrackEditController(contexts);
    // The editor holds the contexts it was given.
    for (int32 i = 0; i < contexts.count(); ++i)
        contexts.at(i)->releaseRef();
    contexts.removeAll();
    return midiTrackEditUnitFace(keyEditor);
}

UView* MidiTrackEditUnitFactory::getView()
{
    if (!keyEditor) return AutomationOverlayTrackFactory::getView();
    if (!editorRoot)
    {
        editorRoot = keyEditor->createEditorView();
        if (!editorRoot) return nullptr;
        editorRoot->addDependent(this);
    }
    editorRoot->retain();
    return editorRoot;
}

UView* MidiTrackEditUnitFactory::createControls()
{
    if (keyEditor)
    {
        // The editor keeps the header it made: a second request hands it out
        // again with a reference of the caller's own.
        PTrackControls* existing = keyEditor->getTrackControls();
        PTrackControls* row = keyEditor->createTrackControls();
        if (row && row == existing) row->retain();
        return row;
    }
    MTrackEvent* track = getTrack();
    if (!track || !track->isA(kTrackClass)) return nullptr;
    // The track's own controller for this call (the event keeps it).
    CmObject* controller = track->getController();
    UView* row = buildTrackControls(kTemplateName, controller);
    if (!row) row = buildTrackControls(kFallbackTemplateName, controller);
    if (controller) controller->releaseRef();
    return row;
}

bool MidiTrackEditUnitFactory::hasView(int32 index)
{
    if (index == kInTrackEditor) return getTrack() != nullptr;
    return AutomationOverlayTrackFactory::hasView(index);
}

void MidiTrackEditUnitFactory::closeKeyEditor()
{
    if (!keyEditor) return;
    if (!editorRoot)
    {
        keyEditor->releaseRef();
        keyEditor = nullptr;
        return;
    }
    releaseRetired();
    retiredEditor = keyEditor;
    retiredRoot = editorRoot;
    keyEditor = nullptr;
    editorRoot = nullptr;
    // The track list holds the root until it swaps the row; when it holds
    // none, the root goes here and tells us so.
    retiredRoot->releaseRef();
}

void MidiTrackEditUnitFactory::releaseRetired()
{
    if (retiredRoot) retiredRoot->removeDependent(this);
    retiredRoot = nullptr;
    if (retiredEditor) retiredEditor->releaseRef();
    retiredEditor = nullptr;
}

void MidiTrackEditUnitFactory::update(CmObject* sender, int32 code)
{
    if (!sender || code != kMidiTrackEditUnitViewGone) return;
    // The editor hears its root go as well: it is let go of at the next
    // change of state, not while the root still tells its dependents.
    if (sender == retiredRoot) retiredRoot = nullptr;
    // Someone else let the open editor's root go: a new one is made when asked.
    if (sender == editorRoot) editorRoot = nullptr;
}

CmObject* MidiTrackEditUnitFactory::create(Veltraxon::FUnknown* object, FComponentDescription*)
{
    CmObject* track = CmObject::castFromUnknown(object, kTrackClass);
    return track ? new MidiTrackEditUnitFactory(static_cast<MTrackEvent*>(track)) : nullptr;
}

bool MidiTrackEditUnitFactory::registerComponents()
{
    static bool registered = false;
    if (registered) return true;
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registered = registry->registerComponent(EditUnitFactory::kCategory, kTrackClass, 0x7FFFFFFF,
                                                 &MidiTrackEditUnitFactory::create);
    return true;
}
