/*
 * Builds a panel for the inspected object through the component registry and carries the open or
 * closed state of its sections from one panel to the next. setObject and rebuild save the states
 * before the old panel goes, and rebuild restores them once the new one is in place. The states
 * live in a list per class name inside the state store, with a copy in the object itself if it is
 * an event. Commands arrive through notify and act on the sections that collectSections finds in
 * the current panel.
 */
#include "editors/info/pinspectorinfoview.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "editors/info/pinspectorcommandshandler.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/udrawport.h"
#include "gui/layout/uexpandview.h"
#include "gui/views/uwindow.h"
#include "model/events/mevent.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{

constexpr const char8* kInspectorOldLayoutKey = "Bitsize";
constexpr const char8* kInspectorOldSectionKey = "Substatus ";

// Converts a copy, so the caller's title keeps its own encoding. A title without text gives an
// empty key.
std::string inspectorKeyOf(const Veltraxon::String& title)
{
    Veltraxon::String text(title);
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

bool inspectorIsOldLayout(const FAttributes* list)
{
    return list && (list->hasAttribute(kInspectorOldLayoutKey) || list->hasAttribute("Substatus 0"));
}

// Goes depth first and lists a section ahead of those nested in it. The old layout's numbered keys
// and the Next and Previous commands depend on this order.
void inspectorCollect(UView* view, std::vector<UExpandView*>& out)
{
    for (UView* child : view->subViews())
    {
        if (child->isA("UExpandView")) out.push_back(static_cast<UExpandView*>(child));
        inspectorCollect(child, out);
    }
}

} // namespace

PInspectorInfoView::PInspectorInfoView(const URect& frame) : UView(frame)
{
    handler = new PInspectorCommandsHandler(this);
}

PInspectorInfoView::~PInspectorInfoView()
{
    // The handler goes first, because it keeps a plain pointer to this view and reads the panel
    // and object through it.
    if (handler) handler->releaseRef();
    if (panel)
    {
        removeView(panel);
        panel->releaseRef();
    }
    if (object) object->releaseRef();
    if (background) background->releaseRef();
    if (stateStore) stateStore->releaseRef();
}

void PInspectorInfoView::setObject(CmObject* newObject)
{
    // Retained before the old object is released, so that passing the object already held can't
    // drop its last reference.
    if (newObject) newObject->retain();
    // The sections of the panel going away are remembered for their own
    // object, and the panel goes with it.
    saveState();
    if (panel)
    {
        UView* old = panel;
        // With the pointer cleared, the saveState inside rebuild returns at once; otherwise it
        // would file the old sections under the new object's class.
        panel = nullptr;
        removeView(old);
        old->releaseRef();
    }
    if (object) object->releaseRef();
    object = newObject;
    rebuild();
}

void PInspectorInfoView::setBackgroundBrush(const UBrush* brush)
{
    if (background) background->releaseRef();
    background = brush ? new UBrush(*brush) : nullptr;
    invalidate();
}

void PInspectorInfoView::setStateStore(FAttributes* store)
{
    if (store) store->retain();
    if (stateStore) stateStore->releaseRef();
    stateStore = store;
}

std::vector<UExpandView*> PInspectorInfoView::collectSections() const
{
    std::vector<UExpandView*> sections;
    if (panel)
    {
        if (panel->isA("UExpandView")) sections.push_back(static_cast<UExpandView*>(panel));
        inspectorCollect(panel, sections);
    }
    return sections;
}

// Both titles are compared as multibyte keys, the form the states are stored under. Of several
// sections with one title, the first is returned.
UExpandView* PInspectorInfoView::findSection(const char16* title) const
{
    if (!title) return nullptr;
    const Veltraxon::String wanted(title);
    for (UExpandView* section : collectSections())
        if (inspectorKeyOf(section->getTitle()) == inspectorKeyOf(wanted)) return section;
    return nullptr;
}

