#pragma once
// The tag editor: the page on which the user decides, per media type, which
// attributes the media browser offers as filters, which the media viewer
// shows as columns (list 0 of the type's settings) and which the type's
// attribute editor may change (its white list), and where user attributes
// are added, renamed and removed. It edits the media library settings
// (mediadefaults.h) in place: the settings tell their dependents (the media
// lists among them) of every change, so the lists follow the editor without
// hearing of it.
//
// BlackWhiteListController holds the settings of one media type (the radios
// switch them) and one record per attribute the registry offers, rebuilt
// whenever the registry changes. AttrListMatrixDef draws and edits the list:
// a click on a check-box column sets the opposite of the clicked row's state
// on every selected row, a click on a user attribute's name renames it in
// place (its id stays).

#include "gui/values/uvaluecontainer.h"
#include "gui/views/umatrixview.h"

#include "base/containers/cmarray.h"

#include <string>

class UColumnList;
class UStringValue;

namespace WzMedia
{

class AttrRecord;
class BlackWhiteListController;
class MediaBase;
class MediaSpecificDefaults;

class AttrListMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttrListMatrixDef, UMatrixDef)

public:
    enum Column : int32
    {
        kTagsColumn = 0,
        kFilterColumn = 1,
        kViewerColumn = 2,
        kTagEditorColumn = 3,
        kTypeColumn = 4,
        kPrecisionColumn = 5,
        kColumnCount = 6,
    };
    // The tag of the name edit's value.
    static constexpr int32 kNameEditTag = 100;
    // The settings group and key of the user's column layout.
    static constexpr const char* kSettingsGroup = "WzMedia::AttrListMatrixDef";
    static constexpr const char* kColumnsKey = "Columns";

    // The controller is not held.
    explicit AttrListMatrixDef(BlackWhiteListController* controller);
    AttrListMatrixDef(const AttrListMatrixDef&) = delete;
    AttrListMatrixDef& operator=(const AttrListMatrixDef&) = delete;
    ~AttrListMatrixDef() override;
    CmObject* clone() const override { return nullptr; }

    bool viewAttached() override;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    // Detached from its view: the view's layout is stored for the next one.
    void setView(UMatrixView* newView) override;
    // The name edit's value: the renamed attribute takes the text.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The id whose name is being edited; empty when none.
    const std::string& getEditedId() const { return editedId; }
    // What a cell shows as text ("Text", "Number", "2"...); empty for none.
    std::u16string cellText(int32 column, int32 row);
    // The state a check-box cell shows.
    bool isTicked(int32 column, int32 row);

    // The built-in columns for a list of that width, titles measured in the
    // media browser scheme's font 4; the stored layout (a copy) instead when
    // there is one.
    static UColumnList* createColumns(int32 viewWidth);
    // A copy of the stored layout, null when none.
    static UColumnList* storedColumns();
    static bool hasStoredColumns();

private:
    void endNameEdit();

    BlackWhiteListController* controller;
    std::string editedId;
    UStringValue* nameEdit = nullptr;
};

class BlackWhiteListController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::BlackWhiteListController, UValueContainer)

public:
    static constexpr int32 kAddUserAttributeTag = 1003;
    static constexpr int32 kRemoveUserAttributeTag = 1004;
    static constexpr int32 kRestoreDefaultsTag = 1005;
    // The media type radios, 1100 to 1106 in the order of kMediaTypes.
    static constexpr int32 kFirstMediaTypeTag = 1100;
    static constexpr int32 kMediaTypeCount = 7;
    static constexpr const char* kMediaTypes[kMediaTypeCount] = {"Audio", "Midi",  "MidiLoop", "Preset",
                                                                 "Video", "Prj", "Mixed"};
    static constexpr int32 kUserAttributeTypeTag = 1200;
    static constexpr int32 kUserAttributeNameTag = 1201;
    static constexpr int32 kFractionalDigitsTag = 1202;
    static constexpr int32 kShowFractionalTag = 1203;
    // Entries of "userAttributeType".
    enum UserAttributeKind : int32
    {
        kTextKind = 0,
        kNumberKind = 1,
        kYesNoKind = 2,
    };
    static constexpr int32 kMaxNameLength = 63;
    static constexpr int32 kMaxFractionalDigits = 8;
    // The list's style word, flags and row height.
    static constexpr uint64 kListStyle = 0x4020000a;
    static constexpr uint32 kListFlags = 4;
    static constexpr int32 kRowHeight = 16;

    static constexpr const char* kTemplate = "BlackWhiteList";
    static constexpr const char* kAddTemplate = "AddUserAttribute";
    static constexpr const char* kListName = "Attributes";

    // Holds and observes the settings (null: no list is made).
    explicit BlackWhiteListController(MediaSpecificDefaults* specific);
    BlackWhiteListController(const BlackWhiteListController&) = delete;
    BlackWhiteListController& operator=(const BlackWhiteListController&) = delete;
    ~BlackWhiteListController() override;
    CmObject* clone() const override { return nullptr; }

    UView* createView(const char8* name, FViewNode* node) override;
    using UValueContainer::createView;
    // "ModelCompare" (the settings edited), "ContextMenu" (Select All and
    // Select None), "Interpret" and "CanInterpret" of those two.
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;
    using UValueContainer::update;

    MediaSpecificDefaults* getSpecific() const { return specific; }
    // The database whose columns follow the user attributes (not held);
    // null: the program's.
    void setDatabase(MediaBase* base) { database = base; }
    MediaBase* getDatabase() const;
    UMatrixView* getListView() const { return listView; }
    int32 countRecords() const { return records.count(); }
    // Null outside the list.
    AttrRecord* getRecord(int32 row) const;

    // The click on a check-box column of a row: every selected row takes the
    // opposite of that row's state.
    void toggleColumn(int32 column, int32 row);
    // Runs the "AddUserAttribute" dialog and adds what it names; true when an
    // attribute was added.
    bool addUserAttribute();
    // Removes the selected rows after one question, when every one of them
    // is a user attribute; true when anything was removed.
    bool removeUserAttributes();
    // Edits the settings of another media type (made when missing).
    void switchMediaType(const char* mediaType);

private:
    void rebuildRecords();
    // The row count when it differs, else a redraw.
    void refreshList();
    void setRadios();
    void observe(MediaSpecificDefaults* next);

    MediaSpecificDefaults* specific = nullptr;
    MediaBase* database = nullptr;
    UMatrixView* listView = nullptr;
    CmArray records; // AttrRecord, owned
};

// Opens the tag editor on the settings of a media type: the window already
// showing them comes to the front, else a new one is built from the
// "BlackWhiteList" template (run as a dialog when `modal`). False when no
// window could be made.
bool openTagEditor(MediaSpecificDefaults* specific, bool modal);

} // namespace WzMedia
