/*
 * Builds and runs a two-pane editor for the preset banks of a device node: the tree of banks on
 * the left, the editor of the selected preset on the right. PDeviceBankInformer feeds the tree and
 * carries out renaming and deleting. PPresetBankEditController depends on the informer and on the
 * values behind the controls, and its update method tells the senders apart: a new selection
 * rebuilds the right side, the edit switch reaches both sides, and Undo goes to the current preset
 * editor. Menu commands arrive through notify. After a bank has accepted a new folder or preset,
 * the controller refreshes the tree itself.
 */
#include "model/devices/presets/ppresetbankeditor.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/udrawport.h"
#include "gui/layout/useparatorview.h"
#include "gui/menus/umenu.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/uwindow.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/presets/ppresetbank.h"
#include "model/devices/presets/ppresetchoicevalue.h"

using Veltraxon::String;

namespace
{

UTranslatedString bankEditorTitleText("Patch Bank Editor");
UTranslatedString bankEditorBanksText("Patch Banks");
UTranslatedString bankEditorNewBankText("New Bank");
UTranslatedString bankEditorNewPresetText("New Preset");
UTranslatedString bankEditorNewFolderText("New Folder");
UTranslatedString bankEditorRecallText("Recall Preset");
UTranslatedString bankEditorAddMultipleText("Add Multiple Presets");
UTranslatedString bankEditorEditPresetText("Edit Preset");
UTranslatedString bankEditorDestinationText("New Preset Destination");
UTranslatedString bankEditorFolderNameText("Enter Folder Name");
UTranslatedString bankEditorEnableEditText("Enable Edit");
UTranslatedString bankEditorCommandsText("Commands");
UTranslatedString bankEditorCreateBankText("Create Bank");
UTranslatedString bankEditorUndoText("Undo");
UTranslatedString bankEditorNameText("Name");

constexpr const char16* kBankEditorSeparator = u"~-~";
constexpr int32 kBankEditorControlHeight = 18;

// The header frame of a pane, filled with the scheme's "presetBankHeader".
class PresetBankHeaderView : public UView
{
public:
    explicit PresetBankHeaderView(const URect& frame) : UView(frame) {}
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override
    {
        // The fill comes before the base's drawing, which it would otherwise cover. Without this
        // colour in the scheme the header is drawn by the base alone.
        UColor fill;
        if (UScheme::current()->getColor("presetBankHeader", fill))
        {
            UDrawPort port(this);
            port.setBrush(UBrush(fill));
            port.fillRect(URect(0, 0, getWidth(), getHeight()));
        }
        return UView::draw(update);
    }
};

// A bank at or above the entry.
bool bankEditorInsideBank(GTreeEntry* entry)
{
    return entry && PPresetInformerBase::findBankOf(entry) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// PPresetEditController

PPresetEditController::PPresetEditController() : modified(new UValue) {}

// `modified` is the controller's own value, nonzero while there are changes to undo. The bank
// editor depends on it to switch its Undo button.
PPresetEditController::PPresetEditController(PPresetBank* bank, int32 index)
    : bank(bank), index(index), editable(true), modified(new UValue)
{
}

PPresetEditController::~PPresetEditController()
{
    modified->releaseRef();
}

// Switching editing off discards pending changes. They are undone while the controller still
// counts as editable, then `modified` is cleared and announced, which lets the bank editor disable
// Undo. Switching it on changes nothing but the flag.
bool PPresetEditController::setEditable(bool on)
{
    if (!on && modified->getValue() != 0)
    {
        undoChanges();
        modified->setValue(0);
        modified->changed(UValue::kChanged);
    }
    editable = on;
    return true;
}

// ---------------------------------------------------------------------------
// PDeviceBankInformer

PDeviceBankInformer::PDeviceBankInformer(PDeviceNode* node) : PPresetInformerBase(node), node(node)
{
    // One preset source that is no bank, or a bank that cannot be renamed, makes the whole tree
    // count as not renamable. Sources are asked for from index 0 up to the first null; without a
    // node the answer stays true.
    bool renamable = true;
    for (int32 i = 0; node; ++i)
    {
        CmObject* source = node->getPresetSource(i);
        if (!source) break;
        PPresetBank* bank = PPresetBank::cast(source);
        if (!bank || !bank->isRenamable()) renamable = false;
    }
    banksRenamable = renamable;
    setEditable(renamable);
    auto* tree = new GTree(nullptr, node, GTree::kRetainData);
    setTree(tree);
    tree->releaseRef(); // the informer holds it
}

// Keeps two things in step: the option that makes the tree read-only and the flag that
// deleteEntries checks for itself.
void PDeviceBankInformer::setEditable(bool on)
{
    editable = on;
    setOptions(kReadOnly, !on);
}

// Handles two kinds of entry. A preset is renamed through the bank of its parent entry, under the
// index the preset carries; a bank renames itself. Other objects, and a null title, are refused.
bool PDeviceBankInformer::renameObject(GTreeEntry* entry, const char16* title)
{
    CmObject* object = entry ? entry->getDataObject() : nullptr;
    if (!object || !title) return false;
    PPresetBank* changedBank = nullptr;
    if (auto* preset = dynamic_cast<PBrowsePreset*>(object))
    {
        GTreeEntry* parent = entry->getParentEntry();
        PPresetBank* bank = parent ? PPresetBank::cast(parent->getDataObject()) : nullptr;
        if (!bank || !bank->renamePreset(title, preset->getIndex())) return false;
        // The entry's title is its preset's name.
        preset->setName(title);
        changedBank = bank;
    }
    else if (object->isA("PPresetBank"))
    {
        auto* bank = static_cast<PPresetBank*>(object);
        if (!bank->rename(title)) return false;
        changedBank = bank;
    }
    else
    {
        return false;
    }
    // Sent without setting the pending pair, which is therefore 0 and 0: names changed, but no
    // preset index moved.
    changedBank->getRootBank()->changed(1);
    return true;
}

// Answers 1 when the presets were removed and -1 otherwise. The first pass only checks that all
// entries have the same parent, so a selection spread over several parents is refused before
// anything is deleted.
int32 PDeviceBankInformer::deleteEntries(CmContainer& entries)
{
    if (!editable) return -1;
    GTreeEntry* parent = nullptr;
    bool first = true;
    CmArray found(0, 10);
    found.ownership = 1;
    PPresetBank* bank = nullptr;
    CmArray list(entries);
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* entry = dynamic_cast<GTreeEntry*>(list.at(i));
        if (!entry) continue;
        if (first)
        {
            parent = entry->getParentEntry();
            first = false;
        }
        else if (entry->getParentEntry() != parent)
        {
            return -1;
        }
    }
    // Collects stored contents instead of indices, because indices shift during removal: with 2
    // and 3 selected, removing 2 moves the old 3 to index 2, and index 3 would then hit the old 4.
    // A bank that keeps the base answer of canRemovePreset, false, contributes nothing.
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* entry = dynamic_cast<GTreeEntry*>(list.at(i));
        auto* preset = entry ? dynamic_cast<PBrowsePreset*>(entry->getDataObject()) : nullptr;
        if (!preset || !preset->getBank() || !preset->getBank()->canRemovePreset(preset->getIndex()))
            continue;
        if (FAttributes* stored = preset->getBank()->getPresetObject(preset->getIndex()))
        {
            // getPresetObject hands over a reference, which passes to the array: it was set to own
            // its elements.
            found.add(stored);
            bank = preset->getBank();
        }
    }
    if (!bank || found.count() == 0) return -1;
    if (!bank->removeMatchingPresets(found)) return -1;
    refreshAndExpand(parent);
    return 1;
}

