#pragma once
// Attribute handlers: each stands for one media attribute and knows how its
// values look and behave. A handler never holds a medium: every operation
// gets the medium's attribute set and reads or writes its own id there. It
// turns a value into text, draws and measures it in a cell of a media list,
// and edits it in place (a text field over the cell, or a pop-up menu) with
// the list definition as the edit context, which hears "editDone" after a
// change. The registry (attributeregistry.h) owns the handlers.
//
// A text edit has two steps: editCell opens the field and records the
// current edit (one for the whole program), and the field's value, whose
// controller the handler is, ends it: the typed value is read back and
// written to the attribute set.

#include "audio/media/pattributes.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"

#include <string>
#include <vector>

class UDrawPort;
class UMatrixView;
class UValue;
class UView;

namespace WzMedia
{

class ValueListHandler;

class AttributeHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttributeHandler, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Value type codes, also the database's column kinds.
    enum ValueType : int32
    {
        kNoValue = -1,
        kTextValue = 0,
        kIntegerValue = 1,
        kYesNoValue = 2,
        kRealValue = 3,
        kObjectValue = 4,
    };
    // Attribute flags bits the handlers read.
    static constexpr uint32 kReadOnlyFlag = 0x02;
    static constexpr uint32 kRewriteSameFlag = 0x10;

    AttributeHandler(const char* id, const char16* displayName);
    AttributeHandler(const AttributeHandler& other) = default;

    virtual bool getValueText(const Variant& value, Veltraxon::String& text);
    // False without attributes or when the value does not read.
    virtual bool getText(IAttributes* attributes, Veltraxon::String& text);
    virtual void drawCell(IAttributes* attributes, UDrawPort& port, URect& cell) = 0;
    // `context` is the list definition (a UMatrixDef) whose view shows the
    // cell, or null; `row` the cell's row there.
    virtual bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) = 0;
    virtual void normalizeInput(Variant& /*value*/) {}
    virtual const char* aliasId() const { return nullptr; }
    virtual bool hasContentWidth() const { return true; }
    // -1 when there is nothing to show.
    virtual int32 getCellWidth(IAttributes* attributes, UDrawPort* port);
    virtual int32 getTitleWidth(UDrawPort* port);
    virtual int32 measureText(const char16* text, UDrawPort* port);
    virtual int32 valueType() const { return kNoValue; }
    // A new list of the attribute's distinct values for a value column (the
    // caller's reference); the plain list of whole values.
    virtual ValueListHandler* createValueListHandler();

    const char16* getDisplayName() const { return displayName.c_str(); }
    const char* getId() const { return id.c_str(); }

    std::u16string displayName;
    std::string id;
    std::string subAttributeId;
    int32 valueCombination = 1;
    uint8 multiSelect = 1;
    uint8 hidden = 0;
    uint8 indexed = 0;

protected:
    // Reads the handler's own attribute; false when it is missing.
    bool readValue(IAttributes* attributes, Variant& value) const;
    // 0 when the set has no flags for the attribute.
    uint32 readFlags(IAttributes* attributes) const;
    // Sends "editDone" to the edit context, if any.
    static void tellEditDone(CmObject* context);
    // The context's matrix view's screen point of the cell's bottom-left
    // corner; false without a view.
    static bool cellBottomLeftOnScreen(CmObject* context, const URect& cell, UPoint& where);
    // The matrix view of the edit context (a list definition); null when none.
    static UMatrixView* contextView(CmObject* context);
    // A pop-up of the null-ended texts at a screen point, with one checked
    // (-1: none); the index chosen, -1 when dismissed.
    static int32 popupTexts(const char16* const* titles, const UPoint& where, int32 checked);
};

class StdAttributeHandler : public AttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::StdAttributeHandler, AttributeHandler)
    CmObject* clone() const override { return new StdAttributeHandler(*this); }

public:
    // The tag of the field's value: its reports end the edit.
    static constexpr int32 kEditTag = 1000;

    StdAttributeHandler(const char* id, const char16* displayName) : AttributeHandler(id, displayName) {}
    StdAttributeHandler(const StdAttributeHandler& other) = default;

    void drawCell(IAttributes* attributes, UDrawPort& port, URect& cell) override;
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    virtual void drawValue(const Variant& value, UDrawPort& port, URect& cell);
    // The value a text edit shows; null: not editable as text.
    virtual UValue* createEditValue(const Variant& /*value*/) { return nullptr; }
    // False: nothing is written and nobody hears of the edit.
    virtual bool readEditValue(UValue* /*edited*/, Variant& /*value*/) { return false; }
    // The control over the cell that edits the value: a text field in the
    // list's font.
    virtual UView* createEditField(const URect& frame, UValue* edited, UMatrixView& view);
    // Before the edited value is written: what the edit changes besides in
    // each medium of a selection the edited set stands for.
    virtual void recomputeSelection(IAttributes* /*edited*/, const Variant& /*value*/) {}

    uint8 showIcon = 0;

    // The width of the first medium icon drawn; 0 until then.
    static int32 getIconWidth();
    static void setIconWidth(int32 width);
    // The attribute set of the open text edit (null when none).
    static IAttributes* getCurrentEdit();
    // Forgets the open text edit (its field was closed without a change).
    static void clearCurrentEdit();

protected:
    // Draws a text into the cell: left, inset 2, centred vertically.
    static void drawText(const Veltraxon::String& text, UDrawPort& port, const URect& cell);
};

// Text values.
class StringAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::StringAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new StringAttributeHandler(*this); }

