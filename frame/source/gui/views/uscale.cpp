/*
 * Converts between cell numbers and pixel positions along a row, and keeps a zoom factor in step
 * with an integer value that can be edited. Cells with a size of their own sit in a list sorted by
 * index; the lookups walk it from the front and fill the gaps with the default size. Zoom travels
 * both ways: setZoom positions the integer value, and that value's notices return through update,
 * which recomputes the zoom. State remembered in setZoom stops the two from chasing each other.
 */
#include "gui/views/uscale.h"

#include "base/messages/fmessage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Truncates toward zero; a result that is not finite or out of range is 0
// or the nearest end.
int32 truncated(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for a double
    // outside int32. Infinity also ends here, as 0.
    if (!std::isfinite(value)) return 0;
    if (value >= double(std::numeric_limits<int32>::max())) return std::numeric_limits<int32>::max();
    if (value <= double(std::numeric_limits<int32>::min())) return std::numeric_limits<int32>::min();
    return static_cast<int32>(value);
}

} // namespace

// ---------------------------------------------------------------- scale

UScale::UScale(double initialZoom, double minimum, double maximum)
    : zoom(initialZoom), minimumZoom(minimum), maximumZoom(maximum), zoomValue(new UIntValue(0, 10000))
{
    tabs.reserve(10);
    zoomValue->addDependent(this);
    setZoom(initialZoom);
    notifyOn = true;
}

UScale::UScale(const UScale& other)
    : CmObject(other), tabs(other.tabs), notifyOn(other.notifyOn), valueA(other.valueA), valueB(other.valueB),
      cellSize(other.cellSize), zoom(other.zoom), minimumZoom(other.minimumZoom),
      maximumZoom(other.maximumZoom), zoomValue(other.zoomValue), receiver(other.receiver),
      flags(other.flags), rowCount(other.rowCount)
{
    if (zoomValue)
    {
        zoomValue->retain();
        zoomValue->addDependent(this);
    }
}

UScale::~UScale()
{
    if (zoomValue)
    {
        zoomValue->removeDependent(this);
        // Copies share the value, so it may outlive this scale. Its link back is cut only if it
        // points here; another scale that has become the owner keeps it.
        if (zoomValue->getOwner() == this) zoomValue->setFormatter(nullptr, 0, false);
        zoomValue->releaseRef();
    }
}

void UScale::tell()
{
    if (notifyOn) changed(1);
}

bool UScale::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("UScale")) return false;
    const auto* scale = static_cast<const UScale*>(other);
    if (scale->minimumZoom != minimumZoom || scale->maximumZoom != maximumZoom || scale->zoom != zoom ||
        scale->cellSize != cellSize || scale->tabs.size() != tabs.size())
        return false;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].index != scale->tabs[i].index || tabs[i].size != scale->tabs[i].size) return false;
    return true;
}

void UScale::didChange(int32)
{
    flags &= ~kZoomChanging;
}

void UScale::setZoom(double wanted)
{
    zoom = std::min(std::max(wanted, minimumZoom), maximumZoom);
    if (zoomValue)
    {
        const double span = maximumZoom - minimumZoom;
        // Inverse of the curve in update: with limits 0 and 1, zoom 0.25 gives n = 0.5. An empty
        // span would divide by zero, so it gives 0.
        const double n = span > 0 ? std::sqrt((zoom - minimumZoom) / span) : 0.0;
        positioning = true;
        zoomValue->setNormalized(static_cast<float>(n));
        positioning = false;
        // Integer positions can't express every zoom: in 0..1 a zoom of 0.3 needs n = 0.5477...,
        // which falls between two of them. The remembered position lets update ignore this echo
        // and keep the exact zoom.
        positionedValue = zoomValue->getValue();
    }
    if (notifyOn)
    {
        flags |= kZoomChanging;
        changed(1);
    }
}

UIntValue* UScale::getZoomValue()
{
    if (zoomValue && zoomValue->getOwner() != this) zoomValue->setFormatter(this, 0, false);
    return zoomValue;
}

void UScale::setZoomRange(double minimum, double maximum)
{
    if (!(minimum < maximum)) return;
    if (minimum == minimumZoom && maximum == maximumZoom) return;
    minimumZoom = minimum;
    maximumZoom = maximum;
    // Clamps the present zoom into the new limits and moves the value to match: when 0..1 becomes
    // 0..4, zoom 0.25 stays and n goes from 0.5 to 0.25.
    setZoom(zoom);
}

void UScale::update(CmObject* sender, int32)
{
    if (sender != zoomValue || !zoomValue || positioning || zoomValue->getValue() == positionedValue) return;
    const double n = zoomValue->getNormalized();
    const double fromValue = minimumZoom + (maximumZoom - minimumZoom) * n * n;
    if (fromValue != zoom) setZoom(fromValue);
}

bool UScale::notify(FMessage& message)
{
    if (!message.isMessage("BeginEdit") && !message.isMessage("EndEdit")) return false;
    if (message.getObject("Value") != zoomValue) return false;
    if (receiver)
    {
        message.setObject("Scale", this, 0);
        receiver->notify(message);
    }
    return true;
}

void UScale::markZoomValue(bool state)
{
    if (zoomValue) zoomValue->setMarked(state);
}

void UScale::setCellSize(int32 size)
{
    cellSize = size;
    tell();
}

int32 UScale::getCellSize() const
{
    // Each size is truncated by itself, so zoomed sizes need not add up to positions: size 25 at
    // zoom 0.5 gives 12, yet two such cells end at 25.
    return (flags & kZoomed) ? truncated(cellSize * zoom) : cellSize;
}

