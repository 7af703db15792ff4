/*
 * Builds, queries, rearranges and stores an owned list of columns whose order in the list is the
 * display order and whose numbers are their lasting identities. New columns go through makeColumn,
 * which combines the list's flags with the caller's options; later edits look a column up by
 * number, change it with its plain setters and then send notice code 1 where dependents must hear
 * of it. Loading gathers the columns in a separate vector, has numbersAreDense check them and
 * hands them over through replaceColumns, so a column reference has one holder at a time.
 */
#include "gui/views/ucolumnlist.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmbitset.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"

#include <algorithm>

namespace
{

// Missing attributes restore as these.
constexpr int32 kColumnListDefaultWidth = 100;
constexpr int32 kColumnListDefaultMinWidth = 50;
// Room around a title measured for its natural width.
constexpr int32 kColumnListTitleMargin = 11;
// The scheme font of column titles.
constexpr int32 kColumnListTitleFont = 11;

// Null means "use the name itself": for an empty name, with no global translator, and for a
// missing or empty translation. rebuildTitle copies the answer at once into an FString.
const char16* columnListTranslation(const FString& name)
{
    if (name.isEmpty()) return nullptr;
    UTranslator* translator = UTranslator::global();
    const char16* text = translator ? translator->translate(name.text16()) : nullptr;
    return text && *text ? text : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// UColumn

CM_IMPLEMENT_CLASS(UColumn, CmObject, 1);

UColumn::UColumn() = default;

// In the initializers the parameters hide the members of the same name, so a minWidth of -1 takes
// the width passed in: width 120 with -1 gives a minimum of 120. Null texts become empty strings.
// Sortable and hideable start off; makeColumn adds them.
UColumn::UColumn(int32 width, const char16* name, int32 minWidth, bool translate, const char16* tip)
    : width(width), minWidth(minWidth == -1 ? width : minWidth), name(name ? name : u""),
      tip(tip ? tip : u""), flags(translate ? (movable | visible) : (movable | visible | untranslated))
{
    // Needs the name and the untranslated flag, so it runs after the initializers have set both.
    rebuildTitle();
}

// Overwrites a title given through setTitle. Neither stored form carries the title, so both
// readers call this once the name and flags are in place.
void UColumn::rebuildTitle()
{
    const char16* translated = (flags & untranslated) ? nullptr : columnListTranslation(name);
    title = translated ? FString(translated) : name;
}

// The order of the fields is the format and must match readBinary. The chain stops at the first
// failed write. The tip is not part of this form; the attributes carry it.
bool UColumn::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString wide(name);
    return stream->writeInt32(width) && stream->writeInt32(minWidth) && wide.writeBinary(*stream) &&
           stream->writeInt32(number) && stream->writeInt32u(flags) && archive.getError() == 0;
}

// The minimum width, number and flags are read straight into the members, so a failed read can
// leave the column partly changed. The list's reader drops such a column instead of using it.
bool UColumn::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 version = archive.getClassVersion("UColumn");
    int32 storedWidth = 0;
    FString storedName;
    if (!stream->readInt32(storedWidth) || !stream->readInt32(minWidth) || !storedName.readBinary(*stream) ||
        !stream->readInt32(number))
        return false;
    if (version >= 1)
    {
        if (!stream->readInt32u(flags)) return false;
    }
    else
    {
        // Class version 0 stored one bool in place of the flags. Just the movable bit follows it;
        // the others keep what the constructor gave, which for a new column is visible and
        // untranslated.
        bool canMove = false;
        if (!stream->readBool(canMove)) return false;
        setFlag(movable, canMove);
    }
    // A width below 1 would break every layout: such a stored width is ignored.
    if (storedWidth >= 1)
        width = storedWidth;
    else if (width < 1)
        width = kColumnListDefaultWidth;
    name = storedName;
    name.toWideString();
    rebuildTitle();
    return archive.getError() == 0;
}

bool UColumn::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("Width", width);
    attributes.setInt("MinWidth", minWidth);
    attributes.setInt("Number", number);
    attributes.setInt("Flags", flags);
    attributes.setStringObject("Name", name);
    attributes.setStringObject("Tip", tip);
    return true;
}

