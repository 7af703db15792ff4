/*
 * Lets the user edit where the bits of a value lie inside a MIDI message, with one controller for
 * freely placed bits and one for values packed into up to four bytes. Each controller binds
 * integer fields to itself, hands them to a view template by name and turns edits arriving in
 * update into changes of the edited value, then shows the result again. Freely placed bits also
 * appear in a table whose cell edits go through the controller. Positions count bits from the top
 * of byte 0, so position p lies in byte p / 8 at bit 7 - p % 8.
 */
#include "midi/devices/midivalueeditors.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/ucolumnlist.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"

#include <algorithm>
#include <cstdio>

using namespace Veltraxon;

namespace Midi::Message
{

MIDI_IMPLEMENT_QUALIFIED_CLASS(MidiGeneralValueController, GEditUnitController,
                               "Midi::Message::MidiGeneralValueController");
MIDI_IMPLEMENT_QUALIFIED_CLASS(MidiSimpleValueController, GEditUnitController,
                               "Midi::Message::MidiSimpleValueController");

namespace
{

const UTranslatedString kBitWeightTitle(u"Bit Weight");
const UTranslatedString kByteTitle(u"Byte");
const UTranslatedString kBitTitle(u"Bit");

// Cell focus, the scroll view's bits 1 and 3.
constexpr uint64 kBitsViewStyle = 67108874;

// An edit frame that keeps its controller for as long as the template's
// controls, which reach the controller through its values, may be used.
class HeldEditFrame : public GEditFrame
{
public:
    // Balanced by the release in the destructor; a frame without a controller is allowed.
    HeldEditFrame(const Rect& frame, GEditUnitController* unit) : GEditFrame(frame, unit), held(unit)
    {
        if (held) held->retain();
    }
    // A cloned frame takes its own reference, so original and clone can go away in either order.
    HeldEditFrame(const HeldEditFrame& other) : GEditFrame(other), held(other.held)
    {
        if (held) held->retain();
    }
    HeldEditFrame& operator=(const HeldEditFrame&) = delete;
    ~HeldEditFrame() override
    {
        // The controls go first: they may still tell the controller.
        removeAllViews();
        if (held) held->releaseRef();
    }
    CmObject* clone() const override { return new HeldEditFrame(*this); }

private:
    GEditUnitController* held;
};

// Builds the named template with the controller as its source of values and wraps it in a frame of
// the template's own size. Null if the template cannot be built.
UView* frameTemplate(const char8* name, GEditUnitController* controller)
{
    UView* content = UGuiDescription::createView(name, static_cast<IController*>(controller));
    if (!content) return nullptr;
    auto* frame = new HeldEditFrame(Rect(0, 0, content->getWidth(), content->getHeight()), controller);
    frame->addView(content);
    return frame;
}

// A position is usable from byte 1 on and never on bit 7 of a byte.
bool isUsablePosition(int32 p)
{
    return p >= 9 && p % 8 != 0;
}

// Numbers the usable bits without gaps by leaving out bit 7 of every byte, so a move can cross a
// byte border by plain addition. Positions 9 to 15 of byte 1 become 7 to 13, and position 17, the
// next usable one, becomes 14.
int32 indexOfPosition(int32 p)
{
    return p - p / 8 - 1;
}

// The inverse of indexOfPosition: 13 gives 13 + 1 + 1 = 15, and 14 gives 14 + 2 + 1 = 17. For
// indexes from 0 up the result is never a multiple of 8.
int32 positionOfIndex(int32 i)
{
    return i + i / 7 + 1;
}

} // namespace

// Offsets count from 0, and the last byte of the message is left out, with one more if there is a
// checksum: 8 bytes give 6, or 5 with a checksum. The result is at least 1, so the ranges from 1
// to this value that the controllers build are never inverted.
int32 lastDataByteOf(Creator* creator)
{
    if (!creator) return 1;
    IdentifiedInstance* shared = creator->createInstance(false);
    if (!shared) return 1;
    const int32 size = static_cast<int32>(shared->getSize());
    shared->releaseRef();
    const int32 last = size - (creator->getChecksum() ? 3 : 2);
    return std::max(last, 1);
}

// ---------------------------------------------------------------------------
// The table of bits

Veltraxon::String PMidiGeneralValueDef::cellText(int32 column, int32 row) const
{
    // The controller is null once it has been destroyed, as a view can keep this table longer.
    // Column 0 is the row number itself, the weight of the bit; the other two are read from the
    // controller.
    if (!controller || column < 0 || column > 2) return {};
    int32 number = row;
    if (column == 1) number = controller->getByteOffset(row);
    if (column == 2) number = controller->getBitOffset(row);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", number);
    Veltraxon::String out(text);
    out.toWideString();
    return out;
}

bool PMidiGeneralValueDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    if (!controller) return false;
    const Veltraxon::String text = cellText(column, row);
    if (text.isEmpty()) return false;
    UFont font = port.getFont();
    UColor color;
    color.setStandard(0);
    font.setColor(color);
    port.setFont(font);
    port.drawString(text.text16(), cell, UDrawDevice::kAlignLeft, 3);
    return true;
}

