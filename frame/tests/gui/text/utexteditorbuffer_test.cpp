/*
 * Exercises a reference-counted text buffer that holds either 8-bit or UTF-16 text plus a cursor,
 * and the value object that shares such a buffer. The helpers build 8-bit buffers, let the uconv
 * tool encode sample text, and turn either width into UTF-16 so that one comparison serves both. A
 * fake view takes the place of an editor control: the buffer pushes text into it, pulls text and
 * selection out of it, and the tests read back what arrived. From there the text goes through
 * UTF-8 detection, attributes, the binary and XML archives and hand-built old records. Objects
 * made with new, by cloning, by class name or by an archive carry a reference that the test has to
 * release.
 */
#include "gui/text/utexteditorbuffer.h"

#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/systemencoding.h"
#include "base/strings/utf8text.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"

#include "../guitesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TextEditorBufferTesting
{

using Bytes = std::vector<uint8>;

// Compares buffers of either width as UTF-16. An 8-bit text is widened byte by byte and not
// decoded, so the UTF-8 pair C3 A9 comes out as two characters, U+00C3 and U+00A9.
std::u16string textOf(const UTextEditorBuffer& buffer)
{
    if (buffer.isWide()) return std::u16string(buffer.getText16(), size_t(buffer.getLength()));
    std::u16string out;
    // The step through uint8 keeps bytes above 0x7F positive; with a signed char, 0xC3 would
    // otherwise turn into 0xFFC3.
    for (int32 i = 0; i < buffer.getLength(); ++i)
        out.push_back(char16(uint8(buffer.getText8()[i])));
    return out;
}

// A view that hands out a text of its own and records what it was given.
class FakeView : public UTextEditorBuffer::View
{
public:
    // The length counts char16 units for wide text and bytes for 8-bit text, so the pointer must
    // be cast before the length is applied.
    void setText(const void* text, int32 length, bool wide) override
    {
        ++given;
        givenWide = wide;
        if (wide)
            shown.assign(static_cast<const char16*>(text), size_t(length));
        else
            shown.assign(static_cast<const char*>(text), static_cast<const char*>(text) + length);
    }
    void readInto(UTextEditorBuffer& buffer) override
    {
        // The fixed form: the buffer is switched to wide before the view's text goes in.
        buffer.setText16(own.c_str(), int32(own.size()));
    }
    int32 getSelectionStart() override { return selection; }
    std::u16string own = u"from the view \u00e9\u65e5";
    std::u16string shown;
    bool givenWide = false;
    int given = 0;
    // A test sets -1 to play a view that has no text object; the buffer must then report cursor 0,
    // not -1.
    int32 selection = 3;
};

// Returns a buffer with one reference, which the caller gives back with releaseRef. The bytes go
// in as they are; decoding is left to detectUtf8 or refreshView.
UTextEditorBuffer* eightBit(const std::string& bytes)
{
    auto* buffer = new UTextEditorBuffer(false);
    buffer->setText(bytes.data(), int32(bytes.size()), false);
    return buffer;
}

// An outside tool's bytes for a UTF-8 text; fails the test when it is missing.
std::string convertedBy(const std::string& utf8, const std::string& arguments)
{
    QuivraTesting::TempFolder folder("editorbuffer");
    // The text reaches the tool through a file and shell redirection, so its quotes and non-ASCII
    // bytes never appear on the command line.
    EXPECT_TRUE(QuivraTesting::writeFile(folder.at("in.txt"), utf8));
    std::string out;
    // An ASSERT would not compile here, since it returns without a value. After a failure the
    // caller therefore goes on with whatever the tool printed.
    EXPECT_EQ(
        QuivraTesting::runCommand("uconv -f utf-8 " + arguments + " < '" + folder.at("in.txt") + "'", out), 0)
        << "uconv (icu-devtools) is needed";
    return out;
}

TEST(TextEditorBuffer, NewBufferIsEmptyAndWideAndCopiesLeaveTheView)
{
    UTextEditorBuffer buffer;
    EXPECT_TRUE(buffer.isWide());
    EXPECT_EQ(buffer.getLength(), 0);
    EXPECT_EQ(buffer.getCursor(), 0);
    EXPECT_EQ(buffer.getView(), nullptr);
    // Even at length 0 there is a text pointer; the next check reads through it, hence ASSERT.
    ASSERT_NE(buffer.getText16(), nullptr);
    EXPECT_EQ(buffer.getText16()[0], 0) << "terminated";
    EXPECT_TRUE(buffer.isA("CmBuffer"));
    EXPECT_STREQ(buffer.className(), "UTextEditorBuffer");

    CmObject* made = FClassRegistry::instance()->createInstance("UTextEditorBuffer");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(static_cast<UTextEditorBuffer*>(made)->isWide());
    made->releaseRef();

    FakeView view;
    buffer.setText16(u"hello");
    buffer.setCursor(4);
    buffer.setView(&view);
    // The clone takes text and cursor but starts without a view, so changing the copy cannot reach
    // the original's view.
    auto* copy = static_cast<UTextEditorBuffer*>(buffer.clone());
    EXPECT_EQ(textOf(*copy), u"hello");
    EXPECT_EQ(copy->getCursor(), 4);
    EXPECT_EQ(copy->getView(), nullptr);
    copy->releaseRef();
    UTextEditorBuffer narrow(false);
    // Assignment carries the width over as well: the target was created as 8-bit and ends up wide.
    narrow = buffer;
    EXPECT_TRUE(narrow.isWide());
    EXPECT_EQ(textOf(narrow), u"hello");
}

TEST(TextEditorBuffer, Utf8IsRecognisedByItsMarkOrADeclarationInTheFirst128Bytes)
{
    const std::string declaration = "<?xml version=\"1.0\" ENCODING=\"UTF-8\"?>caf\xc3\xa9";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool wide;
        std::u16string text;
    };
    // Wide means the UTF-8 was recognised and decoded, with a leading mark removed. The
    // declaration is 16 characters long: after 112 blanks it ends exactly at byte 128 and counts,
    // after 120 it would end at 136 and does not. A mark with no text behind it stays as three
    // 8-bit characters.
    const std::vector<Case> cases = {
        {"mark alone", "\xEF\xBB\xBF", false, u"\u00EF\u00BB\u00BF"},
        {"mark and abc", convertedBy("abc", "-t utf-8 --add-signature"), true, u"abc"},
        {"declaration in capitals", declaration, true,
         u"<?xml version=\"1.0\" ENCODING=\"UTF-8\"?>caf\u00e9"},
        {"declaration ending at byte 128", std::string(112, ' ') + "encoding=\"utf-8\"", true,
         std::u16string(112, u' ') + u"encoding=\"utf-8\""},
        {"declaration from byte 120", std::string(120, ' ') + "encoding=\"utf-8\"", false, {}},
        {"plain", "plain", false, u"plain"},
    };
    for (const Case& c : cases)
    {
        UTextEditorBuffer* buffer = eightBit(c.bytes);
        buffer->detectUtf8();
        EXPECT_EQ(buffer->isWide(), c.wide) << c.name;
        // An empty expected text means the content is not compared; for that case the width and
        // the unchanged length are enough.
        if (!c.text.empty())
        {
            EXPECT_EQ(textOf(*buffer), c.text) << c.name;
        }
        if (!c.wide)
        {
            EXPECT_EQ(buffer->getLength(), int32(c.bytes.size())) << c.name;
        }
        buffer->releaseRef();
    }
    // refreshView detects, then gives the view the whole text.
    FakeView view;
    // Eight bytes go in, three for the mark, two for the first letter and three for the rest; the
    // view must be shown four characters.
    UTextEditorBuffer* marked = eightBit(convertedBy("\u00fcber", "-t utf-8 --add-signature"));
    marked->setView(&view);
    marked->refreshView();
    EXPECT_TRUE(view.givenWide);
    EXPECT_EQ(view.shown, u"\u00fcber");
    marked->releaseRef();
}

