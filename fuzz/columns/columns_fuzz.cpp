// The stored forms of column lists and of a column header's arrangement. The
// first byte picks the reader: 0 a column list's binary archive, 1 a column
// list's attribute form, 2 a header's stored arrangement applied to a list
// of four columns; for 1 and 2 the rest is an XML document when it starts
// with '<', else a binary attribute list. What was read is laid out, stored
// again and, for a list, edited as the header would.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmbitset.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ucolumnview.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"

namespace
{

bool columnsFuzzAttributes(const uint8_t* data, size_t size, FAttributes& attributes)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    if (size > 0 && data[0] == '<')
    {
        FXmlArchive archive(&stream, false);
        return archive.readAttributes("ColumnList", attributes);
    }
    FNewArchive archive(&stream, false);
    return attributes.loadFromStream(archive);
}

// What the views ask of a list: every lookup by position and number, a move,
// a visibility change and both stored forms.
void columnsFuzzExercise(UColumnList& list)
{
    int32 left = 0, right = 0;
    for (int32 i = 0; i < list.countColumns(); ++i)
    {
        list.columnRangeByIndex(i, left, right);
        list.findColumn(i);
        list.visibleIndexOfColumn(i);
    }
    list.columnNumberAt(list.totalVisibleWidth() / 2);
    CmBitSet visible;
    if (list.getVisibleSet(visible))
    {
        visible.toggleBit(0);
        list.applyVisibility(visible);
    }
    list.moveColumn(0, list.countColumns() - 1);
    FMemoryStream written;
    {
        FNewArchive archive(&written, true);
        archive.writeObject(&list, false);
    }
    auto* stored = new FAttributes;
    list.storeAttributes(*stored);
    UColumnView::storeArrangement(list, *stored);
    stored->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0)
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        CmObject* object = nullptr;
        {
            FNewArchive archive(&stream, false);
            object = archive.readObject("UColumnList", false);
        }
        if (object)
        {
            columnsFuzzExercise(*static_cast<UColumnList*>(object));
            object->releaseRef();
        }
        return 0;
    }
    auto* attributes = new FAttributes;
    if (columnsFuzzAttributes(data, size, *attributes))
    {
        auto* list = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsHideable);
        if (kind == 1)
            list->restoreAttributes(*attributes);
        else
        {
            for (const char16* name : {u"Name", u"Size", u"Date", u"Kind"})
                list->addColumn(60, name, 10);
            UColumnView::applyArrangement(*list, *attributes);
        }
        columnsFuzzExercise(*list);
        list->releaseRef();
    }
    attributes->releaseRef();
    return 0;
}