bool PMidiGeneralValueDef::cellClicked(const URect& cell, int32 column, int32 row, bool)
{
    return createEditControl(cell, column, row);
}

bool PMidiGeneralValueDef::createEditControl(const URect& cell, int32 column, int32 row)
{
    UMatrixView* view = getView();
    // The weight in column 0 follows from the row and cannot be edited.
    if (!view || !controller || column <= 0 || row < 0 || row >= controller->countRows()) return false;
    UIntValue* edited = nullptr;
    if (column == 1)
    {
        // The ranges keep edits on usable places: bytes start at 1, and bits end at 6 because bit
        // 7 of a MIDI data byte is always 0.
        edited = new UIntValue(1, controller->getLastDataByte());
        edited->setValue(controller->getByteOffset(row));
    }
    else
    {
        edited = new UIntValue(0, 6);
        edited->setValue(controller->getBitOffset(row));
    }
    edited->setController(this, kEditTag, false);
    // Both columns use the same tag, so update needs the column and row noted here to know what
    // was edited.
    editColumn = column;
    editRow = row;
    auto* box = new UValueBox(cell, edited, 32);
    // From here on the box holds the value; the reference from creation is no longer needed.
    edited->releaseRef();
    view->setEditControl(box, true);
    return true;
}

// Takes the edited half of the position from the field and the other half from the controller.
// Byte 3 and bit 2 give 24 - 2 + 7 = 29, which reads back as 29 / 8 = 3 and 7 - 5 = 2. A row
// without a position reads as 0 and 0, so setting its bit alone gives at most 7, which
// setBitPosition does not store.
void PMidiGeneralValueDef::update(CmObject* sender, int32 code)
{
    auto* edited = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!edited || edited->getTag() != kEditTag || !controller || editRow < 0)
    {
        UMatrixDef::update(sender, code);
        return;
    }
    int32 byteOffset = controller->getByteOffset(editRow);
    int32 bitOffset = controller->getBitOffset(editRow);
    if (editColumn == 1)
        byteOffset = edited->getValue();
    else
        bitOffset = edited->getValue();
    controller->setBitPosition(editRow, 8 * byteOffset - bitOffset + 7);
}

void PMidiGeneralValueDef::setView(UMatrixView* newView)
{
    UMatrixDef::setView(newView);
    // A view attached later has to learn the current number of rows, since refreshViews reaches
    // only the view attached at the time.
    if (newView && controller) newView->setRowCount(controller->countRows());
}

// ---------------------------------------------------------------------------
// General values

