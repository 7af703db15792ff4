/*
 * Keeps editor constructors in an ordered, named list and opens event editors through the default
 * one. Adding a new default puts it at the front, which shifts the indices of the entries already
 * there. Lookups that match nothing answer null or -1.
 */
#include "midi/functions/mmidieditorlist.h"

#include "model/events/mevent.h"

#include <cstring>

void MMidiEditorList::addEditor(CmObject* constructor, const char8* name, bool makeDefault)
{
    if (!constructor) return;
    const bool first = editors.empty() || makeDefault;
    Entry entry{constructor, name ? name : ""};
    if (first)
    {
        editors.insert(editors.begin(), entry);
        defaultEditor = constructor;
        currentEditor = constructor;
    }
    else
        editors.push_back(entry);
}

CmObject* MMidiEditorList::findEditor(const char8* name) const
{
    if (!name) return nullptr;
    // Names may repeat; the entry nearest the front wins.
    for (const Entry& entry : editors)
        if (entry.name == name) return entry.constructor;
    return nullptr;
}

CmObject* MMidiEditorList::getEditorAt(int32 index) const
{
    return index >= 0 && index < countEditors() ? editors[size_t(index)].constructor : nullptr;
}

const char8* MMidiEditorList::getEditorName(int32 index) const
{
    return index >= 0 && index < countEditors() ? editors[size_t(index)].name.c_str() : nullptr;
}

int32 MMidiEditorList::indexOf(const CmObject* constructor) const
{
    for (size_t i = 0; i < editors.size(); ++i)
        if (editors[i].constructor == constructor) return int32(i);
    return -1;
}

int32 MMidiEditorList::openEditors(const std::vector<CmObject*>& contexts, int32 flags)
{
    CmObject* editor = defaultEditor;
    // The list is itself an opener, so as its own default it would call itself without end. A
    // default that is no opener opens nothing and gives 0.
    if (!editor || editor == this || !editor->isA("MMidiEventEditorOpener")) return 0;
    return static_cast<MMidiEventEditorOpener*>(editor)->openEditors(contexts, flags);
}