TEST(TextEditorBuffer, HelpersOnTheText)
{
    UTextEditorBuffer wide;
    wide.setText16(u"  a\tb\r\nc  ");
    Veltraxon::String line;
    // Tab, carriage return and line feed each become one blank, so CR LF leaves two between b and
    // c. Blanks at both ends are trimmed.
    ASSERT_TRUE(wide.getSingleLineText(line, 1000));
    EXPECT_EQ(utf8Of(line), "a b  c");
    // The limit applies to the raw text: the first five characters are two blanks, a, tab and b,
    // which trim down to three.
    ASSERT_TRUE(wide.getSingleLineText(line, 5));
    EXPECT_EQ(utf8Of(line), "a b") << "at most five characters before trimming";
    UTextEditorBuffer* narrow = eightBit("  a\tb\r\nc  ");
    ASSERT_TRUE(narrow->getSingleLineText(line, 1000));
    EXPECT_EQ(utf8Of(line), "a b  c");
    narrow->releaseRef();
    UTextEditorBuffer empty;
    // The result is false when no visible text remains, both for an empty buffer and for one
    // holding only white space.
    EXPECT_FALSE(empty.getSingleLineText(line, 10));
    UTextEditorBuffer blank;
    blank.setText16(u" \t\n");
    EXPECT_FALSE(blank.getSingleLineText(line, 10));

    struct Case
    {
        const char16* text;
        bool expected;
    };
    for (const Case& c : {Case{u"-- - !", false}, Case{u"--7--", true}, Case{u"", false}, Case{u"x", true},
                          Case{u"\u00e9", true}})
    {
        UTextEditorBuffer buffer;
        buffer.setText16(c.text);
        EXPECT_EQ(buffer.hasLetterOrDigit(), c.expected) << utf8Of(Veltraxon::String(c.text));
    }
    // The 8-bit text is searched too, with the same two samples as the wide one.
    for (const char* text : {"-- - !", "--7--"})
    {
        UTextEditorBuffer* buffer = eightBit(text);
        EXPECT_EQ(buffer->hasLetterOrDigit(), std::string(text) == "--7--") << text;
        buffer->releaseRef();
    }
    UTextEditorBuffer reset;
    reset.setText16(u"gone");
    reset.resetText(false);
    EXPECT_FALSE(reset.isWide());
    EXPECT_EQ(reset.getLength(), 0);
}

