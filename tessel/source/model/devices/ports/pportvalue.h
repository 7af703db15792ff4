#pragma once
// Port values: the value behind every control that chooses the port a device
// port is connected to (track inputs and outputs, MIDI port choices, remote
// device ports, the target column of the missing ports dialog).
//
// The number is the runtime number of the chosen port, 0 for none. The menu is
// built only while it is shown: "Not Connected" first, then the ports the
// filter accepts in the port menu order, in groups of one direction, type and
// subtype divided by separators. A value can observe a device port: it then
// offers the ports of the other direction and shows the observed port's
// current connection, following its connection changes as its dependent and
// the registry's changes through the list of all port values. Its popup is a
// two-column list that also shows, for every offered port, where that port is
// connected already.

#include "gui/values/umenuvalue.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/upopupselector.h"
#include "model/devices/ports/pportfilter.h"

class PPort;

class PPortValue : public UMenuValue, public Veltraxon::IMenuPopupSelector
{
    CM_DECLARE_CLASS_NO_RECORD(PPortValue, UMenuValue)

    // Observes `observed` (may be null); the filter never offers alias ports.
    PPortValue(PPort* observed, const PPortFilter& filter);
    // Observes the same port with a reference of its own.
    PPortValue(const PPortValue& other);
    PPortValue& operator=(const PPortValue&) = delete;
    ~PPortValue() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A connection change of the observed port reselects.
    void update(CmObject* sender, int32 code) override;
    using UValue::update;
    // The observed port's first registered connection, else the chosen port.
    void getText(Veltraxon::String& out) const override;
    void getTextOfValue(int32 number, Veltraxon::String& out) const override;
    void buildMenu() override;
    void clearMenu() override;
    // True when the user chose an entry.
    bool popup(UPoint where) override;

    // ----- Own virtual operations -----
    // "Not Connected" for null, else the port's display name.
    virtual void getPortText(PPort* port, Veltraxon::String& out) const;
    virtual const char16* getNoneText() const;

    // ----- Non-virtual operations -----
    // Offers the ports of the other direction and selects the port's first
    // registered connection.
    void setObservedPort(PPort* port);
    PPort* getObservedPort() const { return observedPort; }
    const PPortFilter& getFilter() const { return filter; }
    void selectPort(PPort* port);
    void refresh();
    // Sends the value-changed update when the observed connection differs from
    // the value.
    void confirmObserved();
    // The registered port the value names; null for none.
    PPort* portOfValue() const;

    // Told by the registry before its listeners.
    static void portsChanged(PPort* port, int32 code);
    // "[ A ] [ B ] ..." for the first two connections; false without any.
    static bool describeConnections(PPort* port, Veltraxon::String& out);
    // The registered port whose runtime number is the tag of a menu item;
    // null for "Not Connected" and separators.
    static PPort* portOfTag(int32 tag);

    // How the popup is laid out, for the view that shows it.
    static constexpr int32 kMinimumFirstColumn = 100;
    static constexpr int32 kRowsKeptOnScreen = 12;

private:
    PPort* observedPort = nullptr;
    PPortFilter filter;
};

// The popup's rows: the menu of a port value.
class PPortSelectionDef : public UMatrixDef
{
    CM_DECLARE_CLASS_NO_RECORD(PPortSelectionDef, UMatrixDef)

    // The value is not held: it outlives its popup.
    explicit PPortSelectionDef(PPortValue* value) : value(value) {}

    // The view's row count becomes the number of menu items.
    void setView(UMatrixView* newView) override;
    bool isRowSelectable(int32 row) const;
    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;

    PPortValue* getValue() const { return value; }

private:
    PPortValue* value;
};

// A popup that never stays on a row that cannot be chosen.
class PPortPopupSelector : public UMatrixPopupSelector
{
public:
    using UMatrixPopupSelector::UMatrixPopupSelector;

    // After the base step, moves down while the row cannot be selected.
    void select(int32 row) override;
};
