/*
 * Runs the key command editor: a tree of categories and commands, the keys of the selected
 * command, a field that captures a key, a macro part and a list of named key sets. createView
 * builds the views by name, and addValues registers the controls under tags; a change to either
 * comes back through update, where valueTagChanged picks the operation for a tag. The operations
 * edit the command manager directly, then call refresh so that trees, key list and key field show
 * its new state. Messages frame the dialog's life: "Before Open" fills and selects, and "Before
 * Close" lets the views go before the destructor brings the menus up to date.
 */
#include "gui/preferences/gcommandeditcontroller.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/strings/cmregularexpression.h"
#include "base/values/uvalue.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gkeycommandsimport.h"
#include "gui/commands/gkeycommandsets.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/files/ufileselector.h"
#include "gui/preferences/gmacrocommandinformer.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/ukeycodeedit.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/upopupwindow.h"

#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <utility>

namespace
{

std::string commandEditUtf8(const Veltraxon::String& text)
{
    // Converted on a copy, because toMultiByte changes the string it is called on and the caller's
    // text is const. 65001 is the code page number of UTF-8. A string without text gives an empty
    // result, never a null pointer.
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// Key texts in the form the user reads ("Ctrl+Shift+A").
Veltraxon::String commandEditKeyText(const UKeyCode& key)
{
    Veltraxon::String text;
    // An empty key gives an empty text, and the callers use that as their test for "no key
    // entered".
    if (key.isEmpty()) return text;
    key.toString(text, true);
    text.toWideString();
    return text;
}

// The translated title of a category: the manager's own, else the
// translator's text for the name.
std::u16string commandEditCategoryTitle(GCommandManager& manager, const char8* name)
{
    if (GCommandCategory* category = manager.findCategory(name))
        if (const char16* title = category->getTitle().text16()) return title;
    Veltraxon::String key(name ? name : "");
    key.toWideString();
    // Without a translator the name itself serves as title. A null name was turned into an empty
    // one above, so the result can always be used as a string.
    const char16* translated = UTranslator::global() && key.text16() ? UTranslator::global()->translate(key.text16())
                                                                    : key.text16();
    return translated ? translated : u"";
}

// The scheme of the modal dialog comes first, so that marks match the dialog they are drawn in;
// the default scheme stands in when the dialog has none.
UScheme* commandEditScheme()
{
    UScheme* scheme = UModalDialog::getScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// Copies the shipped alternative key sets to a user who has none.
bool installCommandEditSets()
{
    GKeyCommandSets::installShippedSets();
    return true;
}

FInitializer gCommandEditControllerRecord(&installCommandEditSets, "GCommandEditController");

// The import's two file types join the known types before anything asks.
void registerCommandEditFileTypes()
{
    // Both types are function-local statics, so the addresses registered here stay valid and are
    // the same objects that importKeyFile offers in its file selector.
    FFileType::registerFileType(&GCommandEditController::keyCommandsFileType());
    FFileType::registerFileType(&GCommandEditController::macroCommandsFileType());
}

FPreInitializer gCommandEditFileTypesRecord(&registerCommandEditFileTypes, "GCommandEditController file types", 0);

// Held in a function-local static, which is built on first use; a call during another file's
// static initialisation therefore finds it constructed.
GCommandEditController::DialogRunner& dialogRunner()
{
    static GCommandEditController::DialogRunner runner;
    return runner;
}

GCommandEditController::SetSwitcher& setSwitcher()
{
    static GCommandEditController::SetSwitcher switcher;
    return switcher;
}


// The command manager runs the editor and switches key command sets through
// these; the dialog is the skin's, so without its template there is none.
void commandEditShowDialog(GCommandManager& manager)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    if (!description || !description->findTemplate("KeyCommands")) return;
    // The controller starts with the reference of this function, which is given back once the
    // dialog has run. Its destructor then updates the menus if something was edited.
    auto* controller = new GCommandEditController(&manager, "KeyCommands");
    static const UTranslatedString title("Key Commands");
    controller->runDialog(0x3001, title.getText());
    controller->releaseRef();
}

// The comma expression turns the call into an initialiser, so the hooks are installed during
// static initialisation without anyone calling into this code.
const bool commandEditHooksInstalled =
    (GCommandManager::setEditorHooks({&commandEditShowDialog, &GCommandEditController::toggleAlternateKeySet}), true);

} // namespace

// ---------------------------------------------------------------------------
// GCommandInformer

const char16* GCommandInformer::getTitle(CmObject* object)
{
    // Answers null for whatever is neither category nor command, which includes the manager at the
    // root of the tree.
    if (!object) return nullptr;
    if (object->isA("GCommandCategory")) return static_cast<GCommandCategory*>(object)->getTitle().text16();
    if (object->isA("GCommand")) return static_cast<GCommand*>(object)->getTitle().text16();
    return nullptr;
}

// Joins the keys bound to a command with "; ", so a command bound to Ctrl+S and F2 reads "Ctrl+S;
// F2". The keys come from the manager's current bindings, not from the command's own list of keys,
// so an edit shows at the next drawing.
Veltraxon::String GCommandInformer::keysText(GCommand* command) const
{
    Veltraxon::String joined;
    if (!command) return joined;
    GCommandManager& manager = commandManager ? *commandManager : GCommandManager::instance();
    std::vector<GKeyCommand*> bindings;
    manager.findKeyCommands(commandEditUtf8(command->getCategory()).c_str(),
                            commandEditUtf8(command->getName()).c_str(), bindings);
    std::u16string out;
    for (GKeyCommand* binding : bindings)
    {
        Veltraxon::String text;
        binding->getKey().toString(text, true);
        text.toWideString();
        // The separator goes in front of a text and not behind it, so neither a single key nor the
        // last one is followed by a stray "; ".
        if (!out.empty()) out += u"; ";
        if (text.text16()) out += text.text16();
    }
    joined.assign(out.c_str());
    return joined;
}

// Draws the key and store columns and answers true for them even when the cell stays blank, as for
// the keys of a category. For any other column it draws nothing and answers false.
bool GCommandInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32)
{
    if (column == kKeysColumn)
    {
        CmObject* object = entry ? entry->getDataObject() : nullptr;
        if (object && object->isA("GCommand"))
        {
            const Veltraxon::String text = keysText(static_cast<GCommand*>(object));
            if (!text.isEmpty())
            {
                port.setFont(getFont());
                port.drawString(text.text16(), rect, 1, 3);
            }
        }
        return true;
    }
    if (column == kStoreColumn)
    {
        if (entry && entry->hasFlags(kStoreMark))
        {
            // The mark is 8 high and centred in the row: a row from 100 to 119 is 19 high, (19 -
            // 8) / 2 gives 5, and the mark runs from 105 to 113. It starts 30 wide and is then
            // bounded by the cell, since the column may be narrower.
            const int32 top = rect.top + (rect.getHeight() - 8) / 2;
            URect box(rect.left, top, rect.left + 30, top + 8);
            box.bound(rect);
            commandEditScheme()->drawCross(&port, box, UColor(kMarkColor));
        }
        return true;
    }
    return false;
}