bool UColumn::restoreAttributes(FAttributes& attributes)
{
    // Missing and unusable widths differ: a missing one gives 100, while a stored 0 or less keeps
    // the present width unless that is itself below 1. A missing number or missing flags leave the
    // present values.
    int32 value = 0;
    if (!attributes.getInt("Width", value))
        width = kColumnListDefaultWidth;
    else if (value >= 1)
        width = value;
    else if (width < 1)
        width = kColumnListDefaultWidth;
    if (!attributes.getInt("MinWidth", minWidth)) minWidth = kColumnListDefaultMinWidth;
    attributes.getInt("Number", number);
    attributes.getInt("Flags", flags);
    if (!attributes.getString("Name", name)) name = FString();
    if (!attributes.getString("Tip", tip)) tip = FString();
    name.toWideString();
    tip.toWideString();
    rebuildTitle();
    return true;
}

// ---------------------------------------------------------------------------
// UColumnList

CM_IMPLEMENT_CLASS(UColumnList, CmObject, 1);

UColumnList::UColumnList() : UColumnList(columnsMovable | columnsResizable) {}

UColumnList::UColumnList(uint32 flags) : flags(uint16(flags))
{
    // With ownership on, the list holds a reference to its columns and drops it on removal. It has
    // to be set before the first column is appended.
    columns.ownership = 1;
}

UColumnList::UColumnList(const UColumnList& other)
    : CmObject(other), flags(other.flags), sortingColumn(other.sortingColumn)
{
    columns.ownership = 1;
    for (int32 i = 0, n = other.countColumns(); i < n; ++i)
        columns.append(other.columnAt(i)->clone());
}

UColumnList::~UColumnList() = default;

void UColumnList::assign(const UColumnList& other)
{
    if (&other == this) return;
    // The clones are complete before replaceColumns empties this list and takes over their
    // references.
    std::vector<UColumn*> copies;
    for (int32 i = 0, n = other.countColumns(); i < n; ++i)
        copies.push_back(static_cast<UColumn*>(other.columnAt(i)->clone()));
    replaceColumns(copies);
    flags = other.flags;
    sortingColumn = other.sortingColumn;
    widthProvider = other.widthProvider;
}

// Clears all three transient bits, not just those passed in, because switchVisibility may have
// raised sortingChanged beforehand. Hiding the sorting column thus shows dependents 0x100 and 0x40
// together, and neither bit outlasts the notice.
void UColumnList::announce(uint16 transientBits)
{
    flags = uint16(flags | transientBits);
    changed(1);
    flags = uint16(flags & ~(sortingChanged | directionToggled | visibilityChanged));
}

// A right is granted when the list has it and the options do not refuse it. The constructor always
// sets movable, so the three rights are cleared first and added again one by one; visible and
// untranslated pass through. The list's flags count at this moment only: changing them later
// leaves existing columns as they are.
UColumn* UColumnList::makeColumn(int32 width, const char16* name, int32 minWidth, int32 options,
                                 const char16* tip)
{
    const bool translate = (options & noTranslation) ? false : hasFlag(translateTitles);
    auto* column = new UColumn(width, name, minWidth, translate, tip);
    uint32 bits = column->getFlags() & ~(UColumn::movable | UColumn::sortable | UColumn::hideable);
    if (!(options & notMovable) && hasFlag(columnsMovable)) bits |= UColumn::movable;
    if (!(options & notSortable) && hasFlag(sortable)) bits |= UColumn::sortable;
    if (!(options & notHideable) && hasFlag(columnsHideable)) bits |= UColumn::hideable;
    column->setFlags(bits);
    return column;
}

UColumn* UColumnList::addColumn(int32 width, const char16* name, int32 minWidth, int32 options,
                                const char16* tip)
{
    if (width < 0)
    {
        if (!name || !*name) return nullptr;
        UFont font(UScheme::getDefault()->getFont(kColumnListTitleFont));
        width = font.getStringWidth(name) + kColumnListTitleMargin;
    }
    // Refusing before makeColumn means there is no new column to release. This also catches a
    // width of 0, which does not ask for the natural width.
    if (width < 1) return nullptr;
    UColumn* column = makeColumn(width, name, minWidth, options, tip);
    if (options & keepWidth) column->setFlag(UColumn::fixedWidth, true);
    // The present numbers are 0 to count - 1, so the count is the next free one: with three
    // columns the new one gets 3.
    column->setNumber(countColumns());
    columns.append(column);
    return column;
}

