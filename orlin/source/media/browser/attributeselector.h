#pragma once
// The attribute selector: a small pop-up check list from which the user
// ticks the attributes a search looks in. It offers the filter attributes
// of the media library that are not hidden and have a value, and keeps the
// five attributes chosen last, newest first, in the settings
// ("AttributeSelector"/"recentAttribs"), showing them again at the top of
// the list. A recent attribute's row up there is the same entry as its row
// further down, so ticking either ticks both.
//
// The entries live as long as the selector; every run refreshes them from
// the registry and the stored recent list. Ticks made while the pop-up was
// open are undone when it closes without being accepted. A click ends the
// run at once, or in toggle mode only a double click does; the window closes
// through a posted "CloseWindow", after the click has been handled.

#include "gui/values/uvaluecontainer.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/upopupselector.h"

#include "base/containers/cmarray.h"

class UPoint;

namespace WzMedia
{

class AttributeHandler;
class AttributeSelector;

class AttributeEntry : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttributeEntry, CmObject)

public:
    static constexpr uint32 kTicked = 0x1;
    static constexpr uint32 kTickSaved = 0x2;
    static constexpr uint32 kRecent = 0x4;

    // Holds a reference to the handler.
    explicit AttributeEntry(AttributeHandler* handler);
    AttributeEntry(const AttributeEntry& other);
    AttributeEntry& operator=(const AttributeEntry&) = delete;
    ~AttributeEntry() override;
    CmObject* clone() const override { return new AttributeEntry(*this); }
    // By the handlers' display names, letter case counting.
    int32 compare(const CmObject* other) const override;

    bool isTicked() const { return (flags & kTicked) != 0; }

    AttributeHandler* handler;
    uint32 flags = 0;
};

class AttributeSelectorMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttributeSelectorMatrixDef, UMatrixDef)

public:
    static constexpr int32 kTickColumn = 0;
    static constexpr int32 kNameColumn = 1;
    // The line under the last recent row.
    static constexpr uint32 kSeparatorColor = 0x00001D;

    // The selector is not held.
    explicit AttributeSelectorMatrixDef(AttributeSelector* selector) : selector(selector) {}
    CmObject* clone() const override { return nullptr; }

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;

private:
    AttributeSelector* selector;
};

// Shows the selector's whole dialog view in the pop-up and lets the view
// handle its clicks (the list's rows, the buttons) as a dialog would.
class AttributePopupSelector : public UPopupSelector
{
public:
    explicit AttributePopupSelector(UView* dialogView) : UPopupSelector(dialogView) {}

    bool hitTest(const Veltraxon::Point&, int32&, int32&) override { return false; }
    void setHighlight(int32, int32, bool) override {}
    bool getSelection(int32&, int32&) override { return false; }
    // The press goes to the view under it.
    bool handleClick(const Veltraxon::Point& where) override;
};

class AttributeSelector : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttributeSelector, UValueContainer)

public:
    static constexpr int32 kOkTag = 1;
    static constexpr int32 kCancelTag = -1;
    static constexpr int32 kMaxRecent = 5;
    static constexpr int32 kRowHeight = 18;
    static constexpr uint64 kListStyle = 4;
    static constexpr const char* kTemplate = "AttributeSelector";
    static constexpr const char* kListName = "attributeList";
    static constexpr const char* kSettingsGroup = "AttributeSelector";
    static constexpr const char* kRecentKey = "recentAttribs";

    explicit AttributeSelector(bool toggleMode);
    AttributeSelector(const AttributeSelector&) = delete;
    AttributeSelector& operator=(const AttributeSelector&) = delete;
    ~AttributeSelector() override;
    CmObject* clone() const override { return nullptr; }

    // Pops the dialog up at a screen point until it closes; whether the user
    // accepted. False at once, showing nothing, without the template.
    bool runModal(const UPoint& where);
    // The display names of the ticked entries below the recent rows, in
    // list order, with the separator between two.
    void getSelectedAttributes(Veltraxon::String& text, const char16* separator);
    // The id of the first ticked entry; null when none.
    const char* getSelectedAttribute() const;
    AttributeEntry* findEntry(const char* id) const;
    void tickAttribute(const char* id);

    UView* createView(const char8* name, FViewNode* node) override;
    using UValueContainer::createView;
    // "CloseWindow": closes the pop-up holding the list.
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;
    using UValueContainer::update;

    // The entries again from the registry, the library's filter attributes
    // and the stored recent list.
    void refresh();
    // A click on a row of the list.
    void clickRow(int32 row);
    // Stores the recent attributes: those ticked in this run, newest first,
    // then the earlier recent ones, five at most.
    void saveRecent();

    int32 countEntries() const { return entries.count(); }
    // Null outside the list.
    AttributeEntry* entryAt(int32 row) const;
    int32 getRecentCount() const { return recentCount; }
    bool isToggleMode() const { return toggleMode; }
    bool isAccepted() const { return accepted; }
    UMatrixView* getListView() const { return listView; }

private:
    static bool offers(AttributeHandler* handler);
    // The selector as the messenger's receiver.
    Veltraxon::FUnknown* asReceiver();
    void close(bool accept);
    void redrawEntry(const AttributeEntry* entry);

    UMatrixView* listView = nullptr;
    CmArray entries;   // AttributeEntry, one reference per row
    CmArray tickOrder; // AttributeEntry, newest first, one reference each
    int32 recentCount = 0;
    bool toggleMode;
    bool accepted = false;
};

} // namespace WzMedia
