/*
 * Routes button edits, menu actions and double clicks to the store, remove and rename commands of
 * one preset list value. The controller and the preset view each own plain values that serve as
 * buttons: a non-zero edit arrives in update() and becomes a command, while the hook gets the same
 * commands through performAction(). The option menu works on the preset value directly and builds
 * a nested pop-up when the list has sub-lists. The preset view keeps no pointer to the preset
 * value and asks its option menu for it at each edit.
 */
#include "gui/presets/upresetcontroller.h"

#include "base/strings/utranslator.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/upen.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetpool.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uframe.h"

#include <cstring>

using Veltraxon::Point;

namespace
{

// Looked up at each use, so that a text follows the translations loaded (a
// static translated string keeps its first answer for the run).
struct ControllerLiveText
{
    const char16* key;
    const char16* getText() const { return UTranslator::global()->translate(key); }
};

const ControllerLiveText strStorePreset{u"Store Preset"};
const ControllerLiveText strRemovePreset{u"Remove Preset"};
const ControllerLiveText strRenamePreset{u"Rename Preset"};
const ControllerLiveText strPresets{u"Presets"};
const ControllerLiveText strStoreTitle{u"Store"};
const ControllerLiveText strRemoveTitle{u"Remove"};

constexpr const char8* kPresetControl = "preset control";

} // namespace

// ---------------------------------------------------------------------------
// UPresetController

UPresetController::UPresetController(UPresetListValue* presetValue) : presetValue(presetValue) {}

UPresetController::~UPresetController()
{
    for (UValue* value : {storeValue, removeValue, renameValue})
        if (value)
        {
            // The controller link is cut before the release, because views may still hold the
            // value and edit it after this object is gone.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    if (presetValue) presetValue->releaseRef();
}

UValue* UPresetController::commandValue(UValue*& slot)
{
    if (!slot)
    {
        // Made once and then reused, so all views that ask for one command share one value. The
        // creating reference stays with the controller, and the caller gets the pointer without an
        // added one.
        slot = new UValue;
        slot->setController(this, 0, false);
    }
    return slot;
}

UValue* UPresetController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "preset list") == 0) return presetValue;
    if (std::strcmp(name, "store preset") == 0) return commandValue(storeValue);
    if (std::strcmp(name, "remove preset") == 0) return commandValue(removeValue);
    if (std::strcmp(name, "rename preset") == 0) return commandValue(renameValue);
    return nullptr;
}

void UPresetController::update(CmObject* sender, int32 code)
{
    (void)code;
    // The null test on the sender also protects the comparisons below: a command value not yet
    // requested is null and would otherwise match a null sender.
    if (!sender || !presetValue) return;
    // Commands are told apart by pointer, as all three values have tag 0. An edit back to zero
    // runs nothing.
    if (sender == storeValue && storeValue->getValue() != 0)
        presetValue->storePreset(nullptr);
    else if (sender == removeValue && removeValue->getValue() != 0)
        presetValue->removePreset();
    else if (sender == renameValue && renameValue->getValue() != 0)
        presetValue->renamePreset();
}

UView* UPresetController::createView(const char8* name, FViewNode* node)
{
    if (!node || !name || std::strcmp(name, kPresetControl) != 0) return nullptr;
    int32 style = 1;
    // Properties take precedence: if the node has any, its own control style is not read. With
    // only "hidefirst" set, the style becomes 1 | 0x800000 = 0x800001.
    if (node->countProperties(nullptr) > 0)
    {
        if (node->getBoolAttribute("invisible", false)) style |= UPresetOptionMenu::kInvisible;
        if (node->getBoolAttribute("hidefirst", false)) style |= UPresetOptionMenu::kHideFirst;
    }
    else if (node->getKind() == FViewNode::kControl)
    {
        int32 parsed = 0;
        // The node's style replaces the default 1 entirely, and the default stays if getStyle()
        // fails. The constructor adds kMenuBelow in either case.
        if (static_cast<FControlNode*>(node)->getStyle(parsed)) style = parsed;
    }
    return new UPresetOptionMenu(node->getRect(), presetValue, style);
}

