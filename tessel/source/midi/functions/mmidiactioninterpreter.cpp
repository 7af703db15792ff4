/*
 * Matches MIDI and Edit actions to their functions and keeps the registry of MIDI editors with the
 * preference for its default. An Edit action is resolved to an editor, by name or as the default,
 * then to a set of parts, taken from the selected events or, with none selected, from the selected
 * tracks; the editor receives one context per part. The registry is a single shared pointer that
 * stays null until an editor registers, so its users test it first. The preference works on a list
 * whose value is an editor index, and that value reaches the registry only through apply.
 */
#include "midi/functions/mmidiactioninterpreter.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/urect.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cstring>

namespace
{

FInitializer gMidiActionInterpreterInstall(&MMidiActionInterpreter::install, "MMidiActionInterpreter");

// The pointer sits inside the function, so it is ready even when an editor registers during static
// start-up. It is returned by reference because registerEditor fills it and resetForTesting clears
// it.
MMidiEditorContructor*& midiEditorRegistry()
{
    static MMidiEditorContructor* registry = nullptr;
    return registry;
}

void midiEditorChildren(MDataNode* node, std::vector<MEvent*>& out)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
        out.push_back(event);
    accessor->release();
}

// Every track below the node, depth first.
void midiEditorCollectTracks(MDataNode* node, std::vector<MEvent*>& out)
{
    std::vector<MEvent*> children;
    midiEditorChildren(node, children);
    for (MEvent* event : children)
        if (event->isTrack())
        {
            out.push_back(event);
            midiEditorCollectTracks(event->getChildNode(), out);
        }
}

} // namespace

// ---------------------------------------------------------------------------

bool MMidiActionInterpreter::install()
{
    // One for the run: a start-up that runs again keeps it. The registry
    // deletes it at shut-down; this pointer only keeps it known.
    static MMidiActionInterpreter* registered = nullptr;
    // The pointer alone proves nothing: once the registry has deleted the interpreter it still
    // holds the old address. Asking the registry first means that a later start-up makes a new
    // one.
    if (registered && MProjectActionInterpreter::isRegistered(registered)) return true;
    registered = new MMidiActionInterpreter;
    MProjectActionInterpreter::registerInterpreter(registered);
    return true;
}

int32 MMidiActionInterpreter::interpret(CmObject* editUnit, GAction* action, bool checkOnly)
{
    if (!action) return 0;
    const FString& category = action->getCategory();
    if (category == "MIDI" && action->getName() == "Merge Midi")
        return mergeMidiInLoop(editUnit, action, checkOnly);
    if (category == "MIDI" && action->getName() == "Freeze Track Params")
        return freezeMidiModifiers(editUnit, action, checkOnly);
    if (category == "Edit") return openMidiEditors(editUnit, action, checkOnly);
    return 0;
}

int32 MMidiActionInterpreter::openMidiEditors(CmObject* editUnit, GAction* action, bool checkOnly)
{
    if (!action) return 0;
    const FString& name = action->getName();
    CmObject* editor = nullptr;
    // With "Open" the editor stays null here and the default is taken further down. Other names
    // are looked up before the unit is tested, so an Edit action that names no editor gives 0 and
    // not -1.
    if (!(name == "Open"))
    {
        editor = MMidiEditorContructor::findRegistered(name);
        if (!editor) return 0;
    }
    MEditUnit* unit = MEditUnit::fromObject(editUnit);
    if (!unit || !unit->hasTimeView() || !unit->getCurrentSelection()) return -1;
    std::vector<MEvent*> selected;
    unit->getSelectedEvents(selected, nullptr);
    std::vector<MEvent*> parts;
    // Keeps each part once, in the order first met: three selected notes of one part open that
    // part once.
    auto take = [&parts](MEvent* part)
    {
        if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    };
    if (selected.empty())
    {
        // The selected MIDI tracks, nested ones too, that hold something.
        std::vector<MEvent*> tracks;
        midiEditorCollectTracks(unit->getFirstRoot() ? unit->getFirstRoot()->getChildNode() : nullptr,
                                tracks);
        for (MEvent* track : tracks)
        {
            // A locked track is passed over, but its nested tracks are entries of their own and
            // are still tested.
            if (!track->isA("MMidiTrackEvent") || !track->isSelected() || track->isLocked()) continue;
            std::vector<MEvent*> children;
            midiEditorChildren(track->getChildNode(), children);
            if (children.empty()) continue;
            if (checkOnly) return 1;
            for (MEvent* child : children)
                if (child->isA("MMidiPartEvent")) take(child);
        }
    }
    for (MEvent* event : selected)
    {
        // A selected note leads to its part through the owner of its context; a selected part
        // stands for itself.
        MContext* context = unit->findContext(event);
        MEvent* owner = context ? context->getOwner() : nullptr;
        if (event->isA("MMidiPartEvent")) owner = event;
        if (!owner || !owner->isA("MMidiPartEvent")) continue;
        MDataNode* lane = owner->getParentNode();
        MEvent* track = lane ? lane->getFirstOwner() : nullptr;
        if (track && track->isLocked()) continue;
        if (checkOnly) return 1;
        take(owner);
    }
    if (parts.empty()) return 0;
    // Each part in a context of its own, for the editors.
    std::vector<CmObject*> contexts;
    for (MEvent* part : parts)
        if (MContext* parent = MContext::createContext(part->getParentNode()))
        {
            // The parent context is needed here only to build the part's own and is released right
            // after; the part contexts stay referenced until the editor has run.
            contexts.push_back(new MContext(*parent, part));
            parent->releaseRef();
        }
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    if (!editor && registry) editor = registry->getDefaultEditor();
    if (editor && editor->isA("MMidiEventEditorOpener"))
        static_cast<MMidiEventEditorOpener*>(editor)->openEditors(contexts, 0);
    for (CmObject* context : contexts)
        context->releaseRef();
    return 1;
}

