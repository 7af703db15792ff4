// The key command editor's macro part: showing and hiding it, making a
// macro, adding the selected command as a step and deleting steps or macros.
#include "gui/preferences/gcommandeditcontroller.h"

#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/preferences/gmacrocommandinformer.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/uview.h"

#include <string>

namespace
{

const char16* macroEditText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

GMacroCommand* macroEditMacro(CmObject* object)
{
    return object && object->isA("GMacroCommand") ? static_cast<GMacroCommand*>(object) : nullptr;
}

// The entry's place among its parent's sub-entries: a macro may hold one
// command twice, so its object does not say which step it is.
int32 macroEditIndexOf(GTreeEntry* entry)
{
    int32 index = 0;
    for (GTreeEntry* before = entry ? entry->previousSibling() : nullptr; before; before = before->previousSibling())
        ++index;
    return index;
}

} // namespace

void GCommandEditController::showMacroControls(bool show)
{
    if (!macroControlsParent) return;
    if (macroControls && (macroControls->getParent() != nullptr) != show)
    {
        UScheme* scheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
        const int32 gap = scheme ? scheme->getMetric(UScheme::kMargin) : 0;
        // The part's reference: the parent's while shown, the controller's
        // while hidden.
        if (show)
            UView::addViewGrowing(macroControlsParent, macroControls, gap, 1);
        else
            UView::removeViewShrinking(macroControlsParent, macroControls, gap, 1);
    }
    if (showMacrosButton) showMacrosButton->setTitle(macroEditText(show ? u"Hide Macros" : u"Show Macros"));
}

void GCommandEditController::newMacro()
{
    GCommandManager& manager = getCommandManager();
    // One empty macro at a time: the user fills or names it first.
    if (GCommandCategory* macros = manager.findCategory(kMacroCategory))
        for (GCommand* command : *macros)
            if (GMacroCommand* macro = macroEditMacro(command); macro && macro->countSteps() == 0) return;
    GMacroCommand* macro = manager.addMacro("New Command");
    rebuildTrees();
    GTreeViewer* viewer = getMacroViewer();
    GTree* tree = viewer ? viewer->getTree() : nullptr;
    GTreeEntry* entry = macro && tree ? tree->findEntryByObject(macro) : nullptr;
    if (!entry) return;
    viewer->setCurrentFolder(entry, false);
    viewer->editFocusEntry();
}

void GCommandEditController::addToMacro()
{
    GTreeViewer* viewer = getMacroViewer();
    GTree* tree = viewer ? viewer->getTree() : nullptr;
    GTreeEntry* focus = viewer ? viewer->getFocusEntry() : nullptr;
    if (!tree || !focus) return;
    GTreeEntry* parentEntry = focus->getParentEntry();
    GMacroCommand* macro = nullptr;
    GTreeEntry* macroEntry = nullptr;
    int32 position = -1; // the end
    if (GMacroCommand* holder = parentEntry ? macroEditMacro(parentEntry->getDataObject()) : nullptr)
    {
        // A step (a macro among the steps included): after it.
        macro = holder;
        macroEntry = parentEntry;
        position = macroEditIndexOf(focus) + 1;
    }
    else if (GMacroCommand* focused = macroEditMacro(focus->getDataObject()))
    {
        macro = focused;
        macroEntry = focus;
    }
    if (!macro) return;
    GCommand* command = getSelectedCommand();
    if (!command || command == macro) return;
    if (!GCommandManager::isAllowedInMacro(command->getCategory().text8(), command->getName().text8()))
    {
        UAlert::showMessage(macroEditText(u"This command is not allowed to be used in a macro!"));
        return;
    }
    const bool appended = position < 0;
    if (appended)
        macro->addCommandObject(command);
    else if (!macro->insertCommand(command, position))
        return;
    modified = true;
    if (macroInformer) macroInformer->refreshEntry(macroEntry, true, true);
    if (appended)
    {
        if (!macroEntry->hasFlags(GTreeEntry::kOpen)) tree->setOpen(macroEntry, true);
        viewer->updateScrollSize(true, true);
        viewer->invalidate();
    }
    else if (GTreeEntry* step = macroEntry->subEntryAt(position))
        viewer->setCurrentFolder(step, false);
}

void GCommandEditController::deleteMacroItem()
{
    GTreeViewer* viewer = getMacroViewer();
    GTree* tree = viewer ? viewer->getTree() : nullptr;
    GTreeEntry* focus = viewer ? viewer->getFocusEntry() : nullptr;
    if (!tree || !focus || !focus->getDataObject()) return;
    GTreeEntry* parentEntry = focus->getParentEntry();
    if (!parentEntry) return;
    GTreeEntry* next = focus->nextSibling();
    if (!next) next = focus->previousSibling();
    if (!next) next = parentEntry;
    viewer->setCurrentFolder(next, false);
    if (GMacroCommand* macro = macroEditMacro(parentEntry->getDataObject()))
    {
        // The step at the entry's place goes, not the first equal one.
        const int32 index = macroEditIndexOf(focus);
        if (tree->removeEntry(focus))
        {
            tree->deferChanged(1);
            macro->removeCommandAt(index);
            modified = true;
        }
    }
    else if (GMacroCommand* macro = macroEditMacro(focus->getDataObject()))
    {
        const std::string name = macro->getName().text8() ? macro->getName().text8() : "";
        CmObject* nextObject = next->getDataObject();
        getCommandManager().removeCommand(kMacroCategory, name.c_str());
        rebuildTrees();
        // The rebuild made new entries: the focus goes to the new one of the
        // macro it moved to (the root's entry stays).
        if (nextObject == &getCommandManager())
            viewer->setCurrentFolder(tree->getRootEntry(), false);
        else if (GTreeEntry* again = nextObject ? tree->findEntryByObject(nextObject) : nullptr)
            viewer->setCurrentFolder(again, false);
    }
}