MidiGeneralValueController::MidiGeneralValueController(GeneralValue* edited, Creator* creator)
    : value(edited), bitCountValue(new UIntValue(1, kShownBits)), bitOffsetValue(new UIntValue(0, 6))
{
    if (value) value->retain();
    lastDataByte = lastDataByteOf(creator);
    // The index of bit 0 in the last data byte: with 6 as that byte it is 48, which is position
    // 55. Without a creator the limit of 1 lies below the first usable index 7, so moveAllBits
    // leaves the bits where they are.
    lastIndex = creator ? 7 * lastDataByte + 6 : 1;
    byteOffsetValue = new UIntValue(1, lastDataByte);
    // Index 7 is the first usable place, position 9 in byte 1. It stands in for rows that
    // refreshBitIndexes does not fill.
    std::fill(std::begin(bitIndexes), std::end(bitIndexes), 7);
    bitCountValue->setController(this, kBitCountTag, false);
    bitOffsetValue->setController(this, kBitOffsetTag, false);
    byteOffsetValue->setController(this, kByteOffsetTag, false);
    if (!value) return;
    // The count has to be set before refreshViews, which takes the number of table rows from this
    // field.
    bitCountValue->setValue(value->getBitCount());
    refreshBitIndexes();
    refreshViews();
}

// Shares the value and the three fields, whose controller remains the original. The table
// definition is left out, because it points back to a single controller.
MidiGeneralValueController::MidiGeneralValueController(const MidiGeneralValueController& other)
    : GEditUnitController(other), value(other.value), bitCountValue(other.bitCountValue),
      bitOffsetValue(other.bitOffsetValue), byteOffsetValue(other.byteOffsetValue), lastIndex(other.lastIndex),
      lastDataByte(other.lastDataByte)
{
    std::copy(std::begin(other.bitIndexes), std::end(other.bitIndexes), std::begin(bitIndexes));
    for (CmObject* held : {static_cast<CmObject*>(value), static_cast<CmObject*>(bitCountValue),
                           static_cast<CmObject*>(bitOffsetValue), static_cast<CmObject*>(byteOffsetValue)})
        if (held) held->retain();
}

MidiGeneralValueController::~MidiGeneralValueController()
{
    if (bitsDef)
    {
        // A view may still hold the definition after this controller is gone, so it has to forget
        // its pointer first.
        bitsDef->controllerGone();
        bitsDef->releaseRef();
    }
    for (UIntValue* each : {bitCountValue, bitOffsetValue, byteOffsetValue})
    {
        // A copy shares the values bound to the original.
        if (each->getController() == this) each->setController(nullptr, each->getTag(), false);
        // A control may hold the field longer than this controller lives, which is why the link is
        // cut before the reference is given up.
        each->releaseRef();
    }
    if (value) value->releaseRef();
}

// The names are the keys by which a template asks for its fields, so they have to match the
// template exactly. The pointer is lent without a reference.
UValue* MidiGeneralValueController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "nrOfBits") == 0) return bitCountValue;
    if (std::strcmp(name, "bitOffset") == 0) return bitOffsetValue;
    if (std::strcmp(name, "byteOffset") == 0) return byteOffsetValue;
    return nullptr;
}

UView* MidiGeneralValueController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node || node->getName() != kBitsViewName) return nullptr;
    // Made on first use and kept, so a view created later works on the same definition.
    if (!bitsDef) bitsDef = new PMidiGeneralValueDef(this);
    auto* columns = new UColumnList();
    // The order of the columns has to agree with the numbers used in cellText and
    // createEditControl: 0 weight, 1 byte, 2 bit.
    columns->addColumn(80, kBitWeightTitle.getText(), 10);
    columns->addColumn(50, kByteTitle.getText(), 10);
    columns->addColumn(50, kBitTitle.getText(), 10);
    // The view takes over a reference; the controller keeps its own.
    bitsDef->retain();
    auto* view = new UMatrixView(node->getRect(), kBitsViewStyle, bitsDef, columns, -1, 1);
    view->setRowHeight(kRowHeight);
    view->setRowCount(countRows());
    return view;
}

UView* MidiGeneralValueController::createEditView()
{
    return frameTemplate(kTemplate, this);
}

// Position 29 lies in byte 3. A bit without a position gives 0, a byte that no usable position
// lies in.
int32 MidiGeneralValueController::getByteOffset(int32 k) const
{
    const int32 p = value ? value->getBitPosition(static_cast<int8>(k)) : -1;
    return p < 0 ? 0 : p / 8;
}

// Positions count from the top bit of a byte while offsets count from the lowest, hence the
// subtraction: position 29 has remainder 5 and is bit 2.
int32 MidiGeneralValueController::getBitOffset(int32 k) const
{
    const int32 p = value ? value->getBitPosition(static_cast<int8>(k)) : -1;
    return p < 0 ? 0 : 7 - p % 8;
}