// Finds the state list for the object's class. Without create nothing is added to the store, so a
// lookup by restoreState leaves it unchanged. The list belongs to the store; callers don't release
// it.
FAttributes* PInspectorInfoView::classState(bool create)
{
    if (!object) return nullptr;
    if (!stateStore)
    {
        if (!create) return nullptr;
        stateStore = new FAttributes;
    }
    const char8* key = object->className();
    if (FAttributes* list = stateStore->getSubAttributes(key)) return list;
    if (!create) return nullptr;
    stateStore->setObject(key, new FAttributes, 1);
    return stateStore->getSubAttributes(key);
}

void PInspectorInfoView::saveState()
{
    if (!panel || !object) return;
    const std::vector<UExpandView*> sections = collectSections();
    // A panel without sections leaves the states remembered earlier for the class as they are.
    if (sections.empty()) return;
    FAttributes* list = classState(true);
    if (!list) return;
    if (inspectorIsOldLayout(list))
    {
        // A list of the older layout is replaced by the per-title one.
        stateStore->setObject(object->className(), new FAttributes, 1);
        list = stateStore->getSubAttributes(object->className());
        if (!list) return;
    }
    // The title is the key, so sections with the same title share one entry and the last one
    // written counts.
    for (UExpandView* section : sections)
        list->setInt(inspectorKeyOf(section->getTitle()).c_str(), section->isExpanded() ? 1 : 0);
    // The event gets a list of its own, which restoreState reads when the store has none for the
    // class.
    if (object->isA("MEvent"))
        static_cast<MEvent*>(object)->IDList::setObject(kStateId, new FAttributes(*list), 1);
}

void PInspectorInfoView::restoreState()
{
    const std::vector<UExpandView*> sections = collectSections();
    if (sections.empty()) return;
    const FAttributes* list = classState(false);
    if (!list && object && object->isA("MEvent"))
        list = static_cast<FAttributes*>(
            static_cast<MEvent*>(object)->IDList::getObject(kStateId, "FAttributes"));
    // Becomes true once one stored entry is found. It separates "nothing known about these
    // sections" from "all of them were closed".
    bool usable = false;
    if (list)
    {
        if (inspectorIsOldLayout(list))
        {
            // Read section by section, in order.
            for (size_t i = 0; i < sections.size(); ++i)
            {
                // Starting at 0 means that a section without an entry is closed.
                int32 open = 0;
                const std::string key = kInspectorOldSectionKey + std::to_string(i);
                if (list->getInt(key.c_str(), open)) usable = true;
                sections[i]->setExpanded(open > 0);
            }
        }
        else
        {
            for (UExpandView* section : sections)
            {
                int32 open = 0;
                if (list->getInt(inspectorKeyOf(section->getTitle()).c_str(), open)) usable = true;
                section->setExpanded(open > 0);
            }
        }
    }
    // With no entry for any section, the first one is opened. If entries exist and all are 0,
    // everything stays closed.
    if (!usable) sections.front()->setExpanded(true);
}

void PInspectorInfoView::rebuild()
{
    UWindow* window = getWindow();
    // A window that was already deferred stays so at the end, and whoever deferred it does the
    // drawing.
    const bool wasLocked = window && window->isDeferredDrawing();
    if (window) window->setDeferredDrawing(true);
    if (layoutObserver) layoutObserver->update(this, 1);
    // Matters when rebuild is called directly: the old panel is still there, and its open sections
    // are carried over to the new one. After setObject there is no panel left to save.
    saveState();
    if (panel)
    {
        UView* old = panel;
        panel = nullptr;
        removeView(old);
        old->releaseRef();
    }
    if (object)
        if (FComponentRegistry* registry = FComponentRegistry::instance())
        {
            // Kinds register their inspector as a view factory or as a
            // component of the category; either builds the panel.
            CmObject* made = registry->createView(object, nullptr, kViewCategory);
            if (!made) made = registry->createComponentByClass(object, kViewCategory);
            if (made && made->isA("UView"))
            {
                // The reference that came with the new view is kept as the panel's own and
                // released when the panel is replaced or this view is destroyed. A component that
                // is no view is released below.
                panel = static_cast<UView*>(made);
                URect local;
                panel->setFrameRect(getLocalRect(local), false);
                addView(panel);
                // Has to follow the assignment of panel, since the sections are collected from it.
                restoreState();
            }
            else if (made)
                made->releaseRef();
        }
    if (window && !wasLocked)
    {
        window->setDeferredDrawing(false);
        window->updateNow(false);
    }
    invalidate();
}

