/*
 * Checks UClipboard, the program's one package of objects, together with the system clipboard
 * behind it. The static calls setData, getData and hasData work by kind on the system clipboard.
 * Adding an object keeps it in the package and also offers its text form, or for paths a file
 * list, to the system. The tests watch both sides through a headless display that counts accesses,
 * and the package outlives each test, so it is emptied in between.
 */
#include "gui/windows/uclipboard.h"

#include "base/convert/uconverter.h"
#include "base/convert/ufilefilter.h"
#include "base/convert/utextfilter.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/ueditfield.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>

namespace ClipboardTesting
{

// A display that counts how often the clipboard was asked.
class CountingDisplay : public Platform::HeadlessDisplay
{
public:
    bool setClipboardText(const std::string& utf8) override
    {
        // Counted before forwarding, so a call that fails counts as well.
        ++touched;
        return HeadlessDisplay::setClipboardText(utf8);
    }
    bool getClipboardText(std::string& out, int32_t timeout) override
    {
        ++touched;
        return HeadlessDisplay::getClipboardText(out, timeout);
    }
    bool clipboardOffers(const std::string& type, int32_t timeout) override
    {
        ++touched;
        return HeadlessDisplay::clipboardOffers(type, timeout);
    }
    // What the clipboard offers as the type; "<none>" when it is not offered.
    std::string offered(const std::string& type) const
    {
        // Reads the stored data directly, so that looking does not raise the count.
        auto found = clipboardData.find(type);
        return found == clipboardData.end() ? "<none>" : found->second;
    }
    int touched = 0;
};

// Objects whose "Text File" form a filter writes: the text they hold, raw.
class Described : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(Described, CmObject)
public:
    explicit Described(std::string text) : text(std::move(text)) {}
    CmObject* clone() const override { return new Described(*this); }
    std::string text;
};

// Export only: it is tied to the class name "Described" and the text file type, which is how the
// clipboard gets a text form for objects that are not strings.
class DescribedFilter : public UFileFilter
{
public:
    DescribedFilter() : UFileFilter(nullptr, "Described", UTextFilter::textFileType()) {}
    bool canExport() override { return true; }
    bool exportObject(CmObject* object) override
    {
        const std::string& text = static_cast<Described*>(object)->text;
        // A missing stream or a short write is reported as a failed export.
        return stream && stream->writeRaw(text.data(), int64(text.size())) == int64(text.size());
    }
};

// Objects no filter writes.
class Mute : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(Mute, CmObject)
public:
    CmObject* clone() const override { return new Mute; }
};

class ClipboardTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The converter is shared by the whole process. The static makes sure the filter is added
        // once, even if the suite is set up again in a repeated run.
        static const bool registered = []
        {
            UConverter::instance()->addFileFilter(new DescribedFilter);
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        clipboard = UClipboard::getInstance();
    }
    void TearDown() override
    {
        // Objects left in the shared package would throw off the count() checks of the next test.
        clipboard->dropItems();
        UPlatformDisplay::set(nullptr);
    }
    std::string systemText()
    {
        std::string text;
        // The qualified name bypasses the counting override, so the test's own look is not
        // counted.
        display.HeadlessDisplay::getClipboardText(text, 0);
        return text;
    }
    static std::string textOf(CmObject* object)
    {
        if (!object || !object->isA("CmString")) return "<none>";
        std::string text = utf8Of(*static_cast<CmString*>(object));
        object->releaseRef();
        return text;
    }

    CountingDisplay display;
    UClipboard* clipboard = nullptr;
};

TEST_F(ClipboardTest, UnknownKindsAnswerWithoutAskingTheSystem)
{
    EXPECT_FALSE(UClipboard::hasData(3));
    EXPECT_EQ(UClipboard::getData(-1), nullptr);
    auto* text = new CmString(u"x");
    EXPECT_FALSE(UClipboard::setData(text, 7));
    // A refused setData leaves the caller's reference with the caller, who still has to release
    // it.
    text->releaseRef();
    // An unknown kind must be turned away before the display is asked at all; such a call can have
    // to wait for another program.
    EXPECT_EQ(display.touched, 0);
    EXPECT_EQ(clipboard, UClipboard::getInstance()) << "one clipboard for the program";
    EXPECT_TRUE(clipboard->isA("UDataPackage"));
}