TEST(TextEditorBuffer, AttributesStoreTheTextInItsWidthAndDataWinsOverText)
{
    UTextEditorBuffer wide;
    wide.setText16(u"wide \u65e5");
    wide.setCursor(2);
    FAttributes stored;
    ASSERT_TRUE(wide.storeAttributes(stored));
    EXPECT_EQ(stored.getInt64Value("Cursor"), 2);
    Veltraxon::String text;
    ASSERT_TRUE(stored.getString("Text", text));
    EXPECT_TRUE(text.isWide());
    // Starts in the opposite width, so a wide result can only come from the stored text.
    UTextEditorBuffer back(false);
    back.restoreAttributes(stored);
    EXPECT_TRUE(back.isWide());
    EXPECT_EQ(textOf(back), u"wide \u65e5");
    EXPECT_EQ(back.getCursor(), 2);

    UTextEditorBuffer* narrow = eightBit("narrow");
    FAttributes narrowStored;
    narrow->storeAttributes(narrowStored);
    ASSERT_TRUE(narrowStored.getString("Text", text));
    EXPECT_FALSE(text.isWide());
    UTextEditorBuffer narrowBack;
    // Cursor 9 lies beyond the six characters restored below, yet it stays: restoring does not
    // clamp it to the text.
    narrowBack.setCursor(9);
    FAttributes withoutCursor;
    withoutCursor.setString("Text", "narrow");
    narrowBack.restoreAttributes(withoutCursor);
    EXPECT_FALSE(narrowBack.isWide());
    EXPECT_EQ(textOf(narrowBack), u"narrow");
    EXPECT_EQ(narrowBack.getCursor(), 9) << "a missing cursor stays";
    narrow->releaseRef();

    // "Data" is 8-bit text in the system encoding (Mac Roman) and wins.
    const std::string macRoman = convertedBy("Gr\u00fc\u00dfe caf\u00e9", "-t macintosh");
    FAttributes both;
    // Ten Mac Roman bytes, one for each character, with an explicit size and no terminator.
    both.setBinary("Data", macRoman.data(), uint32(macRoman.size()));
    both.setString("Text", "ignored");
    FakeView view;
    UTextEditorBuffer restored;
    restored.setView(&view);
    EXPECT_TRUE(restored.restoreAttributes(both));
    EXPECT_TRUE(restored.isWide());
    EXPECT_EQ(textOf(restored), u"Gr\u00fc\u00dfe caf\u00e9");
    EXPECT_EQ(view.shown, u"Gr\u00fc\u00dfe caf\u00e9") << "the view is given the restored text";

    // Nothing known: the text stays.
    FAttributes nothing;
    // Missing keys are no error: the call still returns true.
    EXPECT_TRUE(restored.restoreAttributes(nothing));
    EXPECT_EQ(textOf(restored), u"Gr\u00fc\u00dfe caf\u00e9");
}