// Fills the list for the first set of columns and refuses any other index. The order of the
// columns here must agree with kKeysColumn and kStoreColumn, by which drawCell and onCellClick
// tell them apart.
bool GCommandInformer::setupColumns(CmObject*, UColumnList& list, int32 index)
{
    if (index != 0) return false;
    static const UTranslatedString commands("Commands");
    static const UTranslatedString keys("Keys");
    static const UTranslatedString store("Store");
    list.removeAll();
    list.setFlag(UColumnList::columnsMovable, false);
    list.addColumn(150, commands.getText(), 50);
    list.addColumn(120, keys.getText(), 50);
    // The flag is read at the moment the list is filled, so switching it has no effect on a list
    // already made; setStorageFilter builds a new one for that reason.
    if (!(getFlags() & kHideStoreColumn)) list.addColumn(-1, store.getText(), 20);
    return true;
}

// Toggles the store mark of the clicked entry and gives the same state to the entries below it.
// Clicks outside the store column are declined.
bool GCommandInformer::onCellClick(GTreeEntry* entry, const URect&, int32 column, GTreeViewerBase* viewer, int32)
{
    if (column != kStoreColumn || !entry) return false;
    // The clicked entry alone decides the new state. If a category is unmarked while three of its
    // five commands are marked, one click marks all five and the next clears all five.
    const bool marked = !entry->hasFlags(kStoreMark);
    entry->setFlags(kStoreMark, marked);
    GTree* served = getTree();
    // With a modifier key held the walk starts at the root, so the whole tree takes the state of
    // the clicked entry. The marks on categories are for display: storeKeyCommands looks at those
    // of commands.
    GTreeEntry* below = UController::instance().getModifiers() != 0 && served ? served->getRootEntry() : entry;
    if (served && below)
    {
        GTreeIterator walk(served, below, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* sub = walk.next())
            sub->setFlags(kStoreMark, marked);
    }
    if (viewer) viewer->invalidate();
    return true;
}

bool GCommandInformer::isFolder(CmObject* object, GTreeEntry*)
{
    if (!object) return false;
    // The manager is recognised by its address, so commandManager has to be set on the informer
    // before the tree is asked for its entries.
    return object == commandManager || object->isA("GCommandCategory");
}