// ---------------------------------------------------------------------------

MMidiEditorContructor* MMidiEditorContructor::getInstance()
{
    return midiEditorRegistry();
}

void MMidiEditorContructor::registerEditor(CmObject* editorConstructor, const char8* name, bool makeDefault)
{
    MMidiEditorContructor*& registry = midiEditorRegistry();
    if (!registry) registry = new MMidiEditorContructor; // lives for the whole run
    registry->addEditor(editorConstructor, name, makeDefault);
    // Equal to 2 and not at least 2: a third editor brings the count to 3 and adds no second
    // preference.
    if (registry->countEditors() != 2) return;
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    static const char16* const kPath[] = {u"Event Display", u"MIDI", nullptr};
    auto* preference = new GMidiEditorPreference;
    manager->addPreference(preference, kPath);
}

CmObject* MMidiEditorContructor::findRegistered(const FString& name)
{
    MMidiEditorContructor* registry = midiEditorRegistry();
    if (!registry) return nullptr;
    for (int32 i = 0; i < registry->countEditors(); ++i)
        if (name == registry->getEditorName(i)) return registry->getEditorAt(i);
    return nullptr;
}

void MMidiEditorContructor::resetForTesting()
{
    MMidiEditorContructor*& registry = midiEditorRegistry();
    if (registry) registry->releaseRef();
    registry = nullptr;
}

// ---------------------------------------------------------------------------

GMidiEditorPreference::GMidiEditorPreference() : GPreference(u"MIDI Default Editor") {}

// Only the base is copied. The choice stays null, so the copy makes its own list and the two
// destructors never release the same one.
GMidiEditorPreference::GMidiEditorPreference(const GMidiEditorPreference& other) : GPreference(other) {}

GMidiEditorPreference::~GMidiEditorPreference()
{
    if (choice) choice->releaseRef();
}

UStringListValue* GMidiEditorPreference::createChoice()
{
    if (choice) return choice;
    choice = new UStringListValue;
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    if (!registry) return choice;
    // Entries follow the registry's order, so the choice's value doubles as an editor index: with
    // two editors and the second as default it starts at 1. Editors that register later are not
    // added to a list already made.
    for (int32 i = 0; i < registry->countEditors(); ++i)
        choice->appendString(Veltraxon::String(registry->getEditorName(i)).text16());
    choice->setValue(registry->indexOf(registry->getDefaultEditor()));
    return choice;
}

UView* GMidiEditorPreference::createView(const URect& frame)
{
    const URect rect(frame.left, frame.top, frame.left + 160, frame.bottom);
    return new UOptionMenu(rect, createChoice(), 0, nullptr, 160);
}

void GMidiEditorPreference::apply()
{
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    if (!registry || !choice) return;
    if (CmObject* editor = registry->getEditorAt(choice->getValue())) registry->setDefaultEditor(editor);
}

void GMidiEditorPreference::revert()
{
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    if (registry && choice) choice->setValue(registry->indexOf(registry->getCurrentEditor()));
}

void GMidiEditorPreference::save()
{
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    FDefaults* group = FDefaultPool::instance()->getDefaults("MIDI");
    // Writes the registry's default and not the choice, so a choice must be applied before it is
    // saved. The number is a position in the registry and holds only while the editors register in
    // the same order.
    if (registry && group) group->setInt("Default Editor", registry->indexOf(registry->getDefaultEditor()));
}

void GMidiEditorPreference::load()
{
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    FDefaults* group = FDefaultPool::instance()->getDefaults("MIDI", 0, false);
    int32 index = 0;
    if (!registry || !group || !group->getInt("Default Editor", index)) return;
    if (CmObject* editor = registry->getEditorAt(index)) registry->setDefaultEditor(editor);
}

bool GMidiEditorPreference::storeAttributes(FAttributes& list)
{
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    // An existing choice is stored as it stands, applied or not; without one the registry's
    // default counts, and without a registry 0.
    int32 index =
        choice ? choice->getValue() : (registry ? registry->indexOf(registry->getDefaultEditor()) : 0);
    list.setInt("EditorIndex", index);
    return true;
}

bool GMidiEditorPreference::restoreAttributes(FAttributes& list)
{
    int32 index = 0;
    if (!list.getInt("EditorIndex", index)) return true;
    // With a choice only the control's value moves and the default waits for apply; without one
    // the default changes at once.
    if (choice)
        choice->setValue(index);
    else if (MMidiEditorContructor* registry = MMidiEditorContructor::getInstance())
    {
        if (CmObject* editor = registry->getEditorAt(index)) registry->setDefaultEditor(editor);
    }
    return true;
}