UColumn* UColumnList::insertColumnAtFront(int32 width, const char16* name, int32 minWidth, int32 options,
                                          const char16* tip)
{
    if (width < 1) return nullptr;
    UColumn* column = makeColumn(width, name, minWidth, options, tip);
    // All numbers go up before the new column takes 0, so no two columns share a number. Code that
    // keeps column numbers must allow for this shift.
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        columnAt(i)->setNumber(columnAt(i)->getNumber() + 1);
    column->setNumber(0);
    columns.prepend(column);
    return column;
}

void UColumnList::removeAll()
{
    columns.removeAll();
}

bool UColumnList::removeColumnAt(int32 index)
{
    // A cheap first test against all columns, hidden ones included; visibleColumnAt makes the
    // exact one and answers null when fewer are visible.
    if (index < 0 || index >= countColumns()) return false;
    UColumn* removed = visibleColumnAt(index);
    if (!removed) return false;
    // Renumbering closes the gap and leaves the display order alone: with numbers 2, 0, 1 all
    // visible, removing index 1 takes out number 0 and leaves 1, 0. The column is unlinked last
    // because the list's reference may be the one keeping it alive.
    const int32 number = removed->getNumber();
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (UColumn* column = columnAt(i); column->getNumber() > number)
            column->setNumber(column->getNumber() - 1);
    columns.unlink(removed);
    return true;
}

int32 UColumnList::countVisible() const
{
    int32 count = 0;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (columnAt(i)->isVisible()) ++count;
    return count;
}

int32 UColumnList::totalVisibleWidth() const
{
    int32 total = 0;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (UColumn* column = columnAt(i); column->isVisible()) total += column->getWidth();
    return total;
}

UColumn* UColumnList::columnAt(int32 position) const
{
    return static_cast<UColumn*>(columns.at(position));
}

int32 UColumnList::positionOf(const UColumn* column) const
{
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (columnAt(i) == column) return i;
    return -1;
}

UColumn* UColumnList::findColumn(int32 number) const
{
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (UColumn* column = columnAt(i); column->getNumber() == number) return column;
    return nullptr;
}

UColumn* UColumnList::findColumnByName(const char16* name) const
{
    if (!name) return nullptr;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (UColumn* column = columnAt(i); column->getName() == name) return column;
    return nullptr;
}

// The index counts down on visible columns only, since the && skips the decrement for hidden ones.
// With visible, hidden, visible and index 1, the first lowers it to 0, the second is passed over
// and the third is answered.
UColumn* UColumnList::visibleColumnAt(int32 index) const
{
    if (index < 0) return nullptr;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (UColumn* column = columnAt(i); column->isVisible() && index-- == 0) return column;
    return nullptr;
}

int32 UColumnList::columnNumberOfVisible(int32 index) const
{
    UColumn* column = visibleColumnAt(index);
    return column ? column->getNumber() : -1;
}

// The inverse of columnNumberOfVisible. -1 stands for a hidden column as well as for an unknown
// number.
int32 UColumnList::visibleIndexOfColumn(int32 number) const
{
    int32 index = 0;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
    {
        UColumn* column = columnAt(i);
        if (!column->isVisible()) continue;
        if (column->getNumber() == number) return index;
        ++index;
    }
    return -1;
}

// Hidden columns take no room. With visible widths 100 and 80, x = 99 is in the first, x = 100 in
// the second, and x = 180 is past the end and gives -1.
int32 UColumnList::columnNumberAt(int32 x) const
{
    if (x < 0) return -1;
    int32 left = 0;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
    {
        UColumn* column = columnAt(i);
        if (!column->isVisible()) continue;
        const int32 right = left + column->getWidth();
        if (x >= left && x < right) return column->getNumber();
        left = right;
    }
    return -1;
}

// Takes a position among all columns. Hidden columns before it add nothing to the left edge, but a
// hidden column asked for itself still gets a span of its own width. On false the outputs are
// untouched.
bool UColumnList::columnRangeByIndex(int32 position, int32& left, int32& right) const
{
    if (position < 0 || position >= countColumns()) return false;
    int32 start = 0;
    for (int32 i = 0; i < position; ++i)
        if (UColumn* column = columnAt(i); column->isVisible()) start += column->getWidth();
    left = start;
    right = start + columnAt(position)->getWidth();
    return true;
}

