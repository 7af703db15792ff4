/*
 * Lets the user choose, hide and reorder the parts of a view, and remembers the choice. Settings
 * made from a description node hold the items and variants; the view hands itself to them, and
 * they fill it through rebuild(). Menu commands, presets and the setup dialog change hidden flags,
 * order or variant and then rebuild. The view loads the stored setup when it is first attached and
 * saves it when destroyed. A variant index below 0 means the items are shown one after another;
 * otherwise that single variant fills the view.
 */
#include "gui/presets/ucustomview.h"

#include "gui/commands/gcommandmanager.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fdisplaynodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstdlib>

using Veltraxon::String;

namespace
{

const UTranslatedString kShowAll(u"Show All");
const UTranslatedString kSetup(u"Setup...");
const UTranslatedString kDefault(u"Default");
const UTranslatedString kCustomizeView(u"Customize View");

UIWizard* wizard()
{
    // The wizard now at work comes first, so that lookups during a build use its description; the
    // program-wide one is the fallback.
    return UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
}

String translated(const std::string& text)
{
    String source(text.c_str());
    // The translator looks texts up by their 16-bit form, so the text is converted first. Without
    // a translation the source text itself comes back.
    source.toWideString();
    if (UTranslator* translator = UTranslator::global())
        if (const char16* done = translator->translate(source.text16())) return String(done);
    return source;
}

// The builder's row of the "customview" element: the controller's settings
// object of the element's name, else the description's "customsettings" of
// that name.
UView* createCustomViewRow(UIBuildContext& context)
{
    auto* node = static_cast<FCustomViewNode*>(context.node);
    const std::string name = context.substitute(node->getName());
    UCustomViewSettings* settings = nullptr;
    if (context.controller)
        if (CmObject* object = context.controller->queryValue(name.c_str());
            object && object->isA("UCustomViewSettings"))
        {
            settings = static_cast<UCustomViewSettings*>(object);
            // The controller keeps its own reference to this object, while createFromNode returns
            // a new one. Retaining here makes the cases alike, so the single releaseRef after the
            // view is made fits them all.
            settings->retain();
        }
    // The "customsettings" of the description being built, which need not
    // be the application's.
    if (!settings)
        if (UIDescription* description = context.wizard ? context.getDescription() : nullptr)
            if (FSkinNode* root = description->getRoot())
                settings = UCustomViewSettings::createFromNode(static_cast<FCustomSettingsNode*>(
                    root->findChild(name.c_str(), FCustomSettingsNode::kKind, true)));
    if (!settings) settings = UCustomViewSettings::createFromDescription(name.c_str());
    if (!settings) return nullptr;
    auto* view = new UCustomView(settings, context.controller, context.rect);
    settings->releaseRef();
    view->setMargins(node->getSpacingPosition().x, node->getSpacingPosition().y, node->getSpacingWidth(),
                     node->getSpacingHeight());
    return view;
}
const UIConstructionRecord customViewRow(FCustomViewNode::kKind, createCustomViewRow);

// The description makes settings by name through here.
const bool settingsMakerInstalled = []
{
    UGuiDescription::setCustomSettingsMaker([](const char8* name) -> CmObject*
                                            { return UCustomViewSettings::createFromDescription(name); });
    return true;
}();

FAttributes* storedSetup(const String& name)
{
    // The settings name is the section in the default pool, so settings without a name are neither
    // stored nor found. The result is borrowed: loadSetup reads it and does not release it.
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool || name.isEmpty()) return nullptr;
    CmObject* object = pool->getObject(name.text8(), UCustomViewSettings::kSetupKey, "FAttributes");
    return object ? static_cast<FAttributes*>(object) : nullptr;
}

FPresetList* presetListOf(const String& name)
{
    if (name.isEmpty()) return nullptr;
    // Only looks the list up. Opening a menu must not leave an empty preset list in the pool,
    // which getList would create.
    return FPresetPool::instance().findExistingList(name);
}

} // namespace

// ---------------------------------------------------------------------------
// UCustomSettingsItem

UCustomSettingsItem::UCustomSettingsItem(const char8* itemName, const char16* itemTitle,
                                         const char8* itemCondition, uint16 itemFlags)
    : name(itemName ? itemName : ""), title(itemTitle ? itemTitle : u""),
      condition(itemCondition ? itemCondition : ""), flags(itemFlags)
{
}

// ---------------------------------------------------------------------------
// UCustomViewSettings

UCustomViewSettings::UCustomViewSettings(const char8* settingsName, const char16* settingsTitle)
    : name(settingsName ? settingsName : ""), title(settingsTitle ? settingsTitle : u"")
{
}

