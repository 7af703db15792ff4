#pragma once
// The column model of every multi-column view: an ordered list of UColumn
// records plus the list's options and its sorting column and direction.
//
// Columns are addressed by their number, never by their position: numbers are
// handed out by addColumn (the count at the time) and insertColumnAtFront (0,
// shifting the others) and only those two and removeColumnAt renumber, so that
// moving, hiding and resizing keep what definitions and stored setups refer
// to. The list draws nothing and knows no view; the header and the views that
// lay out cells are its dependents. Several kinds of change share the notice
// code 1: transient list flags (sortingChanged, directionToggled,
// visibilityChanged) are raised just around the notice so dependents can tell
// them apart.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"

#include <vector>

class CmBitSet;

class UColumn : public CmObject
{
    CM_DECLARE_CLASS(UColumn, CmObject)

    enum Flags : uint32
    {
        movable = 0x01,
        visible = 0x02,
        sortable = 0x04,
        hideable = 0x08,
        untranslated = 0x10,
        fixedWidth = 0x20,
    };

    UColumn();
    // A minWidth of -1 means the width; the title is the translated name
    // unless `translate` is false.
    UColumn(int32 width, const char16* name, int32 minWidth, bool translate, const char16* tip);
    UColumn(const UColumn& other) = default;

    int32 getWidth() const { return width; }
    int32 getMinWidth() const { return minWidth; }
    const FString& getName() const { return name; }
    const FString& getTitle() const { return title; }
    const FString& getTip() const { return tip; }
    int32 getNumber() const { return number; }
    uint32 getFlags() const { return flags; }
    bool isVisible() const { return (flags & visible) != 0; }
    bool isMovable() const { return (flags & movable) != 0; }
    bool isSortable() const { return (flags & sortable) != 0; }
    bool isHideable() const { return (flags & hideable) != 0; }
    bool hasFixedWidth() const { return (flags & fixedWidth) != 0; }

    // Plain setters: the list decides when its dependents hear of a change.
    void setTitle(const FString& text) { title = text; }
    void setWidth(int32 value) { width = value; }
    void setMinWidth(int32 value) { minWidth = value; }
    void setNumber(int32 value) { number = value; }
    void setFlags(uint32 value) { flags = value; }
    void setFlag(uint32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    // The title again from the name and the untranslated flag.
    void rebuildTitle();

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    int32 width = 0;
    int32 minWidth = 0;
    FString name;
    FString title;
    FString tip;
    int32 number = 0;
    uint32 flags = visible | untranslated;
};

// Answers the natural width of a column's content, for the header's double
// click on an edge. Its first virtual operation is that question.
class IColumnWidth
{
public:
    virtual int32 getColumnWidth(int32 number) = 0;

protected:
    ~IColumnWidth() = default;
};

class UColumnList : public CmObject
{
    CM_DECLARE_CLASS(UColumnList, CmObject)

    enum Flags : uint16
    {
        columnsMovable = 0x001,
        columnsResizable = 0x002,
        translateTitles = 0x004,
        sortable = 0x008,
        columnsHideable = 0x010,
        descending = 0x020,
        // Raised only while dependents hear the notice.
        sortingChanged = 0x040,
        directionToggled = 0x080,
        visibilityChanged = 0x100,
    };

    // Options of addColumn and insertColumnAtFront: what the new column does
    // not get from the list.
    enum Options : int32
    {
        notMovable = 0x01,
        keepWidth = 0x02,
        noTranslation = 0x04,
        notSortable = 0x08,
        notHideable = 0x10,
    };

    UColumnList();
    // Only the low 16 bits of `flags` are kept.
    explicit UColumnList(uint32 flags);
    // Clones the columns and takes flags and sorting column, not the width
    // provider.
    UColumnList(const UColumnList& other);
    ~UColumnList() override;

    // Takes the other's columns (cloned), flags, sorting column and width
    // provider; no notice.
    void assign(const UColumnList& other);

    uint16 getFlags() const { return flags; }
    bool hasFlag(uint16 bit) const { return (flags & bit) != 0; }
    void setFlag(uint16 bit, bool on) { flags = uint16(on ? (flags | bit) : (flags & ~bit)); }
    // Raises the transient bits, tells the dependents (code 1) and clears them.
    void announce(uint16 transientBits);

    void setWidthProvider(IColumnWidth* provider) { widthProvider = provider; }
    IColumnWidth* getWidthProvider() const { return widthProvider; }

    // Null when the width is below 1, or below 0 without a name (a negative
    // width asks for the name's width in the column-title font plus 11).
    UColumn* addColumn(int32 width, const char16* name, int32 minWidth = 0, int32 options = 0,
                       const char16* tip = nullptr);
    // Number 0; the others move up by one. No natural width, no keepWidth.
    UColumn* insertColumnAtFront(int32 width, const char16* name, int32 minWidth = 0, int32 options = 0,
                                 const char16* tip = nullptr);
    void removeAll();
    // Removes the index-th visible column; higher numbers move down by one.
    bool removeColumnAt(int32 index);

    int32 countColumns() const { return columns.count(); }
    int32 countVisible() const;
    int32 totalVisibleWidth() const;
    // By position among all columns, hidden ones included; null outside.
    UColumn* columnAt(int32 position) const;
    int32 positionOf(const UColumn* column) const;
    UColumn* findColumn(int32 number) const;
    UColumn* findColumnByName(const char16* name) const;
    UColumn* visibleColumnAt(int32 index) const;
    int32 columnNumberOfVisible(int32 index) const;
    int32 visibleIndexOfColumn(int32 number) const;
    // Spans start at 0 in display order, left edge inside, right edge not.
    int32 columnNumberAt(int32 x) const;
    bool columnRangeByIndex(int32 position, int32& left, int32& right) const;
    bool columnRangeByNumber(int32 number, int32& left, int32& right) const;
    bool getVisibleSet(CmBitSet& set) const;

    int32 getSortingColumn() const { return sortingColumn; }
    void setSortingColumn(int32 number) { sortingColumn = int16(number); }
    bool isDescending() const { return hasFlag(descending); }

    bool setColumnWidth(int32 number, int32 width);
    bool setColumnMinWidth(int32 number, int32 minWidth);
    bool showColumn(int32 number, bool show);
    bool applyVisibility(const CmBitSet& set);
    bool moveColumn(int32 from, int32 to);

    // The columns taken out in display order, each with the list's reference;
    // `appendColumn` takes such a reference back. For rearranging in place.
    void takeColumns(std::vector<UColumn*>& out);
    void appendColumn(UColumn* column);

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // True when the numbers of the columns are exactly 0 to count - 1: every
    // lookup by number relies on it, so stored lists that break it are refused.
    static bool numbersAreDense(const std::vector<UColumn*>& columns);

private:
    UColumn* makeColumn(int32 width, const char16* name, int32 minWidth, int32 options, const char16* tip);
    // Switches one column's visibility; moves the sorting column off a hidden one.
    void switchVisibility(UColumn& column, bool show);
    // Replaces the columns by the given ones (their references taken over).
    void replaceColumns(std::vector<UColumn*>& taken);

    CmLinkedList columns;
    uint16 flags = 0;
    int16 sortingColumn = 0;
    IColumnWidth* widthProvider = nullptr;
};
