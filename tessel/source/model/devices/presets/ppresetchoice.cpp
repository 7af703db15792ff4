#include "model/devices/presets/ppresetchoice.h"

#include "base/components/fapplicationhooks.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/presets/ppresetbank.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <cmath>
#include <cstdlib>

using Veltraxon::String;

namespace
{

UTranslatedString patchBanksText(u"Patch Banks");

FString& filterString()
{
    static FString filter;
    return filter;
}

void tellUsage(const char* action)
{
    if (FApplicationHooks* hooks = FApplicationHooks::current()) hooks->usage("DevicePresetChoice", action);
}

PDeviceNode* asNode(CmObject* object)
{
    return object && object->isA("PDeviceNode") ? static_cast<PDeviceNode*>(object) : nullptr;
}

PBrowsePreset* asBrowsePreset(CmObject* object)
{
    return object && object->isA("PBrowsePreset") ? static_cast<PBrowsePreset*>(object) : nullptr;
}

// Adds with a reference for the container.
void addHeld(CmContainer& out, CmObject* object)
{
    if (!object) return;
    object->retain();
    if (!out.add(object)) object->releaseRef();
}

// Takes over the new object's reference.
void addNew(CmContainer& out, CmObject* object)
{
    if (object && !out.add(object)) object->releaseRef();
}

// The node's selected preset: its choice value when it has one, else what the
// bank says.
int32 currentPresetOf(PDeviceNode* node, PPresetBank* bank)
{
    if (PPresetChoiceValue* choice = node->getPresetChoice()) return choice->getValue();
    return bank ? bank->getCurrentPreset(node) : -1;
}

} // namespace

// ---------------------------------------------------------------------------
// PPresetInformerBase

PPresetInformerBase::PPresetInformerBase(CmObject* root) : root(root) {}

const char16* PPresetInformerBase::getTitle(CmObject* object)
{
    text.assign(u"");
    if (PDeviceNode* deviceNode = asNode(object))
        text.assign(deviceNode->getTitleString());
    else if (PPresetBank* bank = PPresetBank::cast(object))
        text.assign(bank->getTitle());
    else if (PBrowsePreset* preset = asBrowsePreset(object))
        text.assign(preset->getName());
    else if (object && object->isA("CmString"))
        text.assign(*static_cast<CmString*>(object));
    text.toWideString();
    return text.text16();
}

int32 PPresetInformerBase::getObjectIcon(CmObject* object, bool /*open*/, UBitmap*& icon)
{
    icon = nullptr;
    if (asBrowsePreset(object))
        icon = UBitmap::getBitmap("bmDevtreePresetOpen");
    else if (PPresetBank::cast(object))
        icon = UBitmap::getBitmap("bmDevtreePresetSlotOpen");
    return icon ? 1 : 0;
}

bool PPresetInformerBase::setupColumns(CmObject* /*object*/, UColumnList& list, int32 /*flag*/)
{
    return list.addColumn(100, patchBanksText.getText(), 0) != nullptr;
}

bool PPresetInformerBase::isFolder(CmObject* object, GTreeEntry* /*parent*/)
{
    return asNode(object) || PPresetBank::cast(object);
}

void PPresetInformerBase::addSubBanks(PPresetBank* bank, CmContainer& out)
{
    for (int32 i = 0; i < bank->countSubBanks(); ++i)
        addHeld(out, PPresetBank::cast(bank->getSubBank(i)));
}

bool PPresetInformerBase::getSubObjects(CmObject* object, CmContainer& out, int32& /*options*/)
{
    const int32 before = out.count();
    if (PDeviceNode* deviceNode = asNode(object))
    {
        // The sources end at the first index that has none.
        for (int32 i = 0;; ++i)
        {
            CmObject* source = deviceNode->getPresetSource(i);
            if (!source) break;
            addHeld(out, source);
        }
        return out.count() > before;
    }
    PPresetBank* bank = PPresetBank::cast(object);
    if (!bank) return false;
    addSubBanks(bank, out);
    for (int32 i = 0; i < bank->countPresets(); ++i)
        addNew(out, new PBrowsePreset(bank, bank->getPresetName(i), i));
    return out.count() > before;
}