// The view is not released here because the pointer to it is not counted: the view holds a
// reference to its settings, and one in return would keep both alive for ever.
UCustomViewSettings::~UCustomViewSettings()
{
    for (UCustomSettingsItem* item : items)
        item->releaseRef();
    for (UCustomSettingsItem* item : variants)
        item->releaseRef();
    if (controller) controller->release();
}

tresult UCustomViewSettings::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a reference of its own, as interface queries require. The cast
        // matters too, since the preset interface may lie at another address than the object
        // itself.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

UCustomViewSettings* UCustomViewSettings::createFromNode(FCustomSettingsNode* node)
{
    if (!node) return nullptr;
    const String settingsTitle = translated(node->getTitle());
    auto* settings = new UCustomViewSettings(node->getName().c_str(), settingsTitle.text16());
    settings->flags = static_cast<uint16>(node->getStyle());
    for (int32 i = 0; i < node->countChildren(); ++i)
    {
        FTagNode* child = node->getChild(i);
        // Children of other kinds are skipped, so they take no position among the items.
        if (!child || child->getKind() != FCustomItemNode::kKind) continue;
        auto* element = static_cast<FCustomItemNode*>(child);
        String itemTitle = element->getTitle();
        itemTitle.toWideString();
        auto* item = new UCustomSettingsItem(element->getName().c_str(), itemTitle.text16(),
                                             element->getCondition().c_str(),
                                             static_cast<uint16>(element->getStyle()));
        // Text without a leading number gives group 0.
        item->group = static_cast<uint16>(std::strtoul(element->getGroup().c_str(), nullptr, 10));
        item->alternative = String(element->getAlternative().c_str());
        // Variants go into a list of their own, so they never take part in ordering, hiding or a
        // stored setup's "Order" values.
        if (item->flags & UCustomSettingsItem::kVariant)
            settings->addVariant(item);
        else
            settings->addItem(item);
    }
    settings->descriptionFinished();
    return settings;
}

UCustomViewSettings* UCustomViewSettings::createFromDescription(const char8* settingsName)
{
    if (!settingsName || !*settingsName) return nullptr;
    UIDescription* description = wizard() ? wizard()->peekDescription() : nullptr;
    FSkinNode* root = description ? description->getRoot() : nullptr;
    FTagNode* node = root ? root->findChild(settingsName, FCustomSettingsNode::kKind, true) : nullptr;
    return createFromNode(static_cast<FCustomSettingsNode*>(node));
}

void UCustomViewSettings::addItem(UCustomSettingsItem* item)
{
    if (!item) return;
    // Records the position at which the item was added. Later reordering moves the pointers in the
    // list and leaves this number alone, so it is not the current position.
    item->index = static_cast<int16>(items.size());
    items.push_back(item);
}

void UCustomViewSettings::addVariant(UCustomSettingsItem* item)
{
    if (item) variants.push_back(item);
}

UCustomSettingsItem* UCustomViewSettings::getItem(int32 index) const
{
    return index >= 0 && index < countItems() ? items[size_t(index)] : nullptr;
}

UCustomSettingsItem* UCustomViewSettings::getVariant(int32 index) const
{
    return index >= 0 && index < countVariants() ? variants[size_t(index)] : nullptr;
}

// Items are searched before variants, so an item wins when both carry the name.
UCustomSettingsItem* UCustomViewSettings::findItem(const char8* itemName) const
{
    if (!itemName) return nullptr;
    for (UCustomSettingsItem* item : items)
        if (item->name == itemName) return item;
    for (UCustomSettingsItem* item : variants)
        if (item->name == itemName) return item;
    return nullptr;
}

void UCustomViewSettings::setView(UCustomView* newView, IController* newController,
                                  UViewLayouter* newLayouter)
{
    view = newView;
    layouter = newLayouter;
    // The new controller is referenced before the old one is released, so passing the same
    // controller again cannot destroy it in between. View and layouter are plain pointers; the
    // view clears them in its destructor.
    if (newController) newController->addRef();
    if (controller) controller->release();
    controller = newController;
}

bool UCustomViewSettings::isItemAvailable(UCustomSettingsItem* item)
{
    if (!item || item->condition.isEmpty()) return true;
    UIWizard* builder = wizard();
    // An item with a condition counts as unavailable when there is no wizard to evaluate it; an
    // item without one is available in any case.
    return builder && builder->evaluateCondition(item->condition.text8(), controller);
}

