#pragma once
// The media browser's inspector ("inspector"): the attributes of the shown
// medium, or of a selection taken as one list medium, as a table of name and
// value. A value is edited in place by its attribute's handler and written
// back through the commit scheduler; attributes are removed with one question
// for all selected rows.
//
// The table lists the medium through a `FilteredAttributes` set: the media
// type's white list, or every attribute with "showAll". In the save mode of
// a browser the shown medium is the one being saved: "fileName" edits its
// file name, and choosing an existing file copies that file's attributes
// into it.
//
// The table's column layout is kept in the defaults group
// "WzMedia::InspectorDef" under "Columns" when the view goes, and used at the
// next opening.

#include "gui/values/fcontroller.h"
#include "gui/views/umatrixview.h"

#include <string>

class UBitmapFont;
class UColumnList;
class UValueContainer;

namespace WzMedia
{

class AttributeHandler;
class CommitScheduler;
class FilteredAttributes;
class IMedium;
class InspectorDef;

class InspectorController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::InspectorController, FController)
    CmObject* clone() const override { return nullptr; }

public:
    // Value tags.
    static constexpr int32 kShowAllTag = 100;
    static constexpr int32 kFileNameTag = 101;
    // Told when the inspector changed attributes of the shown media.
    static constexpr int32 kAttributesEdited = 201;
    static constexpr const char8* kDefaultsGroup = "WzMedia::InspectorDef";
    static constexpr const char8* kColumnsKey = "Columns";
    static constexpr int32 kRowHeight = 16;

    InspectorController();
    InspectorController(const InspectorController&) = delete;
    InspectorController& operator=(const InspectorController&) = delete;
    ~InspectorController() override;

    // "showAll" and "fileName".
    UValue* findValue(const char8* name) override;
    // "saveBrowser": the save mode.
    bool checkCondition(const char8* name);
    bool hasProperty(const char8* name) override { return checkCondition(name); }
    // "inspector": the controller itself, no reference added.
    CmObject* findSubController(const char8* name);
    CmObject* queryValue(const char8* name) override { return findSubController(name); }
    // "AttributeList": the table (bitmap fonts when the description names
    // all four of "bfontNormal", "bfontSelect", "bfontBoldNormal" and
    // "bfontBoldSelect").
    UView* createView(const char8* name, FViewNode* node) override;
    // Keeps the "fileName" field built for it: in save mode it takes the
    // keys when the window opens, so what the user types names the file.
    UView* verifyView(UView* view, FViewNode* node) override;
    UView* getFileNameField() const { return fileNameField; }

    // Shows a medium, a selection's list medium, or nothing. In save mode the
    // medium shown first is the one being saved; a file chosen later gives
    // it its attributes.
    void setMedia(IMedium* medium);
    IMedium* getMedium() const { return medium; }
    FilteredAttributes* getAttributes() const { return attributes; }
    UMatrixView* getTableView() const { return tableView; }
    // The number of rows the table shows.
    int32 countRows() const;

    void setSaveMode(bool state) { saveMode = state ? 1 : 0; }
    bool isSaveMode() const { return saveMode != 0; }
    void setFixedMediaType(const std::string& type) { fixedMediaType = type; }
    const std::string& getFixedMediaType() const { return fixedMediaType; }

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "Before Open" (save mode: the file name field takes the keys; not
    // handled, so the others hear it too), "Reset State", "ContextMenu",
    // "Interpret"/"CanInterpret" of "Edit"/"Delete".
    bool notify(FMessage& message) override;
    using CmObject::notify;

    // After an in-place edit: the edited media are written back.
    void editDone();

protected:
    // Where edited media wait to be written back.
    virtual CommitScheduler* getScheduler();

private:
    friend class InspectorDef;
    void redrawTable();
    void showRowCount();
    void takeSavedAttributes(IMedium* chosen);
    void fileNameEdited();
    int32 removeSelectedAttributes();
    int32 contextMenu(FMessage& message);
    UColumnList* makeColumns(int32 width) const;
    // The definition of the table view, null without one.
    InspectorDef* getDefinition() const;

    uint8 saveMode = 0;
    std::string fixedMediaType;
    UValueContainer* parameters = nullptr;
    UMatrixView* tableView = nullptr; // the view tree's
    UView* fileNameField = nullptr;   // held: it may go with its window first
    IMedium* medium = nullptr;        // held
    bool observingMedium = false;
    FilteredAttributes* attributes = nullptr; // owned
};

// The table of an inspector: column 0 the attribute's name, column 1 its
// value as the handler draws it.
class InspectorDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::InspectorDef, UMatrixDef)
    CmObject* clone() const override { return nullptr; }

public:
    // The text in front of the id of an attribute without a handler name.
    static constexpr const char16* kIdPrefix = u"AttrID: ";

    explicit InspectorDef(InspectorController* controller) : controller(controller) {}

    // "editDone": in save mode nothing; else the media are written back.
    bool notify(FMessage& message) override;
    using CmObject::notify;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    // A click on a value cell edits it through the handler.
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    void updateColors() override;
    // Keeps the column layout when the view goes.
    void setView(UMatrixView* newView) override;

    // The controller goes before its view: nothing is asked of it any more.
    void forgetController() { controller = nullptr; }

protected:
    // The handler of a row, null outside the rows or without one.
    AttributeHandler* handlerAt(int32 row) const;
    // The name column's text.
    std::u16string nameAt(int32 row) const;
    // The entry's flags, 0 outside the rows.
    uint32 flagsAt(int32 row) const;
    // What the table paints behind a row: the selection, the stripe or the
    // background.
    UColor rowGround(int32 row);

    InspectorController* controller;
};

// The table drawn in the skin's bitmap fonts: normal, selected, bold normal,
// bold selected.
class InspectorBitmapDef : public InspectorDef
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::InspectorBitmapDef, InspectorDef)
    CmObject* clone() const override { return nullptr; }

public:
    enum Font : int32
    {
        kNormal = 0,
        kSelected,
        kBoldNormal,
        kBoldSelected,
        kFontCount,
    };
    // Holds the fonts.
    InspectorBitmapDef(InspectorController* controller, UBitmapFont* const fonts[kFontCount]);
    ~InspectorBitmapDef() override;

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    // Measured in the fonts the cells are drawn in: the bold normal font when
    // bold, else the normal one; 0 without the font.
    int32 getTextWidth(const char16* text, bool bold) override;

private:
    UBitmapFont* fonts[kFontCount] = {};
};

} // namespace WzMedia