// The controller is a dependent of this informer, so the notice ends in rebuildEditorSide there.
void PDeviceBankInformer::selectionChanged(GTreeViewerBase* viewer)
{
    PPresetInformerBase::selectionChanged(viewer);
    deferChanged(kSelectionChanged);
}

void PDeviceBankInformer::collectSelectedEntries(CmContainer& out)
{
    collectSelection(out, false, nullptr);
}

// Null when nothing or more than one entry is selected. The commands that use it therefore act on
// exactly one entry or not at all.
GTreeEntry* PDeviceBankInformer::getSingleSelection()
{
    CmArray selected(0, 10);
    collectSelectedEntries(selected);
    return selected.count() == 1 ? dynamic_cast<GTreeEntry*>(selected.at(0)) : nullptr;
}

// Without an entry the root is refreshed. Opening comes after the refresh, so that entries which
// have just appeared under the target can be seen.
void PDeviceBankInformer::refreshAndExpand(GTreeEntry* entry)
{
    GTree* tree = getTree();
    if (!tree) return;
    GTreeEntry* target = entry ? entry : tree->getRootEntry();
    refreshEntry(target, true, true);
    tree->setOpen(target, true);
}

// ---------------------------------------------------------------------------
// PPresetBankEditController

PPresetBankEditController::PPresetBankEditController(PDeviceNode* node) : node(node) {}

