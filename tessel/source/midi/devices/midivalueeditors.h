#pragma once
// The bit-layout editors of user-defined message values. Each controller
// offers small integer values that the controls of its GUI template bind to
// by name, writes every change through the value's own setters and follows
// the value. The general value's controller also offers the "ValueBits"
// table, one row per bit with its byte and bit offset.
//
// Value bits go only into data bytes 1..last data byte and never onto bit 7
// of a byte. The editors count positions in 7-bit indexes as well: index
// i = p - p / 8 - 1 of position p, and back p = i + i / 7 + 1.

#include "gui/editing/geditunitcontroller.h"
#include "gui/views/umatrixview.h"
#include "midi/devices/midimessageclass.h"

class UIntValue;
class UValue;

namespace Midi::Message
{

class Creator;
class GeneralValue;
class SimpleValue;
class MidiGeneralValueController;

// The last byte of the creator's message that may carry value bits: the byte
// before the closing byte, or the one before that when the message ends with
// a checksum; 1 without a creator or message.
int32 lastDataByteOf(Creator* creator);

// The "ValueBits" table: bit number, byte offset and bit offset per row; a
// click on a byte or bit cell edits it in a value box.
class PMidiGeneralValueDef : public UMatrixDef
{
public:
    const char* className() const override { return "Midi::Message::PMidiGeneralValueDef"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "Midi::Message::PMidiGeneralValueDef") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || UMatrixDef::isA(name); }
    CmObject* clone() const override { return new PMidiGeneralValueDef(*this); }

    static constexpr int32 kEditTag = 1000;

    explicit PMidiGeneralValueDef(MidiGeneralValueController* owner = nullptr) : controller(owner) {}
    // Refers to the same controller.
    PMidiGeneralValueDef(const PMidiGeneralValueDef& other) = default;

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    void setView(UMatrixView* newView) override;
    // The edit box of the clicked cell changed: the bit moves there.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // A value box over the byte (column 1) or the bit offset (column 2) of
    // bit `row`, installed as the view's edit control. False without view or
    // controller and for column 0 or less.
    bool createEditControl(const URect& cell, int32 column, int32 row);
    // The text a cell shows; empty for another column.
    Veltraxon::String cellText(int32 column, int32 row) const;

    MidiGeneralValueController* getController() const { return controller; }
    void controllerGone() { controller = nullptr; }

private:
    MidiGeneralValueController* controller = nullptr; // not held: it holds us
    int32 editColumn = -1;
    int32 editRow = -1;
};

class MidiGeneralValueController : public GEditUnitController
{
    MIDI_QUALIFIED_CLASS(MidiGeneralValueController, GEditUnitController,
                         "Midi::Message::MidiGeneralValueController")

public:
    // The controls show and move the first 31 bits; the others stay as stored.
    static constexpr int32 kShownBits = 31;
    static constexpr int32 kBitCountTag = 1000;
    static constexpr int32 kBitOffsetTag = 1001;
    static constexpr int32 kByteOffsetTag = 1002;
    static constexpr const char8* kTemplate = "MidiGeneralValueEdit";
    static constexpr const char8* kBitsViewName = "ValueBits";
    static constexpr int32 kRowHeight = 16;

    explicit MidiGeneralValueController(GeneralValue* value = nullptr, Creator* creator = nullptr);
    // The same edited value and integer values, each with a reference of its own.
    MidiGeneralValueController(const MidiGeneralValueController& other);
    MidiGeneralValueController& operator=(const MidiGeneralValueController&) = delete;
    ~MidiGeneralValueController() override;

    // "nrOfBits", "bitOffset" and "byteOffset"; none for another name.
    UValue* findValue(const char8* name) override;
    // The "ValueBits" table in the element's rectangle; none for another element.
    UView* createView(const char8* name, FViewNode* node) override;
    // The template "MidiGeneralValueEdit" in an edit frame that keeps this
    // controller; none without the template.
    UView* createEditView();
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Bit `row` goes to message bit position p unless p lies in byte 0 or on
    // bit 7 of a byte.
    void setBitPosition(int32 row, int32 position);
    // Every shown bit moves by the distance of bit 0 to index `target`, each
    // clamped to indexes 7..lastIndex: the layout keeps its shape.
    void moveAllBits(int32 target);

    GeneralValue* getEditedValue() const { return value; }
    UIntValue* getBitCountValue() const { return bitCountValue; }
    UIntValue* getBitOffsetValue() const { return bitOffsetValue; }
    UIntValue* getByteOffsetValue() const { return byteOffsetValue; }
    PMidiGeneralValueDef* getBitsDefinition() const { return bitsDef; }
    int32 getLastDataByte() const { return lastDataByte; }
    int32 getLastIndex() const { return lastIndex; }
    int32 getBitIndex(int32 k) const { return k >= 0 && k < kShownBits ? bitIndexes[k] : -1; }
    // Offsets of bit k's position: byte p / 8, bit 7 - p mod 8 (from the low bit).
    int32 getByteOffset(int32 k) const;
    int32 getBitOffset(int32 k) const;
    // The table's rows: the bit-count control's value.
    int32 countRows() const;

private:
    void refreshBitIndexes();
    // The offsets shown for bit 0, and the table.
    void refreshViews();

    GeneralValue* value = nullptr;
    UIntValue* bitCountValue = nullptr;
    UIntValue* bitOffsetValue = nullptr;
    UIntValue* byteOffsetValue = nullptr;
    int32 lastIndex = 1;
    int32 bitIndexes[kShownBits];
    int32 lastDataByte = 1;
    PMidiGeneralValueDef* bitsDef = nullptr;
};

class MidiSimpleValueController : public GEditUnitController
{
    MIDI_QUALIFIED_CLASS(MidiSimpleValueController, GEditUnitController,
                         "Midi::Message::MidiSimpleValueController")

public:
    static constexpr int32 kBitCountTag = 1000;
    static constexpr int32 kBitsPerByteTag = 1001;
    static constexpr int32 kFirstBytePositionTag = 1002;
    static constexpr int32 kBytePositions = 4;
    static constexpr const char8* kTemplate = "MidiSimpleValueEdit";

    explicit MidiSimpleValueController(SimpleValue* value = nullptr, Creator* creator = nullptr);
    MidiSimpleValueController(const MidiSimpleValueController& other);
    MidiSimpleValueController& operator=(const MidiSimpleValueController&) = delete;
    ~MidiSimpleValueController() override;

    // "nrOfBits", "nrOfBitsPerByte", "dataBytePosition0".."dataBytePosition3".
    UValue* findValue(const char8* name) override;
    UView* createView(const char8*, FViewNode*) override { return nullptr; }
    UView* createEditView();
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    SimpleValue* getEditedValue() const { return value; }
    UIntValue* getBitCountValue() const { return bitCountValue; }
    UIntValue* getBitsPerByteValue() const { return bitsPerByteValue; }
    UIntValue* getBytePositionValue(int32 i) const
    {
        return i >= 0 && i < kBytePositions ? bytePositionValues[i] : nullptr;
    }

private:
    void showValue();
    void showBytePositions();

    SimpleValue* value = nullptr;
    UIntValue* bitCountValue = nullptr;
    UIntValue* bitsPerByteValue = nullptr;
    UIntValue* bytePositionValues[kBytePositions] = {};
};

} // namespace Midi::Message