bool PInspectorInfoView::sectionOfToggle(const char8* name, Veltraxon::String& section)
{
    static constexpr std::string_view prefix = "Toggle ";
    static constexpr std::string_view suffix = " Section";
    if (!name) return false;
    const std::string_view text(name);
    // The length test comes first and demands at least one character between prefix and suffix.
    // "Toggle Track Section" has 20 characters, of which 7 and 8 are taken off, leaving the 5 of
    // "Track"; "Toggle  Section" has just 15 and is refused.
    if (text.size() <= prefix.size() + suffix.size() || text.substr(0, prefix.size()) != prefix ||
        text.substr(text.size() - suffix.size()) != suffix)
        return false;
    const std::string middle(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
    section = Veltraxon::String(middle.c_str());
    return true;
}

int32 PInspectorInfoView::interpret(const char8* name, bool checkOnly)
{
    // A check accepts any name in the category; whether a section fits shows only on execution,
    // which also answers 1.
    if (checkOnly) return 1;
    std::vector<UExpandView*> sections = collectSections();
    if (sections.empty() || !name) return 1;
    const int32 count = int32(sections.size());
    if (std::strcmp(name, "Open Next Section") == 0)
    {
        int32 last = -1;
        for (int32 i = 0; i < count; ++i)
            if (sections[size_t(i)]->isExpanded()) last = i;
        // Steps on from the last open section and wraps to the first. With four sections and 0 and
        // 2 open, section 3 opens; with 3 open, or none, section 0 does. Sections already open
        // aren't closed here.
        const int32 next = last >= 0 && last + 1 < count ? last + 1 : 0;
        sections[size_t(next)]->setExpanded(true);
    }
    else if (std::strcmp(name, "Open Previous Section") == 0)
    {
        int32 first = -1;
        for (int32 i = count - 1; i >= 0; --i)
            if (sections[size_t(i)]->isExpanded()) first = i;
        // The loop runs downwards, so first ends as the lowest open index. With 1 and 2 open,
        // section 0 opens; with 0 open, or none, the last section does.
        const int32 previous = first > 0 ? first - 1 : count - 1;
        sections[size_t(previous)]->setExpanded(true);
    }
    else
    {
        Veltraxon::String title;
        if (sectionOfToggle(name, title))
        {
            title.toWideString();
            if (UExpandView* section = findSection(title.text16()))
                section->setExpanded(!section->isExpanded());
        }
    }
    return 1;
}

bool PInspectorInfoView::notify(FMessage& message)
{
    const bool check = message.isMessage("CanInterpret");
    if (check || message.isMessage("Interpret"))
    {
        CmObject* found = message.getObject("Action");
        // A command message without a GAction is answered here with -1, while an action of another
        // category goes on to the base class.
        if (!found || !found->isA("GAction")) return GCommandManager::answer(message, -1);
        auto* action = static_cast<GAction*>(found);
        if (std::strcmp(action->getCategory().text8(), kCommandCategory) == 0)
            return GCommandManager::answer(message, interpret(action->getName().text8(), check));
    }
    return UView::notify(message);
}

bool PInspectorInfoView::draw(const Veltraxon::Rect& area)
{
    // Filled before the base class draws, so that its drawing lies on top.
    if (background)
    {
        UDrawPort port(this);
        port.prepare();
        port.setBrush(*background);
        URect local;
        port.fillRect(getLocalRect(local));
    }
    return UView::draw(area);
}