int32 MidiGeneralValueController::countRows() const
{
    return bitCountValue ? bitCountValue->getValue() : 1;
}

// Brings the gap-free indexes in line with the value; moveAllBits measures its distance from them,
// so this has to follow every change of positions or count. A position of -1 becomes -2, which
// moveAllBits skips.
void MidiGeneralValueController::refreshBitIndexes()
{
    if (!value) return;
    const int32 shown = std::min<int32>(value->getBitCount(), kShownBits);
    for (int32 k = 0; k < shown; ++k)
        bitIndexes[k] = indexOfPosition(value->getBitPosition(static_cast<int8>(k)));
}

void MidiGeneralValueController::refreshViews()
{
    // Plain settings: the controller hears only the user's edits.
    if (value && value->getBitCount() > 0)
    {
        // The two fields stand for bit 0 alone; editing them moves the other bits along with it.
        bitOffsetValue->setValue(getBitOffset(0));
        byteOffsetValue->setValue(getByteOffset(0));
    }
    if (UMatrixView* view = bitsDef ? bitsDef->getView() : nullptr)
    {
        view->setRowCount(countRows());
        view->redrawRow(-1);
    }
}

void MidiGeneralValueController::setBitPosition(int32 row, int32 position)
{
    if (!value) return;
    // A row or position that is not usable changes nothing in the value, but the steps below still
    // run, so the table shows the stored position again.
    if (row >= 0 && row < GeneralValue::kMaxBits && isUsablePosition(position)) value->setBitPosition(row, position);
    refreshBitIndexes();
    value->changed(1);
    refreshViews();
}

// The target is the new index of bit 0, and the other bits move by the same distance. Three bits
// at 13, 12 and 11 in byte 1 with a target of 20, byte 2 bit 0, move by 7 to 20, 19 and 18, which
// are positions 23, 22 and 21.
void MidiGeneralValueController::moveAllBits(int32 target)
{
    if (!value) return;
    const int32 distance = target - bitIndexes[0];
    const int32 shown = std::min<int32>(value->getBitCount(), kShownBits);
    for (int32 k = 0; k < shown; ++k)
    {
        // Indexes up to 6 belong to byte 0 or to a bit without a position, and such bits stay as
        // they are.
        if (bitIndexes[k] <= 6) continue;
        // Each index is limited by itself to the span from byte 1 to the last data byte.
        const int32 index = std::min(std::max(bitIndexes[k] + distance, 7), lastIndex);
        const int32 p = positionOfIndex(index);
        if (isUsablePosition(p)) value->setBitPosition(k, p);
    }
    refreshBitIndexes();
    value->changed(1);
}

void MidiGeneralValueController::update(CmObject* sender, int32 code)
{
    UValue* changedValue = nullptr;
    for (UIntValue* own : {bitCountValue, bitOffsetValue, byteOffsetValue})
        if (sender && sender == own) changedValue = own;
    // Without a value there is nothing to edit, so even the controller's own fields go to the base
    // class then.
    if (!changedValue || !value)
    {
        GEditUnitController::update(sender, code);
        return;
    }
    // A new count changes how many rows there are and leaves the byte and bit fields out of it.
    // The other two fields together name the place of bit 0: byte 2 and bit 3 give index 14 - 3 +
    // 6 = 17, which is position 20.
    if (changedValue == bitCountValue)
    {
        value->setBitCount(bitCountValue->getValue());
        refreshBitIndexes();
    }
    else
        moveAllBits(7 * byteOffsetValue->getValue() - bitOffsetValue->getValue() + 6);
    // Shows what the value really took on, which can differ from the input where moveAllBits met a
    // limit.
    refreshViews();
}

// ---------------------------------------------------------------------------
// Simple values

