// Seeds of the text editor buffer harness: records the buffer writes, of
// wide and 8-bit texts, behind version byte 1; and records of the oldest
// form (the raw block, cursor and two words) behind version byte 0.
#include "seeds/seeds.h"

#include "base/archive/farchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/text/utexteditorbuffer.h"

#include <string>

namespace
{

// Produces text buffer records in two ways: by letting a real buffer write itself through a
// minimal archive, and by laying out the old form field by field. The archive refuses objects and
// classes, which leaves only plain values to be stored. A version byte is put in front of each
// finished record.
class EditorBufferSeedArchive : public FArchive
{
public:
    // The version matches the byte 1 placed before the records written through this archive.
    EditorBufferSeedArchive(FStream* stream, bool writing) : FArchive(stream, writing) { version = 1; }
    using FArchive::readObject;
    using FArchive::writeObject;
    bool writeObject(CmObject*, bool) override { return false; }
    CmObject* readObject(const char*, bool) override { return nullptr; }
    bool writeClass(FClass*) override { return false; }
    FClass* readClass() override { return nullptr; }
};

Seeds::Bytes editorBufferRecord(UTextEditorBuffer& buffer)
{
    FMemoryStream stream;
    EditorBufferSeedArchive archive(&stream, true);
    buffer.writeBinary(archive);
    Seeds::Bytes bytes = Seeds::contentOf(stream);
    bytes.insert(bytes.begin(), 1);
    return bytes;
}

Seeds::Bytes editorBufferOldRecord(const std::string& text, int32 cursor)
{
    FMemoryStream stream;
    // Counts the terminating zero, which `c_str` guarantees is there to write. The 15 bytes of
    // "old note\r\nna\x95ve" give 16 here and 15 in the next field.
    const uint32 allocated = static_cast<uint32>(text.size() + 1);
    stream.writeInt32u(allocated);
    stream.writeInt32u(static_cast<uint32>(text.size()));
    stream.writeRaw(text.c_str(), allocated);
    stream.writeInt32(cursor);
    stream.writeInt32u(0);
    stream.writeInt32u(0);
    Seeds::Bytes bytes = Seeds::contentOf(stream);
    bytes.insert(bytes.begin(), 0);
    return bytes;
}

} // namespace

QUIVRA_SEEDS(editorbuffer)
{
    UTextEditorBuffer wide(true);
    wide.setText16(u"Notes \u00e9\u65e5\nsecond line\tend");
    // Position 6 lies just after "Notes ", before the first non-ASCII character.
    wide.setCursor(6);
    UTextEditorBuffer narrow(false);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>caf\xc3\xa9</a>";
    narrow.setText(xml.data(), static_cast<int32>(xml.size()), false);
    UTextEditorBuffer empty(true);
    // The literal after the byte order mark is split because "abc" would otherwise be read as more
    // hex digits of the last escape.
    return {
        {"wide", editorBufferRecord(wide)},
        {"eightbit-xml", editorBufferRecord(narrow)},
        {"empty", editorBufferRecord(empty)},
        {"version0", editorBufferOldRecord("old note\r\nna\x95ve", 3)},
        {"version0-bom", editorBufferOldRecord("\xEF\xBB\xBF"
                                               "abc",
                                               0)},
    };
}