int32 PPresetInformerBase::hasSubObjects(CmObject* object, bool foldersOnly)
{
    if (asNode(object)) return 1;
    PPresetBank* bank = PPresetBank::cast(object);
    if (!bank) return 0;
    if (foldersOnly) return bank->countSubBanks() > 0 ? 1 : 0;
    return bank->countPresets() > 0 || bank->countSubBanks() > 0 ? 1 : 0;
}

PPresetBank* PPresetInformerBase::findBankOf(GTreeEntry* entry)
{
    return static_cast<PPresetBank*>(findObjectFrom(entry, "PPresetBank"));
}

PDeviceNode* PPresetInformerBase::findNodeOf(GTreeEntry* entry)
{
    return static_cast<PDeviceNode*>(findObjectFrom(entry, "PDeviceNode"));
}

// ---------------------------------------------------------------------------
// PPresetChoiceInformer

PPresetChoiceInformer::PPresetChoiceInformer(CmObject* root, PDeviceNode* defaultTarget)
    : PPresetInformerBase(root), defaultTarget(defaultTarget)
{
    UController::instance().addIdleClient(this);
}

PPresetChoiceInformer::~PPresetChoiceInformer()
{
    UController::instance().removeIdleClient(this);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (filterValue)
    {
        filterValue->removeDependent(this);
        filterValue->releaseRef();
    }
}

const FString& PPresetChoiceInformer::getFilter()
{
    return filterString();
}

bool PPresetChoiceInformer::matchesFilter(const Veltraxon::ConstString& candidate)
{
    const FString& filter = filterString();
    if (filter.isEmpty()) return true;
    return candidate.findNext(0, filter, -1, true) >= 0;
}

void PPresetChoiceInformer::watchFilterValue(UValue* value)
{
    if (value == filterValue) return;
    if (value) value->retain();
    if (filterValue)
    {
        filterValue->removeDependent(this);
        filterValue->releaseRef();
    }
    filterValue = value;
}

PDeviceNode* PPresetChoiceInformer::getTargetNode(GTreeEntry* entry)
{
    PDeviceNode* found = findNodeOf(entry);
    return found ? found : defaultTarget;
}

bool PPresetChoiceInformer::isActive(GTreeEntry* entry)
{
    PBrowsePreset* preset = asBrowsePreset(entry ? entry->getDataObject() : nullptr);
    PDeviceNode* target = preset ? getTargetNode(entry) : nullptr;
    if (!target) return false;
    const int32 global = preset->getBank()->globalIndex(preset->getIndex());
    return global >= 0 && currentPresetOf(target, preset->getBank()) == global;
}

bool PPresetChoiceInformer::applyEntry(GTreeEntry* entry)
{
    PBrowsePreset* preset = asBrowsePreset(entry ? entry->getDataObject() : nullptr);
    PDeviceNode* target = preset ? getTargetNode(entry) : nullptr;
    return target && preset->getBank()->selectPreset(preset->getIndex(), target);
}

int32 PPresetChoiceInformer::getObjectIcon(CmObject* object, bool open, UBitmap*& icon)
{
    if (!asBrowsePreset(object)) return PPresetInformerBase::getObjectIcon(object, open, icon);
    // Which row shows the object is not known here: the active test needs an
    // entry, so a throwaway one stands for the row.
    auto* entry = new GTreeEntry(nullptr, nullptr, nullptr, object);
    const bool active = isActive(entry);
    entry->releaseRef();
    icon = UBitmap::getBitmap(active ? "bmPresetSelectIcon" : "bmPresetNormalIcon");
    return icon ? 1 : 0;
}

bool PPresetChoiceInformer::isFolder(CmObject* object, GTreeEntry* parent)
{
    return (object && object == getRoot()) || PPresetInformerBase::isFolder(object, parent);
}

int32 PPresetChoiceInformer::hasSubObjects(CmObject* object, bool foldersOnly)
{
    if (object && object == getRoot()) return 1;
    if (PPresetBank::cast(object) && !filterString().isEmpty()) return 1;
    return PPresetInformerBase::hasSubObjects(object, foldersOnly);
}

