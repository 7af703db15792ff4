#pragma once
// The key command editor's macro tree: under the command manager, every
// macro of its category "Macro" with its steps. A macro is renamed in place
// (its title and its name); the steps are shown as "category - command".

#include "gui/tree/gtreeinformer.h"

class GCommandEditController;
class GCommandManager;

class GMacroCommandInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(GMacroCommandInformer, GTreeInformer)

    // The informer flags the editor gives: entries cannot be dragged.
    static constexpr uint32 kInformerFlags = 0x2;

    GMacroCommandInformer() = default;
    GMacroCommandInformer(GTree* tree, uint32 flags) : GTreeInformer(tree, flags) {}
    // The fields and the flags; no tree.
    GMacroCommandInformer(const GMacroCommandInformer& other) = default;
    ~GMacroCommandInformer() override = default;

    GCommandManager* commandManager = nullptr;   // the tree's root object; not held
    GCommandEditController* controller = nullptr; // told of a renamed macro; not held

    // The root "Macros", a macro its title, a step "category - command".
    // One text for the process, overwritten by the next call.
    const char16* getTitle(CmObject* object) override;
    // A macro takes the text as its title and its name (its keys follow it).
    // Refused: no macro, an empty name, or a name another command of
    // "Macro" holds.
    bool renameObject(GTreeEntry* entry, const char16* title) override;
    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    // Index 0 (the tree viewer's columns) only: "Macros".
    bool setupColumns(CmObject* object, UColumnList& list, int32 index) override;
    // The root and the macros right below it.
    bool isFolder(CmObject* object, GTreeEntry* parentEntry) override;
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override;
    bool canRename(CmObject* object) override;

    // The manager the tree shows: the field, else the root entry's object.
    GCommandManager* getCommandManager();
};