UView* UCustomViewSettings::createItemView(UCustomSettingsItem* item, IController* itemController)
{
    if (!item) return nullptr;
    UView* made = UGuiDescription::createView(item->name.text8(), itemController);
    // The alternative is tried only when the item's own name yields no view. If neither does, the
    // result is null and callers leave the item out.
    if (!made && !item->alternative.isEmpty())
        made = UGuiDescription::createView(item->alternative.text8(), itemController);
    return made;
}

// Hidden flags are applied at once, but the order only if the stored one fits completely. Items A,
// B, C with orders 1, 0, 2 fill the slots as B, A, C; A at position 0 wants 1, so sameOrder turns
// false and the list is rewritten. With orders 1, 1, 2 the second claim on slot 1 makes the setup
// invalid and the list stays A, B, C.
bool UCustomViewSettings::applySetup(FAttributes& attributes)
{
    std::vector<UCustomSettingsItem*> slots(items.size(), nullptr);
    bool valid = true, sameOrder = true;
    int32 position = 0;
    for (UCustomSettingsItem* item : items)
    {
        FAttributes* entry = attributes.getSubAttributes(item->name.text8());
        if (!entry)
        {
            // An item unknown to the setup, such as one added to the description later, keeps its
            // hidden flag and makes the stored order unusable.
            valid = false;
            continue;
        }
        int32 hidden = 0;
        entry->getInt("Hidden", hidden);
        // A fixed item is shown even if the setup marks it hidden.
        item->setHidden(hidden >= 1 && !item->isFixed());
        int32 order = 0;
        if (!entry->getInt("Order", order))
        {
            valid = false;
            ++position;
            continue;
        }
        // An order beyond the items (a stored setup is outside input) makes
        // the setup invalid, as a collision does.
        const int32 slot = std::max(0, order);
        if (slot >= static_cast<int32>(slots.size()) || slots[size_t(slot)])
            valid = false;
        else
            slots[size_t(slot)] = item;
        if (position != order)
        {
            sameOrder = false;
            // A fixed item may not change its place, so a setup that moves one loses its whole
            // order.
            if (item->isFixed()) valid = false;
        }
        ++position;
    }
    // When the setup is valid, each of the n items has claimed a different one of n slots, so no
    // slot is empty and clearing the list loses no item.
    if (valid && !sameOrder)
    {
        items.clear();
        for (UCustomSettingsItem* item : slots)
            if (item) items.push_back(item);
    }
    // Applying a setup brings back the item display. A caller that wants a variant has to set it
    // afterwards, as loadSetup does.
    variant = -1;
    return true;
}

bool UCustomViewSettings::storeSetup(FAttributes& attributes)
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto* entry = new FAttributes;
        // Written for hidden items only; applySetup starts from 0, so a missing "Hidden" reads as
        // visible.
        if (items[i]->isHidden()) entry->setInt("Hidden", 1);
        entry->setInt("Order", static_cast<int64>(i));
        attributes.setObject(items[i]->name.text8(), entry, 1);
    }
    return true;
}

void UCustomViewSettings::loadSetup()
{
    FAttributes* setup = storedSetup(name);
    if (!setup) return;
    applySetup(*setup);
    // Read after applySetup, which has just reset the variant to -1. Without a stored value that
    // -1 stands.
    int16 stored = -1;
    if (setup->getInt16("Variant", stored)) variant = stored;
}

void UCustomViewSettings::saveSetup()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool || name.isEmpty()) return;
    auto* setup = new FAttributes;
    storeSetup(*setup);
    // Added here and not in storeSetup, so that presets, which use storeSetup too, carry no
    // variant. Applying a preset therefore returns to the item display.
    setup->setInt("Variant", variant);
    pool->setObject(name.text8(), kSetupKey, setup);
}

FAttributes* UCustomViewSettings::createPresetData()
{
    auto* data = new FAttributes;
    storeSetup(*data);
    return data;
}

bool UCustomViewSettings::applyPresetData(CmObject* object)
{
    if (!object || !object->isA("FAttributes")) return false;
    // The order matters: the setup changes first, the view is rebuilt from it, and then dependents
    // are told. The setup dialog is such a dependent and refreshes its two lists on the call.
    applySetup(*static_cast<FAttributes*>(object));
    rebuild();
    changed(1);
    return true;
}

CmObject* UCustomViewSettings::createPresetObject(CmObject*)
{
    return createPresetData();
}

bool UCustomViewSettings::applyPresetObject(CmObject*, CmObject* presetObject)
{
    return applyPresetData(presetObject);
}

