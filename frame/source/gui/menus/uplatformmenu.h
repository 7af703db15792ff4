#pragma once
// Platform menus: the mirror of a shown menu (or of an installed menu bar) in
// the system's menus. The model (umenu.h, umenubar.h) tells its platform menu
// which entry came or went and which aspect of an attached entry changed; the
// platform menu shows pop-ups and answers the entry chosen. Positions count
// the attached entries of a menu from 0; the model computes them.
//
// There are two kinds. UX11PlatformMenu (ux11platformmenu.h) shows pop-ups as
// windows of the display layer, drawn by the scheme; the menu bar is drawn
// inside the window. URecordingPlatformMenu, the headless one, writes every
// call to a log that tests read and plays the user through the menu's pop-up
// runner. The factory picks one per object; the program installs the X11
// factory at start-up, which falls back to recording without an X server.

#include "base/object/ftypes.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

class CmObject;
class UMenuItem;
class UMenu;
class UMenuBar;
class UPoint;
class UWindow;
class UKeyCode;

class UPlatformMenu
{
public:
    virtual ~UPlatformMenu() = default;

    virtual bool attachToWindow(UWindow* owner) = 0;
    virtual bool windowHook() = 0;
    virtual void redrawBar(UWindow* owner) = 0;
    virtual void enableScreenUpdates(bool on) = 0;
    virtual int32 getMenuId() = 0;
    virtual void refreshEnabled(UMenu* menu) = 0;
    virtual bool isMenuRef(const void* ref) = 0;
    virtual bool insertItem(UMenuItem* entry, int32 position, UMenu* before) = 0;
    virtual bool removeItem(UMenuItem* entry, int32 position) = 0;
    // The chosen entry, or null.
    virtual UMenuItem* popup(UMenu* menu, const UPoint* where) = 0;
    virtual void setInitialItem(UMenuItem* entry, int32 position) = 0;
    virtual bool setModal(bool /*modal*/) { return true; }
    virtual bool updateItem(UMenuItem* entry, int32 aspect) = 0;

    // A new platform menu for a UMenu or a UMenuBar; null for anything else.
    static UPlatformMenu* create(CmObject* object);
    using Factory = UPlatformMenu* (*)(CmObject* object);
    // Null returns to recording; answers the factory installed before.
    static Factory setFactory(Factory factory);

    // The text shown for a key code: modifiers as "Ctrl+", "Shift+", "Alt+",
    // then the character, or the glyph name of a virtual key ("F1", "Tab");
    // empty for none and for a virtual key without a glyph.
    static Veltraxon::String keyText(const UKeyCode& key);
    // The glyph code of a virtual key (the table of 26 pairs), 0 when none.
    static int32 keyGlyph(int32 virtualKey);
    // Menu modifiers of a key code: shift 1, option 2, control 4, and 8 when
    // there is no command key.
    static int32 menuModifiers(int32 keyModifiers);

    // The top-left point of a pop-up of the given height shown at `where` on
    // the display rectangle that contains it: the rectangle's bottom is
    // lowered by height + 6 when that fits, else by 72, and the point clamped.
    static UPoint placePopup(const UPoint& where, int32 height);
};

// The headless platform menu: a log line per call, a choice played through
// UMenu's pop-up runner (a tag) or queued with `chooseNext`.
class URecordingPlatformMenu : public UPlatformMenu
{
public:
    explicit URecordingPlatformMenu(CmObject* object);
    ~URecordingPlatformMenu() override;

    bool attachToWindow(UWindow* owner) override;
    bool windowHook() override { return true; }
    void redrawBar(UWindow* owner) override;
    void enableScreenUpdates(bool on) override;
    int32 getMenuId() override { return menuId; }
    void refreshEnabled(UMenu* menu) override;
    bool isMenuRef(const void* ref) override { return ref == this; }
    bool insertItem(UMenuItem* entry, int32 position, UMenu* before) override;
    bool removeItem(UMenuItem* entry, int32 position) override;
    UMenuItem* popup(UMenu* menu, const UPoint* where) override;
    void setInitialItem(UMenuItem* entry, int32 position) override;
    bool setModal(bool modal) override;
    bool updateItem(UMenuItem* entry, int32 aspect) override;

    // What the system menu holds: one row per attached entry, in order.
    struct Row
    {
        UMenuItem* entry = nullptr;
        Veltraxon::String title;
        Veltraxon::String keyText;
        bool enabled = true;
        bool checked = false;
        bool hidden = false;
        bool separator = false;
    };
    const std::vector<Row>& getRows() const { return rows; }
    bool isMenuBar() const { return bar != nullptr; }

    // The calls of every recording platform menu, oldest first.
    static std::vector<std::string>& log();
    // The next pop-up (of any recording menu) answers this entry (null:
    // cancelled) instead of asking the runner; where it showed is kept.
    static void chooseNext(UMenuItem* entry);
    static void cancelNext() { chooseNext(nullptr); }
    static const UPoint& lastPopupPoint();
    static int32 popupCount();

private:
    void record(const std::string& line);
    int32 rowOf(const UMenuItem* entry) const;

    UMenu* menu = nullptr;
    UMenuBar* bar = nullptr;
    int32 menuId = 0;
    std::vector<Row> rows;
};
