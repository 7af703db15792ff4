#pragma once
// The port setup table: the system ports of a device or of a port type, the
// names under which they appear elsewhere ("Show As") and whether port menus
// offer them ("Visible"). The table lists what its filter accepts, hidden
// ports included (they are the ones the user wants to see again), and follows
// the registry as its dependent so that ports coming and going show at once.
// Derived setups (the MIDI port setup) override the drawing and the clicks of
// their own columns.

#include "base/containers/cmarray.h"
#include "gui/views/umatrixview.h"
#include "model/devices/ports/pportfilter.h"

class PPort;
class UColumnList;

class PPortSetupDef : public UMatrixDef
{
    CM_DECLARE_CLASS_NO_RECORD(PPortSetupDef, UMatrixDef)

    enum Columns : int32
    {
        kDeviceColumn = 0,
        kDirectionColumn,
        kSystemNameColumn,
        kShowAsColumn,
        kVisibleColumn,
        kStateColumn,
    };

    // The filter is copied; its visibility becomes kAnyVisibility.
    explicit PPortSetupDef(const PPortFilter& filter);
    PPortSetupDef(const PPortSetupDef& other);
    ~PPortSetupDef() override;

    // The six columns of the table (the caller holds the reference).
    static UColumnList* createColumnList();

    // The ports the filter accepts, in registration order, then sorted: by
    // device, direction and index for "audio", by device, direction and
    // system name for other types; equal ports keep registration order.
    void rebuildRows();
    int32 countRows() const { return rows.count(); }
    PPort* getPort(int32 row) const;
    const PPortFilter& getFilter() const { return filter; }

    void setView(UMatrixView* newView) override;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    // `byKeyboard` is the view's flag: a check box is only switched by a click.
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    // From the registry: the rows again. From the "Show As" edit's value: the
    // port's user name (cleared when the text is the system name).
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // What a column shows as text (not column 4); empty out of range.
    void getCellText(int32 column, int32 row, Veltraxon::String& out) const;

private:
    void resizeView();
    bool switchVisibility(PPort* port);

    CmArray rows{0, 10};
    PPortFilter filter;
    // The port whose "Show As" edit is open (held): rows may move while the
    // edit is open, the port it was opened for may not.
    void setEditedPort(PPort* port);
    PPort* editedPort = nullptr;
    int32 editedColumn = -1;
};
