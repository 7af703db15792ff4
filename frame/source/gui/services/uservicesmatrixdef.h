#pragma once
// The services list: a matrix view of every service component with an
// availability check box and its descriptive texts. Ticking the box plugs the
// service, clearing it unplugs it; the web address and e-mail cells open the
// vendor's site or start an e-mail. The rows are the descriptions of the
// manager's categories when the list is made.

#include "base/containers/cmarray.h"
#include "gui/views/umatrixview.h"

class FComponentDescription;
class FServiceManager;
class UColumnList;
class UDrawPort;
class UFont;

class UServicesMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_NO_RECORD(UServicesMatrixDef, UMatrixDef)

    enum Column
    {
        kActive = 0,
        kName,
        kVendor,
        kFile,
        kPath,
        kWebsite,
        kContact,
        kVersion,
        kColumnCount
    };

    // Rows from the manager's categories; the global manager when null. Holds
    // a reference to the manager.
    explicit UServicesMatrixDef(FServiceManager* manager = nullptr);
    UServicesMatrixDef(const UServicesMatrixDef& other);
    ~UServicesMatrixDef() override;

    // Sets the view's row count, then binds it.
    void setView(UMatrixView* view) override;
    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    // Always false.
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    // Always true.
    bool mouseOverCell(int32 column, int32 row) override;

    const CmArray& getRows() const { return rows; }
    // Null outside the rows.
    FComponentDescription* getRow(int32 row) const;

    // Column set 3: "Active" as wide as its title in font 4 plus 8, the others
    // as wide as their widest cell in font 9.
    static UColumnList* createColumns(const CmArray& descriptions);
    // The widest cell text of the column plus 8; 0 without rows.
    static int32 getColumnWidth(const CmArray& descriptions, int32 column, const UFont& font);
    // The cell's text; empty for the check box and unknown columns. The path
    // text lives in one shared string, valid until the next call.
    static const char16* getCellText(FComponentDescription* description, int32 column);

private:
    FServiceManager* manager;
    CmArray rows;
};

class UMatrixView;
class URect;

// The services list: a matrix view of every service component of the
// manager, or null when there is none (FServiceManager::createServicesView).
UMatrixView* createServicesMatrixView(FServiceManager* manager, const URect& rect);
