// The plug-in file system bridge and the view-node wrapper: opening modes,
// sizes, failing plug-ins, streams given back, a bitmap of a description
// read through the bridge, and what a plug-in reads of a description node.
#include "gui/pluginhost/uplugfilesys.h"

#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "description/parsertesting.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udibitmap.h"
#include "gui/pluginhost/fviewnodewrapper.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace Veltraxon;

namespace
{

// The plug-in's files by full path text; it counts its calls and can be
// told to fail or short the second read.
class PlugFiles : public IPlugFileAccess
{
public:
    // Refuses every interface and clears the out pointer, so the bridge has to work with the
    // pointer it was constructed with.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Counts without ever deleting: the tests keep this object on the stack and read the count to
    // see who still holds a reference.
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    tresult reservedFileAccessSlot0() override { return kResultFalse; }
    tresult reservedFileAccessSlot1() override { return kResultFalse; }
    // Answers in two steps, as the bridge asks: a null buffer asks for the size, a second call
    // with a buffer fetches the bytes. Both steps record the path, but the read counter and the
    // two read failures belong to the second step alone.
    tresult readFile(const char8* path, void* buffer, int32* size) override
    {
        asked.push_back(path ? path : "");
        auto found = files.find(path ? path : "");
        if (found == files.end() || !size) return kResultFalse;
        // With overrideSize set, the reported size has nothing to do with the stored bytes, so a
        // test can claim a huge file without holding one.
        if (!buffer)
        {
            *size = overrideSize ? reportedSize : int32(found->second.size());
            return kResultOk;
        }
        ++reads;
        if (failRead) return kResultFalse;
        // Never copies more than the caller's capacity. With shortRead a six-byte file is copied
        // whole but reported as 5, which disagrees with the size given in the first step.
        const int32 n = std::min<int32>(*size, int32(found->second.size()));
        std::memcpy(buffer, found->second.data(), size_t(n));
        *size = shortRead ? n - 1 : n;
        return kResultOk;
    }

    // Starts at 1 for the test's own reference, so a bridge holding the object shows as 2.
    int references = 1;
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    int reads = 0;
    bool failRead = false;
    bool shortRead = false;
    bool overrideSize = false;
    int32 reportedSize = 0;
};

FNPath plugFilesPath(const char16* text)
{
    return FNPath(text, FPath::kFile);
}

// Builds the map keys by way of FNPath, in UTF-8 (code page 65001), because the lookup in readFile
// compares the whole path text byte for byte. The result is copied into a std::string before the
// local String that owns the characters goes away.
std::string plugFilesFullText(const char16* text)
{
    FNPath path = plugFilesPath(text);
    String full;
    path.getFullPath(full);
    full.toMultiByte(65001);
    return full.text8();
}

} // namespace

TEST(PlugFileSys, OnlyReadingModesOpenAndOnlyFilesWithContent)
{
    PlugFiles files;
    const std::string knob = plugFilesFullText(u"/skin/knob.png");
    const std::string empty = plugFilesFullText(u"/skin/empty.bin");
    files.files[knob] = "0123456789";
    files.files[empty] = "";
    UPlugFileSys fs(&files);
    EXPECT_EQ(files.references, 2) << "one reference held";
    EXPECT_TRUE(fs.isA("UPlugFileSys"));
    EXPECT_TRUE(fs.isA("FFileSystem"));
    FNPath path = plugFilesPath(u"/skin/knob.png");

    struct Case
    {
        int32 mode;
        bool opens;
    };
    // The modes that open are those made of the bits 1 and 4 alone, or of none: 5 is 4 + 1 and
    // opens, while 3 is 2 + 1 and 6 is 4 + 2, and both are refused because of the bit 2.
    for (const Case& c : {Case{1, true}, Case{4, true}, Case{5, true}, Case{0, true}, Case{2, false}, Case{3, false},
                          Case{6, false}, Case{8, false}, Case{32, false}})
    {
        FStream* stream = fs.openFile(&path, c.mode, nullptr);
        EXPECT_EQ(stream != nullptr, c.opens) << c.mode;
        if (!stream) continue;
        EXPECT_EQ(fs.getStreamSize(stream), 10);
        // One zeroed byte more than is read, so the ten characters end in a terminator for the
        // string comparison.
        char text[11] = {};
        EXPECT_EQ(stream->readRaw(text, 10), 10);
        EXPECT_STREQ(text, "0123456789");
        EXPECT_TRUE(fs.closeFile(stream));
    }
    EXPECT_EQ(fs.countOpenStreams(), 0);
    EXPECT_EQ(files.asked.front(), knob) << "the full path text, unchanged";

    // The two refusals differ: the empty file answers the size question with 0, while the unknown
    // one makes readFile itself fail.
    FNPath emptyPath = plugFilesPath(u"/skin/empty.bin");
    EXPECT_EQ(fs.openFile(&emptyPath, 1, nullptr), nullptr) << "a file of size 0";
    FNPath unknown = plugFilesPath(u"/skin/nothing.png");
    EXPECT_EQ(fs.openFile(&unknown, 1, nullptr), nullptr);
    // exists() says nothing about whether a path can be opened; a caller learns that from openFile
    // or from a size of 0.
    EXPECT_TRUE(fs.exists(&unknown)) << "every path exists";
    EXPECT_EQ(fs.getFileSize(&unknown), 0);
    EXPECT_EQ(fs.getFileSize(&path), 10);

    // A copy shares the interface with a reference of its own.
    auto* copy = static_cast<UPlugFileSys*>(fs.clone());
    EXPECT_EQ(copy->getAccess(), &files);
    EXPECT_EQ(files.references, 3);
    copy->release();
    EXPECT_EQ(files.references, 2);
}

