#pragma once
// The controller of the "BroadCast Wave Options" panel, through which a user
// edits the broadcast-wave record of a file before it is written (the mixdown
// export shows it). Each row of the panel is a label and a control whose
// value has the controller as its owner with the row's tag, so every edit
// reaches `update` and is written into the attribute list at once.

#include "base/object/cmobject.h"

class UView;

namespace WzMedia
{
class IAttributes;
}

class ABroadcastAttrController : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(ABroadcastAttrController, CmObject)
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    // The rows' tags.
    enum Tag : int32
    {
        kDescription = 0,
        kOriginator = 1,
        kReference = 2,
        kDate = 3,
        kTime = 4,
        kTimecode = 5,
    };

    // Made by name: a fresh attribute list with the defaults.
    ABroadcastAttrController();
    // Takes a reference to the list; null makes a fresh one with the defaults.
    explicit ABroadcastAttrController(WzMedia::IAttributes* attributes);
    ABroadcastAttrController(const ABroadcastAttrController&) = delete;
    ABroadcastAttrController& operator=(const ABroadcastAttrController&) = delete;
    ~ABroadcastAttrController() override;
    CmObject* clone() const override { return nullptr; }

    // The panel: a heading and a row per field. The caller owns the view.
    UView* createView();

    // A value of one of the rows changed.
    void update(CmObject* sender, int32 message) override;

    WzMedia::IAttributes* getAttributes() const { return attributes; }

    // The defaults of a fresh list: description, originator and reference
    // texts, and the date and time of now.
    static void setDefaults(WzMedia::IAttributes* list);

private:
    WzMedia::IAttributes* attributes = nullptr;
};