TEST(TextEditorBuffer, ShownEightBitBufferStoresTheViewsWholeText)
{
    FakeView view;
    UTextEditorBuffer* buffer = eightBit("old");
    buffer->setView(&view);
    FAttributes stored;
    // The buffer itself holds "old", but with a view attached the view's text is what gets stored,
    // and in wide form although the buffer began as 8-bit.
    buffer->storeAttributes(stored);
    const char16* text = stored.getWideStringPtr("Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), view.own);
    // The call both returns the view's selection start and keeps it as the buffer's cursor.
    EXPECT_EQ(buffer->updateCursorFromView(), 3);
    EXPECT_EQ(buffer->getCursor(), 3);
    view.selection = -1;
    EXPECT_EQ(buffer->updateCursorFromView(), 0) << "no text object yet";
    buffer->setView(nullptr);
    buffer->setCursor(5);
    // Without a view to ask, the buffer's own cursor is returned unchanged.
    EXPECT_EQ(buffer->updateCursorFromView(), 5);
    buffer->releaseRef();
}

TEST(TextEditorBuffer, RoundTripsThroughTheBinaryAndTheXmlArchive)
{
    for (bool wide : {true, false})
    {
        auto* buffer = wide ? new UTextEditorBuffer(true) : eightBit("eight bit text");
        if (wide) buffer->setText16(u"line one\nline \u00e9 two \u65e5\u672c");
        buffer->setCursor(7);
        const std::u16string original = textOf(*buffer);

        FMemoryStream binary;
        {
            FSimpleArchive writer(&binary, true);
            ASSERT_TRUE(writer.writeObject(buffer, false));
        }
        binary.rewind();
        FSimpleArchive reader(&binary, false);
        CmObject* read = reader.readObject("UTextEditorBuffer", false);
        ASSERT_NE(read, nullptr);
        auto* fromBinary = static_cast<UTextEditorBuffer*>(read);
        EXPECT_EQ(textOf(*fromBinary), original);
        // The binary form must bring back the width too; the XML form below is checked for text
        // and cursor only.
        EXPECT_EQ(fromBinary->isWide(), wide);
        EXPECT_EQ(fromBinary->getCursor(), 7);
        read->releaseRef();

        FMemoryStream xml;
        {
            FXmlArchive writer(&xml, true);
            writer.addRoot("buffer", buffer);
            ASSERT_TRUE(writer.write("Test"));
        }
        xml.rewind();
        FXmlArchive xmlReader(&xml, false);
        ASSERT_TRUE(xmlReader.read("Test"));
        CmObject* root = xmlReader.getRoot("buffer", "UTextEditorBuffer");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(textOf(*static_cast<UTextEditorBuffer*>(root)), original);
        EXPECT_EQ(static_cast<UTextEditorBuffer*>(root)->getCursor(), 7);
        root->releaseRef();
        buffer->releaseRef();
    }
}

// The oldest record: allocated size, used size, the allocated bytes, the
// cursor and two words.
FMemoryStream* versionZero(uint32 allocated, uint32 used, const std::string& bytes, int32 cursor,
                           bool complete = true)
{
    // The sizes are written as given, without a check against the number of bytes, so a caller can
    // describe a record that contradicts itself. The caller deletes the stream, which is handed
    // back rewound.
    auto* stream = new FMemoryStream;
    stream->writeInt32u(allocated);
    stream->writeInt32u(used);
    stream->writeRaw(bytes.data(), int64(bytes.size()));
    // Without this part the record ends right after the text bytes.
    if (complete)
    {
        stream->writeInt32(cursor);
        stream->writeInt32u(0);
        stream->writeInt32u(0);
    }
    stream->rewind();
    return stream;
}

TEST(TextEditorBuffer, VersionZeroAlwaysGivesUtf16AndDamagedRecordsFailKeepingTheText)
{
    const std::string macRoman = convertedBy("na\u00efve", "-t macintosh");
    // The text takes five bytes and is padded with three zeros to the allocated eight. The used
    // size of 5 marks its end, so the padding must not show up in the result.
    std::string block = macRoman + std::string(8 - macRoman.size(), '\0');
    {
        FMemoryStream* stream = versionZero(8, uint32(macRoman.size()), block, 4);
        GuiTesting::TestArchive archive(stream, false, 0);
        UTextEditorBuffer* buffer = eightBit("before");
        FakeView view;
        buffer->setView(&view);
        EXPECT_TRUE(buffer->readBinary(archive));
        EXPECT_TRUE(buffer->isWide());
        EXPECT_EQ(textOf(*buffer), u"na\u00efve");
        EXPECT_EQ(buffer->getCursor(), 4);
        EXPECT_EQ(view.shown, u"na\u00efve");
        buffer->releaseRef();
        delete stream;
    }
    {
        // Shift-JIS as the system encoding.
        const uint32 saved = SystemEncoding::get();
        // Set before the read because version 0 bytes carry no encoding of their own and are
        // decoded with the current system encoding.
        SystemEncoding::set(SystemEncoding::kShiftJisX0213);
        const std::string sjis = convertedBy("\u65e5\u672c\u8a9e", "-t shift_jis");
        FMemoryStream* stream = versionZero(uint32(sjis.size()), uint32(sjis.size()), sjis, 0);
        GuiTesting::TestArchive archive(stream, false, 0);
        UTextEditorBuffer buffer;
        EXPECT_TRUE(buffer.readBinary(archive));
        // The setting is shared by the tests that follow, so it is put back as soon as the read is
        // done. Only EXPECT is used in between, because a failing ASSERT would leave the function
        // and skip this line.
        SystemEncoding::set(saved);
        EXPECT_EQ(textOf(buffer), u"\u65e5\u672c\u8a9e");
        delete stream;
    }
    struct Damaged
    {
        const char* name;
        uint32 allocated;
        uint32 used;
        std::string bytes;
        bool complete;
    };
    // The huge allocation has just 16 bytes behind it, and a used size of 9 cannot fit into 4.
    // With 16 allocated, the four text bytes, the cursor and the two words add up to exactly 16,
    // leaving nothing to read as the cursor.
    for (const Damaged& d :
         {Damaged{"huge allocation", 0xFFFFFFF0u, 4, "abcd", true},
          Damaged{"used beyond the allocation", 4, 9, "abcd", true},
          Damaged{"bytes cut short", 16, 4, "abcd", true}, Damaged{"cursor missing", 4, 4, "abcd", false}})
    {
        FMemoryStream* stream = versionZero(d.allocated, d.used, d.bytes, 1, d.complete);
        GuiTesting::TestArchive archive(stream, false, 0);
        UTextEditorBuffer buffer;
        // Text and cursor differ from the record's "abcd" and 1, so a read that fails halfway but
        // has already changed something is noticed.
        buffer.setText16(u"kept");
        buffer.setCursor(2);
        EXPECT_FALSE(buffer.readBinary(archive)) << d.name;
        EXPECT_EQ(textOf(buffer), u"kept") << d.name;
        EXPECT_EQ(buffer.getCursor(), 2) << d.name;
        delete stream;
    }
    // A newer record whose list cannot be read keeps the text and still loads.
    FMemoryStream broken;
    for (int i = 0; i < 5; ++i)
        broken.writeInt32(0);
    broken.writeInt32(0x7FFFFFFF);
    broken.rewind();
    GuiTesting::TestArchive newer(&broken, false, 1);
    UTextEditorBuffer buffer;
    buffer.setText16(u"kept");
    FakeView view;
    buffer.setView(&view);
    // Unlike a damaged version 0 record, this one reports success, and the view is still given the
    // text that was kept.
    EXPECT_TRUE(buffer.readBinary(newer));
    EXPECT_EQ(textOf(buffer), u"kept");
    EXPECT_EQ(view.shown, u"kept");
}

TEST(TextEditorValue, BindsABufferAndIsOfferedAsAHostClass)
{
    UTextEditorValue own;
    // A value built without a buffer creates a wide one for itself.
    ASSERT_NE(own.getBuffer(), nullptr);
    EXPECT_TRUE(own.getBuffer()->isWide());
    auto* buffer = new UTextEditorBuffer;
    buffer->setText16(u"shared");
    auto* value = new UTextEditorValue(buffer);
    // One reference belongs to the test, the second to the value.
    EXPECT_EQ(buffer->getRefCount(), 2);
    Veltraxon::String text;
    value->toString(text);
    EXPECT_EQ(utf8Of(text), "shared");
    // The string is passed on to the view; with none attached it is dropped.
    value->fromString(u"not shown");
    value->toString(text);
    EXPECT_EQ(utf8Of(text), "shared") << "without a view the buffer does not change";
    FakeView view;
    buffer->setView(&view);
    value->fromString(u"to the view");
    EXPECT_EQ(view.shown, u"to the view");
    auto* copy = static_cast<UTextEditorValue*>(value->clone());
    // Cloning the value shares the buffer instead of copying it, which adds a third reference.
    EXPECT_EQ(copy->getBuffer(), buffer);
    EXPECT_EQ(buffer->getRefCount(), 3);
    copy->releaseRef();
    value->setBuffer(nullptr);
    // Must get by without a buffer; the resulting text is not checked.
    value->toString(text);
    EXPECT_EQ(buffer->getRefCount(), 1);
    value->releaseRef();
    buffer->releaseRef();

    // The registrars run before the lookup, so that the class is known under its id.
    FHostClasses::runRegistrars();
    const uint8 id[16] = {0x32, 0xEF, 0xCF, 0xF0, 0xC2, 0x81, 0x4E, 0x9D,
                          0x94, 0x2E, 0xEC, 0xED, 0x21, 0x9C, 0x46, 0x88};
    Veltraxon::TUID tuid;
    std::memcpy(tuid, id, 16);
    Veltraxon::FUnknown* face = FHostClasses::getInstance(tuid);
    ASSERT_NE(face, nullptr);
    CmObject* object = CmObject::castFromUnknown(face, "UTextEditorValue");
    ASSERT_NE(object, nullptr);
    auto* made = static_cast<UTextEditorValue*>(object);
    ASSERT_NE(made->getBuffer(), nullptr);
    EXPECT_EQ(made->getBuffer()->getLength(), 0);
    // The object pointers borrow the reference held by the interface, so a single release ends all
    // of them.
    face->release();
}

} // namespace TextEditorBufferTesting
