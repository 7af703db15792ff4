#pragma once
// An integer value over the items of a menu, standing in until the value layer
// exists. The number is an item's tag when the value uses tags, else an item's
// position; its range follows the items whenever the menu changes. The display
// text is the title of the item the number names. Values that build their menu
// only while it is shown (port choices) override the menu and text operations.
//
// IMenuPopupSelector is what a value offers when it opens a popup of its own
// instead of the plain menu.

#include "base/values/uvalue.h"
#include "gui/graphics/urect.h"

class UCommandMenuItem;
class UMenu;

namespace Veltraxon
{

class IMenuPopupSelector : public FUnknown
{
public:
    // Opens the popup at a screen point; true when the user chose.
    virtual bool popup(UPoint where) = 0;

    static const FUID iid;

protected:
    ~IMenuPopupSelector() = default;
};

} // namespace Veltraxon

class UMenuValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(UMenuValue, UIntValue)

    // Takes over `menu` (may be null) when `owns`.
    explicit UMenuValue(UMenu* menu = nullptr, bool owns = true);
    // A copy of the menu of its own.
    UMenuValue(const UMenuValue& other);
    ~UMenuValue() override;

    // Replaces the menu (the old one is released when owned) and refreshes the range.
    void setMenu(UMenu* newMenu);
    UMenu* getMenu() const { return menu; }
    void setUsesTags(bool state);
    bool usesTags() const { return tags; }
    // The range follows the items: by tags (smallest to largest) when the value
    // uses tags, else 0 to count - 1. A value over tags without items has no
    // range of its own, so that numbers survive while the menu is not built.
    void menuChanged();

    // Virtual operations in slot order.
    // The title of the item the value names; empty when none does.
    using UIntValue::getText;
    virtual void getText(Veltraxon::String& out) const;
    virtual void getTextOfValue(int32 number, Veltraxon::String& out) const;
    // Fills the menu; the base has nothing to add.
    virtual void buildMenu() {}
    // Empties the menu and lets the range follow.
    virtual void clearMenu();

    void toString(Veltraxon::String& out) const override { getText(out); }

    // The item the number names (by tag or position); null when none does.
    UCommandMenuItem* itemOfValue(int32 number) const;

private:
    UMenu* menu;
    bool ownsMenu;
    bool tags = false;
};