TEST_F(ClipboardTest, TextKindsRoundTrip)
{
    struct Case
    {
        const char* what;
        std::u16string text;
    };
    // The sign takes three bytes in UTF-8 and the a one. With 10811 signs among 1048576 characters
    // the text is 1070198 bytes long, so character and byte counts differ and a mix-up would show.
    std::u16string large(1024 * 1024, u'a');
    for (size_t i = 0; i < large.size(); i += 97)
        large[i] = u'€';
    const Case cases[] = {{"accents and a sign", u"Grüße €"}, {"a megabyte", large}};
    for (const Case& c : cases)
        for (int32 kind : {UClipboard::kText, UClipboard::kUnicodeText})
        {
            auto* text = new CmString(c.text.c_str());
            EXPECT_TRUE(UClipboard::setData(text, kind)) << c.what;
            // Released before the read, so the text that comes back has to come from the
            // clipboard.
            text->releaseRef();
            EXPECT_TRUE(UClipboard::hasData(kind)) << c.what;
            CmObject* read = UClipboard::getData(kind);
            ASSERT_NE(read, nullptr) << c.what;
            // Both kinds give a wide string, the plain text kind too, or the sign would be lost.
            EXPECT_TRUE(static_cast<CmString*>(read)->isWide());
            EXPECT_TRUE(std::u16string(static_cast<CmString*>(read)->text16()) == c.text) << c.what;
            // getData hands over a reference that the caller must release.
            read->releaseRef();
        }
}

TEST_F(ClipboardTest, PicturesCanBeSeenButNeitherTakenNorGiven)
{
    // Only the picture type is offered, so text must be reported as absent although the clipboard
    // is not empty.
    display.offerClipboard({{Platform::Display::kClipboardPngType, "\x89PNG\r\n"}});
    EXPECT_TRUE(UClipboard::hasData(UClipboard::kPicture));
    EXPECT_FALSE(UClipboard::hasData(UClipboard::kText));
    EXPECT_EQ(UClipboard::getData(UClipboard::kPicture), nullptr);
    EXPECT_EQ(UClipboard::getData(UClipboard::kText), nullptr);
    auto* text = new CmString(u"x");
    EXPECT_FALSE(UClipboard::setData(text, UClipboard::kPicture));
    text->releaseRef();
    auto* mute = new Mute;
    EXPECT_FALSE(UClipboard::setData(mute, UClipboard::kText)) << "only strings are text";
    mute->releaseRef();
    // The refused writes must leave the earlier offer standing.
    EXPECT_TRUE(UClipboard::hasData(UClipboard::kPicture)) << "nothing was written";
}

TEST_F(ClipboardTest, AddingPutsTheTextFormOfTheObjectWhenThereIsOne)
{
    display.setClipboardText("before");
    struct Case
    {
        const char* what;
        CmObject* object;
        std::string expected;
    };
    // "before" is expected where the object has no text to give. In the fourth case the explicit
    // length 5 keeps the bytes behind the terminator: a, FF, b, 0, c becomes a, the replacement
    // character EF BF BD, b. The literals are split because a hex escape would swallow a following
    // e or b.
    const Case cases[] = {
        {"no filter writes it", new Mute, "before"},
        {"its filter writes nothing", new Described(""), "before"},
        {"its filter's text",
         new Described("Gr\xC3\xBC\xC3\x9F"
                       "e"),
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"a terminator ends it, invalid bytes are replaced",
         new Described(std::string("a\xFF"
                                   "b\0c",
                                   5)),
         "a\xEF\xBF\xBD"
         "b"},
        {"a string is its own text", new CmString(u"€ 5"), "\xE2\x82\xAC 5"},
    };
    int32 added = 0;
    for (const Case& c : cases)
    {
        // Set again for each case, so that finding "before" means this add left the system
        // clipboard alone.
        display.setClipboardText("before");
        EXPECT_TRUE(clipboard->add((+c.object))) << c.what;
        c.object->releaseRef();
        // Nothing is removed between cases, so the count runs from 1 to 5, and each object stays
        // in although the test has released its own reference.
        EXPECT_EQ(clipboard->count(), ++added) << c.what << ": in the package either way";
        EXPECT_EQ(systemText(), c.expected) << c.what;
    }
}