bool UColumnList::columnRangeByNumber(int32 number, int32& left, int32& right) const
{
    UColumn* column = findColumn(number);
    return column && columnRangeByIndex(positionOf(column), left, right);
}

// Bits are indexed by column number, not by position; dense numbers guarantee that they fit a set
// of countColumns() bits. An empty list answers false and leaves the set as it was.
bool UColumnList::getVisibleSet(CmBitSet& set) const
{
    if (countColumns() == 0) return false;
    set.setSize(countColumns());
    set.clearAll();
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (UColumn* column = columnAt(i); column->isVisible()) set.setBit(column->getNumber());
    return true;
}

bool UColumnList::setColumnWidth(int32 number, int32 width)
{
    UColumn* column = findColumn(number);
    // A width below the minimum is refused, not raised to it.
    if (!column || width < column->getMinWidth()) return false;
    column->setWidth(width);
    deferChanged(1);
    return true;
}

bool UColumnList::setColumnMinWidth(int32 number, int32 minWidth)
{
    UColumn* column = findColumn(number);
    if (!column) return false;
    column->setMinWidth(minWidth);
    // A minimum above the present width pulls the width up: width 40 with a new minimum of 60
    // becomes 60. Dependents are told only in that case, since otherwise the layout stays the
    // same.
    if (column->getWidth() < minWidth)
    {
        column->setWidth(minWidth);
        changed(1);
    }
    return true;
}

// Sends no notice itself. When the sorting column is hidden, sorting falls back to number 0 and
// sortingChanged stays raised, so the caller must follow with announce, which reports and clears
// it.
void UColumnList::switchVisibility(UColumn& column, bool show)
{
    column.setFlag(UColumn::visible, show);
    if (!show && column.getNumber() == sortingColumn)
    {
        sortingColumn = 0;
        flags = uint16(flags | sortingChanged);
    }
}

bool UColumnList::showColumn(int32 number, bool show)
{
    UColumn* column = findColumn(number);
    if (!column) return false;
    // A column that is not hideable is always wanted visible: a request to hide it changes nothing
    // and answers false, and if it was hidden it is shown whatever was asked.
    const bool wanted = column->isHideable() ? show : true;
    if (wanted == column->isVisible()) return false;
    switchVisibility(*column, wanted);
    announce(visibilityChanged);
    return true;
}

// Switches all columns first and announces once, so dependents never hear of a half-applied set.
// The set is read by column number, as getVisibleSet fills it. True even when nothing changed.
bool UColumnList::applyVisibility(const CmBitSet& set)
{
    bool any = false;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
    {
        UColumn* column = columnAt(i);
        const bool wanted = column->isHideable() ? set.getBit(column->getNumber()) : true;
        if (wanted == column->isVisible()) continue;
        switchVisibility(*column, wanted);
        any = true;
    }
    if (any)
        announce(visibilityChanged);
    else
        setFlag(sortingChanged, false);
    return true;
}

bool UColumnList::moveColumn(int32 from, int32 to)
{
    const int32 count = countColumns();
    // A target outside the list would drop the column taken out.
    if (from == to || count < 2 || from < 0 || from >= count || to < 0 || to >= count) return false;
    // The columns passed over shift by one place, so they must be movable too, not just the one
    // being moved: from 0 to 2 tests positions 0, 1 and 2.
    for (int32 i = std::min(from, to); i <= std::max(from, to); ++i)
        if (!columnAt(i)->isMovable()) return false;
    UColumn* column = columnAt(from);
    // Unlinking drops the list's reference, so the extra one keeps the column alive until the list
    // takes it back. The target is the position after the move: A B C D from 0 to 2 becomes B C D,
    // then B C A D. Numbers stay unchanged.
    column->retain();
    columns.unlink(column);
    columns.insertAt(to, column);
    changed(1);
    return true;
}

// Appends to whatever is already in the vector and leaves the list empty, without a notice. The
// caller holds the references until it gives them back.
void UColumnList::takeColumns(std::vector<UColumn*>& out)
{
    while (CmObject* column = columns.removeFirst())
        out.push_back(static_cast<UColumn*>(column));
}

void UColumnList::appendColumn(UColumn* column)
{
    if (column) columns.append(column);
}

// Clearing the vector marks the handover: the references now belong to the list, and the caller
// must not release them again.
void UColumnList::replaceColumns(std::vector<UColumn*>& taken)
{
    columns.removeAll();
    for (UColumn* column : taken)
        columns.append(column);
    taken.clear();
}