bool PPresetChoiceInformer::isRootBank(PPresetBank* bank)
{
    return bank && (bank == getRoot() || !PPresetBank::cast(bank->getParent()));
}

bool PPresetChoiceInformer::bankMatches(PPresetBank* bank)
{
    for (PPresetBank* above = bank; above && !isRootBank(above);
         above = PPresetBank::cast(above->getParent()))
        if (matchesFilter(above->getTitle())) return true;
    return false;
}

void PPresetChoiceInformer::addShownPresets(PPresetBank* bank, CmContainer& out)
{
    const bool all = bankMatches(bank);
    for (int32 i = 0; i < bank->countPresets(); ++i)
    {
        const char16* name = bank->getPresetName(i);
        if (all || (name && matchesFilter(Veltraxon::ConstString(name))))
            addNew(out, new PBrowsePreset(bank, name, i));
    }
}

bool PPresetChoiceInformer::showsAnyPreset(PPresetBank* bank)
{
    if (bank->countPresets() > 0 && bankMatches(bank)) return true;
    for (int32 i = 0; i < bank->countPresets(); ++i)
        if (const char16* name = bank->getPresetName(i); name && matchesFilter(Veltraxon::ConstString(name)))
            return true;
    return false;
}

void PPresetChoiceInformer::addMatchingBanks(PPresetBank* bank, CmContainer& out)
{
    for (int32 i = 0; i < bank->countSubBanks(); ++i)
    {
        PPresetBank* sub = PPresetBank::cast(bank->getSubBank(i));
        if (!sub) continue;
        if (bankMatches(sub) || showsAnyPreset(sub))
            addHeld(out, sub);
        else
            addMatchingBanks(sub, out);
    }
}

bool PPresetChoiceInformer::getSubObjects(CmObject* object, CmContainer& out, int32& options)
{
    if (filterString().isEmpty()) return PPresetInformerBase::getSubObjects(object, out, options);
    const int32 before = out.count();
    if (PDeviceNode* deviceNode = asNode(object))
    {
        addHeld(out, deviceNode->getPresetSource(0));
        return out.count() > before;
    }
    PPresetBank* bank = PPresetBank::cast(object);
    if (!bank) return false;
    if (isRootBank(bank))
        addMatchingBanks(bank, out);
    else
        addSubBanks(bank, out);
    addShownPresets(bank, out);
    return out.count() > before;
}

void PPresetChoiceInformer::selectionChanged(GTreeViewerBase* /*viewer*/)
{
    setOptions(kPending, true);
}

GTreeViewer* PPresetChoiceInformer::getTreeViewer() const
{
    for (int32 index = 0; index < countViewers(); ++index)
        if (GTreeViewerBase* viewer = getViewer(index); viewer->isA("GTreeViewer"))
            return static_cast<GTreeViewer*>(viewer);
    return nullptr;
}

void PPresetChoiceInformer::openFolders(GTreeEntry* entry)
{
    GTree* tree = getTree();
    if (!tree || !entry) return;
    if (entry != tree->getRootEntry() && !isFolder(entry->getDataObject(), entry->getParentEntry())) return;
    tree->setOpen(entry, true);
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        openFolders(sub);
}

void PPresetChoiceInformer::expandAll()
{
    if (GTree* tree = getTree()) openFolders(tree->getRootEntry());
    rowsChanged();
}

