#pragma once
// The columns dialog: shows, hides, reorders and sizes the columns of a
// column list in a list of check boxes. UColumnsController is its controller
// and UColumnsDef the definition of its list, one row per column of the list
// edited (hidden ones included) with a check box and the title. The dialog
// edits the caller's list directly (keeping a backup for Cancel) or a copy
// (handed back on OK).

#include "gui/values/uvaluecontainer.h"
#include "gui/views/umatrixview.h"

class UColumnList;
class UColumnsController;

class UColumnsDef : public UMatrixDef
{
    CM_DECLARE_CLASS_NO_RECORD(UColumnsDef, UMatrixDef)

    // The check-box column and the title column.
    static constexpr int32 kBoxColumn = 0;
    static constexpr int32 kTitleColumn = 1;
    static constexpr int32 kBoxSize = 13;
    // Scheme colours filling the box of a shown column that can be hidden,
    // and of one that cannot.
    static constexpr int32 kHideableMarkColor = 13;
    static constexpr int32 kFixedMarkColor = 21;

    // The controller is not held.
    explicit UColumnsDef(UColumnsController* controller) : controller(controller) {}

    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    bool onCellClick(const URect& rect, int32 column, int32 row, bool byKeyboard) override;
    // The controls follow the row; the view selects it.
    bool onSelectRow(int32 row) override;

private:
    UColumnsController* controller;
};

class UColumnsController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UColumnsController, UValueContainer)

    // Tags of the named values.
    static constexpr int32 kUpTag = 100;
    static constexpr int32 kDownTag = 101;
    static constexpr int32 kShowTag = 102;
    static constexpr int32 kHideTag = 103;
    static constexpr int32 kOkTag = 1;
    static constexpr int32 kCancelTag = -1;
    static constexpr int32 kWidthTag = 104;
    // The style word of the dialog's list.
    static constexpr uint32 kListStyle = 0x2E00012;

    // Without a list both lists stay null.
    UColumnsController(UColumnList* list, bool editInPlace);
    UColumnsController(const UColumnsController&) = delete;
    UColumnsController& operator=(const UColumnsController&) = delete;
    ~UColumnsController() override;
    CmObject* clone() const override { return nullptr; }

    // The dialog's list for the view "columns", made once; null otherwise.
    UView* createView(const char8* name, FViewNode* node) override;
    using UValueContainer::createView;

    // The controls for the column at `row` of the working list.
    void updateControls(int32 row);
    // Shows or hides the column at `row`, when it can be hidden.
    void toggleColumn(int32 row);

    void update(CmObject* sender, int32 code) override;
    using UValueContainer::update;

    bool isEditInPlace() const { return editInPlace; }
    UColumnList* getWorkingList() const { return workingList; }
    UColumnList* getOtherList() const { return otherList; }
    UMatrixView* getListView() const { return listView; }
    // The tag of the button that ended the dialog, kCancelTag before.
    int32 getResult() const { return result; }

    // The dialog's description, read when the template is not known yet.
    static const char* const kTemplate;

private:
    int32 selectedRow() const;
    // OK or Cancel: hands the columns back as the mode asks and ends the dialog.
    void finish(int32 tag);

    bool editInPlace;
    UColumnList* workingList = nullptr;
    UColumnList* otherList = nullptr;
    UMatrixView* listView = nullptr;
    int32 result = kCancelTag;
    bool showingControls = false;
};

// Runs the dialog "chooseColumnsDlg" modally with the controller; answers the
// tag of the button that ended it (kCancelTag when nothing ran).
int32 runColumnsDialog(UColumnsController* controller);
