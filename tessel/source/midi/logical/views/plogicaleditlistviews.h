#pragma once
// The condition ("filter") and action lists of the logical editor as views:
// a matrix of one row per condition or action over the list definitions,
// "Add Line" and "Delete Line", and with the bracket switch (expert mode) a
// text field holding the list's script text, read back when edited. The
// logical editor window and the input transformer's window show them.
//
// A view depends on its preset (a change of the preset sets the row count)
// and on its matrix definition (a cell edit prints the script again); it
// leaves both when it goes. The preset is held.

#include "gui/views/uview.h"

class PLogicalEditListDef;
class UMatrixView;
class UStringValue;
class UValue;
class logicalPreset;

class PLogicalEditListView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PLogicalEditListView, UView)

    static constexpr int32 kAddTag = 1000;
    static constexpr int32 kDeleteTag = 1001;
    static constexpr int32 kScriptTag = 1002;
    static constexpr int32 kRowHeight = 16;

    ~PLogicalEditListView() override;
    CmObject* clone() const override { return nullptr; }

    UMatrixView* getMatrix() const { return matrix; }
    logicalPreset* getPreset() const { return preset; }
    // The script text behind the field; null without the bracket switch.
    UStringValue* getScriptValue() const { return scriptValue; }
    // The "Add Line" (kAddTag) and "Delete Line" (kDeleteTag) buttons'
    // values; pressing a button sets its value to 1.
    UValue* getButtonValue(int32 tag) const;

    void update(CmObject* sender, int32 message) override;
    using UView::update;
    bool notify(FMessage& message) override;

protected:
    PLogicalEditListView(const URect& frame, logicalPreset* preset);
    PLogicalEditListView(const PLogicalEditListView&) = delete;
    PLogicalEditListView& operator=(const PLogicalEditListView&) = delete;

    // The columns (widths for the bracket switch on and off, -1 the title's
    // width plus 11), the matrix over the definition with `rows` rows, the
    // script field when the switch is on, and the two buttons.
    struct Column
    {
        const char16* title;
        int32 expertWidth;
        int32 plainWidth;
    };
    void build(const Column* columns, int32 count, const URect& matrixFrame, PLogicalEditListDef* definition,
               int32 rows);
    bool isExpert() const;
    // The list's script text into the field.
    virtual void printScript() = 0;
    virtual void addLine() = 0;
    virtual void deleteLine() = 0;
    // The field's text read into the list.
    virtual void readScript() = 0;
    virtual int32 countRows() const = 0;
    // The matrix and its content told that rows changed.
    void rowsChanged();

    UMatrixView* matrix = nullptr;
    logicalPreset* preset;
    UStringValue* scriptValue = nullptr;
    PLogicalEditListDef* definition = nullptr;
    UValue* addValue = nullptr;
    UValue* deleteValue = nullptr;
    // Set while the view writes the script field itself.
    bool printing = false;
};

class PLogicalEditFilterListView : public PLogicalEditListView
{
    CM_DECLARE_CLASS_IDENTITY(PLogicalEditFilterListView, PLogicalEditListView)

    static constexpr int32 kWidth = 750;
    static constexpr int32 kHeight = 160;

    // At (10, 12) of its parent; a caller may move it.
    explicit PLogicalEditFilterListView(logicalPreset* preset);

    // A drag is taken with one item over a filled list, or with items over
    // an empty one; a drop of one event selection whose first event is a
    // MIDI event builds the filter from its events and answers 2.
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    bool onDragLeave(const Veltraxon::Point& where, UDragPack* drag) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* drag) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;

protected:
    void printScript() override;
    void addLine() override;
    void deleteLine() override;
    void readScript() override;
    int32 countRows() const override;
};

class PLogicalEditActionListView : public PLogicalEditListView
{
    CM_DECLARE_CLASS_IDENTITY(PLogicalEditActionListView, PLogicalEditListView)

    static constexpr int32 kWidth = 750;
    static constexpr int32 kHeight = 122;

    explicit PLogicalEditActionListView(logicalPreset* preset);

protected:
    void printScript() override;
    void addLine() override;
    void deleteLine() override;
    void readScript() override;
    int32 countRows() const override;
};