void PPresetChoiceInformer::collapseAll()
{
    GTree* tree = getTree();
    if (!tree || !tree->getRootEntry()) return;
    GTreeIterator walk(tree, tree->getRootEntry(), GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        tree->setOpen(entry, false);
    rowsChanged();
}

void PPresetChoiceInformer::dropEntries()
{
    if (GTreeViewer* viewer = getTreeViewer())
    {
        viewer->setFocusEntry(nullptr, false, false);
        if (GTreeSelection* selection = viewer->getTreeSelection()) selection->removeAll();
    }
    if (GTree* tree = getTree(); tree && tree->getRootEntry()) tree->getRootEntry()->removeAllSubEntries();
    rowsChanged();
}

void PPresetChoiceInformer::rowsChanged()
{
    if (GTreeViewer* viewer = getTreeViewer())
    {
        if (viewer->isAttached()) viewer->updateScrollSize(true, true);
        viewer->invalidate();
    }
}

void PPresetChoiceInformer::closeBrowser()
{
    GTreeViewer* view = getTreeViewer();
    UWindow* window = view ? view->getWindow() : nullptr;
    if (window)
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(window, new FMessage("closeWindow"), true);
}

bool PPresetChoiceInformer::activateEntry(GTreeEntry* entry, int32 activation)
{
    if (!entry) return false;
    if (asBrowsePreset(entry->getDataObject()))
    {
        if (isActive(entry))
            closeBrowser();
        else if (applyEntry(entry) && (activation & 1))
            closeBrowser();
        return true;
    }
    if (GTree* tree = getTree())
    {
        tree->setOpen(entry, !entry->hasFlags(GTreeEntry::kOpen));
        rowsChanged();
    }
    return true;
}

bool PPresetChoiceInformer::onCellClick(GTreeEntry* entry, const URect& /*cell*/, int32 /*column*/,
                                        GTreeViewerBase* /*viewer*/, int32 mode)
{
    // Return (mode 0) chooses and closes; a double click (mode 1) applies.
    if (mode != 0 && mode != 1) return false;
    return activateEntry(entry, mode == 0 ? 1 : 0);
}

void PPresetChoiceInformer::update(CmObject* sender, int32 code)
{
    if (sender && sender->isA("UStringValue"))
    {
        String text(static_cast<UStringValue*>(sender)->getString());
        text.toWideString();
        setFilter(text.text16());
        return;
    }
    PPresetInformerBase::update(sender, code);
}

bool PPresetChoiceInformer::notify(FMessage& message)
{
    if (message.isMessage("WantFocus"))
    {
        if (GTreeViewer* view = getTreeViewer()) UController::instance().setFocusView(view);
        return true;
    }
    if (!message.isMessage("Idle")) return PPresetInformerBase::notify(message);
    if (!(getOptions() & kPending)) return true;
    UController& controller = UController::instance();
    const int64 now = message.hasAttribute("Time") ? message.getInt("Time") : UController::getSystemTime();
    const int64 quiet = now - controller.getLastEventTime();
    if (quiet < kApplyDelay) return true;

    GTreeEntry* entry = getSelectedEntry();
    CmObject* object = entry ? entry->getDataObject() : nullptr;
    if (asBrowsePreset(object))
    {
        if (!isActive(entry) && applyEntry(entry)) redrawAll();
    }
    else if (object && isFolder(object, entry->getParentEntry()) && quiet >= kOpenFolderDelay)
        if (GTree* tree = getTree())
        {
            tree->setOpen(entry, true);
            expandAll();
        }
    setOptions(kPending, false);
    return true;
}

void PPresetChoiceInformer::refreshTree()
{
    GTreeViewer* view = getTreeViewer();
    GTree* tree = getTree();
    if (!view || !tree) return;
    expandAll();
    if (filterString().isEmpty()) collapseAll();
    ActivePresetFilter active(*this);
    CmLinkedList found;
    GTreeEntry* entry = tree->collectEntries(active, found) ? static_cast<GTreeEntry*>(found.at(0)) : nullptr;
    found.removeAll();
    if (!entry)
        if (GTreeRowIterator* rows = view->newRowIterator())
        {
            entry = rows->current();
            delete rows;
        }
    if (entry)
    {
        // Selecting it is no choice of the user's: nothing waits to be applied.
        const bool pending = (getOptions() & kPending) != 0;
        view->setFocusEntry(entry, false, true);
        setOptions(kPending, pending);
    }
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, new FMessage("WantFocus"), true);
}

void PPresetChoiceInformer::setFilter(const char16* newText)
{
    FString wanted(newText ? newText : u"");
    wanted.toWideString();
    FString& filter = filterString();
    if (filter.compareAt(0, wanted) == 0 && filter.length() == wanted.length()) return;
    tellUsage("Set filter");
    filter = wanted;
    if (!getTreeViewer()) return;
    dropEntries();
    refreshTree();
    expandAll();
}

