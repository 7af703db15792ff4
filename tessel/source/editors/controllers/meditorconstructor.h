#pragma once
// Editor constructors: which editor opens for an event and how it is built.
// Each editor family registers its constructors at start-up; the registry
// owns them until program exit. The project window asks the registry for the
// constructor of the first selected event (the first registered whose exact
// class test accepts it) and builds the docked editor from its edit unit
// controller; the editors' open commands ask it to find an open editor
// window for some contexts first (through the desktop's windows and their
// controllers: constructors keep no list of open editors) and otherwise to
// open new windows.
//
// A multi-constructor groups named alternatives (a key and a drum editor for
// MIDI parts, say), one of which, the main one, acts for the group.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

class CmContainer;
class MEditUnitController;

class MEditorConstructor : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MEditorConstructor, CmObject)

    MEditorConstructor() = default;
    MEditorConstructor(const MEditorConstructor& other) = default;
    MEditorConstructor& operator=(const MEditorConstructor&) = delete;
    // Only the concrete kinds below copy themselves.
    CmObject* clone() const override { return nullptr; }

    // ----- Added operations, in slot order -----
    virtual bool canEdit(CmObject* object) = 0;
    // Adds every context of `contexts` whose owner event canEdit accepts.
    virtual void filterContexts(const CmContainer& contexts, CmContainer& out);
    virtual CmObject* getReserved() { return nullptr; }
    // New editor windows for the contexts, added to `windows` (not shown).
    virtual bool openEditors(const CmContainer& contexts, CmContainer& windows) = 0;
    // Reuses an open editor window that shows one of the contexts' owners.
    virtual bool openExisting(const CmContainer& /*contexts*/) { return false; }
    // "midi", "audio": the project window picks the editor's layout by it.
    virtual const char8* getCategory() { return nullptr; }
    virtual bool createControllers(const CmContainer& /*contexts*/, CmContainer& /*out*/) { return false; }
    // The first edit unit controller createControllers makes, with one
    // reference for the caller; whatever else it made is released. Null
    // when it fails or makes something else first.
    virtual MEditUnitController* getEditUnitController(const CmContainer& contexts);

    // ----- The registry -----
    // Takes over the caller's reference.
    static void registerConstructor(MEditorConstructor* constructor);
    // The first registered constructor that accepts the object (a group
    // counts as its main alternative, else its default); null when none.
    static MEditorConstructor* findConstructorFor(CmObject* object);
    // Adds nothing and answers false: editor windows are not rebuilt from
    // stored contexts in this system.
    static bool expandContexts(const CmContainer& contexts, CmContainer& windows, CmObject* constructor,
                               bool flag);
    static int32 countConstructors();
    static MEditorConstructor* getConstructor(int32 index);
    // Tests and editor families that go: releases the registry's reference;
    // false when the constructor is not registered.
    static bool unregisterConstructor(MEditorConstructor* constructor);
    // The start-up record "MEditorConstructor": makes the registry.
    static void initializeRegistry();
};

class MEventEditorConstructor : public MEditorConstructor
{
    CM_DECLARE_CLASS_IDENTITY(MEventEditorConstructor, MEditorConstructor)

    // `eventClass` and `controllerClass` are static texts (not copied); a
    // null controller class accepts any MEditUnitController.
    MEventEditorConstructor(const char8* eventClass, const char8* controllerClass, const char8* category);
    MEventEditorConstructor(const MEventEditorConstructor& other) = default;

    // The object's exact class is the event class.
    bool canEdit(CmObject* object) override;
    bool openExisting(const CmContainer& contexts) override;
    const char8* getCategory() override { return category.c_str(); }

    const char8* getEventClass() const { return eventClass; }
    const char8* getControllerClass() const { return controllerClass; }

private:
    const char8* eventClass;
    const char8* controllerClass;
    std::string category;
};

class MTimeEditorConstructor : public MEventEditorConstructor
{
    CM_DECLARE_CLASS_IDENTITY(MTimeEditorConstructor, MEventEditorConstructor)

    // Adds the new edit unit controllers (one reference each, taken over by
    // the container) for the contexts to `out`.
    using CreateFunction = bool (*)(const CmContainer& contexts, CmContainer& out);

    MTimeEditorConstructor(const char8* eventClass, CreateFunction createFunction,
                           const char8* controllerClass, const char8* category);
    MTimeEditorConstructor(const MTimeEditorConstructor& other) = default;
    CmObject* clone() const override { return new MTimeEditorConstructor(*this); }

    // One MTimeEditController and window per created controller, inside the
    // main screen's area. False when no context passes filterContexts or the
    // controllers cannot be made: no window then.
    bool openEditors(const CmContainer& contexts, CmContainer& windows) override;
    bool createControllers(const CmContainer& contexts, CmContainer& out) override;

    // The window style of the editors' windows.
    static constexpr int32 kWindowStyle = 0x1 | 0x4 | 0x8 | 0x10;

private:
    CreateFunction createFunction;
};

class MMultiEditorConstructor : public MEditorConstructor
{
    CM_DECLARE_CLASS_IDENTITY(MMultiEditorConstructor, MEditorConstructor)

    MMultiEditorConstructor();
    // The copy holds its own references on the same alternatives.
    MMultiEditorConstructor(const MMultiEditorConstructor& other);
    ~MMultiEditorConstructor() override;
    CmObject* clone() const override { return new MMultiEditorConstructor(*this); }

    bool canEdit(CmObject*) override { return false; }
    void filterContexts(const CmContainer& contexts, CmContainer& out) override;
    bool openEditors(const CmContainer& contexts, CmContainer& windows) override;
    bool openExisting(const CmContainer& contexts) override;

    // Takes over the caller's reference. The first alternative, and one
    // added with `makeMain`, becomes main and default; `makeMain` puts it
    // in front.
    void add(MEditorConstructor* constructor, const char16* name, bool makeMain);
    // Nothing changes for a constructor that is no alternative.
    void setMain(MEditorConstructor* constructor);
    // Null when it is no alternative.
    const char16* getName(MEditorConstructor* constructor) const;
    MEditorConstructor* findByName(const char16* name) const;
    MEditorConstructor* getMain() const { return main; }
    MEditorConstructor* getDefault() const { return defaultConstructor; }
    int32 countAlternatives() const { return constructors.count(); }
    MEditorConstructor* getAlternative(int32 index) const;

private:
    int32 indexOf(const MEditorConstructor* constructor) const;

    CmLinkedList constructors; // owns
    std::vector<Veltraxon::String> names;
    MEditorConstructor* main = nullptr;
    MEditorConstructor* defaultConstructor = nullptr;
};
