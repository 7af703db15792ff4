#pragma once
// UMenuValue, the integer value behind option menus: its choices are the
// leaf items of a menu, counted depth-first through submenus (a submenu item
// itself has no position). In index mode the value is the position of the
// chosen item, in tag mode (the use-tags flag) its tag, and any tag is
// accepted. Separators ("~-~") have positions but are skipped when stepping.
//
// The option menu calls `prepareMenu` and `updateRange` before it shows the
// menu, and `menuClosed` afterwards; derived values fill their menu in
// `prepareMenu` (ports, buses, channels, presets). Plug-ins see the value
// through `Veltraxon::IOptionMenu`.
//
// IMenuPopupSelector is what a value offers when it opens a popup of its own
// instead of the plain menu.

#include "gui/menus/umenu.h"
#include "base/values/uvalue.h"
#include "gui/graphics/urect.h"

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

// Slot order is fixed: plug-ins call by position.
class IOptionMenu : public FUnknown
{
public:
    virtual void setUseTags(bool state) = 0;
    virtual bool usesTags() const = 0;
    // The menu of choices, without a reference.
    virtual IMenu* getMenu() const = 0;
    virtual void rebuildMenu() = 0;
    virtual void updateRange() = 0;

    static const FUID iid;

protected:
    ~IOptionMenu() = default;
};

} // namespace Veltraxon

class UMenuValue : public UIntValue, public Veltraxon::IOptionMenu
{
    CM_DECLARE_CLASS_NO_RECORD(UMenuValue, UIntValue)

    // Takes over the caller's reference to `menu`; without one the value
    // makes an empty menu of its own. Range 0..1 until `updateRange`, which
    // the constructor runs last.
    explicit UMenuValue(UMenu* menu = nullptr, bool useTags = false);
    // The same menu (one more reference) and the same use-tags flag.
    UMenuValue(const UMenuValue& other);
    UMenuValue& operator=(const UMenuValue&) = delete;
    ~UMenuValue() override;

    // IOptionMenu first, then UIntValue, as the value's plug-in faces.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Tag mode: unchanged; index mode: clamped.
    int32 bound(int32 value) const override;
    // To the previous or next item that is not a separator, as an edit;
    // nothing when there is none.
    void decrement() override;
    void increment() override;
    // The title of the current item; " - " when none (or a separator).
    void toString(Veltraxon::String& out) const override { getText(out); }

    // Own operations, in slot order.
    // Called by the option menu before it shows the menu; nothing here.
    virtual void prepareMenu() { buildMenu(); }
    // Called after the menu was shown; nothing here.
    virtual void menuClosed() {}
    // The range stays; call `updateRange` afterwards.
    void setUseTags(bool state) override { useTags = state; }
    bool usesTags() const override { return useTags; }
    UMenu* getMenu() const override { return menu; }
    // Tag mode: smallest..largest leaf tag (0..0 without leaves); index mode:
    // 0..leaf count - 1.
    void updateRange() override;
    void rebuildMenu() override { prepareMenu(); }

    // The count of leaf items, the leaf at a position (null outside) and the
    // first leaf with a tag that is not a separator (its position in
    // `position` when asked for).
    int32 countLeaves() const;
    UCommandMenuItem* leafAt(int32 position) const;
    UCommandMenuItem* findLeaf(int32 tag, int32* position = nullptr) const;

    // Earlier names, kept for the values written against them.
    // The item the number names (by tag or position); null for none and for
    // separators.
    UCommandMenuItem* itemOfValue(int32 number) const;
    // The title the value shows; " - " when no item is named.
    using UIntValue::getText;
    virtual void getText(Veltraxon::String& out) const;
    virtual void getTextOfValue(int32 number, Veltraxon::String& out) const;
    // The derived values' filling hook, called by `prepareMenu`.
    virtual void buildMenu() {}
    // Empties the menu and lets the range follow.
    virtual void clearMenu();
    // Replaces the menu, taking over the caller's reference (null: a new
    // empty one) and lets the range follow.
    void setMenu(UMenu* newMenu);
    void setUsesTags(bool state)
    {
        setUseTags(state);
        menuChanged();
    }
    // The range after a change of the items, told to nobody: as
    // `updateRange`, except that a value over tags keeps its number (so that
    // numbers survive while the menu is not built) and a menu without leaves
    // leaves an index value at 0..0.
    void menuChanged();

private:
    UMenu* menu;
    bool useTags;
};