MidiSimpleValueController::MidiSimpleValueController(SimpleValue* edited, Creator* creator)
    : value(edited), bitCountValue(new UIntValue(1, SimpleValue::kMaxBits)), bitsPerByteValue(new UIntValue(1, 7))
{
    const int32 lastDataByte = lastDataByteOf(creator);
    bitCountValue->setController(this, kBitCountTag, false);
    // At most 7 bits fit into a byte, since the top bit of a MIDI data byte is 0.
    bitsPerByteValue->setController(this, kBitsPerByteTag, false);
    for (int32 i = 0; i < kBytePositions; ++i)
    {
        bytePositionValues[i] = new UIntValue(1, lastDataByte);
        bytePositionValues[i]->setController(this, kFirstBytePositionTag + i, false);
    }
    if (!value) return;
    value->retain();
    value->addDependent(this);
    showValue();
}

MidiSimpleValueController::MidiSimpleValueController(const MidiSimpleValueController& other)
    : GEditUnitController(other), value(other.value), bitCountValue(other.bitCountValue),
      bitsPerByteValue(other.bitsPerByteValue)
{
    bitCountValue->retain();
    bitsPerByteValue->retain();
    for (int32 i = 0; i < kBytePositions; ++i)
    {
        bytePositionValues[i] = other.bytePositionValues[i];
        bytePositionValues[i]->retain();
    }
    if (!value) return;
    value->retain();
    // The copy registers for itself, to match the removeDependent in its own destructor.
    value->addDependent(this);
}

MidiSimpleValueController::~MidiSimpleValueController()
{
    if (value)
    {
        // Has to come before the release, or a value that others still hold would go on notifying
        // a destroyed controller.
        value->removeDependent(this);
        value->releaseRef();
    }
    auto drop = [this](UIntValue* each) {
        if (each->getController() == this) each->setController(nullptr, each->getTag(), false);
        each->releaseRef();
    };
    drop(bitCountValue);
    drop(bitsPerByteValue);
    for (UIntValue* each : bytePositionValues)
        drop(each);
}

UValue* MidiSimpleValueController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "nrOfBits") == 0) return bitCountValue;
    if (std::strcmp(name, "nrOfBitsPerByte") == 0) return bitsPerByteValue;
    // The place of a name in this table is the index of its byte position, so the order matters.
    static constexpr const char8* kPositionNames[kBytePositions] = {"dataBytePosition0", "dataBytePosition1",
                                                                    "dataBytePosition2", "dataBytePosition3"};
    for (int32 i = 0; i < kBytePositions; ++i)
        if (std::strcmp(name, kPositionNames[i]) == 0) return bytePositionValues[i];
    return nullptr;
}

UView* MidiSimpleValueController::createEditView()
{
    return frameTemplate(kTemplate, this);
}

// Byte 0 is never a data position, so 0 counts as unused just like a negative number. The field of
// an unused position is disabled and keeps its old number.
void MidiSimpleValueController::showBytePositions()
{
    for (int32 i = 0; i < kBytePositions; ++i)
    {
        const int32 position = value ? value->getPos(i) : -1;
        bytePositionValues[i]->setEnabled(position > 0);
        if (position > 0) bytePositionValues[i]->setValue(position);
    }
}

void MidiSimpleValueController::showValue()
{
    if (!value) return;
    bitsPerByteValue->setValue(value->getBitsPerByte());
    bitCountValue->setValue(value->getBitCount());
    showBytePositions();
}

void MidiSimpleValueController::update(CmObject* sender, int32 code)
{
    if (!sender || !value)
    {
        GEditUnitController::update(sender, code);
        return;
    }
    // Reached when the value itself reports a change, whether it was made here or elsewhere; the
    // fields are then filled again from it.
    if (sender == value)
    {
        showValue();
        return;
    }
    if (sender == bitCountValue)
        value->setBitCount(bitCountValue->getValue());
    else if (sender == bitsPerByteValue)
        value->setBitsPerByte(bitsPerByteValue->getValue());
    else
    {
        for (int32 i = 0; i < kBytePositions; ++i)
            if (sender == bytePositionValues[i])
            {
                value->setPos(i, bytePositionValues[i]->getValue());
                // This controller depends on the value too, so the announcement comes back to the
                // branch for the value above and refreshes the fields.
                value->changed(1);
                return;
            }
        GEditUnitController::update(sender, code);
    }
}

} // namespace Midi::Message