// ---------------------------------------------------------------------------
// PPresetChoice

PPresetChoice::PPresetChoice(const URect& rect, int32 style, PDeviceNode* node)
    : UValueBox(rect, nullptr, style), node(node)
{
    bindValue();
    setWantsFocus(false);
}

PPresetChoice::~PPresetChoice()
{
    releaseInformer();
}

UView* PPresetChoice::createForNode(FViewNode* element, PDeviceNode* node)
{
    if (!element) return nullptr;
    auto* control = new PPresetChoice(element->getRect(), element->getStyle(), node);
    if (const char8* bits = element->getAttribute("options"))
        control->setOptions(static_cast<int32>(std::strtol(bits, nullptr, 0)));
    return control;
}

tresult PPresetChoice::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return UValueBox::queryInterface(queried, obj);
}

PDeviceNode* PPresetChoice::getPresetNode() const
{
    if (!node) return nullptr;
    if (node->countHeldDevices() > 0)
        if (PDeviceNode* held = node->getHeldDevice(0)) return held;
    return node;
}

void PPresetChoice::releaseInformer()
{
    if (!informer) return;
    informer->releaseRef();
    informer = nullptr;
}

PPresetChoiceInformer* PPresetChoice::getInformer()
{
    if (!informer)
        if (PDeviceNode* presetNode = getPresetNode())
            if (CmObject* source = presetNode->getPresetSource(0))
                informer = new PPresetChoiceInformer(source, presetNode);
    return informer;
}

void PPresetChoice::bindValue()
{
    PDeviceNode* presetNode = getPresetNode();
    if (PPresetChoiceValue* choice = presetNode ? presetNode->getPresetChoice() : nullptr)
    {
        if (UValueBox::getValue() == choice) return;
        setValue(choice);
        releaseInformer();
        return;
    }
    UValue* shown = UValueBox::getValue();
    if (shown && shown->isA("UStringValue")) return;
    auto* empty = new UStringValue;
    setValue(empty);
    empty->releaseRef();
}

bool PPresetChoice::walkMenu(PPresetBank* bank, PDeviceNode* presetNode, UMenu* menu, int32& tag,
                             int32 picked)
{
    for (int32 i = 0; i < bank->countSubBanks(); ++i)
    {
        PPresetBank* sub = PPresetBank::cast(bank->getSubBank(i));
        if (!sub) continue;
        if (menu)
        {
            String title(sub->getTitle());
            title.toWideString();
            auto* subMenu = new UMenu(title.text16());
            walkMenu(sub, presetNode, subMenu, tag, picked);
            if (subMenu->getItemCount() > 0)
                menu->addItem(subMenu);
            else
                subMenu->releaseRef();
        }
        else if (walkMenu(sub, presetNode, nullptr, tag, picked))
            return true;
    }
    const int32 current = currentPresetOf(presetNode, bank);
    for (int32 i = 0; i < bank->countPresets(); ++i, ++tag)
    {
        if (menu)
        {
            UCommandMenuItem* item = menu->addCommandItem(bank->getPresetName(i), tag, this);
            item->setChecked(current == bank->globalIndex(i));
        }
        else if (tag == picked)
        {
            if (UValue* value = UValueBox::getValue()) value->setValue(bank->globalIndex(i));
            return true;
        }
    }
    return false;
}

void PPresetChoice::doPresetChoice()
{
    PDeviceNode* presetNode = getPresetNode();
    if (!presetNode) return;
    PPresetBank* root = PPresetBank::cast(presetNode->getPresetSource(0));
    if (!root) return;
    tellUsage("doPresetChoice");
    if (node->countHeldDevices() <= 1 && root->countSubBanks() == 0 &&
        root->countPresets() <= kMaxMenuPresets)
    {
        bindValue();
        auto* menu = new UMenu;
        int32 tag = 1;
        walkMenu(root, presetNode, menu, tag, 0);
        UPoint corner{0, getHeight()};
        localToGlobal(corner);
        const int32 picked = menu->popup(corner);
        menu->releaseRef();
        if (picked > 0)
        {
            tag = 1;
            walkMenu(root, presetNode, nullptr, tag, picked);
        }
        return;
    }
    openBrowser();
}