// ---------------------------------------------------------------------------
// UPresetControllerHook

tresult UPresetControllerHook::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetValueHook::iid))
    {
        // The caller receives a reference of its own and must release it, as the preset list value
        // does after each use of a hook.
        addRef();
        *obj = static_cast<Veltraxon::IPresetValueHook*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

const char16* UPresetControllerHook::getActionTitle(int32 index)
{
    // The order of titles must match the indices in performAction(), and their number
    // getActionCount().
    switch (index)
    {
    case 0:
        return strStorePreset.getText();
    case 1:
        return strRemovePreset.getText();
    case 2:
        return strRenamePreset.getText();
    default:
        return nullptr;
    }
}

bool UPresetControllerHook::performAction(int32 index, CmObject*, Veltraxon::IPresetStorage*)
{
    // The target and storage passed in are ignored, because the hook acts on the value it was made
    // for. The result true says that there was a value, not that the command succeeded.
    if (!value) return false;
    if (index == 0)
        value->storePreset(nullptr);
    else if (index == 1)
        value->removePreset();
    else if (index == 2)
        value->renamePreset();
    return true;
}

// ---------------------------------------------------------------------------
// UPresetOptionMenu

UPresetOptionMenu::UPresetOptionMenu(const URect& rect, UValue* value, int32 style)
    : UOptionMenu(rect, value, style | kMenuBelow, u"")
{
}

bool UPresetOptionMenu::onMouseDown(const Point& where)
{
    UValue* bound = getValue();
    if (!bound || !bound->isA("UPresetListValue")) return UOptionMenu::onMouseDown(where);
    auto* value = static_cast<UPresetListValue*>(bound);
    // The point is relative to this view, and the right and bottom edges lie outside: at width 88,
    // x = 87 is inside and 88 is not.
    const bool inside = where.x >= 0 && where.y >= 0 && where.x < getWidth() && where.y < getHeight();
    if (inside && value->isPresetModifiable() && UPlatformController::isDoubleClick())
    {
        // The click counts as handled even when the user cancels the renaming, so no menu opens
        // after it.
        value->renamePreset();
        return true;
    }
    FPresetList* list = value->getList();
    if (list && list->subListCount() > 0)
    {
        // The preset value is the target of the menu items, so a choice reaches it as a
        // "MenuSelect" message and the result of popup() is not needed here. The current index
        // marks the checked item.
        UMenu* menu = UPresetListValue::createMenu(list, value->getValue(), value, nullptr, false);
        Point corner(0, (style & kMenuBelow) ? getHeight() : 0);
        localToGlobal(corner);
        menu->popup(UPoint(corner.x, corner.y), -1);
        menu->releaseRef();
        return true;
    }
    return UOptionMenu::onMouseDown(where);
}

// ---------------------------------------------------------------------------
// UPresetView

int32 UPresetView::preferredWidth(bool horizontal)
{
    // Static, since the constructors need the size for the base class before the object exists.
    // With metric 0 at 10 the width is 288, while build() places its last button from 196 to 274.
    return horizontal ? 4 * UScheme::getDefault()->getMetric(0) + 248 : 100;
}

int32 UPresetView::preferredHeight(bool horizontal)
{
    const UScheme* scheme = UScheme::getDefault();
    const int32 m0 = scheme->getMetric(0);
    const int32 m1 = scheme->getMetric(1);
    const int32 m3 = scheme->getMetric(3);
    return horizontal ? m1 + m0 + 20 : m3 + 2 * m1 + m0 + 34;
}

UPresetView::UPresetView(const URect& rect, UPresetListValue* value, bool horizontal)
    : UView(URect(rect.left, rect.top, rect.left + preferredWidth(horizontal),
                  rect.top + preferredHeight(horizontal)))
{
    // Keeps the value alive while build() runs. Afterwards the view relies on the option menu's
    // hold on it.
    if (value) value->retain();
    build(value, horizontal);
    if (value) value->releaseRef();
}

UPresetView::UPresetView(const URect& rect, CmObject* target, const char8* listName, bool horizontal)
    : UView(URect(rect.left, rect.top, rect.left + preferredWidth(horizontal),
                  rect.top + preferredHeight(horizontal)))
{
    // With kCreate the pool makes the list if it has none of that name.
    FPresetList* list = FPresetPool::instance().findList(listName, FPresetPool::kCreate);
    auto* value = new UPresetListValue(target, list, UPresetListValue::kObjectMode);
    build(value, horizontal);
    value->releaseRef();
}

UPresetView::~UPresetView()
{
    for (UValue*& value : buttonValues)
        if (value)
        {
            // The buttons are destroyed later, with the base class, so their values must no longer
            // point to this view.
            value->setController(nullptr, 0, false);
            value->releaseRef();
            value = nullptr;
        }
}

void UPresetView::build(UPresetListValue* value, bool horizontal)
{
    UScheme* scheme = UScheme::getDefault();
    const int32 m0 = scheme->getMetric(0);
    const int32 m1 = scheme->getMetric(1);
    const int32 m3 = scheme->getMetric(3);
    auto* frame = new UFrame(URect(0, 0, getWidth(), getHeight()), 3, strPresets.getText());
    frame->setBackgroundBrush(UBrush(1));
    addView(frame);

    URect menuRect;
    URect first;
    URect second;
    if (horizontal)
    {
        menuRect = URect(m0, 0, m0 + 88, m1);
        first = URect(menuRect.right + m0, 0, menuRect.right + m0 + 78, m1);
        second = URect(first.right + m0, 0, first.right + m0 + 78, m1);
    }
    else
    {
        // The column is stacked from the bottom up, which leaves the spare height at the top. With
        // metrics 0, 1 and 3 at 10, 20 and 25 the height is 109: the second button spans 79 to 99,
        // the first 49 to 69 and the menu 14 to 39.
        URect inner(0, 0, frame->getWidth(), frame->getHeight());
        inner.inset(m0);
        second = URect(inner.left, inner.bottom - m1, inner.right, inner.bottom);
        first = URect(inner.left, second.top - m0 - m1, inner.right, second.top - m0);
        menuRect = URect(inner.left, first.top - m0 - m3, inner.right, first.top - m0);
    }
    optionMenu = new UPresetOptionMenu(menuRect, value, 0x10020);
    frame->addView(optionMenu);

    const int32 tags[2] = {kStoreTag, kRemoveTag};
    const char16* titles[2] = {strStoreTitle.getText(), strRemoveTitle.getText()};
    const URect rects[2] = {first, second};
    UView* buttons[2] = {nullptr, nullptr};
    for (int32 b = 0; b < 2; ++b)
    {
        buttonValues[b] = new UValue;
        buttonValues[b]->setController(this, tags[b], false);
        buttons[b] = scheme->createControl(UScheme::kTextButton, rects[b], titles[b], 0, buttonValues[b]);
        // The scheme may return no control. The value then exists without a button, and the
        // matching getter returns null.
        if (buttons[b]) frame->addView(buttons[b]);
    }
    storeButton = buttons[0];
    removeButton = buttons[1];
}

void UPresetView::update(CmObject* sender, int32 code)
{
    (void)code;
    if (!sender || !sender->isA("UValue") || !optionMenu) return;
    auto* value = static_cast<UValue*>(sender);
    // Read anew at each edit, so the buttons follow whatever value the option menu has at that
    // moment.
    UValue* bound = optionMenu->getValue();
    if (value->getValue() == 0 || !bound || !bound->isA("UPresetListValue")) return;
    auto* presets = static_cast<UPresetListValue*>(bound);
    if (value->getTag() == kStoreTag)
        presets->storePreset(nullptr);
    else if (value->getTag() == kRemoveTag)
        presets->removePreset();
}