// The values and the informer may live on in views that hold them. The controller therefore leaves
// their dependents before releasing them; a later change would otherwise call a destroyed object.
PPresetBankEditController::~PPresetBankEditController()
{
    closePresetEditor();
    if (informer)
    {
        informer->removeDependent(this);
        informer->releaseRef();
    }
    if (enableEdit)
    {
        enableEdit->removeDependent(this);
        enableEdit->releaseRef();
    }
    if (undoValue)
    {
        undoValue->removeDependent(this);
        undoValue->releaseRef();
    }
    if (commandsValue)
    {
        // The control may keep the menu after the controller went.
        if (UMenu* menu = commandsValue->getMenu())
            for (int32 i = 0; i < menu->getItemCount(); ++i)
                if (UCommandMenuItem* item = menu->getItem(i)) item->setTarget(nullptr);
        commandsValue->releaseRef();
    }
}

bool PPresetBankEditController::getTitle(String& title)
{
    title.assign(bankEditorTitleText.getText());
    return true;
}

// Also false before the first main view is created, since the value does not exist until then.
bool PPresetBankEditController::isEditEnabled() const
{
    return enableEdit && enableEdit->getValue() != 0;
}

UView* PPresetBankEditController::createMainView(const Veltraxon::Rect& frame)
{
    const int32 width = frame.getWidth();
    const int32 height = frame.getHeight();
    // The tree takes a third of the width, rounded down: a frame 900 wide gives it 300 and leaves
    // 600 for the edit area.
    const int32 leftWidth = width / 3;
    auto* content = new UView(frame);

    // The values and the informer are made once and kept when another view is created, so the
    // controller registers with each of them only once. The views below are new on every call, and
    // the member pointers to them follow the latest set.
    if (!enableEdit)
    {
        enableEdit = new UValue;
        enableEdit->addDependent(this);
    }
    if (!undoValue)
    {
        undoValue = new UValue;
        undoValue->addDependent(this);
    }
    if (!informer)
    {
        informer = new PDeviceBankInformer(node);
        informer->addDependent(this);
    }

    // Left: the header with "Commands" and "Enable Edit", the tree under it.
    auto* left = new UView(URect(0, 0, leftWidth, height));
    left->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
    auto* leftHeader = new PresetBankHeaderView(URect(0, 0, leftWidth, kHeaderHeight));
    leftHeader->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
    const int32 controlTop = (kHeaderHeight - kBankEditorControlHeight) / 2;
    if (!commandsValue) commandsValue = new UMenuValue(nullptr, true);
    commandsControl =
        new UOptionMenu(URect(5, controlTop, 105, controlTop + kBankEditorControlHeight), commandsValue, 0);
    leftHeader->addView(commandsControl);
    auto* enableBox = new UCheckBox(URect(110, controlTop, 210, controlTop + kBankEditorControlHeight),
                                    enableEdit, bankEditorEnableEditText.getText());
    enableBox->sizeToFit(0, 0);
    leftHeader->addView(enableBox);
    left->addView(leftHeader);
    // The root entry stands for the device node itself and is hidden, so the tree starts with what
    // lies below the node.
    treeView = new GTreeView(URect(0, kHeaderHeight, leftWidth, height), informer, GTreeViewerBase::kHideRoot,
                             UScrollView::kAutoVerticalBar | UScrollView::kAutoHorizontalBar, 0);
    treeView->setAttachment(UView::kAttachAll);
    left->addView(treeView);
    content->addView(left);

    // Right: the header with "Undo", the edit area under it.
    auto* right = new UView(URect(leftWidth, 0, width, height));
    right->setAttachment(UView::kAttachAll);
    auto* rightHeader = new PresetBankHeaderView(URect(0, 0, width - leftWidth, kHeaderHeight));
    rightHeader->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
    undoButton = new UTextButton(URect(1, 1, 1 + kUndoWidth, kHeaderHeight - 1), 0, undoValue,
                                 bankEditorUndoText.getText());
    // There is nothing to undo until a preset editor reports a change.
    undoButton->setEnabled(false);
    rightHeader->addView(undoButton);
    right->addView(rightHeader);
    editArea = new UView(URect(0, kHeaderHeight, width - leftWidth, height));
    editArea->setAttachment(UView::kAttachAll);
    right->addView(editArea);
    content->addView(right);
    // The splitter between the panes, as in the explorer.
    content->addView(new USeparatorView(left, right, USeparatorView::kThin));

    // Each new view starts with editing off. The value is reset before the Commands control is
    // enabled, because that reads the value.
    enableEdit->setValue(0);
    setCommandsMenu();
    commandsControl->setEnabled(isEditEnabled());
    return content;
}