// With as many numbers as places, being in range and free of duplicates is enough to prove that
// none is missing. 2, 0, 1 passes; 0, 2 fails on the range and 0, 0 on the duplicate. An empty
// list passes.
bool UColumnList::numbersAreDense(const std::vector<UColumn*>& list)
{
    std::vector<bool> seen(list.size(), false);
    for (const UColumn* column : list)
    {
        const int32 number = column->getNumber();
        if (number < 0 || size_t(number) >= list.size() || seen[size_t(number)]) return false;
        seen[size_t(number)] = true;
    }
    return true;
}

namespace
{

// Gives up the references of columns that were read but refused; the counterpart of replaceColumns
// on the failing path.
void columnListRelease(std::vector<UColumn*>& list)
{
    for (UColumn* column : list)
        column->releaseRef();
    list.clear();
}

} // namespace

bool UColumnList::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (!stream->writeInt16u(columns.ownership) || !stream->writeInt32(countColumns())) return false;
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        if (!archive.writeObject(columnAt(i), true)) return false;
    return stream->writeInt16u(flags) && stream->writeInt16u(uint16(sortingColumn)) &&
           archive.getError() == 0;
}

bool UColumnList::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 version = archive.getClassVersion("UColumnList");
    uint16 mode = 0;
    int32 count = 0;
    if (!stream->readInt16u(mode) || !stream->readInt32(count) || count < 0) return false;
    // Read aside and applied only whole: a damaged file leaves the list as it was.
    std::vector<UColumn*> read;
    bool ok = true;
    {
        const FArchive::ClosedTo closed(archive, this);
        // The vector grows with each column read and the loop ends at the first failure, so a huge
        // count in a damaged file reserves nothing in advance.
        for (int32 i = 0; ok && i < count; ++i)
        {
            CmObject* object = archive.readObject("UColumn", true);
            if (object)
                read.push_back(static_cast<UColumn*>(object));
            else
                ok = false;
        }
    }
    uint16 storedFlags = 0;
    uint16 storedSorting = 0;
    if (ok)
    {
        // Class version 0 kept the flags in 32 bits and had no sorting column, which then becomes
        // 0.
        if (version >= 1)
            ok = stream->readInt16u(storedFlags) && stream->readInt16u(storedSorting);
        else
        {
            uint32 wide = 0;
            ok = stream->readInt32u(wide);
            storedFlags = uint16(wide);
        }
    }
    if (!ok || archive.getError() != 0 || !numbersAreDense(read))
    {
        columnListRelease(read);
        return false;
    }
    replaceColumns(read);
    // Title translation is switched on for every list loaded this way, whatever was stored. It
    // affects columns added later; those just read follow their own untranslated flag.
    flags = uint16(storedFlags | translateTitles);
    // The cast back to a signed value restores negatives: -1 is written as 65535 and comes back as
    // -1.
    sortingColumn = version >= 1 ? int16(storedSorting) : 0;
    return true;
}

bool UColumnList::storeAttributes(FAttributes& attributes)
{
    for (int32 i = 0, n = countColumns(); i < n; ++i)
        attributes.addListObject("Columns", columnAt(i), false);
    attributes.setInt("Flags", flags);
    attributes.setInt("SortingCol", sortingColumn);
    return true;
}

bool UColumnList::restoreAttributes(FAttributes& attributes)
{
    std::vector<UColumn*> read;
    const int32 items = attributes.getListCount("Columns");
    // Entries that cannot be read are skipped, and the number check then judges the rest: losing
    // number 1 of three leaves 0, 2 and is refused, while losing number 2 leaves 0, 1 and passes.
    // Without stored columns the list ends up empty.
    for (int32 i = 0; i < items; ++i)
        if (CmObject* object = attributes.nextListObject("Columns", "UColumn"))
            read.push_back(static_cast<UColumn*>(object));
    attributes.rewindList("Columns");
    if (!numbersAreDense(read))
    {
        columnListRelease(read);
        return false;
    }
    replaceColumns(read);
    int32 value = 0;
    // Unlike the binary form, this takes the flags as stored, without forcing translateTitles; a
    // missing value keeps the present one.
    if (attributes.getInt("Flags", value)) flags = uint16(value);
    if (attributes.getInt("SortingCol", value)) sortingColumn = int16(value);
    return true;
}