void UCustomViewSettings::resetView()
{
    if (!view) return;
    if (controller)
    {
        CmArray visible(0, 10);
        visible.ownership = 1;
        // The controller is told the names of the items not hidden, before the old views go, so it
        // still finds them in place when it handles the message.
        for (UCustomSettingsItem* item : items)
            if (!item->isHidden()) visible.add(new CmString(item->name));
        FMessage message("Reset State");
        message.setObject("Parent", view, 0);
        message.setObject("Visible Items", &visible, 0);
        controller->handleMessage(&message);
    }
    // A rebuild starts from nothing: the old item views go in every case.
    view->removeAllViews();
}

void UCustomViewSettings::buildItemViews()
{
    if (!view) return;
    // Suspended while views are added, so that the arrangement is done once at the end and not
    // after each addView.
    if (layouter) layouter->setSuspended(true);
    URect placed;
    bool any = false;
    for (UCustomSettingsItem* item : items)
    {
        if (item->isHidden() || !isItemAvailable(item)) continue;
        UView* itemView = createItemView(item, controller);
        if (!itemView) continue;
        URect frame(0, 0, itemView->getFrameRect().getWidth(), itemView->getFrameRect().getHeight());
        // Each view starts where the area placed so far ends. With widths 40 and 30 in a
        // horizontal view, the first covers 0 to 40 and the second 40 to 70; the joined area then
        // ends at 70, where a third would start. A vertical view uses the bottom edge in the same
        // way.
        if (any)
        {
            if (flags & kVertical)
                frame.offset(placed.left, placed.bottom);
            else
                frame.offset(placed.right, placed.top);
        }
        itemView->setFrameRect(frame, true);
        view->addView(itemView);
        if (any)
            placed.join(frame);
        else
            placed = frame;
        any = true;
    }
    if (layouter)
    {
        layouter->setSuspended(false);
        layouter->arrange(view);
    }
}

void UCustomViewSettings::rebuild()
{
    if (!view) return;
    // Holds the settings while controller and views are called, in case one of them drops the last
    // other reference. The inner block ends the update lock before this reference is given back.
    retain();
    {
        UWindowUpdateLock lock(static_cast<UView*>(view));
        resetView();
        // Settings made up of variants alone have no items to show, so they start with the first
        // variant.
        if (items.empty() && variant < 0) variant = 0;
        if (variant < 0)
            buildItemViews();
        else if (UCustomSettingsItem* shown = getVariant(variant))
        {
            if (UView* variantView = createItemView(shown, controller))
            {
                const URect& now = view->getFrameRect();
                const URect wanted(now.left, now.top, now.left + variantView->getFrameRect().getWidth(),
                                   now.top + variantView->getFrameRect().getHeight());
                // The view takes the size of the variant and keeps its top left corner. The change
                // goes through the parent where there is one, so that the parent's own layout can
                // respond; an equal size causes no call.
                if (Veltraxon::Rect(wanted) != Veltraxon::Rect(now))
                {
                    if (UView* parent = view->getParent())
                        parent->setChildFrame(view, wanted, false);
                    else
                        view->setFrameRect(wanted, false);
                }
                variantView->setFrameRect(URect(0, 0, wanted.getWidth(), wanted.getHeight()), false);
                view->addView(variantView);
                variantViewAdded(variantView);
            }
        }
        view->invalidate();
        if (flags & kSizeWindow)
            if (UWindow* window = view->getWindow())
            {
                // Child layout is switched off while the window fits itself to its content, so
                // that the resize does not rearrange the children just placed.
                window->setNoChildLayout(true);
                window->sizeToFit(0, 0);
                window->setNoChildLayout(false);
            }
    }
    releaseRef();
}

void UCustomViewSettings::setItemVisible(UCustomSettingsItem* item, bool visible)
{
    // Nothing happens when the item is already in the wanted state, which also saves a rebuild.
    if (!item || item->isHidden() == !visible) return;
    if (!visible)
    {
        int32 shown = 0;
        for (UCustomSettingsItem* each : items)
            shown += each->isHidden() ? 0 : 1;
        // The only visible item stays.
        if (shown <= 1) return;
    }
    item->setHidden(!visible);
    rebuild();
}

void UCustomViewSettings::showAll()
{
    for (UCustomSettingsItem* item : items)
        item->setHidden(false);
    rebuild();
}