// The enabled states are fixed when the menu is built and describe the selection of that moment. A
// selection change therefore needs a new menu, which rebuildEditorSide requests.
UMenu* PPresetBankEditController::buildCommandsMenu()
{
    auto* menu = new UMenu(bankEditorCommandsText.getText());
    menu->addCommandItem(bankEditorCreateBankText.getText(), kCreateBank, this);
    menu->addCommandItem(kBankEditorSeparator, 0, nullptr);
    // Everything except creating a bank needs a place to go: one selected entry that is a bank or
    // lies below one.
    const bool inBank = informer && bankEditorInsideBank(informer->getSingleSelection());
    const struct
    {
        const char16* title;
        int32 tag;
    } items[] = {{bankEditorNewFolderText.getText(), kNewFolder},
                 {bankEditorNewPresetText.getText(), kNewPreset},
                 {bankEditorAddMultipleText.getText(), kAddMultiplePresets}};
    for (const auto& item : items)
        if (UCommandMenuItem* made = menu->addCommandItem(item.title, item.tag, this))
            made->setEnabled(inBank);
    return menu;
}

void PPresetBankEditController::setCommandsMenu()
{
    if (!commandsValue) return;
    // The control follows its value, which takes over the menu.
    commandsValue->setMenu(buildCommandsMenu());
    if (commandsControl) commandsControl->invalidate();
}