public:
    StringAttributeHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    StringAttributeHandler(const StringAttributeHandler& other) = default;

    // Integers, reals and texts; false for objects and empty values.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    UValue* createEditValue(const Variant& value) override;
    bool readEditValue(UValue* edited, Variant& value) override;
    int32 valueType() const override { return kTextValue; }
};

// Objects shown as text.
class ObjectAttributeHandler : public StringAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ObjectAttributeHandler, StringAttributeHandler)
    CmObject* clone() const override { return new ObjectAttributeHandler(*this); }

public:
    ObjectAttributeHandler(const char* id, const char16* displayName) : StringAttributeHandler(id, displayName) {}
    ObjectAttributeHandler(const ObjectAttributeHandler& other) = default;

    int32 valueType() const override { return kObjectValue; }
    virtual bool parseValue(const char16* /*text*/, Variant& /*value*/) { return false; }
};

// Integers in a unit (UFormatedValue's kinds, -1 plain).
class IntAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::IntAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new IntAttributeHandler(*this); }

public:
    IntAttributeHandler(const char* id, const char16* displayName, int32 formatKind)
        : StdAttributeHandler(id, displayName), formatKind(formatKind)
    {
    }
    IntAttributeHandler(const IntAttributeHandler& other) = default;

    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    UValue* createEditValue(const Variant& value) override;
    bool readEditValue(UValue* edited, Variant& value) override;
    int32 valueType() const override { return kIntegerValue; }

    int32 formatKind;
};

// Yes/no values, edited through a two-item pop-up.
class BoolAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::BoolAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new BoolAttributeHandler(*this); }

public:
    BoolAttributeHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    BoolAttributeHandler(const BoolAttributeHandler& other) = default;

    // "Yes" or "No" for an integer; any other value leaves the text as it is.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;
    // A text beginning with "y" or "n" (either case) becomes "1" or "0".
    void normalizeInput(Variant& value) override;
    bool hasContentWidth() const override { return false; }
    // The wider of "Yes" and "No"; -1 without a port.
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;
    int32 valueType() const override { return kYesNoValue; }
};

// Reals with a number of decimals.
class FloatAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FloatAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new FloatAttributeHandler(*this); }

public:
    FloatAttributeHandler(const char* id, const char16* displayName, int16 precision)
        : StdAttributeHandler(id, displayName), precision(precision)
    {
    }
    FloatAttributeHandler(const FloatAttributeHandler& other) = default;

    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    UValue* createEditValue(const Variant& value) override;
    bool readEditValue(UValue* edited, Variant& value) override;
    int32 valueType() const override { return kRealValue; }

    int16 precision;
};

// The medium's path (an FPath object); found also as "url".
class PathColumnHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::PathColumnHandler, StdAttributeHandler)
    CmObject* clone() const override { return new PathColumnHandler(*this); }

public:
    PathColumnHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    PathColumnHandler(const PathColumnHandler& other) = default;

    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
    const char* aliasId() const override { return "url"; }
};

// The file name, shown without its extension unless the user asks for
// extensions; editing it renames the file.
class FileNameAttributeHandler : public StringAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FileNameAttributeHandler, StringAttributeHandler)
    CmObject* clone() const override { return new FileNameAttributeHandler(*this); }

public:
    FileNameAttributeHandler(const char* id, const char16* displayName)
        : StringAttributeHandler(id, displayName)
    {
    }
    FileNameAttributeHandler(const FileNameAttributeHandler& other) = default;

    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    void drawValue(const Variant& value, UDrawPort& port, URect& cell) override;
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;
    UValue* createEditValue(const Variant& value) override;
    // Renames the file of the current edit; false, with the attribute and
    // the disk as they were, for an empty name, one that is no plain leaf
    // name ("/", ".", ".." or NUL in it), a selection of other than one
    // medium, a set without a path, or a refused rename.
    bool readEditValue(UValue* edited, Variant& value) override;

    // The name shown: the text without its extension while extensions are
    // hidden; the full text when that leaves nothing.
    static bool getShownName(const Variant& value, Veltraxon::String& text);
    // "Show File Extensions": a yes/no value, off by default. Null before the
    // start-up made it.
    static UValue* getShowExtensions();
    static bool isShowingExtensions();
    // The start-up's and the terminator's halves (also for tests).
    static void createShowExtensions();
    static void releaseShowExtensions();
};

// The family name: the text before the first "|".
class FamilyAttributeHandler : public StringAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FamilyAttributeHandler, StringAttributeHandler)
    CmObject* clone() const override { return new FamilyAttributeHandler(*this); }

public:
    FamilyAttributeHandler(const char* id, const char16* displayName) : StringAttributeHandler(id, displayName) {}
    FamilyAttributeHandler(const FamilyAttributeHandler& other) = default;

    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    UValue* createEditValue(const Variant&) override { return nullptr; }
};

// One of a fixed list of texts, chosen from a pop-up.
class StringListColumnHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::StringListColumnHandler, StdAttributeHandler)
    CmObject* clone() const override { return new StringListColumnHandler(*this); }

public:
    StringListColumnHandler(const char* id, const char16* displayName, std::vector<std::u16string> values)
        : StdAttributeHandler(id, displayName), values(std::move(values))
    {
    }
    StringListColumnHandler(const StringListColumnHandler& other) = default;

    // True only for a text that is not empty.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    // The pop-up of the values at the cell; choosing the stored value again
    // writes nothing unless the attribute's flags carry kRewriteSameFlag.
    // True also when the pop-up is dismissed; false without a view.
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;
    int32 valueType() const override { return kTextValue; }

    // The texts offered, in order.
    std::vector<std::u16string> values;
};

} // namespace WzMedia