// The tags given here are the ones executeMenuCommand decodes, so the two must change together.
// Items use their position plus 1, variants and presets a base plus their index. Fixed and
// unavailable items are left out, yet the tag still counts them: if the first of three items is
// fixed, the menu starts with tag 2.
UMenu* UCustomViewSettings::createMenu()
{
    auto* menu = new UMenu(kCustomizeView.getText(), UMenuItem::kFixedMnemonic);
    bool unchecked = false;
    for (size_t i = 0; i < items.size(); ++i)
    {
        UCustomSettingsItem* item = items[i];
        if (item->isFixed() || !isItemAvailable(item)) continue;
        UCommandMenuItem* entry = menu->addCommandItem(item->title.text16() ? item->title.text16() : u"",
                                                       static_cast<int32>(i) + 1, this);
        // While a variant is shown no item is checked, which also keeps "Show All" enabled as a
        // way back to the items.
        const bool checked = variant < 0 && !item->isHidden();
        if (entry && checked) entry->setChecked(true);
        unchecked = unchecked || !checked;
    }
    if (!items.empty())
    {
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        if (UCommandMenuItem* all = menu->addCommandItem(kShowAll.getText(), kShowAllTag, this))
            all->setEnabled(unchecked);
        menu->addCommandItem(kDefault.getText(), kDefaultTag, this);
    }
    if (!variants.empty())
    {
        if (menu->getItemCount() > 0) menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        for (size_t i = 0; i < variants.size(); ++i)
        {
            UCommandMenuItem* entry =
                menu->addCommandItem(variants[i]->title.text16() ? variants[i]->title.text16() : u"",
                                     kFirstVariantTag + int32(i), this);
            if (entry && variant == static_cast<int32>(i)) entry->setChecked(true);
        }
    }
    if (FPresetList* presets = presetListOf(name); presets && presets->count() > 0)
    {
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        // The tag range for presets is kMenuPresets long, so further presets are not offered in
        // the menu.
        const int32 shown = std::min(presets->count(), kMenuPresets);
        for (int32 i = 0; i < shown; ++i)
            menu->addCommandItem(presets->getName(i) ? presets->getName(i) : u"", kFirstPresetTag + i, this);
    }
    UIDescription* description = wizard() ? wizard()->peekDescription() : nullptr;
    // "Setup..." appears only if the description contains the dialog's template, since the dialog
    // could not be built without it.
    if (description && description->findTemplate(kSetupTemplate))
    {
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        menu->addCommandItem(kSetup.getText(), kSetupTag, this);
    }
    return menu;
}

void UCustomViewSettings::executeMenuCommand(int32 tag)
{
    // The command may rebuild the view or run a dialog, so the settings hold themselves until it
    // is finished.
    retain();
    if (tag == kShowAllTag)
    {
        variant = -1;
        showAll();
    }
    else if (tag >= 1 && tag <= 1000)
    {
        variant = -1;
        if (UCustomSettingsItem* item = getItem(tag - 1)) setItemVisible(item, item->isHidden());
    }
    else if (tag == kDefaultTag)
    {
        // The defaults come from a second settings object, freshly made from the description,
        // whose order and hidden flags are copied over as if they were a preset. If the
        // description has no such settings, nothing changes.
        if (UCustomViewSettings* fresh = createFromDescription(name.text8()))
        {
            FAttributes setup;
            fresh->storeSetup(setup);
            applyPresetData(&setup);
            fresh->releaseRef();
        }
    }
    else if (tag >= kFirstVariantTag && tag < kDefaultTag)
    {
        // A tag without a matching variant leaves the current choice in place; the view is rebuilt
        // either way.
        if (getVariant(tag - kFirstVariantTag)) variant = static_cast<int16>(tag - kFirstVariantTag);
        rebuild();
    }
    else if (tag >= kFirstPresetTag && tag < kFirstPresetTag + kMenuPresets)
    {
        if (FPresetList* presets = presetListOf(name))
            if (CmObject* object = presets->getObject(tag - kFirstPresetTag)) applyPresetData(object);
    }
    else if (tag == kSetupTag)
    {
        auto* dialog = new UCustomSettingsDlgController(kSetupTemplate, this);
        dialog->runDialog(0x2000, kSetup.getText());
        dialog->releaseRef();
    }
    releaseRef();
}

bool UCustomViewSettings::popupMenu(const Veltraxon::Point& where)
{
    if (!view || !controller) return false;
    // The view holds a reference to these settings, so keeping it alive through the menu and the
    // command keeps both.
    view->retain();
    UMenu* menu = createMenu();
    int32 tag = 0;
    UMenuItem* chosen = nullptr;
    const int32 index = menu->popup(UPoint(where.x, where.y), -1, &tag, UMenu::kNoInitialTag, &chosen);
    menu->releaseRef();
    // A negative index means that nothing was picked, and the tag is then not used.
    if (index >= 0) executeMenuCommand(tag);
    view->releaseRef();
    return true;
}