// False means that the controller has no part in the menu: editing is off or there is no single
// selection. True does not promise new items, as an entry outside any bank gets none.
bool PPresetBankEditController::addContextCommands(UMenu& menu)
{
    if (!isEditEnabled() || !informer) return false;
    GTreeEntry* entry = informer->getSingleSelection();
    if (!entry) return false;
    CmObject* object = entry->getDataObject();
    if (!object || !bankEditorInsideBank(entry)) return true;
    // Read before anything is added. The separator is put in together with the first new item, so
    // a menu that gains nothing does not end in a separator, and an empty menu does not begin with
    // one.
    const bool hadItems = menu.getItemCount() > 0;
    int32 added = 0;
    auto add = [&](const char16* title, int32 tag)
    {
        if (hadItems && added == 0) menu.addCommandItem(kBankEditorSeparator, 0, nullptr);
        menu.addCommandItem(title, tag, this);
        ++added;
    };
    if (object->isA("PPresetBank")) add(bankEditorNewPresetText.getText(), kNewPreset);
    if (object->isA("Midi::Device::RomBank")) add(bankEditorAddMultipleText.getText(), kAddMultiplePresets);
    // Needs no separator of its own: the object is a bank, so New Preset was added above and
    // brought the separator if one was due.
    if (object->isA("PPresetBank") && static_cast<PPresetBank*>(object)->canCreateSubBanks())
        menu.addCommandItem(bankEditorNewFolderText.getText(), kNewFolder, this);
    return true;
}

// Serves the Commands menu and the context menu alike, as both name this controller as the target
// of their items. The edit switch is checked again here, independently of how the menu was
// enabled.
bool PPresetBankEditController::selectCommand(int32 tag)
{
    if (!isEditEnabled()) return false;
    switch (tag)
    {
    case kNewFolder:
        newFolder();
        break;
    case kNewPreset:
        newPreset();
        break;
    case kCreateBank:
        setCommandsMenu();
        break;
    default:
        break;
    }
    return true;
}

// The selection may be a preset; the folder then goes into the nearest bank at or above it. A
// cancelled dialog or an empty name leaves the banks as they are.
void PPresetBankEditController::newFolder()
{
    GTreeEntry* entry = informer ? informer->getSingleSelection() : nullptr;
    PPresetBank* bank = PPresetInformerBase::findBankOf(entry);
    if (!bank) return;
    String name;
    if (!UCommonDialog::askText(bankEditorFolderNameText.getText(), bankEditorNameText.getText(), u"", name,
                                false))
        return;
    if (name.isEmpty()) return;
    name.toWideString();
    if (!bank->createSubBank(name.text16(), -1)) return;
    GTree* tree = informer->getTree();
    GTreeEntry* bankEntry = entry;
    // Climbs from the selected entry to the one that shows the bank, since the new folder appears
    // below that entry. The root serves when no entry on the way carries the bank.
    while (bankEntry && bankEntry->getDataObject() != bank)
        bankEntry = bankEntry->getParentEntry();
    informer->refreshAndExpand(bankEntry ? bankEntry : (tree ? tree->getRootEntry() : nullptr));
}

// The node found for the entry is itself the source, so a host bank stores the node's present
// parameter state. No name is handed over: with null, PHostPresets::storePreset installs no name
// callback.
void PPresetBankEditController::newPreset()
{
    GTreeEntry* entry = informer ? informer->getSingleSelection() : nullptr;
    PPresetBank* bank = PPresetInformerBase::findBankOf(entry);
    PDeviceNode* target = PPresetInformerBase::findNodeOf(entry);
    if (!bank || !target) return;
    if (!bank->storePreset(target, nullptr)) return;
    GTreeEntry* bankEntry = entry;
    while (bankEntry && bankEntry->getDataObject() != bank)
        bankEntry = bankEntry->getParentEntry();
    informer->refreshAndExpand(bankEntry);
}

void PPresetBankEditController::closePresetEditor()
{
    if (!presetEditor) return;
    // The member is cleared before the editor is told to close, so an update arriving meanwhile
    // finds no current editor. Leaving the dependents of `modified` first keeps changes made
    // during closing from reaching this controller.
    PPresetEditController* editor = presetEditor;
    presetEditor = nullptr;
    editor->getModified()->removeDependent(this);
    editor->close();
    editor->releaseRef();
}

