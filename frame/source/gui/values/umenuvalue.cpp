#include "gui/values/umenuvalue.h"

#include "gui/menus/umenu.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"

#include <limits>
#include <new>

QUIVRA_DEFINE_IID(Veltraxon::IMenuPopupSelector, "F8F2E25EA68D4694A311312145F8D359");
QUIVRA_DEFINE_IID(Veltraxon::IOptionMenu, "26288B259C3943DA9C4CA12DB682160E");

namespace
{

constexpr const char16* kNoItemText = u" - ";

// Walks the leaf items depth-first; `visit(item, position)` answers false to stop.
template <typename Visit>
bool walkLeaves(const UMenu* menu, int32& position, Visit&& visit)
{
    if (!menu) return true;
    for (int32 index = 0; index < menu->getItemCount(); ++index)
    {
        UCommandMenuItem* item = menu->getItem(index);
        if (!item) continue;
        if (UMenu* sub = item->getSubMenu())
        {
            if (!walkLeaves(sub, position, visit)) return false;
            continue;
        }
        if (!visit(item, position)) return false;
        ++position;
    }
    return true;
}

// The menu value as a host class: a new value with an empty menu of its own
// in index mode; the caller receives the value face's only reference.
constexpr Veltraxon::FUID kMenuValueClassId = Veltraxon::FUID::fromHex("712A8053D7334FEEB1A35CBDC17D0532");

Veltraxon::FUnknown* newMenuValue()
{
    auto* value = new (std::nothrow) UMenuValue(nullptr, false);
    if (!value) return nullptr;
    Veltraxon::FUnknown* face = UValue::toInterface(value);
    value->releaseRef();
    return face;
}

const bool menuValueRegistered =
    (FHostClasses::addRegistrar([] { FHostClasses::registerClass(kMenuValueClassId, &newMenuValue); }), true);

} // namespace

UMenuValue::UMenuValue(UMenu* givenMenu, bool tags)
    : UIntValue(0, 1), menu(givenMenu ? givenMenu : new UMenu), useTags(tags)
{
    // Choices keep the letters their titles give; submenus inherit it.
    menu->setFlag(UMenuItem::kFixedMnemonic, true);
    updateRange();
}

UMenuValue::UMenuValue(const UMenuValue& other)
    : UIntValue(other), Veltraxon::IOptionMenu(), menu(other.menu), useTags(other.useTags)
{
    menu->retain();
}

UMenuValue::~UMenuValue()
{
    menu->releaseRef();
}

Veltraxon::tresult UMenuValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IOptionMenu::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IOptionMenu*>(this);
        return Veltraxon::kResultOk;
    }
    return UIntValue::queryInterface(queried, obj);
}

int32 UMenuValue::bound(int32 number) const
{
    return useTags ? number : UIntValue::bound(number);
}

// Items ---------------------------------------------------------------------------

int32 UMenuValue::countLeaves() const
{
    int32 position = 0;
    walkLeaves(menu, position, [](UCommandMenuItem*, int32) { return true; });
    return position;
}

UCommandMenuItem* UMenuValue::leafAt(int32 wanted) const
{
    if (wanted < 0) return nullptr;
    UCommandMenuItem* found = nullptr;
    int32 position = 0;
    walkLeaves(menu, position,
               [&](UCommandMenuItem* item, int32 at)
               {
                   if (at != wanted) return true;
                   found = item;
                   return false;
               });
    return found;
}

UCommandMenuItem* UMenuValue::findLeaf(int32 tag, int32* foundPosition) const
{
    UCommandMenuItem* found = nullptr;
    int32 position = 0;
    walkLeaves(menu, position,
               [&](UCommandMenuItem* item, int32 at)
               {
                   if (item->isSeparator() || item->getTag() != tag) return true;
                   found = item;
                   if (foundPosition) *foundPosition = at;
                   return false;
               });
    return found;
}

UCommandMenuItem* UMenuValue::itemOfValue(int32 number) const
{
    UCommandMenuItem* item = useTags ? findLeaf(number) : leafAt(number);
    return item && !item->isSeparator() ? item : nullptr;
}

// Range -----------------------------------------------------------------------------

void UMenuValue::updateRange()
{
    if (!useTags)
    {
        setMin(0);
        setMax(countLeaves() - 1);
        return;
    }
    int32 low = std::numeric_limits<int32>::max();
    int32 high = std::numeric_limits<int32>::min();
    int32 position = 0;
    walkLeaves(menu, position,
               [&](UCommandMenuItem* item, int32)
               {
                   if (item->getTag() < low) low = item->getTag();
                   if (item->getTag() > high) high = item->getTag();
                   return true;
               });
    if (position == 0) low = high = 0;
    setMin(low);
    setMax(high);
}

void UMenuValue::menuChanged()
{
    const int32 count = countLeaves();
    if (!useTags)
    {
        setRange(0, count > 0 ? count - 1 : 0);
        return;
    }
    bool found = false;
    int32 low = 0, high = 0;
    int32 position = 0;
    walkLeaves(menu, position,
               [&](UCommandMenuItem* item, int32)
               {
                   if (item->isSeparator()) return true;
                   if (!found || item->getTag() < low) low = item->getTag();
                   if (!found || item->getTag() > high) high = item->getTag();
                   found = true;
                   return true;
               });
    if (found)
        setRange(low, high);
    else
        setRange(std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max());
}

// Stepping --------------------------------------------------------------------------

namespace
{

void step(UMenuValue& value, int32 direction)
{
    int32 position = 0;
    if (value.usesTags())
    {
        if (!value.findLeaf(value.getValue(), &position)) return;
    }
    else
        position = value.getValue();
    for (position += direction;; position += direction)
    {
        UCommandMenuItem* item = value.leafAt(position);
        if (!item) return;
        if (item->isSeparator()) continue;
        value.editValue(value.usesTags() ? item->getTag() : position);
        return;
    }
}

} // namespace

void UMenuValue::decrement()
{
    step(*this, -1);
}

void UMenuValue::increment()
{
    step(*this, +1);
}

// Texts ------------------------------------------------------------------------------

void UMenuValue::getText(Veltraxon::String& out) const
{
    getTextOfValue(getValue(), out);
}

void UMenuValue::getTextOfValue(int32 number, Veltraxon::String& out) const
{
    if (UCommandMenuItem* item = itemOfValue(number))
        out.assign(item->getTitle());
    else
        out.assign(kNoItemText);
}

// Menus -------------------------------------------------------------------------------

void UMenuValue::clearMenu()
{
    menu->removeAll();
    menuChanged();
}

void UMenuValue::setMenu(UMenu* newMenu)
{
    if (newMenu != menu)
    {
        menu->releaseRef();
        menu = newMenu ? newMenu : new UMenu;
    }
    menuChanged();
}