bool UCustomViewSettings::notify(FMessage& message)
{
    // Picks from the window's context menu, where the menu is a submenu.
    if (message.isMessage("MenuSelect"))
    {
        executeMenuCommand(static_cast<int32>(message.getInt("Tag")));
        return true;
    }
    return false;
}

// Each item goes directly before the target, so the group keeps its order. In A, B, C, D with
// target B, moving C and D gives A, C, B, D and then A, C, D, B.
void UCustomViewSettings::moveItemsBefore(UCustomSettingsItem* target,
                                          const std::vector<UCustomSettingsItem*>& moved)
{
    for (UCustomSettingsItem* item : moved)
    {
        // The target itself must stay in the list: once erased, it could no longer be found as the
        // place to insert.
        if (item == target) continue;
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        auto at = std::find(items.begin(), items.end(), target);
        items.insert(at, item);
    }
}

void UCustomViewSettings::moveItemsAfter(UCustomSettingsItem* target,
                                         const std::vector<UCustomSettingsItem*>& moved)
{
    UCustomSettingsItem* anchor = target;
    for (UCustomSettingsItem* item : moved)
    {
        if (item == target) continue;
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        auto at = std::find(items.begin(), items.end(), anchor);
        items.insert(at == items.end() ? at : at + 1, item);
        // The next item goes after this one and not after the target, which would reverse the
        // group. In A, B, C, D with target C, moving A and B gives B, C, A, D and then C, A, B, D.
        anchor = item;
    }
}

// ---------------------------------------------------------------------------
// UCustomView

UCustomView::UCustomView(UCustomViewSettings* given, IController* controller, const URect& frame)
    : UView(frame), UViewLayouter(0), settings(given)
{
    if (!settings) return;
    settings->retain();
    setStyle((settings->getFlags() & UCustomViewSettings::kVertical) ? 0x102 : 0x101);
    // The view serves as its own layouter. Settings know one view at a time, so this call replaces
    // a view set before.
    settings->setView(this, controller, this);
    setFlag(UWindow::kTakesRightClick, !(settings->getFlags() & UCustomViewSettings::kExtended));
    // Nothing is built yet; the stored setup is loaded and the items are made when the view is
    // attached.
    state |= kSetupPending;
}

UCustomView::~UCustomView()
{
    if (!settings) return;
    // Saved while the settings are still connected, then the back pointers are cleared, because
    // the settings can live on through other references.
    settings->saveSetup();
    settings->setView(nullptr, nullptr, nullptr);
    settings->releaseRef();
}

bool UCustomView::attached(UView* parentView)
{
    const bool answer = UView::attached(parentView);
    if (settings && (state & kSetupPending))
    {
        // Cleared before the work starts, so that being attached again, here or to another parent,
        // does not load the stored setup over later changes.
        state &= ~kSetupPending;
        settings->loadSetup();
        settings->rebuild();
    }
    return answer;
}

bool UCustomView::setChildFrame(UView* child, const Veltraxon::Rect& childFrame, bool redraw)
{
    if (!UView::setChildFrame(child, childFrame, redraw)) return false;
    // A child that changes its frame makes the others move up or give way, so the whole row is
    // arranged again.
    arrange(this);
    return true;
}

bool UCustomView::onMouseDown(const Veltraxon::Point& where)
{
    UController& controller = UController::instance();
    const int32 modifiers = controller.getModifiers();
    const bool optionCommand = (modifiers & UController::kOption) && (modifiers & UController::kCommand);
    if (!settings || (settings->getFlags() & UCustomViewSettings::kExtended) ||
        controller.getClickButtons() != 4 || optionCommand)
        return UView::onMouseDown(where);
    // A view under the pointer that takes such clicks itself gets the first chance; the menu opens
    // only if the click is not used there.
    UView* under = findViewAt(where, true);
    if (under && under != this && (under->getFlags() & UWindow::kTakesRightClick) &&
        UView::onMouseDown(where))
        return true;
    CmArray nested(0, 10);
    // A custom view nested in this one answers for its own area. The point is turned into global
    // coordinates once and from there into those of each nested view; the first that contains it
    // shows its menu.
    findViewsOfClass("UCustomView", nested, true);
    Veltraxon::Point global = where;
    localToGlobal(global);
    for (int32 i = 0; i < nested.count(); ++i)
    {
        auto* inner = static_cast<UCustomView*>(nested.at(i));
        Veltraxon::Point local = global;
        inner->globalToLocal(local);
        if (inner->getSettings() &&
            Veltraxon::Rect(0, 0, inner->getWidth(), inner->getHeight()).pointInside(local))
        {
            inner->getSettings()->popupMenu(global);
            return true;
        }
    }
    settings->popupMenu(global);
    return true;
}