void PPresetBankEditController::setUndoEnabled(bool on)
{
    if (undoButton) undoButton->setEnabled(on);
}

// Brings everything that depends on the selection up to date: the Commands menu, the preset
// editor, its view and the Undo button. The old editor is closed before its view is removed, and
// both are gone before a new editor is created.
void PPresetBankEditController::rebuildEditorSide()
{
    setCommandsMenu();
    // Lives until the end of the method, so it covers both the removal of the old view and the
    // insertion of the new one.
    UWindowUpdateLock lock(treeView ? static_cast<UView*>(treeView) : editArea, false);
    closePresetEditor();
    bool changedSide = false;
    if (editArea)
    {
        while (UView* child = editArea->getFirstSubView())
        {
            editArea->removeView(child);
            // A removed view still carries the reference that the edit area held; it is released
            // here.
            child->releaseRef();
            changedSide = true;
        }
    }
    GTreeEntry* entry = informer ? informer->getSingleSelection() : nullptr;
    auto* preset = entry ? dynamic_cast<PBrowsePreset*>(entry->getDataObject()) : nullptr;
    if (preset && preset->getBank())
    {
        // Null for a bank that keeps the base implementation. The edit area then stays empty and
        // Undo stays disabled.
        presetEditor = preset->getBank()->createPresetEditor(preset->getIndex());
        if (presetEditor)
        {
            presetEditor->getModified()->addDependent(this);
            // The edit state is set before the view is created, so that createView already finds
            // the right one.
            presetEditor->setEditable(isEditEnabled());
            if (editArea)
            {
                if (UView* view =
                        presetEditor->createView(URect(0, 0, editArea->getWidth(), editArea->getHeight())))
                {
                    view->setAttachment(UView::kAttachAll);
                    editArea->addView(view);
                    changedSide = true;
                }
            }
        }
    }
    // Runs in every case, so a selection without a preset also switches off an Undo button left
    // enabled by the previous editor.
    setUndoEnabled(presetEditor && presetEditor->getModified()->getValue() != 0);
    if (changedSide && editArea) editArea->invalidate();
}

void PPresetBankEditController::update(CmObject* sender, int32 code)
{
    // The informer's code is not examined: whatever it announces rebuilds the editor side. The
    // test for a null sender matters because the members compared here can be null themselves.
    if (sender && sender == informer)
    {
        rebuildEditorSide();
        return;
    }
    if (presetEditor && sender == presetEditor->getModified())
    {
        setUndoEnabled(presetEditor->getModified()->getValue() != 0);
        return;
    }
    if (sender && sender == undoValue)
    {
        // The button only changes its value; the work is done by the preset editor. Its `modified`
        // value reports back in the branch above, which sets the button's state.
        if (presetEditor && code == UValue::kChanged) presetEditor->undoChanges();
        return;
    }
    if (sender && sender == enableEdit)
    {
        // Switching off can nest: setEditable(false) undoes pending changes and announces
        // `modified`, which enters this method again and disables Undo before the informer is
        // reached.
        const bool on = isEditEnabled();
        if (commandsControl) commandsControl->setEnabled(on);
        if (presetEditor) presetEditor->setEditable(on);
        // A tree of banks that cannot be renamed stays read-only.
        if (informer) informer->setEditable(on && informer->areBanksRenamable());
        return;
    }
    GEditUnitController::update(sender, code);
}

// The answer to "ContextMenu" is false when the message carries no menu or the controller takes no
// part in it. Messages other than these two go to the base class.
bool PPresetBankEditController::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        auto* menu = dynamic_cast<UMenu*>(message.getObject("Menu"));
        return menu && addContextCommands(*menu);
    }
    if (message.isMessage("MenuSelect")) return selectCommand(static_cast<int32>(message.getInt("Tag")));
    return GEditUnitController::notify(message);
}
