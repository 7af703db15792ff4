#pragma once
// Remote items: the model's record of one remotable GUI control, and the value
// paths by which a definition view finds the value such a control shows. A
// lookup path names sub-controllers and a value of the definition view's
// controller ("channel/eq/gain"); an index path counts the view's controls of
// its specific classes in depth-first order.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

class PRemoteControlDescription;
class PRemoteDefinitionView;
class UControl;
class UValue;

class PRemoteValuePath : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteValuePath, CmObject)

    virtual UValue* resolve(PRemoteDefinitionView* view) = 0;
    virtual void setPath(const char8* text) = 0;

    const std::string& getPath() const { return path; }

protected:
    std::string path;
};

class PRemoteValueIndexPath : public PRemoteValuePath
{
    CM_DECLARE_CLASS_NO_RECORD(PRemoteValueIndexPath, PRemoteValuePath)

    explicit PRemoteValueIndexPath(int64 index = 0);

    // The value of the control at the index among the view's controls of its
    // specific classes; none out of range.
    UValue* resolve(PRemoteDefinitionView* view) override;
    // The index is fixed when the path is made.
    void setPath(const char8* /*text*/) override {}
};

class PRemoteValueLookupPath : public PRemoteValuePath
{
    CM_DECLARE_CLASS_NO_RECORD(PRemoteValueLookupPath, PRemoteValuePath)

    explicit PRemoteValueLookupPath(const char8* text = "");

    // Walks the sub-controllers named by the segments (a missing one is
    // skipped) and answers the named value of the last one reached.
    UValue* resolve(PRemoteDefinitionView* view) override;
    // Back-slashes count as slashes; blanks around a segment and empty
    // segments are dropped. Segments are appended to those already held.
    void setPath(const char8* text) override;

    const std::string& getValueName() const { return valueName; }
    const std::vector<std::string>& getSegments() const { return segments; }

private:
    std::string valueName;
    std::vector<std::string> segments;
};

// One "remote" entry of a definition view.
class PRemoteValueProperty : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteValueProperty, CmObject)
    // The bound value is a pass's state; a copy would share the paths.
    CmObject* clone() const override { return nullptr; }

    // Takes over one reference of each path (the assignment path may be none).
    PRemoteValueProperty(PRemoteValuePath* valuePath, PRemoteValuePath* assignmentPath);
    PRemoteValueProperty(const PRemoteValueProperty&) = delete;
    PRemoteValueProperty& operator=(const PRemoteValueProperty&) = delete;
    ~PRemoteValueProperty() override;

    virtual UValue* resolve(PRemoteDefinitionView* view);
    void bind(PRemoteDefinitionView* view);
    void unbind();

    PRemoteValuePath* getValuePath() const { return valuePath; }
    PRemoteValuePath* getAssignmentPath() const { return assignmentPath; }
    UValue* getBoundValue() const { return boundValue; }

private:
    PRemoteValuePath* valuePath = nullptr;
    PRemoteValuePath* assignmentPath = nullptr;
    UValue* boundValue = nullptr;
};

class PRemoteItemGadget;

class PRemoteItem : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteItem, CmObject)
    FClass* classInfo() const override { return &PRemoteItem::classRecord; }
    static FClass classRecord;
    // A copy would share the gadget and the assignment's display.
    CmObject* clone() const override { return nullptr; }

    static constexpr uint32 kAutomatable = 0x1;
    static constexpr uint32 kIndexedValue = 0x2;

    // Made by the model's reader: a lookup path that "ValuePath" fills in.
    PRemoteItem();
    PRemoteItem(UControl* control, PRemoteValueProperty* property);
    PRemoteItem(const PRemoteItem&) = delete;
    PRemoteItem& operator=(const PRemoteItem&) = delete;
    ~PRemoteItem() override;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Shows the object's name in the assignment path's value (when the item's
    // definition view is attached) and stores the object (one reference).
    void setAssignment(PRemoteControlDescription* object);
    PRemoteControlDescription* getAssignment() const { return assignment; }

    PRemoteValuePath* getValuePath() const { return valuePath; }
    PRemoteValuePath* getAssignmentPath() const { return assignmentPath; }
    const std::string& getViewPath() const { return viewPath; }
    const std::string& getUserPath() const { return userPath; }
    const Veltraxon::String& getTitle() const { return title; }
    const Veltraxon::String& getComment() const { return comment; }
    const std::string& getControlType() const { return controlType; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    PRemoteItemGadget* getGadget() const { return gadget; }
    void setGadget(PRemoteItemGadget* g) { gadget = g; }
    bool isPresent() const { return present; }
    void setPresent(bool state) { present = state; }

    // The flag words joined by "|", and the flags whose words stand whole in a text.
    static std::string flagsText(uint32 bits);
    static uint32 parseFlags(const char8* text);
    // Title and comment of a tool tip "Name (remark)".
    static void splitToolTip(const Veltraxon::String& tip, Veltraxon::String& title, Veltraxon::String& comment);

    // Called when the assignment changed while the item has a gadget.
    using GadgetRefresh = void (*)(PRemoteItem* item);
    static void setGadgetRefresh(GadgetRefresh refresh);

private:
    PRemoteValuePath* valuePath = nullptr;
    PRemoteValuePath* assignmentPath = nullptr;
    PRemoteControlDescription* assignment = nullptr;
    std::string viewPath;
    std::string userPath;
    Veltraxon::String title;
    Veltraxon::String comment;
    std::string controlType;
    uint32 flags = 0;
    PRemoteItemGadget* gadget = nullptr;
    bool present = false;
};

class PRemoteViewsModel : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteViewsModel, CmObject)
    CmObject* clone() const override { return nullptr; }

    PRemoteViewsModel();
    PRemoteViewsModel(const PRemoteViewsModel&) = delete;
    PRemoteViewsModel& operator=(const PRemoteViewsModel&) = delete;
    ~PRemoteViewsModel() override;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Takes over the caller's reference.
    void addItem(PRemoteItem* item);
    // Releases the item.
    void removeItem(PRemoteItem* item);
    void removeAll();
    int32 countItems() const { return int32(items.size()); }
    PRemoteItem* getItem(int32 index) const;
    const std::vector<PRemoteItem*>& getItems() const { return items; }

private:
    std::vector<PRemoteItem*> items;
};