bool UCustomView::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        const uint16 bits = settings ? settings->getFlags() : 0;
        CmObject* menu = message.getObject("Menu");
        // Extended settings have no menu on a click of their own; theirs is added to the menu that
        // the window is collecting, and picks come back through the settings' "MenuSelect"
        // message.
        if ((bits & UCustomViewSettings::kExtended) && !(bits & UCustomViewSettings::kNoMenu) && menu &&
            menu->isA("UMenu"))
        {
            UMenu* own = settings->createMenu();
            static_cast<UMenu*>(menu)->addItem(own);
            // Added, not handled: the parents add theirs.
            return GCommandManager::answer(message, 2);
        }
        return false;
    }
    if (message.isMessage("UExpandViewAware")) return true;
    return false;
}

// ---------------------------------------------------------------------------
// UCustomItemsDef

UCustomItemsDef::UCustomItemsDef(UCustomViewSettings* given, bool hidden)
    : settings(given), showHidden(hidden)
{
}

// Rows count only the items this list shows. With A fixed, B hidden, C and D visible, row 0 of the
// visible list is C and row 1 is D, while row 0 of the hidden list is B. A change of a hidden flag
// therefore shifts the rows at once.
UCustomSettingsItem* UCustomItemsDef::itemAt(int32 row) const
{
    if (!settings || row < 0) return nullptr;
    int32 at = 0;
    for (int32 i = 0; i < settings->countItems(); ++i)
    {
        UCustomSettingsItem* item = settings->getItem(i);
        if (item->isFixed() || !settings->isItemAvailable(item) || item->isHidden() != showHidden) continue;
        if (at++ == row) return item;
    }
    return nullptr;
}

int32 UCustomItemsDef::countRows() const
{
    int32 rows = 0;
    // Relies on itemAt returning null for the first row past the end.
    while (itemAt(rows))
        ++rows;
    return rows;
}

void UCustomItemsDef::refresh(bool redraw)
{
    UMatrixView* list = getView();
    if (!list) return;
    const int32 rows = countRows();
    // The view is touched only where needed: a new row count is set, and with an equal count the
    // content is redrawn only on request.
    if (list->getRowCount() != rows)
        list->setRowCount(rows);
    else if (redraw)
        list->invalidate();
}

bool UCustomItemsDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    UCustomSettingsItem* item = column == 0 ? itemAt(row) : nullptr;
    if (!item) return false;
    port.setFont(UScheme::getDefault()->getFont(UScheme::kListFont));
    URect r = rect;
    r.left += 3;
    port.drawString(item->title.text16(), r, UDrawDevice::kAlignLeft, 0);
    return true;
}

// ---------------------------------------------------------------------------
// UCustomSettingsDlgController

UCustomSettingsDlgController::UCustomSettingsDlgController(const char8* templateName,
                                                           UCustomViewSettings* given)
    : UDialogController(templateName), settings(given)
{
    const std::pair<int32, const char8*> buttons[] = {
        {kShowItems, "showItems"}, {kHideItems, "hideItems"}, {kMoveUp, "moveUp"}, {kMoveDown, "moveDown"}};
    for (const auto& [tag, valueName] : buttons)
    {
        auto* value = new UValue;
        // The description's buttons find these values by name, and update() tells them apart by
        // tag.
        getValues().addValue(value, nullptr, tag, valueName);
        value->setFormatter(this, tag, false);
    }
    if (settings)
    {
        settings->retain();
        // Makes the dialog hear of changes that come from elsewhere, such as an applied preset.
        // The destructor has to undo it, because the settings can outlive the dialog.
        settings->addDependent(this);
    }
}

UCustomSettingsDlgController::~UCustomSettingsDlgController()
{
    if (presetController) presetController->releaseRef();
    if (settings)
    {
        settings->removeDependent(this);
        settings->releaseRef();
    }
}

UView* UCustomSettingsDlgController::createView(const char8* viewName, FViewNode* node)
{
    if (!viewName || !node) return nullptr;
    const std::string which(viewName);
    if (which != "visibleItems" && which != "hiddenItems") return nullptr;
    const bool hidden = which == "hiddenItems";
    auto* definition = new UCustomItemsDef(settings, hidden);
    // Several rows at once: the buttons act on the whole selection.
    auto* list = new UMatrixView(node->getRect(), 0x200012, definition, nullptr, -1, 0);
    list->setRowHeight(16);
    (hidden ? hiddenDef : visibleDef) = definition;
    (hidden ? hiddenList : visibleList) = list;
    // The row count can be set only now that the list exists; refresh does nothing for a
    // definition without a view.
    definition->refresh(false);
    return list;
}

