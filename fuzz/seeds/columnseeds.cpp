// Seeds of the column list harness: a list's binary archive (the present form
// and the older one with a 32-bit flag word), both attribute forms of a list
// and of a header's stored arrangement, each behind the byte that picks the
// reader.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ucolumnview.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Builds one configured column list and stores it in several ways, collecting each result as a
// named seed. Every seed starts with a kind byte: 0 for a list written as an object or laid out by
// hand, 1 for the list's attributes, 2 for its arrangement. The attribute kinds go through a
// shared helper that writes the same attributes once in binary and once as XML, so each gives two
// seeds. The list must be fully set up before the first write, since all later forms read the same
// object.
Seeds::Bytes columnSeedBehind(uint8_t kind, Seeds::Bytes bytes)
{
    bytes.insert(bytes.begin(), kind);
    return bytes;
}

// Only reads the attributes; the caller keeps its reference and releases it afterwards. The name
// gets a suffix per form, so "arrangement" yields "arrangement-binary" and "arrangement-xml".
void columnSeedForms(const char* name, uint8_t kind, FAttributes& attributes, std::vector<Seeds::Seed>& seeds)
{
    {
        FMemoryStream stream;
        {
            // The inner scope ends the archive before the stream is read, so anything its
            // destructor still writes lands in the seed.
            FNewArchive archive(&stream, true);
            attributes.saveToStream(archive);
        }
        seeds.push_back({std::string(name) + "-binary", columnSeedBehind(kind, Seeds::contentOf(stream))});
    }
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.writeDocument("ColumnList", attributes);
        }
        seeds.push_back({std::string(name) + "-xml", columnSeedBehind(kind, Seeds::contentOf(stream))});
    }
}

// The stored bytes of a little-endian archive written by hand: the older
// list form, whose flags are one 32-bit word and whose columns carry a
// movable switch only.
Seeds::Bytes columnSeedVersionZero()
{
    Seeds::Bytes out;
    auto i16 = [&](int32 v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto i32 = [&](int64 v)
    {
        for (int32 shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(v >> shift));
    };
    auto name = [&](const char* text)
    {
        const std::string s(text);
        // The length counts the closing zero: "Tempo" is stored as 6, then five letters and a 0.
        i32(int32(s.size() + 1));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    };
    Seeds::Bytes column;
    // The lambdas can append only to `out`, so a nested block is built by swapping it in and
    // swapping it out again when complete. This way its size is known before the enclosing block
    // writes it.
    std::swap(out, column);
    i32(44);
    i32(12);
    name("Tempo");
    i32(0);
    i16(1);
    std::swap(out, column);
    Seeds::Bytes data;
    std::swap(out, data);
    i16(1);
    i32(1);
    i32(-1);
    name("UColumn");
    i16(0);
    // The size must match the bytes that follow: here 4 + 4 + 10 + 4 + 2 = 24 for the column, and
    // 56 for the list data around it.
    i32(int32(column.size()));
    out.insert(out.end(), column.begin(), column.end());
    i32(0x0000000B);
    std::swap(out, data);
    i32(-1);
    name("UColumnList");
    i16(0);
    i32(int32(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace

QUIVRA_SEEDS(columns)
{
    std::vector<Seeds::Seed> seeds;
    UColumnList list(UColumnList::columnsMovable | UColumnList::columnsResizable | UColumnList::sortable |
                     UColumnList::columnsHideable);
    list.addColumn(150, u"Name", 40);
    list.addColumn(80, u"Size", 30, UColumnList::keepWidth, u"in bytes");
    list.addColumn(120, u"Date", 50, UColumnList::notMovable);
    list.insertColumnAtFront(20, u"", 20, UColumnList::notHideable);
    // Index 3 exists only once all four columns are in, so the moves, hiding and sorting come
    // after the insertions.
    list.moveColumn(3, 1);
    list.showColumn(2, false);
    list.setSortingColumn(3);
    list.setFlag(UColumnList::descending, true);
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(&list, false);
        }
        seeds.push_back({"list-binary-form", columnSeedBehind(0, Seeds::contentOf(stream))});
    }
    {
        UColumnList empty(0);
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(&empty, false);
        }
        seeds.push_back({"list-binary-empty", columnSeedBehind(0, Seeds::contentOf(stream))});
    }
    seeds.push_back({"list-binary-version0", columnSeedBehind(0, columnSeedVersionZero())});
    {
        auto* attributes = new FAttributes;
        list.storeAttributes(*attributes);
        columnSeedForms("list-attributes", 1, *attributes, seeds);
        attributes->releaseRef();
    }
    {
        auto* attributes = new FAttributes;
        UColumnView::storeArrangement(list, *attributes);
        columnSeedForms("arrangement", 2, *attributes, seeds);
        attributes->releaseRef();
    }
    return seeds;
}
