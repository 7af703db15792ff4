#pragma once
// What the MIDI functions ask of the editors, which sit above this layer:
// opening event editors. The MIDI editors register their constructors in
// the list at start-up.

#include "base/object/cmobject.h"
#include "model/events/meventfilter.h"

#include <string>
#include <vector>

// What the MIDI functions ask of an editor constructor: to open event
// editors for a list of events. Named apart from the editors' own
// constructor classes, which sit above this layer and register theirs
// through these.
class MMidiEventEditorOpener : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiEventEditorOpener, CmObject)

    MMidiEventEditorOpener() = default;
    MMidiEventEditorOpener(const MMidiEventEditorOpener& other) = default;
    // Opens editors for the contexts (no references taken); how many opened.
    virtual int32 openEditors(const std::vector<CmObject*>& /*contexts*/, int32 /*flags*/) { return 0; }
};

// Several editor constructors under their names, with the default one (used
// by "Open") and the current one. The constructors live for the whole run and
// are not held.
class MMidiEditorList : public MMidiEventEditorOpener
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiEditorList, MMidiEventEditorOpener)

    MMidiEditorList() = default;
    MMidiEditorList(const MMidiEditorList& other) = default;

    // The first editor, or one added with makeDefault, becomes default and
    // current and goes first; the others are appended. A name is copied.
    void addEditor(CmObject* constructor, const char8* name, bool makeDefault);
    // Null for an unknown name.
    CmObject* findEditor(const char8* name) const;
    int32 countEditors() const { return static_cast<int32>(editors.size()); }
    CmObject* getEditorAt(int32 index) const;
    const char8* getEditorName(int32 index) const;
    int32 indexOf(const CmObject* constructor) const;
    CmObject* getDefaultEditor() const { return defaultEditor; }
    void setDefaultEditor(CmObject* constructor) { defaultEditor = constructor; }
    CmObject* getCurrentEditor() const { return currentEditor; }
    void setCurrentEditor(CmObject* constructor) { currentEditor = constructor; }
    // Through the default editor when it opens event editors.
    int32 openEditors(const std::vector<CmObject*>& contexts, int32 flags) override;

private:
    struct Entry
    {
        CmObject* constructor;
        std::string name;
    };
    std::vector<Entry> editors;
    CmObject* defaultEditor = nullptr;
    CmObject* currentEditor = nullptr;
};
