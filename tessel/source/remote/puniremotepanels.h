#pragma once
// The panels of a generic remote's setup: the control table
// (PUniCtrlEntryListView: which MIDI message each control sends, with
// import, export, add, delete and learn) and the banks
// (PUniBankEntryListView: what each control drives in the bank the option
// menu shows, with rename, add and delete). Each panel is a matrix view over
// a definition that supplies the cells and answers their clicks with pop-up
// menus or in-place editors, and a row of buttons whose values the panel
// hears.
//
// Both panels read the table through the remote at every step rather than
// keep it: an import gives the remote a new table.

#include "gui/views/umatrixview.h"
#include "gui/views/uview.h"

#include <string>
#include <vector>

class PUniRemote;
class PUniRemoteBank;
class PUniRemoteControlEntry;
class PUniRemoteControlMap;
class PUniDescription;
class UIntValue;
class UOptionMenu;
class UTextEdit;

class PUniCtrlEntryListDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PUniCtrlEntryListDef, UMatrixDef)

    // Tags of the in-place edit values.
    static constexpr int32 kNameTag = 0x1234;
    static constexpr int32 kAddressTag = 0x1235;
    static constexpr int32 kMaxValueTag = 0x1236;
    // The largest address and maximum value a control of the status kind can send.
    static int32 addressLimit(uint8 status);

    explicit PUniCtrlEntryListDef(PUniRemote* remote);
    PUniCtrlEntryListDef(const PUniCtrlEntryListDef&) = delete;
    PUniCtrlEntryListDef& operator=(const PUniCtrlEntryListDef&) = delete;
    ~PUniCtrlEntryListDef() override;
    CmObject* clone() const override { return nullptr; }

    // An edit value's change is written into the entry being edited.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;

    Veltraxon::String getCellText(int32 column, int32 row) const;
    // The value of the open in-place editor, or none.
    UValue* getEditValue() const { return editValue; }
    int32 getEditRow() const { return editRow; }

private:
    PUniRemoteControlEntry* entryAt(int32 row) const;
    void beginEdit(const URect& cell, int32 row, UValue* value);
    void endEdit();
    void entryChanged(PUniRemoteControlEntry* entry, int32 row);

    PUniRemote* remote;
    int32 editRow = -1;
    UValue* editValue = nullptr;
};

class PUniCtrlEntryListView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PUniCtrlEntryListView, UView)

    // Button tags.
    static constexpr int32 kImport = 1000;
    static constexpr int32 kExport = 1001;
    static constexpr int32 kAdd = 1002;
    static constexpr int32 kDelete = 1003;
    static constexpr int32 kLearn = 1004;
    static constexpr int32 kWidth = 500;

    explicit PUniCtrlEntryListView(PUniRemote* remote);
    PUniCtrlEntryListView(const PUniCtrlEntryListView&) = delete;
    PUniCtrlEntryListView& operator=(const PUniCtrlEntryListView&) = delete;
    ~PUniCtrlEntryListView() override;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& /*message*/) override { return false; }
    // The buttons; the remote's and the table's changes recount the rows.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // What the buttons do (Shift: the binary form).
    void importFile(bool binary);
    void exportFile(bool binary);
    bool addControl();
    bool deleteControl();
    bool learn();

    UMatrixView* getMatrix() const { return matrix; }
    PUniCtrlEntryListDef* getDefinition() const { return definition; }
    // The button of a tag; none when the table does not offer it.
    UView* getButton(int32 tag) const;
    PUniRemoteControlMap* getControlMap() const;

private:
    void followTable();
    void recount();

    PUniRemote* remote;
    PUniRemoteControlMap* watchedMap = nullptr;
    UMatrixView* matrix = nullptr;
    PUniCtrlEntryListDef* definition = nullptr;
    std::vector<UValue*> buttonValues;
    std::vector<UView*> buttons;
};

class PUniBankEntryListDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PUniBankEntryListDef, UMatrixDef)

    // The mixer devices whose channels offer the mixer's value paths.
    static bool isMixerName(const std::string& name);

    PUniBankEntryListDef(PUniRemote* remote, class PUniBankEntryListView* panel);
    PUniBankEntryListDef(const PUniBankEntryListDef&) = delete;
    PUniBankEntryListDef& operator=(const PUniBankEntryListDef&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;

    Veltraxon::String getCellText(int32 column, int32 row) const;

private:
    PUniRemoteBank* bank() const;
    void chooseKind(const URect& cell, int32 row);
    void chooseChannel(const URect& cell, int32 row);
    void chooseValue(const URect& cell, int32 row);
    void chooseFlags(const URect& cell, int32 row);
    void entryChanged(PUniDescription* entry, int32 row);

    PUniRemote* remote;
    PUniBankEntryListView* panel;
};

class PUniBankEntryListView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PUniBankEntryListView, UView)

    static constexpr int32 kAdd = 1000;
    static constexpr int32 kDelete = 1001;
    static constexpr int32 kRename = 1002;
    static constexpr int32 kRenameTag = 1003;
    static constexpr int32 kWidth = 500;

    explicit PUniBankEntryListView(PUniRemote* remote);
    PUniBankEntryListView(const PUniBankEntryListView&) = delete;
    PUniBankEntryListView& operator=(const PUniBankEntryListView&) = delete;
    ~PUniBankEntryListView() override;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    bool addBank();
    bool deleteBank();
    // Opens the name editor over the bank menu.
    void beginRename();

    PUniRemoteBank* getCurrentBank() const { return currentBank; }
    UMatrixView* getMatrix() const { return matrix; }
    PUniBankEntryListDef* getDefinition() const { return definition; }
    UOptionMenu* getBankMenu() const { return bankMenu; }
    UTextEdit* getRenameEdit() const { return renameEdit; }
    UView* getButton(int32 tag) const;

private:
    void followBank();
    void endRename();

    PUniRemoteBank* currentBank = nullptr;
    PUniRemote* remote;
    UIntValue* bankValue = nullptr;
    UOptionMenu* bankMenu = nullptr;
    UMatrixView* matrix = nullptr;
    PUniBankEntryListDef* definition = nullptr;
    UTextEdit* renameEdit = nullptr;
    UValue* renameValue = nullptr;
    std::vector<UValue*> buttonValues;
    std::vector<UView*> buttons;
};