int32 UScale::insertTab(int32 index, int32 size)
{
    auto at = std::lower_bound(tabs.begin(), tabs.end(), index,
                               [](const UTab& tab, int32 wanted) { return tab.index < wanted; });
    if (at != tabs.end() && at->index == index)
    {
        if (at->size == size) return 0;
        at->size = size;
        tell();
        return 0;
    }
    // Shifting comes before the insertion, while the iterator is still valid and the new tab is
    // not among those moved. Inserting 4 into 3, 5 gives 3, 4, 6.
    for (auto later = at; later != tabs.end(); ++later)
        ++later->index;
    tabs.insert(at, UTab{index, size});
    tell();
    return 0;
}

void UScale::removeCell(int32 index)
{
    for (UTab& tab : tabs)
        if (tab.index > index) --tab.index;
    tabs.erase(
        std::remove_if(tabs.begin(), tabs.end(), [index](const UTab& tab) { return tab.index == index; }),
        tabs.end());
}

void UScale::removeAllTabs()
{
    tabs.clear();
    tell();
}

int32 UScale::getTabSize(int32 place) const
{
    if (place < 0 || place >= getTabCount()) return 0;
    const int32 size = tabs[size_t(place)].size;
    return (flags & kZoomed) ? truncated(size * zoom) : size;
}

bool UScale::getPosition(int32 index, int32& position) const
{
    // Adds up the cells before the wanted one. With cell size 20 and a tab {3, 50}, cell 2 starts
    // at 40, cell 3 at 90 and cell 5 at 130. Zooming the 64-bit sum once avoids a rounding loss
    // per cell.
    int64 sum = 0;
    int32 previous = 0;
    for (const UTab& tab : tabs)
    {
        // Tab k sizes cell k - 1, so a tab whose index equals the wanted cell lies just before it
        // and still counts.
        if (tab.index > index) break;
        const int32 between = tab.index - previous - 1;
        if (between > 0) sum += int64(between) * cellSize;
        sum += tab.size;
        previous = tab.index;
    }
    if (index > previous) sum += int64(index - previous) * cellSize;
    position = (flags & kZoomed) ? truncated(double(sum) * zoom) : truncated(double(sum));
    return true;
}

bool UScale::getRowAt(int32 y, int32& row) const
{
    if (rowCount <= 0) return false;
    int32 index = 0;
    getIndex(y < 0 ? 0 : y, index);
    row = std::clamp(index, 0, rowCount - 1);
    return true;
}

// Each round handles the run of default cells before a tab, then the tab's own cell. With cell
// size 20 and a tab {3, 50}, position 60 gives cell 2 and true, 95 gives cell 3 and false.
bool UScale::getIndex(int32 position, int32& index) const
{
    int64 where = position;
    if (flags & kZoomed) where = zoom > 0 ? truncated(double(position) / zoom) : 0;
    // A cell size below 1 leaves no room to count cells in.
    auto cells = [this](int64 length) -> int64 { return cellSize > 0 ? length / cellSize : 0; };
    int64 found = 0;
    int64 start = 0;
    int32 previous = 0;
    for (const UTab& tab : tabs)
    {
        const int64 run = std::max(0, tab.index - previous - 1);
        const int64 runEnd = start + run * cellSize;
        if (where < runEnd)
        {
            index = static_cast<int32>(found + cells(where - start));
            return true;
        }
        found += run;
        start = runEnd;
        const int64 end = start + tab.size;
        if (where < end)
        {
            index = static_cast<int32>(found);
            return true;
        }
        ++found;
        start = end;
        previous = tab.index;
    }
    index = static_cast<int32>(found + cells(where - start));
    return false;
}

int32 UScale::fromPixels(int32 pixels) const
{
    // Divides by the zoom whether or not kZoomed is set, unlike the size and position lookups.
    return zoom > 0 ? truncated(double(pixels) / zoom) : 0;
}

double UScale::fromPixels(double pixels) const
{
    if (!(zoom > 0)) return 0;
    const double value = pixels / zoom;
    return std::isfinite(value) ? std::trunc(value) : 0;
}

int32 UScale::toPixels(int32 units) const
{
    return truncated(double(units) * zoom);
}

double UScale::toPixels(double units) const
{
    const double value = units * zoom;
    return std::isfinite(value) ? std::trunc(value) : 0;
}

// ---------------------------------------------------------------- zoom value

UZoomValue::UZoomValue(double minimum, int32 maximum)
    : UIntValue(0, 10000), minimumFactor(minimum), maximumFactor(maximum)
{
}

void UZoomValue::setValue(int32 number)
{
    number = bound(number);
    if (number == getValue()) return;
    storeValue(number);
    const int32 low = getMin(), high = getMax();
    // The factor follows the square of the position: limits 1 and 5 at position 5000 give 1 + 4 x
    // 0.25 = 2.
    const double t = high == low ? 0.0 : double(number - low) / double(high - low);
    factor = minimumFactor + (maximumFactor - minimumFactor) * t * t;
    changed(kChanged);
}

void UZoomValue::setFactorRange(double minimum, double maximum)
{
    if (!(minimum < maximum)) return;
    minimumFactor = minimum;
    maximumFactor = maximum;
    factor = std::min(std::max(factor, minimumFactor), maximumFactor);
    const double root = std::sqrt((factor - minimumFactor) / (maximumFactor - minimumFactor));
    const float span = static_cast<float>(getMax() - getMin());
    // Stored directly because setValue would recompute the factor from the truncated position:
    // factor 1 in 0.5..2 lands on 5773, which maps back to about 0.9999.
    storeValue(getMin() + static_cast<int32>(root * span));
    changed(kChanged);
}