// Supplies the tree's levels: the manager yields its categories and a category its commands. A
// command has nothing below it and gives false.
bool GCommandInformer::getSubObjects(CmObject* object, CmContainer& list, int32&)
{
    if (!object) return false;
    if (object == commandManager)
    {
        for (int32 i = 0; i < commandManager->countCategories(); ++i)
            if (GCommandCategory* category = commandManager->getCategoryAt(i))
            {
                // Each object put into the list gets a reference of its own first, here and for
                // the commands below, so the manager's own reference is not the one the list uses
                // up.
                category->retain();
                list.add(category);
            }
        return true;
    }
    if (object->isA("GCommandCategory"))
    {
        for (GCommand* command : *static_cast<GCommandCategory*>(object))
        {
            command->retain();
            list.add(command);
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// GCommandEditController: construction

GCommandEditController::GCommandEditController() : UDialogController(nullptr)
{
    addValues();
}

GCommandEditController::GCommandEditController(GCommandManager* manager, const char8* name)
    : UDialogController(name), commandManager(manager)
{
    addValues();
}

// Takes over the manager, the modified flag and the values, but none of the views, observers or
// the preset controller, which belong to the dialog they were made for. A copy of a modified
// controller counts as modified too and updates the menus when it goes.
GCommandEditController::GCommandEditController(const GCommandEditController& other)
    : UDialogController(other), Veltraxon::IPresetStorage(), commandManager(other.commandManager),
      modified(other.modified)
{
    // The values have to exist before the loop can copy into them. They are matched by tag, so the
    // order in which they were added does not matter.
    addValues();
    for (int32 i = 0; i < const_cast<GCommandEditController&>(other).getValues().countValues(); ++i)
        if (UValue* from = const_cast<GCommandEditController&>(other).getValues().getValueAt(i))
            if (UValue* to = valueOfTag(from->getTag())) to->copyValueFrom(*from);
}

// Registers each control under a tag and a name. The tag selects the case in valueTagChanged and
// the name serves findValue, so a new control needs an entry here as well as a case there; a tag
// without a case is ignored.
void GCommandEditController::addValues()
{
    UValueContainer& values = getValues();
    values.addBoolValue(this, kOk, "ok");
    values.addBoolValue(this, kResetAll, "resetAll");
    values.addBoolValue(this, kExpandAll, "expandAll");
    values.addBoolValue(this, kCollapseAll, "collapseAll");
    // An output: keyCaptured writes it to show who holds the captured key, and its tag has no case
    // in valueTagChanged, so writing it starts no operation.
    values.addStringValue(this, kAssignedCommand, "assignedCommand");
    values.addBoolValue(this, kFindCommandFromKey, "findCommandFromKey");
    values.addBoolValue(this, kRemoveKeyCommand, "removeKeyCommand");
    values.addBoolValue(this, kAssignKeyCommand, "assignKeyCommand");
    values.addBoolValue(this, kResetCurrent, "resetCurrent");
    values.addStringValue(this, kSearchText, "searchText");
    values.addBoolValue(this, kSearch, "search");
    values.addBoolValue(this, kStorageFilter, "storageFilter");
    values.addBoolValue(this, kImportKeyFile, "importKeyFile");
    values.addBoolValue(this, kStoreAlternateSet, "storeAlternateSet");
    values.addBoolValue(this, kDeleteAlternateSet, "deleteAlternateSet");
    values.addBoolValue(this, kLoadAlternateSet, "loadAlternateSet");
    values.addBoolValue(this, kShowMacros, "showMacros");
    values.addBoolValue(this, kNewMacro, "newMacro");
    values.addBoolValue(this, kDeleteMacro, "deleteMacro");
    values.addBoolValue(this, kAddToMacro, "addToMacro");
}

GCommandEditController::~GCommandEditController()
{
    // Must come first: the observed views may outlive the controller and would otherwise keep it
    // as a dependent after it is gone.
    detachViews();
    // The menus are updated once here instead of after each edit. This does not depend on how the
    // dialog was left, because the edits were made in the manager at once.
    if (modified)
    {
        GCommandManager& manager = getCommandManager();
        manager.updateMenuShortcuts();
        if (manager.areMacrosEnabled()) manager.updateMacroMenus();
    }
    // The hidden macro part is let go at "Before Close"; after it the
    // pointer may name a view its window destroyed.
    if (presetController) presetController->releaseRef();
    // Gives back the extra reference that createView took on the list.
    if (altKeySetList) altKeySetList->releaseRef();
}

tresult GCommandEditController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // The preset storage interface is answered here with a new reference for the caller; all other
    // identifiers are left to the dialog controller.
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return UDialogController::queryInterface(iid, obj);
}

// A controller made without a manager works on the global one. Callers go through this method and
// not the member, which may be null.
GCommandManager& GCommandEditController::getCommandManager() const
{
    return commandManager ? *commandManager : GCommandManager::instance();
}

CmObject* GCommandEditController::getOwner() const
{
    return &getCommandManager();
}

void GCommandEditController::runDialog(int32 options, const char16* title)
{
    // A copy is called, so the runner stays whole even if setDialogRunner replaces it while it
    // runs. An installed runner takes over completely: neither the modal dialog nor the writing
    // below happens here.
    DialogRunner runner = dialogRunner();
    if (runner)
    {
        runner(*this, options, title);
        return;
    }
    // The dialog's standard OK closes it with OK and does what the editor's
    // own "ok" does.
    if (UDialogController::runModal(options, title) == Veltraxon::kResultOk)
        GCommandManager::writeKeyCommands();
}

QUIVRA_OPTIONAL_SEAM(gCommandEditControllerSetDialogRunnerSeam, "GCommandEditController::setDialogRunner",
                     "frame_gui");

GCommandEditController::DialogRunner GCommandEditController::setDialogRunner(DialogRunner runner)
{
    // The test has to precede the exchange, which moves the runner away. The previous runner is
    // returned, so that a caller can put it back later.
    gCommandEditControllerSetDialogRunnerSeam.setInstalled(runner != nullptr);
    return std::exchange(dialogRunner(), std::move(runner));
}

UValue* GCommandEditController::valueOfTag(int32 tag) const
{
    // The selection of the key list reports under this tag, but its value belongs to the list view
    // and not to the container, so there is nothing to look up.
    if (tag == kKeyListTarget) return nullptr;
    return const_cast<GCommandEditController*>(this)->getValues().findValueByTag(tag);
}

UValue* GCommandEditController::findValue(const char8* name)
{
    return getValues().findValue(name);
}

// ---------------------------------------------------------------------------
// Views

UView* GCommandEditController::createView(const char8* name, FViewNode* node)
{
    // Builds the view for a name in the skin's template and keeps a pointer to it or its informer
    // for the operations. Unknown names give null. Without a node the view gets a default frame of
    // 200 by 150.
    if (!name) return nullptr;
    const URect frame = node ? URect(node->getRect()) : URect(0, 0, 200, 150);
    if (std::strcmp(name, "commandTree") == 0)
    {
        GCommandManager* manager = &getCommandManager();
        auto* tree = new GTree(nullptr, manager, GTree::kSortEntries);
        auto* informer = new GCommandInformer(tree, 3);
        // Set before the view is built on the informer, because isFolder and getSubObjects
        // recognise the root by comparing with this pointer.
        informer->commandManager = manager;
        // The store column starts hidden, so until the storage filter is switched on
        // storeKeyCommands writes the whole set and not just marked commands.
        informer->setOptions(GCommandInformer::kHideStoreColumn, true);
        commandInformer = informer;
        auto* view = new GTreeView(frame, informer, 0x6, 19, 16);
        // The local references are given back after the view has been built, when the view keeps
        // the informer and the informer its tree. commandInformer and commandTreeView are plain
        // pointers without a reference; update clears them when the views go.
        informer->releaseRef();
        tree->releaseRef();
        commandTreeView = view;
        // When the view is created a second time the controller leaves the old viewer before it
        // joins the new one, so that it never stays registered with a viewer it no longer knows.
        if (observedViewer) observedViewer->removeDependent(this);
        observedViewer = view->getTreeViewer();
        if (observedViewer) observedViewer->addDependent(this);
        return view;
    }
    if (std::strcmp(name, "keyList") == 0)
    {
        static const UTranslatedString keysTitle("Keys");
        keyList = new UStringList(frame, 0x600012, 0, keysTitle.getText());
        // The selection value is redirected to this controller under a tag of its own, which
        // valueOfTag treats apart from the tags in the container.
        keyList->getSelectionValue().setController(this, kKeyListTarget, false);
        return keyList;
    }
    if (std::strcmp(name, "keyInput") == 0)
    {
        keyInput = new UKeyCodeEdit(frame, 1);
        if (observedKeyInput) observedKeyInput->removeDependent(this);
        observedKeyInput = keyInput;
        keyInput->addDependent(this);
        return keyInput;
    }
    if (std::strcmp(name, "macroView") == 0)
    {
        GCommandManager* manager = &getCommandManager();
        // Built without kSortEntries, unlike the command tree, so the entries are not rearranged
        // by the tree.
        auto* tree = new GTree(nullptr, manager, 0);
        auto* informer = new GMacroCommandInformer(tree, 2);
        informer->commandManager = manager;
        informer->controller = this;
        macroInformer = informer;
        auto* view = new GTreeView(frame, informer, 0x6, 19, 16);
        static const UTranslatedString macrosTitle("Macros");
        view->setTitle(macrosTitle.getText());
        informer->releaseRef();
        tree->releaseRef();
        macroTreeView = view;
        return view;
    }
    if (std::strcmp(name, "altKeySetList") == 0)
    {
        static const UTranslatedString setsTitle("Alternative Key Sets");
        if (altKeySetList) altKeySetList->releaseRef();
        altKeySetList = new UStringList(frame, 0x600012, 0, setsTitle.getText());
        // This list is held with a reference of its own, unlike the other views, so the pointer
        // stays valid when the window goes. For this reason update does not clear it, and both a
        // second creation and the destructor release it.
        altKeySetList->addRef();
        refreshAltKeySetList();
        return altKeySetList;
    }
    return nullptr;
}

UView* GCommandEditController::verifyView(UView* view, FViewNode* node)
{
    viewCreated(view, node);
    return view;
}

void GCommandEditController::viewCreated(UView* view, FViewNode* node)
{
    if (!view || !node) return;
    // The views are recognised by the names of their template nodes. The macro part noted here is
    // what viewsCreated hides once all views are there.
    const std::string& name = node->getName();
    if (name == "showMacros")
        showMacrosButton = view;
    else if (name == "macroControls")
        macroControls = view;
}

void GCommandEditController::viewsCreated()
{
    if (!macroControls) return;
    // The parent is noted before the part is hidden. A hidden part has no parent, so afterwards it
    // could no longer tell where it belongs.
    macroControlsParent = macroControls->getParent();
    showMacroControls(false);
}

bool GCommandEditController::testCondition(const char8* name)
{
    // Lets the template ask whether macros are available. A null name or any other condition is
    // answered with false.
    return name && std::strcmp(name, "macroCommands") == 0 && getCommandManager().areMacrosEnabled();
}

CmObject* GCommandEditController::queryValue(const char8* name)
{
    // The sub-controller stays the controller's own: no reference for the
    // caller (the view builder gives back only its interface query's).
    return getSubController(name) ? presetController : nullptr;
}

IController* GCommandEditController::getSubController(const char8* name)
{
    if (!name || std::strcmp(name, "Preset") != 0) return nullptr;
    // Made on the first request and kept, so later requests get the same object. If the preset
    // list cannot be had, nothing is kept and the next request tries again.
    if (!presetController)
    {
        FPresetList* list =
            FPresetPool::instance().findList(Veltraxon::ConstString(u"KeyCommands"), FPresetPool::kCreate);
        if (!list) return nullptr;
        // The controller passes itself as storage: presets are saved through createPresetObject
        // and loaded through applyPresetObject. The cast selects the interface part of the object.
        auto* value = new UPresetListValue(&getCommandManager(), list, static_cast<Veltraxon::IPresetStorage*>(this));
        presetController = new UPresetController(value);
    }
    return static_cast<IController*>(presetController);
}

GTreeViewer* GCommandEditController::getCommandViewer() const
{
    return commandTreeView ? commandTreeView->getTreeViewer() : nullptr;
}

GTreeViewer* GCommandEditController::getMacroViewer() const
{
    return macroTreeView ? macroTreeView->getTreeViewer() : nullptr;
}

// Ends both observations and clears the pointers, so a second call does nothing. That matters
// because "Before Close" calls it and the destructor calls it again.
void GCommandEditController::detachViews()
{
    if (observedViewer) observedViewer->removeDependent(this);
    observedViewer = nullptr;
    if (observedKeyInput) observedKeyInput->removeDependent(this);
    observedKeyInput = nullptr;
}

// ---------------------------------------------------------------------------
// Messages

bool GCommandEditController::notify(FMessage& message)
{
    return receiveMessage(message) != 0;
}

// Answers 1 for a message dealt with here and 0 otherwise; notify turns this into true or false.
// "Before Open" is acted on and still answers 0.
int32 GCommandEditController::receiveMessage(FMessage& message)
{
    if (message.isMessage("Before Open"))
    {
        beforeOpen();
        return 0;
    }
    if (message.isMessage("Before Close"))
    {
        beforeClose();
        return 1;
    }
    if (message.isMessage("MsgWindowSized"))
    {
        windowSized(message);
        return 1;
    }
    // Invoking File, Key Commands while the editor is open closes it. Other actions are not taken
    // and go on as unhandled.
    if (message.isMessage("Interpret"))
        if (CmObject* object = message.getObject("Action"))
            if (object->isA("GAction") && static_cast<GAction*>(object)->isAction("File", "Key Commands"))
            {
                closeDialog();
                return 1;
            }
    return 0;
}

void GCommandEditController::beforeOpen()
{
    refreshAltKeySetList();
    // The tree is filled completely before the selection below, because selectCommand can focus
    // only an entry that already exists.
    if (GTreeViewer* viewer = getCommandViewer())
        if (GTree* tree = viewer->getTree()) tree->fillAll();
    // The command that was selected when the editor was last closed, stored by beforeClose. Its
    // name is empty until one has been stored, and then nothing is selected.
    GCommand& last = GCommand::lastCommand();
    if (!last.getName().isEmpty())
        selectCommand(commandEditUtf8(last.getCategory()).c_str(), commandEditUtf8(last.getName()).c_str());
}

void GCommandEditController::beforeClose()
{
    // Read while the tree view is still there. If a category or nothing has the focus, the command
    // remembered earlier is kept.
    if (GCommand* selected = getSelectedCommand()) GCommand::lastCommand().assign(*selected);
    // A part left shown is hidden first: the window stores its size after
    // this message, and the editor reopens with the part hidden.
    if (macroControls && macroControls->getParent()) showMacroControls(false);
    detachViews();
    // A part inside the window is destroyed along with it, but a hidden one has no parent to do so
    // and the controller must release it. Clearing the pointer afterwards keeps later messages
    // from reaching it.
    if (macroControls && !macroControls->getParent()) macroControls->releaseRef();
    macroControls = nullptr;
}

// Lets the hidden macro part follow the window's size. A shown part is left alone, since it is in
// the window; a hidden one is outside it and would return with an outdated frame.
void GCommandEditController::windowSized(FMessage& message)
{
    if (!macroControls || macroControls->getParent()) return;
    CmObject* windowObject = message.getObject("Window");
    CmObject* oldObject = message.getObject("OldSize");
    if (!windowObject || !windowObject->isA("UView") || !oldObject || !oldObject->isA("URect")) return;
    auto* window = static_cast<UView*>(windowObject);
    const auto* oldSize = static_cast<const URect*>(oldObject);
    // The dialog is made empty and then given its size: that first sizing is
    // no resize the hidden macro part should follow.
    if (oldSize->getWidth() == 0 && oldSize->getHeight() == 0) return;
    UView* first = window->getFirstSubView();
    // The first view in the window stands for the layout, so its attachment decides how the hidden
    // part follows. Without any attachment nothing moves.
    const uint32 attachment = first ? first->getAttachment() : 0;
    if (!attachment) return;
    const URect& now = window->getFrameRect();
    // Say the window grows from 600 by 400 to 700 by 450, which gives dx 100 and dy 50. With left,
    // right and bottom attached, the part becomes 100 wider and moves down by 50 at its old
    // height.
    const int32 dx = now.getWidth() - oldSize->getWidth();
    const int32 dy = now.getHeight() - oldSize->getHeight();
    URect frame = macroControls->getFrameRect();
    const URect before = frame;
    if (attachment & UView::kAttachRight)
    {
        frame.right += dx;
        if (!(attachment & UView::kAttachLeft)) frame.left += dx;
    }
    if (attachment & UView::kAttachBottom)
    {
        frame.bottom += dy;
        if (!(attachment & UView::kAttachTop)) frame.top += dy;
    }
    if (!(frame == before)) macroControls->setFrameRect(frame, false);
}

// ---------------------------------------------------------------------------
// Changes

void GCommandEditController::update(CmObject* sender, int32 message)
{
    // The order of the tests below matters: values are sorted out first, then views being
    // destroyed, and only after that are the remaining senders treated as live views reporting a
    // change.
    if (!sender) return;
    if (sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        if (value->getOwner() == this)
        {
            valueTagChanged(value->getTag(), value);
            return;
        }
        // A value that belongs to someone else is left to the dialog controller, since its tag
        // could coincide with one used here.
        UDialogController::update(sender, message);
        return;
    }
    // A view of the dialog that goes (the dialog was left without closing)
    // takes the views of its window with it.
    if (message == kViewDestroyed && (sender == observedViewer || sender == observedKeyInput))
    {
        // The pointer is cleared without calling removeDependent, as the view is already on its
        // way out. The other pointers have no reference of their own and would name views of the
        // same window.
        if (sender == observedViewer) observedViewer = nullptr;
        if (sender == observedKeyInput) observedKeyInput = nullptr;
        commandTreeView = nullptr;
        commandInformer = nullptr;
        keyInput = nullptr;
        keyList = nullptr;
        return;
    }
    if (observedViewer && sender == observedViewer)
    {
        // Any other message from the viewer may mean a new focus, so the key list is simply filled
        // again.
        showKeysOfSelection();
        return;
    }
    if (keyInput && sender == keyInput)
    {
        keyCaptured();
        return;
    }
    if (sender->isA("GMacroCommand"))
    {
        // A changed macro is also shown in the command tree, where its own entry is refreshed
        // without rebuilding the rest.
        if (commandInformer) commandInformer->refreshEntry(sender, true, false);
        return;
    }
}

void GCommandEditController::valueTagChanged(int32 tag, UValue* value)
{
    // Buttons report being pressed as well as going back to zero. Most cases act on the nonzero
    // value, so one click runs its operation once.
    const bool on = value->getValue() != 0;
    switch (tag)
    {
    case kOk:
        if (!on) return;
        closeDialog();
        GCommandManager::writeKeyCommands();
        return;
    case kResetAll:
    {
        if (!on) return;
        static const UTranslatedString question("Do you want to reset all key commands?");
        static const UTranslatedString resetAllButton("Reset All");
        // 1 stands for the first button; any other answer leaves the bindings as they are.
        if (UAlert::ask(question.getText(), resetAllButton.getText(), strCancel.getText()) != 1) return;
        getCommandManager().resetKeyCommands();
        refresh(true);
        return;
    }
    case kExpandAll:
    case kCollapseAll:
        if (!on) return;
        // One line serves both buttons: the tag says whether the entries are opened or closed.
        if (GTreeViewer* viewer = getCommandViewer()) viewer->setAllExpanded(tag == kExpandAll);
        return;
    case kFindCommandFromKey:
    {
        if (!on || !keyInput) return;
        const UKeyCode& key = keyInput->getKeyCode();
        if (commandEditKeyText(key).isEmpty()) return;
        // The binding holds category and name, not the command itself, so the lookup goes on in
        // selectCommand. A key that nobody uses leaves the selection where it is.
        if (GKeyCommand* binding = getCommandManager().findKeyCommand(key))
            selectCommand(binding->getCategory().c_str(), binding->getName().c_str());
        return;
    }
    case kRemoveKeyCommand:
        if (on) removeKey();
        return;
    case kAssignKeyCommand:
        if (on) assignKey();
        return;
    case kResetCurrent:
        if (on) resetCommand();
        return;
    case kSearchText:
        search();
        return;
    case kSearch:
        if (on) search();
        return;
    case kStorageFilter:
        // Acts on both states, because this control is a switch: on shows the store column and off
        // hides it.
        setStorageFilter(value->getValue() >= 1);
        return;
    case kImportKeyFile:
        if (on && importKeyFile()) refresh(true);
        return;
    case kStoreAlternateSet:
        if (on) storeAlternateSet();
        return;
    case kDeleteAlternateSet:
        if (on) deleteAlternateSet();
        return;
    case kLoadAlternateSet:
        if (on) loadAlternateSet();
        return;
    case kShowMacros:
        // The state of the part decides and not the value: if it has a parent it is visible and
        // gets hidden, otherwise it is to be shown.
        showMacroControls(!(macroControls && macroControls->getParent()));
        return;
    case kNewMacro:
        if (on) newMacro();
        return;
    case kDeleteMacro:
        if (on) deleteMacroItem();
        return;
    case kAddToMacro:
        if (on) addToMacro();
        return;
    default:
        return;
    }
}

// Shows which command holds the key in the field, as in "File - Save". The text is emptied if the
// field is empty, the key is unbound, or the binding names a command that the manager does not
// know.
void GCommandEditController::keyCaptured()
{
    UValue* shown = valueOfTag(kAssignedCommand);
    if (!shown || !shown->isA("UStringValue")) return;
    auto* text = static_cast<UStringValue*>(shown);
    GCommandManager& manager = getCommandManager();
    const UKeyCode key = keyInput ? keyInput->getKeyCode() : UKeyCode();
    GKeyCommand* binding = commandEditKeyText(key).isEmpty() ? nullptr : manager.findKeyCommand(key);
    GCommand* command = binding ? manager.findCommand(binding->getCategory().c_str(), binding->getName().c_str())
                                : nullptr;
    if (!command)
    {
        text->setString(u"");
        return;
    }
    std::u16string out = commandEditCategoryTitle(manager, binding->getCategory().c_str());
    out += u" - ";
    if (command->getTitle().text16()) out += command->getTitle().text16();
    text->setString(out.c_str());
}

// ---------------------------------------------------------------------------
// The editor's operations

void GCommandEditController::rebuildTrees()
{
    // Set here as well as in refresh, so a rebuild on its own also makes the destructor update the
    // menus.
    modified = true;
    GCommandManager& manager = getCommandManager();
    GTreeViewer* viewer = getCommandViewer();
    GTreeViewer* macroViewer = getMacroViewer();
    UWindow* window = viewer ? viewer->getWindow() : (macroViewer ? macroViewer->getWindow() : nullptr);
    // From here to the unlocking at the end there must be no early return, or the window would
    // stay locked.
    if (window) window->setUpdateLocked(true);
    // A rebuilt tree has new entries: the selected command is selected again.
    std::string selectedCategory;
    // Kept as texts and not as a pointer, because the new entry is looked up by name. A command
    // that no longer exists is then just not selected.
    std::string selectedName;
    if (GCommand* selected = getSelectedCommand())
    {
        selectedCategory = commandEditUtf8(selected->getCategory());
        selectedName = commandEditUtf8(selected->getName());
    }
    // Rebuilt with the viewers told at the end as well: only then do they
    // let go of the entries the rebuild removed (their focus and current
    // folder); the window's updates are locked meanwhile.
    if (macroInformer) macroInformer->refreshEntry(&manager, true, true);
    if (commandInformer)
    {
        // Refreshing the macro category is enough while it has an entry. If the category does not
        // exist, or is so new that the tree does not know it, the whole tree is refreshed from the
        // manager.
        GCommandCategory* macros = manager.findCategory(kMacroCategory);
        GTree* tree = commandInformer->getTree();
        if (macros && tree && tree->findEntry(macros))
            commandInformer->refreshEntry(macros, true, true);
        else
            commandInformer->refreshEntry(&manager, true, true);
    }
    // Filled again as at the opening, so that search and selection reach
    // every command.
    if (GTree* tree = commandInformer ? commandInformer->getTree() : nullptr) tree->fillAll();
    // The selection is restored only if the rebuild lost it, so an entry that kept the focus is
    // not focused again.
    if (!selectedName.empty() && !getSelectedCommand())
        selectCommand(selectedCategory.c_str(), selectedName.c_str());
    if (viewer) viewer->invalidate();
    if (macroViewer) macroViewer->invalidate();
    if (window)
    {
        window->setUpdateLocked(false);
        window->invalidate();
    }
}

// Called after an edit to bring all views up to date. Pass true if commands or macros may have
// changed, as after an import or loading a set; false will do when only bindings changed, since
// the tree reads the keys while drawing.
void GCommandEditController::refresh(bool rebuild)
{
    if (rebuild) rebuildTrees();
    modified = true;
    if (GTreeViewer* viewer = getCommandViewer()) viewer->invalidate();
    showKeysOfSelection();
    // Replays a change of the key field, which leads through update to keyCaptured: after an edit
    // the same key may belong to another command.
    if (keyInput) update(keyInput, 1);
}

// The viewer's focus is the selection. The result is null without a viewer, without focus, and
// when a category is focused, so callers have to test it.
GCommand* GCommandEditController::getSelectedCommand() const
{
    GTreeViewer* viewer = getCommandViewer();
    GTreeEntry* focus = viewer ? viewer->getFocusEntry() : nullptr;
    CmObject* object = focus ? focus->getDataObject() : nullptr;
    return object && object->isA("GCommand") ? static_cast<GCommand*>(object) : nullptr;
}

void GCommandEditController::selectCommand(const char8* categoryName, const char8* commandName)
{
    GTreeViewer* viewer = getCommandViewer();
    GCommand* command = getCommandManager().findCommand(categoryName, commandName);
    GTree* tree = viewer ? viewer->getTree() : nullptr;
    if (!command || !tree) return;
    // Finds only entries the tree has been filled with. An unknown command or one without an entry
    // leaves the selection unchanged.
    if (GTreeEntry* entry = tree->findEntry(command)) viewer->setFocusEntry(entry, true, true);
}

void GCommandEditController::showKeysOfSelection()
{
    if (!keyList) return;
    keyList->removeAll();
    if (GCommand* command = getSelectedCommand())
    {
        std::vector<GKeyCommand*> bindings;
        getCommandManager().findKeyCommands(commandEditUtf8(command->getCategory()).c_str(),
                                            commandEditUtf8(command->getName()).c_str(), bindings);
        for (GKeyCommand* binding : bindings)
        {
            const Veltraxon::String text = commandEditKeyText(binding->getKey());
            keyList->addString(text.text16());
        }
    }
    // The first key is selected so that Remove has a target at once; with an empty list removeKey
    // finds the row out of range and does nothing.
    keyList->setSelection(0);
}

// Binds the captured key to the selected command and first takes it from its present holder, if
// the user agrees. Nothing happens without a list, key field, selected command or key.
void GCommandEditController::assignKey()
{
    GCommand* selected = getSelectedCommand();
    if (!keyList || !keyInput || !selected) return;
    const UKeyCode key = keyInput->getKeyCode();
    const Veltraxon::String text = commandEditKeyText(key);
    if (text.isEmpty()) return;
    // A key the command already has is left alone; otherwise the user would be asked to take it
    // from this very command.
    for (int32 row = 0; row < keyList->getCount(); ++row)
        if (keyList->getString(row) == text.text16()) return;
    GCommandManager& manager = getCommandManager();
    if (GKeyCommand* binding = manager.findKeyCommand(key))
    {
        // The question is put only if the holder is a known command. A binding left over for an
        // unknown one is replaced without asking.
        if (GCommand* holder = manager.findCommand(binding->getCategory().c_str(), binding->getName().c_str()))
        {
            static const UTranslatedString question(
                u"\"%s\" is already used as key command by \"%s->%s\".\nDo you want to reassign this existing "
                u"key command?");
            static const UTranslatedString assignButton("Assign");
            const std::u16string category = commandEditCategoryTitle(manager, binding->getCategory().c_str());
            // The three texts fill the places in the order of the pattern: key, category title,
            // command title.
            const Veltraxon::String message = formatTranslatedMessage(
                question.getText(),
                u"\"%s\" is already used as key command by \"%s->%s\".\nDo you want to reassign this existing "
                u"key command?",
                {text.text16(), category.c_str(), holder->getTitle().text16()});
            if (UAlert::showMessage(message.text16(), assignButton.getText(), strCancel.getText()) != 1) return;
        }
        // The old binding goes before the new one is added, so that the key does not lead to two
        // commands.
        manager.removeKeyCommand(key);
    }
    manager.addKeyCommand(commandEditUtf8(selected->getCategory()).c_str(),
                          commandEditUtf8(selected->getName()).c_str(), key);
    refresh(false);
}

void GCommandEditController::removeKey()
{
    if (!keyList) return;
    const int32 row = keyList->getSelection();
    if (row < 0 || row >= keyList->getCount()) return;
    // A copy, because the row may be removed below before its text is compared with the key field.
    const Veltraxon::String text(keyList->getString(row));
    static const UTranslatedString question(u"Do you want to remove this key command\n\"%s\" ?");
    const Veltraxon::String message =
        formatTranslatedMessage(question.getText(), u"Do you want to remove this key command\n\"%s\" ?", {text.text16()});
    if (UAlert::showMessage(message.text16(), strRemove.getText(), strCancel.getText()) != 1) return;
    // The key is read back from the row's text, so this must understand the form written by
    // commandEditKeyText; both pass true for the form shown to the user.
    const UKeyCode key = UKeyCode::fromString(text.text16(), true);
    // The row disappears only if the manager really removed the binding, which keeps list and
    // manager in step.
    if (getCommandManager().removeKeyCommand(key))
    {
        keyList->removeAt(row);
        modified = true;
        if (GTreeViewer* viewer = getCommandViewer()) viewer->invalidate();
    }
    if (keyInput)
    {
        Veltraxon::String shown;
        keyInput->getText(shown);
        // If the field still shows the removed key, it is emptied. The change is then announced,
        // so that keyCaptured clears the command shown next to it.
        if (shown == text.text16())
        {
            keyInput->setText(Veltraxon::String(u""));
            keyInput->changed(1);
        }
    }
}

// Gives the selected command the keys it carries itself in place of those it is bound to now. With
// Save defined as Ctrl+S, but bound to F2 while Export holds Ctrl+S, F2 is dropped, Export loses
// Ctrl+S and Save gets it back.
void GCommandEditController::resetCommand()
{
    GCommand* command = getSelectedCommand();
    if (!command) return;
    GCommandManager& manager = getCommandManager();
    const std::string category = commandEditUtf8(command->getCategory());
    const std::string name = commandEditUtf8(command->getName());
    manager.removeKeyCommandsOf(category.c_str(), name.c_str());
    for (int32 i = 0; i < command->countKeys(); ++i)
    {
        const UKeyCode key = command->getKey(i);
        // Each key is first taken from whoever holds it now, without a question.
        manager.removeKeyCommand(key);
        manager.addKeyCommand(category.c_str(), name.c_str(), key);
    }
    refresh(false);
}

// Selects the next command whose title, or whose category's title, matches the search text. The
// search begins behind the selected command, so repeating it steps through the matches; without a
// match the selection stays.
void GCommandEditController::search()
{
    UValue* value = valueOfTag(kSearchText);
    GTreeViewer* viewer = getCommandViewer();
    GTree* tree = viewer ? viewer->getTree() : nullptr;
    if (!value || !value->isA("UStringValue") || !tree) return;
    Veltraxon::String typed(static_cast<UStringValue*>(value)->getString());
    typed.toWideString();
    if (typed.isEmpty() || !typed.text16()) return;
    std::u16string pattern(typed.text16());
    // Stars are added where missing, so the text may occur anywhere in a title: "save" becomes
    // "*save*", "sa*" becomes "*sa*", and a lone "*" stays as it is.
    if (pattern.front() != u'*') pattern.insert(pattern.begin(), u'*');
    if (pattern.back() != u'*') pattern.push_back(u'*');
    const CmRegularExpression expression(pattern.c_str(), false);
    GCommandManager& manager = getCommandManager();
    GCommand* start = getSelectedCommand();
    // The first pass runs from behind the selected command to the end, the second through the
    // whole tree from the beginning. The second can therefore arrive at the selected command again
    // if it is the only match.
    for (int32 pass = 0; pass < 2; ++pass)
    {
        // Without a start command all entries count right away; with one, commands are skipped up
        // to and including it.
        bool passed = start == nullptr;
        std::string lastCategory;
        bool anyCategory = false;
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kInformerFilter);
        while (GTreeEntry* entry = walk.next())
        {
            CmObject* object = entry->getDataObject();
            if (!object || !object->isA("GCommand")) continue;
            auto* command = static_cast<GCommand*>(object);
            if (!passed)
            {
                if (command == start) passed = true;
                continue;
            }
            if (expression.matches(command->getTitle().text16()))
            {
                viewer->setFocusEntry(entry, true, true);
                return;
            }
            const std::string category = commandEditUtf8(command->getCategory());
            // A category title is tested once per category and pass, at the first command reached
            // in it. As the first pass starts afresh behind the selection, searching for "file"
            // with a command of File selected moves on to the next command in File.
            if (!anyCategory || category != lastCategory)
            {
                anyCategory = true;
                lastCategory = category;
                const std::u16string title = commandEditCategoryTitle(manager, category.c_str());
                if (expression.matches(title.c_str()))
                {
                    viewer->setFocusEntry(entry, true, true);
                    return;
                }
            }
        }
        // Without a selection the first pass has already covered the tree, so a second would find
        // nothing new.
        if (!start) return;
        start = nullptr;
    }
}

bool GCommandEditController::isStorageFilterOn() const
{
    // The informer's flag is the single record of this state, so the visible column and what gets
    // stored cannot disagree.
    return commandInformer && !(commandInformer->getFlags() & GCommandInformer::kHideStoreColumn);
}

void GCommandEditController::setStorageFilter(bool on)
{
    GTreeViewer* viewer = getCommandViewer();
    if (!commandTreeView || !commandInformer || !viewer) return;
    UWindow* window = commandTreeView->getWindow();
    if (window) window->setUpdateLocked(true);
    // The flag has to be switched before setupColumns runs, as that method reads it to decide on
    // the store column.
    commandInformer->setOptions(GCommandInformer::kHideStoreColumn, !on);
    auto* list = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
    commandInformer->setupColumns(nullptr, *list, 0);
    const uint32 lines = GTreeViewerBase::kColumnLines | GTreeViewerBase::kRowLines;
    // Sets or clears just the two line bits and leaves the viewer's other options as they are.
    viewer->setOptions(on ? (viewer->getOptions() | lines) : (viewer->getOptions() & ~lines));
    commandTreeView->setColumnList(list);
    // The tree view has the list by now, so the local reference can go.
    list->releaseRef();
    if (window)
    {
        window->setUpdateLocked(false);
        window->invalidate();
    }
}

// Collects the key commands for a preset or a named set: everything while the filter is off,
// otherwise the marked commands alone. With the filter on and nothing marked it gives false, and
// the callers then store nothing.
bool GCommandEditController::storeKeyCommands(FAttributes& attributes)
{
    GCommandManager& manager = getCommandManager();
    GTree* tree = commandInformer ? commandInformer->getTree() : nullptr;
    if (!tree || !isStorageFilterOn()) return manager.storeAttributes(attributes);
    FAttributes* categoryRecord = nullptr;
    std::string lastCategory;
    std::vector<GCommand*> macros;
    bool any = false;
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
    {
        CmObject* object = entry->getDataObject();
        if (!entry->hasFlags(GCommandInformer::kStoreMark) || !object || !object->isA("GCommand")) continue;
        auto* command = static_cast<GCommand*>(object);
        const std::string category = commandEditUtf8(command->getCategory());
        // The walk delivers the commands of a category one after another, so a change of name
        // starts a new record. Marks on File/Open, File/Save and Edit/Undo give a record for File
        // with two commands and one for Edit with one.
        if (!categoryRecord || category != lastCategory)
        {
            // A record that was queued belongs to the attributes; if queueing fails it is still
            // ours and must be released. The same holds for the command records below.
            if (categoryRecord && !attributes.queueObject("Categories", categoryRecord)) categoryRecord->releaseRef();
            categoryRecord = new FAttributes;
            categoryRecord->setStringObject("Name", command->getCategory());
            lastCategory = category;
        }
        auto* record = new FAttributes;
        record->setStringObject("Name", command->getName());
        manager.storeKeys(category.c_str(), commandEditUtf8(command->getName()).c_str(), *record);
        if (!categoryRecord->queueObject("Commands", record)) record->releaseRef();
        // For a macro the keys are not enough, so the marked ones are gathered and storeMacros
        // adds them at the end.
        if (command->isA("GMacroCommand")) macros.push_back(command);
        any = true;
    }
    if (!any) return false;
    // The loop queues a record when the next category begins, which leaves the last one to be
    // queued here. It cannot be null, because any is set only after a record was made.
    if (!attributes.queueObject("Categories", categoryRecord)) categoryRecord->releaseRef();
    manager.storeMacros(attributes, macros);
    return true;
}

// Called through the preset storage interface when a preset is saved. The new object passes to the
// caller with its reference; null means there was nothing to store.
CmObject* GCommandEditController::createPresetObject(CmObject*)
{
    auto* attributes = new FAttributes;
    if (storeKeyCommands(*attributes)) return attributes;
    attributes->releaseRef();
    return nullptr;
}

bool GCommandEditController::applyPresetObject(CmObject*, CmObject* presetObject)
{
    // Attributes are what createPresetObject produces, so other objects are ignored. After
    // restoring, the trees are rebuilt, because macros may have come or gone.
    if (presetObject && presetObject->isA("FAttributes"))
    {
        getCommandManager().restoreAttributes(*static_cast<FAttributes*>(presetObject));
        refresh(true);
    }
    return false;
}

void GCommandEditController::refreshAltKeySetList()
{
    if (!altKeySetList) return;
    altKeySetList->removeAll();
    for (const std::string& name : GKeyCommandSets::list())
        altKeySetList->addString(name.c_str());
}

// An empty string stands for "no set selected", also when there is no list; loading and deleting
// both stop at it.
Veltraxon::String GCommandEditController::selectedAltKeySet() const
{
    if (!altKeySetList) return {};
    const int32 row = altKeySetList->getSelection();
    if (row < 0 || row >= altKeySetList->getCount()) return {};
    return altKeySetList->getString(row);
}

// Asks for a name and stores the current key commands under it. Cancelling or an unusable name
// ends it before anything is collected.
bool GCommandEditController::storeAlternateSet()
{
    static const UTranslatedString nameText("Name");
    Veltraxon::String name;
    if (!UCommonDialog::askText(nameText.getText(), nameText.getText(), nullptr, name, false)) return false;
    const std::string setName = commandEditUtf8(name);
    if (!GKeyCommandSets::isValidName(setName)) return false;
    auto* attributes = new FAttributes;
    // The set is written only if something was collected, so a filter without marks creates no
    // empty set. The attributes are released either way, and the list is read again only after
    // success.
    const bool stored = storeKeyCommands(*attributes) && GKeyCommandSets::store(setName, *attributes);
    attributes->releaseRef();
    if (stored) refreshAltKeySetList();
    return stored;
}

bool GCommandEditController::loadAlternateSet()
{
    const std::string name = commandEditUtf8(selectedAltKeySet());
    // An empty name means that no row is selected. Loading changes the manager, so the trees are
    // rebuilt afterwards.
    if (name.empty() || !GKeyCommandSets::load(name, getCommandManager())) return false;
    refresh(true);
    return true;
}

bool GCommandEditController::deleteAlternateSet()
{
    const std::string name = commandEditUtf8(selectedAltKeySet());
    if (name.empty()) return false;
    static const UTranslatedString question("Do you want to remove this key command set?");
    if (UAlert::ask(question.getText(), strRemove.getText(), strCancel.getText()) != 1) return false;
    const bool removed = GKeyCommandSets::remove(name);
    // Read again even when removing failed, so that the list shows the sets that are really there.
    refreshAltKeySetList();
    return removed;
}

// Loads the next key set with each call and shows its name for a moment. It needs no open editor:
// the command manager calls it through the hook installed above and the set goes into the global
// manager.
bool GCommandEditController::toggleAlternateKeySet()
{
    SetSwitcher switcher = setSwitcher();
    if (switcher) return switcher();
    const std::vector<std::string> sets = GKeyCommandSets::list();
    // A reference to the position kept by GKeyCommandSets, so advancing it below carries over to
    // the next call.
    int32& cursor = GKeyCommandSets::cursor();
    // The position may be unset or point past the end after sets were deleted, and then starts at
    // 0. With no sets at all any position is out of range, so testing for an empty list in here is
    // enough.
    if (cursor < 0 || cursor >= static_cast<int32>(sets.size()))
    {
        if (sets.empty()) return false;
        cursor = 0;
    }
    const std::string& name = sets[static_cast<size_t>(cursor)];
    if (!GKeyCommandSets::load(name, GCommandManager::instance())) return true;
    static const UTranslatedString loaded("'%s' Key Commands Loaded");
    Veltraxon::String setName;
    setName.fromUtf8(name.c_str());
    const Veltraxon::String text =
        GPreferenceManager::formatMessage(loaded.getText(), u"'%s' Key Commands Loaded", setName.text16());
    UPopupWindow::showMessage(text.text16(), kSetLoadedMilliseconds);
    // Moves on and wraps round: with three sets, position 2 is followed by (2 + 1) % 3, which is
    // 0.
    cursor = (cursor + 1) % static_cast<int32>(sets.size());
    return true;
}

QUIVRA_OPTIONAL_SEAM(gCommandEditControllerSetSetSwitcherSeam, "GCommandEditController::setSetSwitcher",
                     "frame_gui");

GCommandEditController::SetSwitcher GCommandEditController::setSetSwitcher(SetSwitcher switcher)
{
    // As with the dialog runner, the test must be made before the switcher is moved away, and the
    // former one is returned for restoring.
    gCommandEditControllerSetSetSwitcherSeam.setInstalled(switcher != nullptr);
    return std::exchange(setSwitcher(), std::move(switcher));
}

FFileType& GCommandEditController::keyCommandsFileType()
{
    static FFileType type(u"Key Commands File", u"TEXT", u"key", u"key");
    return type;
}

FFileType& GCommandEditController::macroCommandsFileType()
{
    static FFileType type(u"Macro Commands File", u"TEXT", u"mac", u"mac");
    return type;
}

// Lets the user pick a file and reads it into the manager. True means that something was imported,
// and the caller then rebuilds the trees; cancelling or a file that cannot be opened gives false
// and changes nothing.
bool GCommandEditController::importKeyFile()
{
    static const UTranslatedString title("Import Key Commands");
    CmArray types;
    types.add(&keyCommandsFileType());
    types.add(&macroCommandsFileType());
    UFileSelector selector(UFileSelector::kOpenFile, title.getText(), &types, 0, nullptr);
    if (selector.run() < 1) return false;
    FNPath* path = selector.getResult(0);
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files) return false;
    int error = 0;
    FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
    if (!stream) return false;
    Veltraxon::String extension;
    // The extension decides how the content is read: a file with the macro extension goes in as
    // macros, and anything else, even without an extension, as key commands.
    const bool macroFile = path->getExtension(extension) &&
                           extension.length() == 3 &&
                           extension.compareAt(0, Veltraxon::String(GKeyCommandsImport::kMacroFileExtension), -1,
                                               true) == 0;
    const bool imported = GKeyCommandsImport::importStream(*stream, macroFile, getCommandManager());
    // Closed before the result is returned, so a failed import does not leave the file open
    // either.
    files->closeFile(stream);
    return imported;
}