TEST_F(ClipboardTest, ClearingEmptiesThePackageAndTheSystemClipboard)
{
    display.setClipboardText("before");
    auto* mute = new Mute;
    // Adding a Mute leaves "before" on the system clipboard, so clear() has something to remove on
    // both sides.
    clipboard->add(mute);
    mute->releaseRef();
    clipboard->clear();
    EXPECT_EQ(clipboard->count(), 0);
    EXPECT_FALSE(UClipboard::hasData(UClipboard::kText));
    EXPECT_EQ(UClipboard::getData(UClipboard::kText), nullptr);
}

TEST_F(ClipboardTest, TheEditFieldCopiesAndPastesThroughTheClipboard)
{
    UEditField field;
    field.setText(u"Grüße €");
    // Selections count characters, not bytes: 0 to 5 is "Grüße", which is seven bytes in UTF-8.
    field.setSelection(0, 5);
    auto* stale = new Mute;
    clipboard->add(stale);
    stale->releaseRef();
    ASSERT_TRUE(field.doCommand("Copy"));
    EXPECT_EQ(systemText(), "Grüße");
    EXPECT_EQ(clipboard->count(), 0) << "the copy cleared what was there";
    display.setClipboardText("\xC3\x87"
                             "a");
    // The text is seven characters long, so this is a caret at its end and the paste appends
    // instead of replacing.
    field.setSelection(7, 7);
    ASSERT_TRUE(field.doCommand("Paste"));
    EXPECT_TRUE(field.getText() == u"Grüße €Ça");
}

TEST_F(ClipboardTest, PathsGoAsTheFileManagersTakeThemAllTogether)
{
    auto* first = new FNPath(FNPath::fromNative("/tmp/a b/x.wav", FPath::kFile));
    auto* second = new FNPath(FNPath::fromNative("/m/\xC3\xBC.wav", FPath::kFile));
    EXPECT_TRUE(clipboard->add(first));
    // The path is written as a URI with the space escaped as %20, and each entry ends in CR LF,
    // the last one too.
    EXPECT_EQ(display.offered(Platform::Display::kClipboardUriListType), "file:///tmp/a%20b/x.wav\r\n");
    // The second add writes the list anew with both paths, instead of leaving only the latest.
    EXPECT_TRUE(clipboard->add(second));
    first->releaseRef();
    second->releaseRef();
    EXPECT_EQ(display.offered(Platform::Display::kClipboardUriListType),
              "file:///tmp/a%20b/x.wav\r\nfile:///m/%C3%BC.wav\r\n");
    // This form starts with the word copy, parts its lines with a bare LF and has none at the end.
    EXPECT_EQ(display.offered(Platform::Display::kClipboardCopiedFilesType),
              "copy\nfile:///tmp/a%20b/x.wav\nfile:///m/%C3%BC.wav");
    // As plain text the paths stay native: no scheme and no escapes, one to a line.
    EXPECT_EQ(systemText(), "/tmp/a b/x.wav\n/m/\xC3\xBC.wav");
    EXPECT_TRUE(UClipboard::hasData(UClipboard::kText));

    // A text that names a file is a text: it replaces the files.
    auto* named = new CmString(u"/tmp/c.wav");
    EXPECT_TRUE(clipboard->add(named));
    named->releaseRef();
    EXPECT_EQ(display.offered(Platform::Display::kClipboardUriListType), "<none>");
    EXPECT_EQ(systemText(), "/tmp/c.wav");
    // Only the system clipboard was replaced; the package still holds both paths beside the
    // string.
    EXPECT_EQ(clipboard->count(), 3);

    // Clearing takes the files away too.
    clipboard->removeAll();
    EXPECT_EQ(display.offered(Platform::Display::kClipboardCopiedFilesType), "<none>");
    EXPECT_FALSE(UClipboard::hasData(UClipboard::kText));
}

} // namespace ClipboardTesting
