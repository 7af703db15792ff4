#pragma once
// The two lists of the logical editor dialog: the condition ("filter") list
// above, the action list below. Each definition draws the cells of one row
// per line of the preset it edits and turns clicks into edits: a pop-up menu
// of codes for targets, operators and brackets, the line's own parameter
// control over a parameter cell, a bar-range editor for the bar-range
// tests. A click on a row that is not selected only selects it. The
// definitions hear their cell editors' values (tags 4662 and 4663 for the
// parameters) and keep the preset and the view up to date.
//
// The preset is not held: the dialog that hosts the lists owns it.

#include "base/strings/vstring.h"
#include "gui/views/umatrixview.h"

#include <vector>

class UMenu;
class UValue;
class logicalPreset;

class PLogicalEditListDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PLogicalEditListDef, UMatrixDef)

    static constexpr int32 kParameter1Tag = 4662;
    static constexpr int32 kParameter2Tag = 4663;
    static constexpr int32 kMaxCodes = 100;

    logicalPreset* getPreset() const { return preset; }
    int32 getEditRow() const { return editRow; }

    // Lets go of the values that report to it.
    ~PLogicalEditListDef() override;

protected:
    explicit PLogicalEditListDef(logicalPreset* preset) : preset(preset) {}
    // The view, the preset and the edit row; no value reports to the copy.
    PLogicalEditListDef(const PLogicalEditListDef& other);
    PLogicalEditListDef& operator=(const PLogicalEditListDef&) = delete;

    // The value reports its edits here under `tag`; held until unbound, so
    // that it never reports to a definition that is gone.
    void bindValue(UValue* value, int32 tag);
    void unbindValue(UValue* value);

    // A menu of the texts at the cell's lower left, nothing preselected; the
    // chosen index, -1 for none.
    int32 popupTexts(const URect& cell, const std::vector<Veltraxon::String>& texts);
    // The display texts of the codes, up to 100 and before the end code; the
    // chosen code, or 0.
    int32 popupCodes(const URect& cell, const std::vector<int32>& codes, int32 endCode);
    // The parameter control the line gives for a column, installed as the
    // view's edit control with its value reporting to this definition under
    // `tag`; a control made without a frame takes the cell's. A menu
    // selector opens its menu at once and goes again. False when the line
    // gives none.
    bool editParameter(CmObject* control, const URect& cell, int32 row, int32 tag);
    void redrawRow(int32 row);
    void tellParent();
    // Only the changed notice of a tagged value counts; its tag or 0.
    static int32 editedTag(CmObject* sender, int32 message);

    logicalPreset* preset;
    int32 editRow = -1;

private:
    std::vector<UValue*> boundValues;
};

class PLogicalEditFilterListDef : public PLogicalEditListDef
{
    CM_DECLARE_CLASS_NO_RECORD(PLogicalEditFilterListDef, PLogicalEditListDef)

    enum Column : int32
    {
        kOpenColumn = 0,
        kTargetColumn = 1,
        kOperatorColumn = 2,
        kParameter1Column = 3,
        kParameter2Column = 4,
        kBarRangeColumn = 5,
        kCloseColumn = 6,
        kLogicColumn = 7,
    };

    PLogicalEditFilterListDef() : PLogicalEditListDef(nullptr) {}
    explicit PLogicalEditFilterListDef(logicalPreset* preset) : PLogicalEditListDef(preset) {}
    // The values this definition depends on are the source's: the copy
    // depends on none.
    PLogicalEditFilterListDef(const PLogicalEditFilterListDef& other);
    PLogicalEditFilterListDef& operator=(const PLogicalEditFilterListDef&) = delete;
    ~PLogicalEditFilterListDef() override;

    // How many parameter cells a row's line shows: by its operator, one more
    // for a last-event or a variable target.
    int32 parameterCount(int32 row) const;

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

private:
    void editBrackets(const URect& cell, int32 column, int32 row);
    void editBarRange(const URect& cell, int32 row);
    void dependOn(UValue* value);
    void dropDependencies();

    std::vector<UValue*> dependencies;
};

class PLogicalEditActionListDef : public PLogicalEditListDef
{
    CM_DECLARE_CLASS_NO_RECORD(PLogicalEditActionListDef, PLogicalEditListDef)

    enum Column : int32
    {
        kTargetColumn = 0,
        kOperationColumn = 1,
        kParameter1Column = 2,
        kParameter2Column = 3,
    };

    PLogicalEditActionListDef() : PLogicalEditListDef(nullptr) {}
    explicit PLogicalEditActionListDef(logicalPreset* preset) : PLogicalEditListDef(preset) {}
    PLogicalEditActionListDef(const PLogicalEditActionListDef& other) = default;

    int32 parameterCount(int32 row) const;

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
};