// A second read that fails or writes less than it said is refused: the
// buffer is freed (the sanitizers see a leak otherwise) and nothing is
// handed out. So is a size past the bound, without any allocation.
TEST(PlugFileSys, AFailingOrShortReadAndOversizedFilesGiveNothing)
{
    PlugFiles files;
    const std::string knob = plugFilesFullText(u"/knob.png");
    files.files[knob] = "abcdef";
    UPlugFileSys fs(&files);
    FNPath path = plugFilesPath(u"/knob.png");
    // The size step still succeeds here, so the bridge has gone on to the real read when the
    // failure reaches it.
    files.failRead = true;
    EXPECT_EQ(fs.openFile(&path, 1, nullptr), nullptr);
    files.failRead = false;
    files.shortRead = true;
    EXPECT_EQ(fs.openFile(&path, 1, nullptr), nullptr);
    files.shortRead = false;
    EXPECT_EQ(files.reads, 2);
    files.overrideSize = true;
    // The file does have six bytes, so each refusal comes from the reported size: negative, zero,
    // and one past the bound.
    for (int32 size : {-4, 0, int32(UPlugFileSys::kMaxFileSize + 1)})
    {
        files.reportedSize = size;
        EXPECT_EQ(fs.openFile(&path, 1, nullptr), nullptr) << size;
    }
    EXPECT_EQ(files.reads, 2) << "no second read for a size refused";
}

TEST(PlugFileSys, StreamsNotMadeHereAndAMissingInterface)
{
    PlugFiles files;
    files.files[plugFilesFullText(u"/a")] = "xyz";
    UPlugFileSys fs(&files);
    char outside[4] = "abc";
    // The refused close leaves ownership with the caller, which is why the test releases this
    // stream itself.
    auto* foreign = new FMemoryStream(outside, 3);
    EXPECT_FALSE(fs.closeFile(foreign)) << "not one of ours, even as a memory stream";
    EXPECT_EQ(fs.getStreamSize(foreign), 3);
    foreign->release();
    EXPECT_FALSE(fs.closeFile(nullptr));

    UPlugFileSys none(nullptr);
    FNPath path = plugFilesPath(u"/a");
    EXPECT_EQ(none.openFile(&path, 1, nullptr), nullptr);
    EXPECT_EQ(none.getFileSize(&path), 0);
    EXPECT_TRUE(none.exists(&path));
    // Opened by one bridge and offered to the other: the refusal must leave the stream open, or
    // the proper close afterwards would fail.
    FStream* ours = fs.openFile(&path, 1, nullptr);
    ASSERT_NE(ours, nullptr);
    EXPECT_FALSE(none.closeFile(ours)) << "another bridge's stream";
    EXPECT_TRUE(fs.closeFile(ours));
}

