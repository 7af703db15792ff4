#pragma once
// One choice out of several two-state values, each group with one index
// value that tells which member is on. Turning a member on turns every other
// member off and sets the index to the member's position; setting the index
// turns the member at that position on.
//
// URadioGroup: a control whose child controls are its members (through their
//   own values); its value is the index.
// URadioGroupControl: builds one button per entry of its value (normally a
//   string list, whose entries become the titles), in a column or a row; with
//   a bitmap collection, bitmap switches instead. It answers the class test
//   as a view, not as a control.
// URadioValueGroup: a controller without a view that ties values together
//   and offers them by name: "index", and "0", "1", ... for the members.

#include "gui/controls/ucontrol.h"
#include "gui/values/fcontroller.h"

#include <vector>

class UBitmapCollection;
class UStringListValue;

class URadioGroup : public UControl
{
    CM_DECLARE_CLASS(URadioGroup, UControl)

    // The maximum is the member count - 1, set once when attached.
    static constexpr int32 kRespectValue = 0x1;

    // `value` null binds a new 0..100 value.
    URadioGroup(const Veltraxon::Rect& frame, const char16* title, UValue* value, int32 style);
    URadioGroup() = default;
    // Shares the members, each with its own reference.
    URadioGroup(const URadioGroup& other);
    URadioGroup& operator=(const URadioGroup&) = delete;
    ~URadioGroup() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // The child joins as a member first.
    bool addView(UView* view) override;
    bool attached(UView* parent) override;

    // A control whose value is not yet a member joins; other views do not.
    void addControl(UView* view);
    // The child at `index` among the children that are controls.
    UControl* getControl(int32 index) const;
    UControl* findControl(int32 tag) const;
    int32 countMembers() const { return static_cast<int32>(members.size()); }
    UValue* getMember(int32 index) const;
    int32 getStyle() const { return style; }

private:
    std::vector<UValue*> members;
    int32 style = 0;
};

class URadioGroupControl : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(URadioGroupControl, UView)
    CmObject* clone() const override { return new URadioGroupControl(*this); }
    FClass* classInfo() const override { return &URadioGroupControl::classRecord; }
    static FClass classRecord;

    // Bit of the style: the buttons stand in a row.
    static constexpr int32 kRow = 0x200;
    // The style of the bitmap switches it builds ("onoff").
    static constexpr int32 kButtonStyle = 1;

    // No buttons; `value` null binds a new 0..1 value held by the control.
    explicit URadioGroupControl(UValue* value);
    // One button per entry of `value` (a new empty string list when null:
    // no buttons then). The control takes no reference on `bitmaps`.
    URadioGroupControl(const Veltraxon::Rect& frame, int16 style, UValue* value, UBitmapCollection* bitmaps);
    URadioGroupControl() = default;
    // Shares the values of the buttons, each with its own reference; builds
    // no buttons.
    URadioGroupControl(const URadioGroupControl& other);
    URadioGroupControl& operator=(const URadioGroupControl&) = delete;
    ~URadioGroupControl() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    int32 getStyle() const { return style; }
    UBitmapCollection* getBitmaps() const { return bitmaps; }

private:
    // The child control bound to `value`, with its position among the
    // controls; null when none.
    UControl* findButton(UValue* value, int32* position) const;

    int32 style = 0;
    UBitmapCollection* bitmaps = nullptr;
    // The values the control listens to (not held: their buttons hold them).
    std::vector<UValue*> listened;
};

class URadioValueGroup : public FController
{
    CM_DECLARE_CLASS(URadioValueGroup, FController)

    // The tag under which the group owns its index value.
    static constexpr int32 kIndexTag = 100;

    URadioValueGroup();
    // Shares the members and the index value, each with its own reference.
    URadioValueGroup(const URadioValueGroup& other);
    URadioValueGroup& operator=(const URadioValueGroup&) = delete;
    ~URadioValueGroup() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "index", or a member by its decimal position; else null.
    UValue* findValue(const char8* name) override;

    // Joins once (a value added again is passed over); an empty name takes
    // the member's position.
    void addValue(UValue* value, const char16* name);
    UStringListValue* getIndexValue() const { return indexValue; }
    int32 countMembers() const { return static_cast<int32>(members.size()); }

private:
    std::vector<UValue*> members;
    UStringListValue* indexValue = nullptr;
};