CmObject* UCustomSettingsDlgController::queryValue(const char8* valueName)
{
    if (!valueName || std::string(valueName) != "Preset" || !settings || settings->getName().isEmpty())
        return nullptr;
    if (!presetController)
    {
        // Made on the first request and reused until the destructor releases it. Unlike the menu,
        // the dialog creates the preset list if it is missing, so that there is somewhere to store
        // a first preset.
        FPresetList* list = FPresetPool::instance().getList(settings->getName(), false);
        auto* value = new UPresetListValue(settings, list, settings);
        presetController = new UPresetController(value);
    }
    return presetController;
}

void UCustomSettingsDlgController::toggleSelected(bool fromHidden)
{
    UMatrixView* list = fromHidden ? hiddenList : visibleList;
    UCustomItemsDef* definition = fromHidden ? hiddenDef : visibleDef;
    if (!list || !definition) return;
    // The items are collected before any flag changes, because itemAt counts by those flags. With
    // rows C and D selected, hiding C at once would make D row 0, and row 1 would no longer find
    // it.
    std::vector<UCustomSettingsItem*> chosen;
    for (int32 row = 0; row < list->getRowCount(); ++row)
        if (list->isRowSelected(row))
            if (UCustomSettingsItem* item = definition->itemAt(row); item && !item->isFixed())
                chosen.push_back(item);
    for (UCustomSettingsItem* item : chosen)
        item->setHidden(!item->isHidden());
    if (chosen.empty()) return;
    // The selection belongs to row numbers, which now stand for other items.
    list->deselectAll();
    if (visibleDef) visibleDef->refresh(false);
    if (hiddenDef) hiddenDef->refresh(false);
    // A change to the items ends the display of a variant, so that the result of the buttons can
    // be seen.
    settings->setVariantIndex(-1);
    settings->rebuild();
}

void UCustomSettingsDlgController::moveSelected(bool up)
{
    if (!visibleList || !visibleDef) return;
    const int32 first = visibleList->firstSelectedRow();
    const int32 last = visibleList->lastSelectedRow();
    if (first < 0) return;
    // The neighbouring visible row is the anchor. At either end there is none, itemAt returns null
    // and nothing moves. With visible rows A, B, C and the last two selected, moving up takes A as
    // anchor and gives B, C, A.
    UCustomSettingsItem* anchor = visibleDef->itemAt(up ? first - 1 : last + 1);
    if (!anchor) return;
    std::vector<UCustomSettingsItem*> moved;
    for (int32 row = first; row <= last; ++row)
        if (visibleList->isRowSelected(row))
            if (UCustomSettingsItem* item = visibleDef->itemAt(row); item && !item->isFixed())
                moved.push_back(item);
    if (up)
        settings->moveItemsBefore(anchor, moved);
    else
        settings->moveItemsAfter(anchor, moved);
    {
        UWindowUpdateLock lock(static_cast<UView*>(visibleList));
        visibleList->deselectAll();
        // The moved items are looked up again by identity, since their row numbers have changed,
        // so a second press moves the same group on.
        for (int32 row = 0; row < visibleDef->countRows(); ++row)
            if (std::find(moved.begin(), moved.end(), visibleDef->itemAt(row)) != moved.end())
                visibleList->selectRow(row);
    }
    visibleList->invalidate();
    settings->setVariantIndex(-1);
    settings->rebuild();
}

void UCustomSettingsDlgController::update(CmObject* sender, int32 message)
{
    // Settings report their changes through here, and both lists follow because an item may have
    // passed from one to the other.
    if (sender && sender == settings)
    {
        if (visibleDef) visibleDef->refresh(true);
        if (hiddenDef) hiddenDef->refresh(true);
        return;
    }
    if (sender && sender->isA("UValue") && message == UValue::kChanged)
    {
        auto* value = static_cast<UValue*>(sender);
        // A button counts as pressed when its value reaches the maximum; the change back to a
        // lower value is left to the base class. The check of the owner keeps out values of other
        // controllers that happen to use the same tags.
        if (value->getOwner() == this && value->getValue() >= value->getMax()) switch (value->getTag())
            {
            case kShowItems:
                toggleSelected(true);
                return;
            case kHideItems:
                toggleSelected(false);
                return;
            case kMoveUp:
                moveSelected(true);
                return;
            case kMoveDown:
                moveSelected(false);
                return;
            default:
                break;
            }
    }
    UDialogController::update(sender, message);
}
