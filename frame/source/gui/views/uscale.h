#pragma once
// A scale maps a row of cells (rows, lanes, steps) to pixel positions: every
// cell has the default size unless a tab gives it one of its own, and with
// the zoom flag the whole is multiplied by the zoom factor. The zoom follows
// an integer zoom value 0..10000 whose normalized position n stands for
// minimum + (maximum - minimum) x n x n, so a slider bound to it moves finely
// near the minimum.
//
// A `UZoomValue` is such a quadratic mapping as a value of its own: its
// position 0..10000 stands for a factor between two limits.

#include "base/values/uvalue.h"

#include <vector>

// A cell with a size of its own. The index counts cells from 1: the tab
// with index k sizes cell k - 1 of a count from 0.
struct UTab
{
    int32 index = 0;
    int32 size = 0;
};

class UScale : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UScale, CmObject)

    // Positions and sizes are multiplied by the zoom.
    static constexpr uint16 kZoomed = 0x2;
    // Set from a zoom change until its notice has been delivered.
    static constexpr uint16 kZoomChanging = 0x4;

    UScale(double zoom, double minimumZoom, double maximumZoom);
    // Every field; the zoom value and the receiver are shared.
    UScale(const UScale& other);
    UScale& operator=(const UScale&) = delete;
    ~UScale() override;
    CmObject* clone() const override { return new UScale(*this); }

    bool isEqual(const CmObject* other) const override;
    void didChange(int32 code) override;
    // The zoom value moved.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // The zoom value's "BeginEdit"/"EndEdit" go to the receiver.
    bool notify(FMessage& message) override;

    virtual int32 getValueA() const { return valueA; }
    virtual void setValueA(int32 value) { valueA = value; }
    virtual int32 getValueB() const { return valueB; }
    virtual void setValueB(int32 value) { valueB = value; }
    // Clamped to the range; positions the zoom value; always told.
    virtual void setZoom(double zoom);
    virtual double getZoom() const { return zoom; }
    // The zoom value, with the scale as its owner.
    virtual UIntValue* getZoomValue();
    // Refused unless minimum < maximum.
    virtual void setZoomRange(double minimum, double maximum);
    virtual double getMaxZoom() const { return maximumZoom; }
    virtual double getMinZoom() const { return minimumZoom; }
    virtual int32 getTabCount() const { return static_cast<int32>(tabs.size()); }
    virtual void setCellSize(int32 size);
    virtual int32 getCellSize() const;
    // Replaces the size of an existing tab of that index; else inserts it
    // and moves every later tab up by one. Answers 0.
    virtual int32 insertTab(int32 index, int32 size);
    // Moves every later tab down by one and drops the tab of that index.
    virtual void removeCell(int32 index);
    virtual void removeAllTabs();
    // The size of the tab at a place of the sorted list.
    virtual int32 getTabSize(int32 place) const;
    // The start of cell `index` (from 0). True.
    virtual bool getPosition(int32 index, int32& position) const;
    virtual bool getPosition(int32 index, int32& position, int32) const
    {
        return getPosition(index, position);
    }
    // The cell at a position; true while it lies before the end of the last
    // tab's cell.
    virtual bool getIndex(int32 position, int32& index) const;
    virtual int32 fromPixels(int32 pixels) const;
    virtual double fromPixels(double pixels) const;
    virtual int32 toPixels(int32 units) const;
    virtual double toPixels(double units) const;
    // As a scale of rows (uniform here; a list with rows of its own size
    // overrides them): how many rows, the pixel row at which a row begins
    // (the row after the last gives the bottom), and the row at a pixel row,
    // kept within 0..count - 1 (false without rows).
    virtual int32 getRowCount() const { return rowCount; }
    virtual bool getRowPosition(int32 row, int32& y) const { return getPosition(row, y); }
    virtual bool getRowAt(int32 y, int32& row) const;
    void setRowCount(int32 count) { rowCount = count < 0 ? 0 : count; }

    const UTab& getTab(int32 place) const { return tabs[size_t(place)]; }
    void setNotify(bool on) { notifyOn = on; }
    bool isNotifying() const { return notifyOn; }
    void setReceiver(CmObject* object) { receiver = object; }
    void markZoomValue(bool state);
    uint16 getFlags() const { return flags; }
    void setFlags(uint16 bits) { flags = bits; }

private:
    void tell();

    std::vector<UTab> tabs;
    bool notifyOn = false;
    int32 valueA = 0;
    int32 valueB = 0;
    int32 cellSize = 20;
    double zoom = 1;
    double minimumZoom = 0;
    double maximumZoom = 1;
    UIntValue* zoomValue = nullptr;
    CmObject* receiver = nullptr;
    uint16 flags = 0;
    int32 rowCount = 0;
    // Where setZoom put the zoom value: its notice (now or deferred) must
    // not bring back the quantised zoom while it still stands there.
    bool positioning = false;
    int32 positionedValue = -1;
};

class UZoomValue : public UIntValue
{
    CM_DECLARE_CLASS_IDENTITY(UZoomValue, UIntValue)

    UZoomValue(double minimumFactor, int32 maximumFactor);
    UZoomValue(const UZoomValue& other) = default;
    CmObject* clone() const override { return new UZoomValue(*this); }

    void setValue(int32 number) override;
    double getFactor() const { return factor; }
    double getMinFactor() const { return minimumFactor; }
    double getMaxFactor() const { return maximumFactor; }
    // Refused unless minimum < maximum; the factor is kept within.
    void setFactorRange(double minimum, double maximum);

private:
    double factor = 1.0;
    double minimumFactor;
    double maximumFactor;
};