URect PPresetChoice::browserFrame(const URect& control, const URect& workArea)
{
    const int32 workHeight = workArea.getHeight();
    const int32 half = static_cast<int32>(std::lround(workHeight / 2.0));
    const int32 least = static_cast<int32>(std::lround(workHeight * 0.3));
    const int32 y = control.bottom;
    int32 height = workHeight - y < half ? workHeight - y : half;
    int32 top = y;
    if (height < least)
    {
        height = half;
        top = y - height - 18;
    }
    return URect{control.left, top, control.left + kBrowserWidth, top + height};
}

void PPresetChoice::openBrowser()
{
    PDeviceNode* presetNode = getPresetNode();
    if (!presetNode) return;
    PPresetChoiceInformer* treeInformer = getInformer();
    if (!treeInformer) return;
    treeInformer->dropEntries();

    treeClient = nullptr;
    UView* content = UIWizard::instance()->createView("PopupPresetBrowser", this);
    if (!content) return;
    UPoint topLeft;
    localToGlobal(topLeft);
    const URect control{topLeft.x, topLeft.y, topLeft.x + getWidth(), topLeft.y + getHeight()};
    const URect frame = browserFrame(control, UDesktop::getWorkArea());
    content->setFrameRect(URect{0, 0, frame.getWidth(), frame.getHeight()}, false);

    auto* popup = new UPopupWindow(frame, kPopupFlags);
    popup->addView(content);
    popup->setContentFocus(treeClient);
    treeInformer->refreshTree();
    popup->show();
    if (treeClient) UController::instance().setFocusView(treeClient);
    if (UWindow* window = getWindow())
        window->addAttachedWindow(popup);
    else
        UDesktop::addWindow(popup);
}

bool PPresetChoice::onMouseDown(const Veltraxon::Point& where)
{
    if (isFocusView()) return false;
    if (where.x < 0 || where.y < 0 || where.x >= getWidth() || where.y >= getHeight())
        return UValueBox::onMouseDown(where);
    UValue* value = UValueBox::getValue();
    PPresetChoiceValue* choice =
        value && value->isA("PPresetChoiceValue") ? static_cast<PPresetChoiceValue*>(value) : nullptr;
    if (choice && !choice->isEnabled()) return true;
    if ((options & kRenameInPlace) && choice && choice->getBank() && choice->getBank()->canRenamePresets() &&
        UController::instance().clickTest())
    {
        UController::instance().setFocusView(this);
        return true;
    }
    doPresetChoice();
    return true;
}

tresult PPresetChoice::handleMessage(FMessage* message)
{
    return message && notify(*message) ? 1 : 0;
}

UView* PPresetChoice::createSubView(FViewNode* element)
{
    if (!element || element->getName() != "tree") return nullptr;
    PPresetChoiceInformer* treeInformer = getInformer();
    if (!treeInformer) return nullptr;
    auto* tree = new GTree(nullptr, treeInformer->getRoot(), GTree::kRetainData);
    treeInformer->setTree(tree);
    tree->releaseRef(); // the informer holds it
    auto* view = new GTreeView(element->getRect(), treeInformer, GTreeViewerBase::kHideRoot,
                               UScrollView::kAutoVerticalBar | UScrollView::kAutoHorizontalBar, 0);
    view->setSteps(GTreeViewer::getRowHeight(), GTreeViewer::getRowHeight());
    treeClient = view->getTreeViewer();
    return view;
}

UView* PPresetChoice::verifyView(UView* view, FViewNode* element)
{
    if (view && element && element->getName() == "filter" && view->isA("UTextEdit"))
    {
        auto* edit = static_cast<UTextEdit*>(view);
        edit->setText(PPresetChoiceInformer::getFilter().text16());
        if (PPresetChoiceInformer* treeInformer = getInformer())
        {
            edit->setTarget(treeInformer);
            treeInformer->watchFilterValue(edit->getValue());
        }
    }
    return view;
}