// A bitmap that a plug-in's description names is read through the bridge,
// decoded, and its stream given back.
TEST(PlugFileSys, ADescriptionsBitmapIsReadThroughTheBridge)
{
    QuivraTesting::TempFolder folder("plugfilesys");
    Platform::Image picture;
    ASSERT_TRUE(picture.allocate(4, 3));
    // The left two columns are orange and the right two blue, so the opposite corners checked
    // below show that the pixels were decoded and kept their places.
    for (int32 y = 0; y < 3; ++y)
        for (int32 x = 0; x < 4; ++x)
            picture.setPixel(x, y, x < 2 ? 0xFFFF8000u : 0xFF0040C0u);
    ASSERT_TRUE(QuivraTesting::writePng(folder.at("knob.png"), picture));
    PlugFiles files;
    // The key comes from the same relative name that the description gives as the bitmap's path.
    files.files[plugFilesFullText(u"knob.png")] = QuivraTesting::readFile(folder.at("knob.png"));

    ParserTesting::Parsed parsed =
        ParserTesting::parseText("<skin><resources><bitmap name='bmKnob' path='knob.png'/></resources></skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    auto* fs = new UPlugFileSys(&files);
    parsed.description->setSource(fs, nullptr);
    UBitmap* bitmap = parsed.description->getBitmap("bmKnob", false);
    ASSERT_NE(bitmap, nullptr) << "asked: " << (files.asked.empty() ? "nothing" : files.asked.front());
    EXPECT_EQ(fs->countOpenStreams(), 0) << "the stream went back";
    auto* dib = dynamic_cast<UDIBitmap*>(bitmap);
    ASSERT_NE(dib, nullptr);
    std::unique_ptr<Platform::Image> pixels = dib->createStraightImage();
    ASSERT_NE(pixels, nullptr);
    // The mask drops the alpha byte and compares the colour alone.
    EXPECT_EQ(pixels->getPixel(0, 0) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(pixels->getPixel(3, 2) & 0xFFFFFF, 0x0040C0u);
    // Detaches the description from the bridge before the test gives up its own reference.
    parsed.description->setSource(nullptr, nullptr);
    fs->release();
}

TEST(ViewNodeWrapper, WhatAPlugInReadsOfANode)
{
    ParserTesting::Parsed parsed = ParserTesting::parseText(
        "<skin><templates><template name='Editor'><view name='knob' size='5, 6, 40, 30' title='Gain' tip='The gain' "
        "data='#FF8000'><property name='range' value='0..127'/><view name='inner' data='12'/>"
        "<property name='curve' value='log'/></view></template></templates></skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    FTemplateNode* editor = parsed.description->findTemplate("Editor");
    ASSERT_NE(editor, nullptr);
    auto* node = static_cast<FViewNode*>(editor->findViewByName("knob"));
    ASSERT_NE(node, nullptr);

    // The wrapper starts with one reference and each successful queryInterface below adds one,
    // making three. The three releases at the end therefore return 2, 1 and 0.
    auto* wrapper = new FViewNodeWrapper(node);
    void* obj = nullptr;
    ASSERT_EQ(wrapper->queryInterface(IViewNode::iid.toTUID(), &obj), kResultOk);
    auto* view = static_cast<IViewNode*>(obj);
    obj = nullptr;
    ASSERT_EQ(wrapper->queryInterface(FUnknown::iid, &obj), kResultOk);
    // Asking for FUnknown must give the same address as asking for IViewNode, since that pointer
    // serves as the object's identity.
    EXPECT_EQ(obj, static_cast<void*>(view));
    EXPECT_EQ(wrapper->queryInterface(IPlugFileAccess::iid.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    EXPECT_EQ(std::u16string(view->getName()), u"knob");
    EXPECT_EQ(std::u16string(view->getTitle()), u"Gain");
    EXPECT_EQ(std::u16string(view->getTooltip()), u"The gain");
    // The colour text is read as a hexadecimal number: 0xFF8000 is 16744448. The second argument
    // is the default for an attribute that is missing.
    EXPECT_EQ(view->getIntAttribute("data", 7), 16744448);
    {
        // The search from the template also finds a view nested inside another one. This wrapper
        // has a single reference, so one release ends it.
        auto* inner = new FViewNodeWrapper(static_cast<FViewNode*>(editor->findViewByName("inner")));
        EXPECT_EQ(inner->getIntAttribute("data", 7), 12);
        EXPECT_EQ(inner->getPropertyCount(), 0);
        inner->release();
    }
    EXPECT_EQ(view->getIntAttribute("missing", 7), 7);
    const char8* name = view->getAttribute("name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "knob");
    EXPECT_EQ(view->getAttribute("missing"), nullptr);
    // The inner view stands between the two properties in the markup but takes no index, so index
    // 1 is "curve".
    EXPECT_EQ(view->getPropertyCount(), 2) << "the inner view is no property";
    EXPECT_STREQ(view->getPropertyName(0), "range");
    EXPECT_STREQ(view->getPropertyValue(1), "log");
    // An index past either end gives null instead of a text.
    EXPECT_EQ(view->getPropertyName(2), nullptr);
    EXPECT_EQ(view->getPropertyValue(-1), nullptr);
    // Looks a property up by its name, whereas getAttribute reads the attributes of the view tag;
    // "title" is an attribute and so is not found.
    EXPECT_STREQ(view->getTagAttribute("curve"), "log");
    EXPECT_EQ(view->getTagAttribute("title"), nullptr) << "only the node's own properties";

    // Texts stay valid while the wrapper lives; its last release deletes it.
    const char16* title = view->getTitle();
    // The text is fetched before the releases and read while one reference is left, so it must not
    // depend on the references already given back.
    EXPECT_EQ(view->release(), 2u);
    EXPECT_EQ(view->release(), 1u);
    EXPECT_EQ(std::u16string(title), u"Gain");
    EXPECT_EQ(wrapper->release(), 0u); // deleted (the sanitizers see any leak)
}
