/*
 * Checks that attribute lists and object trees written as XML read back the same, and pins the
 * exact text of the written form. Values go into an FAttributes or are added as roots, one archive
 * writes them to a memory stream, and a second archive reads that stream. XmlTestNode supplies
 * children, shared objects and cycles. Other tests feed cut, altered and very deep documents,
 * compare the output with Python's expat, and save settings files that are declined, fail or are
 * killed halfway. Reference counts are kept by hand: tests release what they made or were handed
 * unless a list took it over.
 */
#include "storage/xml/fxmlarchive.h"

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/memory/buffer.h"
#include "base/notify/falerthost.h"
#include "base/strings/vstring.h"
#include "platform/files/standardfolders.h"
#include "storage/xml/fxmlarchiveparser.h"
#include "storage/xml/fxmlattribute.h"
#include "testsupport/killwhilesaving.h"
#include "testsupport/settingstesting.h"
#include "xmltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using XmlTesting::streamOf;

// An object that stores a number, an optional child and a list of items, so
// that tests can build trees and shared objects.
class XmlTestNode : public CmObject
{
    CM_DECLARE_CLASS(XmlTestNode, CmObject)

    XmlTestNode() = default;
    explicit XmlTestNode(int64 value) : value(value) {}
    // Copies the value and leaves child and items behind. Copied pointers without references of
    // their own would be released twice, once by each destructor.
    XmlTestNode(const XmlTestNode& other) : CmObject(other), value(other.value) {}
    ~XmlTestNode() override
    {
        setChild(nullptr);
        for (XmlTestNode* item : items)
            item->releaseRef();
    }

    // Takes a reference of its own and accepts null to clear the child. The new node is retained
    // before the old one is released: setting the same child again moves its count from 1 to 2 and
    // back, while the other order would destroy it at 0.
    void setChild(XmlTestNode* node)
    {
        if (node) node->retain();
        if (child) child->releaseRef();
        child = node;
    }
    // The node adds its own reference and the caller keeps the one it has, so a caller that passes
    // a fresh object must still release it.
    void addItem(XmlTestNode* node)
    {
        node->retain();
        items.push_back(node);
    }

    // Called by the archive while it writes; false makes the whole write fail. The last argument
    // of the set and add calls tells who owns the reference: with 0 or false it stays with this
    // node, with 1 or true the attributes take the object over, which is why the temporary one is
    // not released here.
    bool storeAttributes(FAttributes& attributes) override
    {
        if (failStore) return false;
        attributes.setInt("value", value);
        if (child) attributes.setObject("child", child, 0);
        for (XmlTestNode* item : items)
            attributes.addListObject("items", item, false);
        // A fresh object that lives only as long as the stored state.
        if (temporary) attributes.setObject("temporary", new XmlTestNode(value * 100), 1);
        return true;
    }
    // The counterpart of storeAttributes, with two ownership rules. getXmlObject lends its object,
    // so setChild retains it and the temporary one is just read. nextListObject hands a reference
    // over, so the item goes straight into the vector; addItem would add a second reference that
    // nobody drops.
    bool restoreAttributes(FAttributes& attributes) override
    {
        attributes.getInt64("value", value);
        setChild(static_cast<XmlTestNode*>(attributes.getXmlObject("child", "XmlTestNode")));
        while (CmObject* item = attributes.nextListObject("items", "XmlTestNode"))
            items.push_back(static_cast<XmlTestNode*>(item));
        if (CmObject* object = attributes.getXmlObject("temporary", "XmlTestNode"))
            temporaryValue = static_cast<XmlTestNode*>(object)->value;
        return true;
    }

    int64 value = 0;
    XmlTestNode* child = nullptr;
    std::vector<XmlTestNode*> items;
    bool failStore = false;
    bool temporary = false;
    // Holds -1 until a restore finds a temporary object, so a lost one shows up as a wrong number.
    int64 temporaryValue = -1;
};

// Goes with CM_DECLARE_CLASS above. Documents name the class in their class attribute, and reading
// makes nodes from that name.
CM_IMPLEMENT_CLASS(XmlTestNode, CmObject, 1);

namespace
{

// Writes the list as an attribute document and returns its text. The inner block ends the archive
// before the text is taken and the stream is released.
std::string writeDocument(FAttributes& list, const char8* root = "Doc")
{
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        EXPECT_TRUE(archive.writeDocument(root, list));
    }
    const std::string text = XmlTesting::contentOf(*stream);
    stream->releaseRef();
    return text;
}

// Reads an attribute document; null when reading fails.
FAttributes* readDocument(const std::string& text, const char8* root = "Doc", int32* error = nullptr)
{
    FMemoryStream* stream = streamOf(text);
    auto* list = new FAttributes;
    bool ok;
    {
        FXmlArchive archive(stream, false);
        ok = archive.readAttributes(root, *list);
        // The error is taken before success is looked at, so a caller that gets null can still ask
        // why. A list that is returned belongs to the caller.
        if (error) *error = archive.getError();
    }
    stream->releaseRef();
    if (!ok)
    {
        list->releaseRef();
        return nullptr;
    }
    return list;
}

// Turns UTF-16 units into decimal numbers, which print readably when a comparison fails: U+00E9
// becomes 233, and a character beyond U+FFFF becomes two numbers. Null and empty text both give an
// empty string.
std::string wideOf(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += std::to_string(static_cast<int>(*text)) + " ";
    return out;
}

bool xmlContains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Pins the smallest archive to the byte: the rootObjects element is there even without roots, each
// level is indented by three blanks, and lines end in CR.
TEST(XmlArchiveTest, EmptyArchiveIsFiveLines)
{
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        EXPECT_TRUE(archive.write("VeltraxonProject"));
    }
    EXPECT_EQ(XmlTesting::contentOf(*stream),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<VeltraxonProject>\r   <rootObjects>\r"
              "   </rootObjects>\r</VeltraxonProject>\r");
    stream->releaseRef();
}

TEST(XmlArchiveTest, ValuesRoundTrip)
{
    auto* list = new FAttributes;
    list->setInt("negative", -42);
    // INT64_MIN has no positive counterpart in 64 bits, so a reader that parsed the digits as a
    // signed number and then negated it would fail here.
    list->setInt("big", INT64_MIN);
    list->setFloat("tenth", 0.1);
    // The smallest positive double. It turns to 0 if printing or reading loses the denormal range.
    list->setFloat("tiny", 4.9406564584124654e-324);
    list->setFloat("third", -1.0 / 3.0);
    list->setString("ascii", "plain <text> & \"quotes\"\nnext line $^`");
    list->setString("high", "caf\x8E \xE9");
    // The last character lies beyond U+FFFF and takes a surrogate pair, so both halves must come
    // through as one character.
    list->setWideString("wide", u"\u00E9t\u00E9 <\"'&> \U0001F3B5");
    list->setString("empty", "");
    list->setWideString("emptyWide", u"");
    list->setString("a<b&c", "key escaped");
    // The last argument hands the new member over to the list, so it is not released at the end.
    // The sub list queued below goes the same way.
    auto* member = new FAttributes;
    member->setInt("inner", 7);
    list->setObject("member", member, 1);
    list->addInt("ints", 1);
    list->addInt("ints", -2);
    list->addFloat("floats", 2.5);
    list->addString("strings", u"one & \u00FC", true);
    auto* sub = new FAttributes;
    sub->setString("s", "x");
    list->queueObject("subs", sub);
    list->setObject("emptyList", new FIntList, 1);

    const std::string text = writeDocument(*list);
    EXPECT_TRUE(xmlContains(text, "\r   <int name=\"negative\" value=\"-42\"/>\r"));
    EXPECT_TRUE(xmlContains(
        text, "<float name=\"tenth\" value=\"0.1000000000000000055511151231257827021181583404541\"/>"));
    EXPECT_TRUE(xmlContains(text, "value=\"caf&#x8e; &#xe9;\"/>"));
    EXPECT_TRUE(xmlContains(text, "wide=\"true\"/>"));
    EXPECT_TRUE(xmlContains(text, "<string name=\"a&lt;b&amp;c\""));
    EXPECT_TRUE(xmlContains(text, "&nl;next line &dollar;&circ;&grave;"));
    EXPECT_FALSE(xmlContains(text, "emptyList"));
    EXPECT_EQ(text.find('\n'), std::string::npos); // line ends are CR alone

    FAttributes* read = readDocument(text);
    ASSERT_NE(read, nullptr);
    int64 number = 0;
    EXPECT_TRUE(read->getInt64("negative", number));
    EXPECT_EQ(number, -42);
    EXPECT_TRUE(read->getInt64("big", number));
    EXPECT_EQ(number, INT64_MIN);
    // The two numbers start apart, so a key that is missing on both sides cannot pass as equal.
    // Bits are compared instead of values, since even the last digit of a third or the sign must
    // survive.
    for (const char8* key : {"tenth", "tiny", "third"})
    {
        double original = 0, back = 1;
        list->getFloat(key, original);
        EXPECT_TRUE(read->getFloat(key, back));
        EXPECT_EQ(std::memcmp(&original, &back, sizeof(double)), 0) << key;
    }
    EXPECT_FALSE(read->findEntry("ascii")->isWideText());
    EXPECT_STREQ(read->getStringPtr("ascii"), "plain <text> & \"quotes\"\nnext line $^`");
    // 8-bit text with bytes of 0x80 and more comes back as 16-bit text.
    FStringIDAttribute* high = read->findEntry("high");
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(high->isWideText());
    // The two high bytes are read as Mac Roman: 0x8E is U+00E9 and 0xE9 is U+00C8. Read as Latin-1
    // they would give other characters.
    EXPECT_EQ(wideOf(high->getString()), wideOf(u"caf\u00E9 \u00C8"));
    FStringIDAttribute* wide = read->findEntry("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(wide->isWideText());
    EXPECT_EQ(wideOf(wide->getString()), wideOf(u"\u00E9t\u00E9 <\"'&> \U0001F3B5"));
    EXPECT_STREQ(read->getStringPtr("a<b&c"), "key escaped");
    // Empty texts and lists vanish.
    EXPECT_FALSE(read->hasAttribute("empty"));
    EXPECT_FALSE(read->hasAttribute("emptyWide"));
    EXPECT_FALSE(read->hasAttribute("emptyList"));

    FAttributes* readMember = read->getSubAttributes("member");
    ASSERT_NE(readMember, nullptr);
    EXPECT_EQ(readMember->getInt64Value("inner"), 7);
    // nextInt moves on through the list with each call and answers false once both numbers were
    // given.
    EXPECT_TRUE(read->nextInt("ints", number));
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(read->nextInt("ints", number));
    EXPECT_EQ(number, -2);
    EXPECT_FALSE(read->nextInt("ints", number));
    double value = 0;
    EXPECT_TRUE(read->nextFloat("floats", value));
    EXPECT_EQ(value, 2.5);
    Veltraxon::String string;
    EXPECT_TRUE(read->nextString("strings", string));
    EXPECT_EQ(wideOf(string.text16()), wideOf(u"one & \u00FC"));
    FAttributes* readSub = read->nextObject("subs");
    ASSERT_NE(readSub, nullptr);
    EXPECT_STREQ(readSub->getStringPtr("s"), "x");
    // nextObject hands over a reference, unlike getSubAttributes above, whose result stays with
    // the list.
    readSub->releaseRef();

    read->releaseRef();
    list->releaseRef();
}

TEST(XmlArchiveTest, LongTextRoundTrips)
{
    std::u16string text;
    for (int i = 0; i < 100000; ++i)
        text.push_back(static_cast<char16>(u'a' + i % 26));
    // The characters that need escaping stand at the far end, behind 100000 plain ones, so text
    // that is cut or shifted on the way cannot compare equal.
    text += u"<&>\u00E9";
    std::string narrow(100000, 'n');
    auto* list = new FAttributes;
    list->setWideString("long", text.c_str());
    list->setString("narrow", narrow.c_str());
    list->addString("items", text.c_str(), true);
    FAttributes* read = readDocument(writeDocument(*list));
    ASSERT_NE(read, nullptr);
    // The pointer is tested first because a missing entry gives null, and building a string from
    // null is undefined.
    EXPECT_TRUE(read->getWideStringPtr("long") && std::u16string(read->getWideStringPtr("long")) == text);
    EXPECT_TRUE(read->getStringPtr("narrow") && narrow == read->getStringPtr("narrow"));
    Veltraxon::String item;
    EXPECT_TRUE(read->nextString("items", item));
    EXPECT_TRUE(std::u16string(item.text16()) == text);
    read->releaseRef();
    list->releaseRef();
}

TEST(XmlArchiveTest, BinaryBlocksAsHexLines)
{
    uint8 bytes[33];
    // Gives 1, 8, 15 and so on, seen below as 01080F. With 33 bytes the block is one longer than a
    // line of 32, so the second line holds the single byte 32 * 7 + 1 = 225, written E1.
    for (int i = 0; i < 33; ++i)
        bytes[i] = static_cast<uint8>(i * 7 + 1);
    auto* list = new FAttributes;
    auto* member = new FAttributes;
    member->setBinary("blob", bytes, sizeof(bytes), true);
    list->setObject("m", member, 1);
    list->setBinary("none", bytes, 0, true);
    const std::string text = writeDocument(*list);
    std::string digits;
    for (uint8 byte : bytes)
    {
        const char hex[] = "0123456789ABCDEF";
        digits += hex[byte >> 4];
        digits += hex[byte & 15];
    }
    // 32 bytes to a line, tab-indented one level deeper than the element.
    EXPECT_TRUE(xmlContains(text, "      <bin name=\"blob\">\r\t\t\t" + digits.substr(0, 64) + "\r\t\t\t" +
                                      digits.substr(64) + "\r      </bin>\r"))
        << text;
    EXPECT_EQ(digits.substr(0, 6), "01080F");
    // A block of no bytes keeps its element, unlike empty texts and empty lists, which are left
    // out.
    EXPECT_TRUE(xmlContains(text, "   <bin name=\"none\">\r   </bin>\r"));

    FAttributes* read = readDocument(text);
    ASSERT_NE(read, nullptr);
    FAttributes* readMember = read->getSubAttributes("m");
    ASSERT_NE(readMember, nullptr);
    FStringIDAttribute* entry = readMember->findEntry("blob");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->getObject() && entry->getObject()->isTypeOf("FMemoryStream"));
    // A binary entry comes back as a memory stream that the list owns, filled and set to its
    // start. getBinary then copies the same bytes out.
    auto* stream = static_cast<FMemoryStream*>(entry->getObject());
    EXPECT_EQ(stream->getSize(), 33);
    EXPECT_EQ(stream->tell(), 0);
    EXPECT_EQ(std::memcmp(stream->getData(), bytes, 33), 0);
    uint8 copy[33] = {};
    EXPECT_TRUE(readMember->getBinary("blob", copy, 33));
    EXPECT_EQ(std::memcmp(copy, bytes, 33), 0);
    read->releaseRef();
    list->releaseRef();
}

TEST(XmlArchiveTest, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string at once, because the next setlocale call may overwrite the text behind
    // the returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A missing locale would leave the test in the C locale, where it proves
    // nothing; ./dev deps makes it.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
    ASSERT_TRUE(german) << "de_DE.UTF-8 is not installed";
    auto* list = new FAttributes;
    list->setFloat("half", 1.5);
    list->setInt("thousands", 1234567);
    const std::string text = writeDocument(*list);
    FAttributes* read = readDocument(text);
    // The locale is put back before the checks that follow, since a failed ASSERT leaves the test
    // and later tests would run with German numbers.
    std::setlocale(LC_ALL, saved.c_str());
    // Under the German locale the C library prints 1.5 with a comma, and a reader that went by the
    // locale would stop at the point.
    EXPECT_TRUE(xmlContains(text, "value=\"1.5\""));
    EXPECT_TRUE(xmlContains(text, "value=\"1234567\""));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getFloatValue("half"), 1.5);
    EXPECT_EQ(read->getInt64Value("thousands"), 1234567);
    read->releaseRef();
    list->releaseRef();
}

TEST(XmlArchiveTest, SharedObjectsAreWrittenOnce)
{
    auto* shared = new XmlTestNode(5);
    auto* owner = new XmlTestNode(1);
    owner->setChild(shared);
    owner->addItem(shared);

    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        // The shared node is reached four times: as two roots, as the owner's child and as its
        // item. It must still be written a single time, with references everywhere else.
        archive.addRoot("Shared", shared);
        archive.addRoot("Owner", owner);
        archive.addRoot("Again", shared);
        EXPECT_TRUE(archive.write("Doc"));
    }
    const std::string text = XmlTesting::contentOf(*stream);
    size_t count = 0;
    // References carry an identifier but no class, so counting the class attribute counts the
    // objects written in full: the shared node and the owner.
    for (size_t at = text.find("class=\"XmlTestNode\""); at != std::string::npos;
         at = text.find("class=\"XmlTestNode\"", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    // The shared object is written after rootObjects, at depth 1 without a name.
    const std::string sharedId = std::to_string(reinterpret_cast<uintptr_t>(shared));
    EXPECT_TRUE(xmlContains(text, "\r   <obj class=\"XmlTestNode\" ID=\"" + sharedId + "\">\r"));
    EXPECT_TRUE(xmlContains(text, "<obj name=\"child\" ID=\"" + sharedId + "\"/>"));
    EXPECT_TRUE(xmlContains(text, "<item value=\"" + sharedId + "\"/>"));

    stream->seek(0, 0);
    {
        FXmlArchive archive(stream, false);
        ASSERT_TRUE(archive.read("Doc"));
        auto* readShared = static_cast<XmlTestNode*>(archive.getRoot("Shared", "XmlTestNode"));
        auto* readOwner = static_cast<XmlTestNode*>(archive.getRoot("Owner", "XmlTestNode"));
        auto* again = static_cast<XmlTestNode*>(archive.getRoot("Again"));
        ASSERT_NE(readShared, nullptr);
        ASSERT_NE(readOwner, nullptr);
        EXPECT_EQ(readShared->value, 5);
        EXPECT_EQ(readOwner->child, readShared);
        ASSERT_EQ(readOwner->items.size(), 1u);
        EXPECT_EQ(readOwner->items[0], readShared);
        // Both names lead to the same object, and each getRoot call adds a reference for its
        // caller. That is why the shared node is released twice below, as readShared and as again.
        EXPECT_EQ(again, readShared);
        // A root that exists but is of another class is answered like a missing one.
        EXPECT_EQ(archive.getRoot("Owner", "FAttributes"), nullptr);
        EXPECT_EQ(archive.getRoot("Missing"), nullptr);
        readShared->releaseRef();
        readOwner->releaseRef();
        again->releaseRef();
    }
    stream->releaseRef();
    owner->releaseRef();
    shared->releaseRef();
}

TEST(XmlArchiveTest, DeepObjectsAreWrittenAfterTheMainPart)
{
    // Each node's child entry stands one level deeper.
    std::vector<XmlTestNode*> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(new XmlTestNode(i));
    for (int i = 0; i + 1 < 12; ++i)
        nodes[i]->setChild(nodes[i + 1]);
    auto* list = new FAttributes;
    list->setObject("top", nodes[0], 0);
    const std::string text = writeDocument(*list);

    // The top entry stands at depth 1 and the entries of nodes[i] at depth i + 2. For nodes[6]
    // that is 8, or 24 blanks, and there the child is no longer written in place but as a bare
    // reference.
    const std::string deepId = std::to_string(reinterpret_cast<uintptr_t>(nodes[7]));
    // nodes[7] stands under nodes[6], whose entries are at depth 8.
    EXPECT_TRUE(
        xmlContains(text, "\r" + std::string(24, ' ') + "<obj name=\"child\" ID=\"" + deepId + "\"/>\r"));
    // The full object follows later at depth 1, behind an empty line.
    EXPECT_TRUE(xmlContains(text, "\r\r   <obj class=\"XmlTestNode\" ID=\"" + deepId + "\">\r"));

    FAttributes* read = readDocument(text);
    ASSERT_NE(read, nullptr);
    auto* top = static_cast<XmlTestNode*>(read->getXmlObject("top", "XmlTestNode"));
    ASSERT_NE(top, nullptr);
    int64 expected = 0;
    // Walking the chain shows that the reference at depth 8 was joined with the object written
    // elsewhere: the values must run from 0 to 11 without a gap.
    for (XmlTestNode* node = top; node; node = node->child)
        EXPECT_EQ(node->value, expected++);
    EXPECT_EQ(expected, 12);
    // getXmlObject lent the top node, so releasing the list is enough.
    read->releaseRef();
    list->releaseRef();
    for (XmlTestNode* node : nodes)
        node->releaseRef();
}

TEST(XmlArchiveTest, ObjectsStayAliveWhileWriting)
{
    // Each parent stores a fresh child that dies with the stored state; the
    // written set must not mistake a later child at the same address for it.
    auto* list = new FAttributes;
    std::vector<XmlTestNode*> parents;
    for (int i = 1; i <= 20; ++i)
    {
        auto* parent = new XmlTestNode(i);
        parent->temporary = true;
        // The list takes the parents over, so the test does not release them itself.
        list->addListObject("parents", parent, true);
        parents.push_back(parent);
    }
    FAttributes* read = readDocument(writeDocument(*list));
    ASSERT_NE(read, nullptr);
    int64 expected = 1;
    while (CmObject* object = read->nextListObject("parents", "XmlTestNode"))
    {
        auto* parent = static_cast<XmlTestNode*>(object);
        EXPECT_EQ(parent->value, expected);
        // Parent 3, for example, stores a child of value 300. If a child were taken for one
        // already written, its parent would get a bare reference and restore another child's
        // number.
        EXPECT_EQ(parent->temporaryValue, expected * 100);
        ++expected;
        object->releaseRef();
    }
    EXPECT_EQ(expected, 21);
    read->releaseRef();
    list->releaseRef();
}

TEST(XmlArchiveTest, WritingFailsOnAnObjectThatCannotStoreItself)
{
    auto* node = new XmlTestNode(1);
    // The failing node is tried on both ways into a document: as an entry in an attribute list and
    // as a root of an archive. Each write must report the failure, even though the entry before it
    // could be written.
    node->failStore = true;
    auto* list = new FAttributes;
    list->setInt("before", 1);
    list->setObject("bad", node, 0);
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        EXPECT_FALSE(archive.writeDocument("Doc", *list));
    }
    {
        FXmlArchive archive(stream, true);
        archive.addRoot("Bad", node);
        EXPECT_FALSE(archive.write("Doc"));
    }
    stream->releaseRef();
    list->releaseRef();
    node->releaseRef();
}

TEST(XmlArchiveTest, ReadingChecksTheDocument)
{
    int32 error = 0;
    const std::string good =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Doc>\r   <int name=\"a\" value=\"1\"/>\r</Doc>\r";
    FAttributes* read = readDocument(good, "Doc", &error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(error, 0);
    read->releaseRef();

    // A root element of another name makes the document malformed for this caller.
    EXPECT_EQ(readDocument(good, "Other", &error), nullptr);
    EXPECT_EQ(error, FXmlParser::kErrorMalformed);

    // A document cut anywhere fails, also just before its root element closes.
    for (size_t length = 0; length < good.size() - 1; ++length)
    {
        SCOPED_TRACE(length);
        EXPECT_EQ(readDocument(good.substr(0, length), "Doc", &error), nullptr);
    }

    // A body to put inside Doc and whether it reads. The table holds some rules that are easy to
    // miss: an identifier of 0 is refused both in an object and in a list of objects, list items
    // must be empty elements, an int without a name passes where a member without one does not,
    // and a list of unknown type is accepted.
    struct Case
    {
        const char* body;
        bool ok;
    } cases[] = {
        {"<list name=\"l\" type=\"int\"><item value=\"1\"></item></list>", false},
        {"<list name=\"l\" type=\"list\"><item value=\"1\"/></list>", false},
        {"<list name=\"l\" type=\"obj\"><item value=\"0\"/></list>", false},
        {"<list name=\"l\" type=\"nonsense\"><item value=\"1\"/></list>", true},
        {"<obj class=\"XmlTestNode\" name=\"o\" ID=\"0\"></obj>", false},
        {"<obj/>", false},
        {"<member value=\"1\"></member>", false},
        {"<unknown/>", false},
        {"<int value=\"1\"/>", true},
        {"<member name=\"m\"/>", true},
        {"<bin name=\"b\"/>", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        read = readDocument(std::string("<Doc>") + c.body + "</Doc>");
        EXPECT_EQ(read != nullptr, c.ok);
        if (read) read->releaseRef();
    }
}

TEST(XmlArchiveTest, OnlyRootNamesTheReaderTakesAreWritten)
{
    // A name starts with a letter, an underscore or a colon; digits, dots and dashes may follow
    // but not lead. Blanks, markup characters and bytes beyond ASCII are refused.
    const struct
    {
        const char8* name;
        bool written;
    } cases[] = {
        {"Doc", true},      {"_doc", true}, {"a.b-c_d:e9", true}, {":x", true},
        {"My Root", false}, {"", false},    {"9doc", false},      {"-doc", false},
        {".doc", false},    {"a<b", false}, {"a&b", false},       {"a\"b", false},
        {"a/b", false},     {"a=b", false}, {"doc\t", false},     {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FXmlArchive::isRootElementName(c.name), c.written);
        auto* list = new FAttributes;
        list->setInt("a", 7);
        // Both kinds of document must apply the rule of isRootElementName, the attribute document
        // as well as the archive with roots.
        for (bool document : {true, false})
        {
            auto* stream = new FMemoryStream;
            bool wrote;
            {
                FXmlArchive archive(stream, true);
                wrote = document ? archive.writeDocument(c.name, *list) : archive.write(c.name);
            }
            EXPECT_EQ(wrote, c.written) << (document ? "attribute document" : "archive document");
            const std::string text = XmlTesting::contentOf(*stream);
            // The name is checked before the first byte goes out, so a refusal leaves no half
            // document, not even the XML declaration.
            if (!c.written) EXPECT_TRUE(text.empty()) << "a refused name writes nothing";
            stream->releaseRef();
            if (!c.written) continue;
            // What was written reads back under the same name.
            FMemoryStream* back = streamOf(text);
            {
                FXmlArchive archive(back, false);
                if (document)
                {
                    auto* read = new FAttributes;
                    EXPECT_TRUE(archive.readAttributes(c.name, *read));
                    int64 value = 0;
                    EXPECT_TRUE(read->getInt64("a", value));
                    EXPECT_EQ(value, 7);
                    read->releaseRef();
                }
                else
                    EXPECT_TRUE(archive.read(c.name));
            }
            back->releaseRef();
        }
        list->releaseRef();
    }
    EXPECT_FALSE(FXmlArchive::isRootElementName(nullptr));
}

TEST(XmlArchiveTest, PartialReadTakesOneRoot)
{
    auto* version = new XmlTestNode(3);
    auto* project = new XmlTestNode(4);
    project->setChild(new XmlTestNode(5));
    // setChild took its own reference, so the one from new is dropped and the project alone keeps
    // the child.
    project->child->releaseRef();
    auto* inlineRoot = new XmlTestNode(6);
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        archive.addRoot("Project", project);
        archive.addRoot("Version", version);
        archive.addInlineRoot("Inline", inlineRoot);
        ASSERT_TRUE(archive.write("VeltraxonProject"));
    }
    stream->seek(0, 0);
    {
        FXmlArchive archive(stream, false);
        // The second argument picks the one root to take. Project is in the stream too but is
        // answered with null afterwards, while the inline root can still be restored.
        ASSERT_TRUE(archive.read("VeltraxonProject", "Version"));
        auto* readVersion = static_cast<XmlTestNode*>(archive.getRoot("Version", "XmlTestNode"));
        ASSERT_NE(readVersion, nullptr);
        EXPECT_EQ(readVersion->value, 3);
        readVersion->releaseRef();
        EXPECT_EQ(archive.getRoot("Project"), nullptr);
        XmlTestNode restored;
        // An inline root is restored into an object that the caller supplies; no new object is
        // made for it.
        EXPECT_TRUE(archive.restoreInlineRoot("Inline", &restored));
        EXPECT_EQ(restored.value, 6);
        EXPECT_FALSE(archive.restoreInlineRoot("Missing", &restored));
    }
    // Reading the same stream again without a root name shows that Project was there all along,
    // child included.
    stream->seek(0, 0);
    {
        FXmlArchive archive(stream, false);
        ASSERT_TRUE(archive.read("VeltraxonProject"));
        auto* readProject = static_cast<XmlTestNode*>(archive.getRoot("Project", "XmlTestNode"));
        ASSERT_NE(readProject, nullptr);
        ASSERT_NE(readProject->child, nullptr);
        EXPECT_EQ(readProject->child->value, 5);
        readProject->releaseRef();
    }
    stream->releaseRef();
    inlineRoot->releaseRef();
    version->releaseRef();
    project->releaseRef();
}

TEST(XmlArchiveTest, NestingIsBoundedOnBothSides)
{
    // Builds a chain of members with a leaf in the innermost. Each list is handed to the one
    // around it at once, so releasing the top frees the chain.
    auto build = [](int depth)
    {
        auto* top = new FAttributes;
        FAttributes* current = top;
        for (int i = 0; i < depth; ++i)
        {
            auto* inner = new FAttributes;
            current->setObject("m", inner, 1);
            current = inner;
        }
        current->setInt("leaf", depth);
        return top;
    };
    FAttributes* fine = build(200);
    FAttributes* read = readDocument(writeDocument(*fine));
    ASSERT_NE(read, nullptr);
    FAttributes* current = read;
    for (int i = 0; i < 200 && current; ++i)
        current = current->getSubAttributes("m");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getInt64Value("leaf"), 200);
    read->releaseRef();
    fine->releaseRef();

    // Deeper than the reader accepts: the write fails instead.
    FAttributes* tooDeep = build(FXmlParser::kMaxDepth + 10);
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        EXPECT_FALSE(archive.writeDocument("Doc", *tooDeep));
    }
    stream->releaseRef();
    tooDeep->releaseRef();

    // 50000 members are opened and none is closed. Reading must end with an error, where unbounded
    // recursion would exhaust the stack.
    std::string hostile = "<Doc>";
    for (int i = 0; i < 50000; ++i)
        hostile += "<member name=\"m\">";
    int32 error = 0;
    EXPECT_EQ(readDocument(hostile, "Doc", &error), nullptr);
    EXPECT_EQ(error, FXmlParser::kErrorMalformed);
}

TEST(XmlArchiveTest, DamagedArchivesFailCleanly)
{
    auto* shared = new XmlTestNode(5);
    auto* owner = new XmlTestNode(1);
    owner->setChild(shared);
    owner->addItem(shared);
    owner->addItem(new XmlTestNode(9));
    // The fresh item now belongs to the owner alone.
    owner->items.back()->releaseRef();
    auto* list = new FAttributes;
    list->setObject("owner", owner, 0);
    list->setWideString("wide", u"w\u00E9");
    list->setBinary("bin", "abcdef", 6, true);
    list->addFloat("floats", 1.25);
    const std::string text = writeDocument(*list);

    // Cuts the document at every third length, short of the one that would lack just the final CR.
    for (size_t length = 0; length + 1 < text.size(); length += 3)
    {
        FAttributes* read = readDocument(text.substr(0, length));
        EXPECT_EQ(read, nullptr) << length;
        if (read) read->releaseRef();
    }
    // Characters that open, close or split markup, a digit that can change an identifier or a
    // number, a zero byte, and a byte that cannot occur in UTF-8.
    const char flips[] = {'\0', '<', '>', '"', '/', '1', '\xFF'};
    for (size_t i = 0; i < text.size(); i += 5)
        for (char flip : flips)
        {
            // Damage is done to a fresh copy, so each case has a single wrong byte.
            std::string damaged = text;
            damaged[i] = flip;
            FAttributes* read = readDocument(damaged);
            // Some changes leave a readable document, such as another letter within a text, so
            // both outcomes are accepted here.
            if (!read) continue;
            // Whatever was read makes its objects without harm.
            (void)read->getXmlObject("owner");
            read->releaseRef();
        }
    list->releaseRef();
    owner->releaseRef();
    shared->releaseRef();
}

namespace
{

// Reads an archive with Python's expat once the six entities our writer uses
// beyond XML's own are declared; prints elements and attributes.
const char* kExpatArchive = R"(import sys, xml.parsers.expat
data = open(sys.argv[1], 'rb').read()
end = data.index(b'\r') + 1
entities = b''.join(b'<!ENTITY %s "&#38;#%d;">' % (name, code) for name, code in
    [(b'nl', 10), (b'cr', 13), (b'nbsp', 255), (b'dollar', 36), (b'circ', 94), (b'grave', 96)])
data = data[:end] + b'<!DOCTYPE x [' + entities + b']>' + data[end:]
out = []
def start(name, attrs):
    out.append('S ' + name + ''.join(' %s=%s' % (attrs[i], attrs[i + 1]) for i in range(0, len(attrs), 2)))
def end(name):
    out.append('E ' + name)
p = xml.parsers.expat.ParserCreate()
p.ordered_attributes = True
p.StartElementHandler = start
p.EndElementHandler = end
p.Parse(data, True)
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

// The same listing from our own parser.
class ListingParser : public FXmlParser
{
public:
    explicit ListingParser(FStream* stream) : FXmlParser(stream, true) {}
    // The line format has to match the Python script letter for letter: S, the name and the
    // attributes in document order, then E and the name.
    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void*) override
    {
        out += std::string("S ") + name;
        for (int32 i = 0; i < attributes.count(); ++i)
        {
            auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
            out += std::string(" ") + attribute->getName().text8() + "=" + attribute->getValue().text8();
        }
        out += "\n";
        // Expat reports an end for an empty element as well, so the E line is written here for
        // those.
        if (isEmpty) out += std::string("E ") + name + "\n";
        return true;
    }
    bool endTag(const char8* name, void*) override
    {
        out += std::string("E ") + name + "\n";
        return true;
    }
    std::string out;
};

} // namespace

TEST(XmlArchiveTest, ExpatReadsOurArchives)
{
    XmlTesting::TempFolder folder;
    ASSERT_FALSE(folder.get().empty());
    const auto script = folder.get() / "archive.py";
    XmlTesting::writeFile(script, kExpatArchive);

    auto* node = new XmlTestNode(3);
    // The node now holds itself and has a count of 2, one from new and one for the item.
    node->addItem(node); // refers to itself
    auto* list = new FAttributes;
    list->setString("ascii", "a \"quoted\" <tag> & $^` text");
    list->setWideString("wide", u"\u00E9t\u00E9 \u65E5\u672C <&> \"'");
    list->setFloat("pi", 3.14159);
    list->setObject("node", node, 0);
    list->addString("strings", u"\u00FC & \u00F6", true);
    list->setBinary("bin", "\x01\x02\xFE", 3, true);

    const std::string text = writeDocument(*list, "Doc");
    const auto file = folder.get() / "plain.xml";
    XmlTesting::writeFile(file, text);
    FMemoryStream* stream = streamOf(text);
    ListingParser ours(stream);
    stream->releaseRef();
    ASSERT_TRUE(ours.parse(nullptr));
    // Both listings come from the same text, so names, attribute order, decoded values and the
    // nesting must agree between the two parsers.
    EXPECT_EQ(XmlTesting::runPython(script, file), ours.out);

    // Line breaks, 8-bit text and byte 255 use the declared entities and
    // character references: expat reads the document without complaint.
    auto* eight = new FAttributes;
    // Covers line breaks of both kinds and the bytes 255, 0xE9 and 0x80. The next entry puts a
    // line break and byte 255 into a name as well.
    eight->setString("lines", "one\ntwo\rthree \xFF \xE9 \x80");
    eight->setString("key\n\xFF", "x");
    const auto file2 = folder.get() / "eight.xml";
    XmlTesting::writeFile(file2, writeDocument(*eight, "Doc"));
    const std::string listing = XmlTesting::runPython(script, file2);
    // Expat takes a character reference as it stands, so byte 0xE9 is listed as U+00E9, while our
    // own archive reader turns it into U+00C8.
    EXPECT_TRUE(xmlContains(listing, "S string name=lines value=one\ntwo\rthree \u00FF \u00E9 \u0080\n"))
        << listing;
    EXPECT_FALSE(xmlContains(listing, "EXIT"));

    eight->releaseRef();
    list->releaseRef();
    node->items.clear(); // break the cycle the test made
    // Clearing the vector dropped the pointer without a release, so the item's reference has to go
    // by hand, followed by the one from new.
    node->releaseRef();
    node->releaseRef();
}

namespace
{

class SettingsFiles : public QuivraTesting::SettingsFolderTest
{
protected:
    std::vector<std::string> leaves() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(settings))
            names.push_back(entry.path().filename().string());
        // The order of a directory walk is unspecified; sorted names can be compared with a fixed
        // list. Comparing the whole list also shows temporary files left behind.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(SettingsFiles, SaveReplacesTheFileWhenComplete)
{
    auto* list = new FAttributes;
    list->setInt("count", 1);
    EXPECT_FALSE(FXmlArchive::settingsFileExists(u"Test.xml"));
    // The last argument asks before an existing file is replaced. With false the file is replaced
    // without a question.
    ASSERT_TRUE(FXmlArchive::saveAttributes(u"Test.xml", "Settings", *list, true));
    EXPECT_EQ(questions, 0); // nothing to replace yet
    EXPECT_EQ(leaves(), std::vector<std::string>{"Test.xml"});
    EXPECT_TRUE(FXmlArchive::settingsFileExists(u"Test.xml"));

    list->setInt("count", 2);
    ASSERT_TRUE(FXmlArchive::saveAttributes(u"Test.xml", "Settings", *list, false));
    EXPECT_EQ(leaves(), std::vector<std::string>{"Test.xml"}); // no "_old", no leftovers

    auto* read = new FAttributes;
    EXPECT_TRUE(FXmlArchive::loadAttributes(u"Test.xml", "Settings", *read));
    EXPECT_EQ(read->getInt64Value("count"), 2);
    read->releaseRef();

    XmlTestNode node;
    // An attribute document can also be restored straight into an object, provided the root name
    // is the one it was saved under.
    EXPECT_TRUE(FXmlArchive::loadFile(u"Test.xml", "Settings", &node));
    EXPECT_FALSE(FXmlArchive::loadFile(u"Test.xml", "Other", &node));
    EXPECT_TRUE(FXmlArchive::removeSettingsFile(u"Test.xml"));
    // With the file removed, loading fails even though the list still holds its old entries.
    EXPECT_FALSE(FXmlArchive::loadAttributes(u"Test.xml", "Settings", *list));
    list->releaseRef();
}

TEST_F(SettingsFiles, DeclinedOrFailedSavesKeepThePreviousFile)
{
    auto* list = new FAttributes;
    list->setInt("count", 1);
    ASSERT_TRUE(FXmlArchive::saveAttributes(u"Keep.xml", "Settings", *list, false));
    const std::string before = XmlTesting::readFile(settings / "Keep.xml");
    ASSERT_FALSE(before.empty());

    answerIndex = 2; // "Cancel"
    list->setInt("count", 2);
    EXPECT_FALSE(FXmlArchive::saveAttributes(u"Keep.xml", "Settings", *list, true));
    // The question came up this time because the file exists. The declined save must count as a
    // failure and leave every byte in place.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(XmlTesting::readFile(settings / "Keep.xml"), before);

    // Writing fails halfway: the new text never replaces the old one.
    auto* bad = new XmlTestNode(1);
    bad->failStore = true;
    list->setObject("bad", bad, 0);
    EXPECT_FALSE(FXmlArchive::saveAttributes(u"Keep.xml", "Settings", *list, false));
    EXPECT_EQ(XmlTesting::readFile(settings / "Keep.xml"), before);
    // A failed save also clears up after itself: no temporary file stays beside the kept one.
    EXPECT_EQ(leaves(), std::vector<std::string>{"Keep.xml"});
    // Saving a single object follows the same rule as saving a list.
    EXPECT_FALSE(FXmlArchive::writeObject(u"Keep.xml", "Settings", bad, false));
    EXPECT_EQ(XmlTesting::readFile(settings / "Keep.xml"), before);

    XmlTestNode good(8);
    answerIndex = 1; // "Replace"
    EXPECT_TRUE(FXmlArchive::writeObject(u"Keep.xml", "Settings", &good, true));
    XmlTestNode back;
    EXPECT_TRUE(FXmlArchive::loadFile(u"Keep.xml", "Settings", &back));
    EXPECT_EQ(back.value, 8);
    list->releaseRef();
    bad->releaseRef();
}

TEST_F(SettingsFiles, SavesKilledHalfwayLeaveTheOldOrTheNewFile)
{
    // Two documents of some 120 KB that differ in every entry.
    std::vector<FAttributes*> lists;
    for (int document : {0, 1})
    {
        auto* list = new FAttributes;
        // Entry 0 is a run of the letter a in the first document and of b in the second, each
        // followed by the document's number, so a file mixed from both matches neither.
        for (int entry = 0; entry < 1200; ++entry)
        {
            const std::string key = "entry" + std::to_string(entry);
            const std::string text =
                std::string(60, char('a' + (entry + document) % 26)) + std::to_string(document);
            list->setString(key.c_str(), text.c_str());
        }
        lists.push_back(list);
    }
    std::vector<std::string> documents;
    for (FAttributes* list : lists)
    {
        // Each document is saved once undisturbed, and the bytes read back are the two contents
        // that a file may have after a kill.
        ASSERT_TRUE(FXmlArchive::saveAttributes(u"Big.xml", "Settings", *list, false));
        documents.push_back(XmlTesting::readFile(settings / "Big.xml"));
    }
    ASSERT_NE(documents[0], documents[1]);

    QuivraTesting::SavedFileCheck check(settings / "Big.xml", documents, {"Big.xml_new"});
    int loads = 0;
    QuivraTesting::KillWhileSaving killing;
    // Odd and even runs save different documents, so each save changes the content and a killed
    // one must leave the old text or the new one in full.
    killing.save = [&lists](int n)
    { return FXmlArchive::saveAttributes(u"Big.xml", "Settings", *lists[size_t(n % 2)], false); };
    killing.inspect = [&]
    {
        std::string fault = check();
        // A half-written new file beside the real one is never read in its place.
        if (fault.empty() && check.lastHadTemporary && loads < 5)
        {
            ++loads;
            auto* read = new FAttributes;
            // entry1199 is the last one written, so finding it shows that the file was read to its
            // end.
            if (!FXmlArchive::loadAttributes(u"Big.xml", "Settings", *read) ||
                !read->hasAttribute("entry1199"))
                fault = "the file does not load";
            read->releaseRef();
        }
        return fault;
    };
    const auto report = killing.run();
    QuivraTesting::expectEveryKillLeftAWholeFile(killing, report, check, loads);

    // The next save takes the place of what a killed one left.
    ASSERT_TRUE(FXmlArchive::saveAttributes(u"Big.xml", "Settings", *lists[0], false));
    EXPECT_EQ(leaves(), std::vector<std::string>{"Big.xml"});
    for (FAttributes* list : lists)
        list->releaseRef();
}

TEST_F(SettingsFiles, ReadsFromTheApplicationFolderWhenTheUserHasNone)
{
    // The file goes into the application folder alone. Loading falls back to it, while
    // settingsFileExists still says no, since it answers for the user's folder.
    XmlTesting::writeFile(
        application / "Shipped.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Settings>\r   <int name=\"n\" value=\"4\"/>\r"
        "</Settings>\r");
    auto* read = new FAttributes;
    EXPECT_TRUE(FXmlArchive::loadAttributes(u"Shipped.xml", "Settings", *read));
    EXPECT_EQ(read->getInt64Value("n"), 4);
    EXPECT_FALSE(FXmlArchive::settingsFileExists(u"Shipped.xml"));
    EXPECT_FALSE(FXmlArchive::loadAttributes(u"Missing.xml", "Settings", *read));
    read->releaseRef();
}

TEST(XmlArchiveTest, UnresolvedReferencesKeepTheirIdentifiers)
{
    // The root names identifier 1234, but the document holds no object with it.
    const std::string text = "<Doc><rootObjects><root name=\"Lost\" ID=\"1234\"/></rootObjects></Doc>";
    FMemoryStream* stream = streamOf(text);
    FXmlArchive reader(stream, false);
    ASSERT_TRUE(reader.read("Doc"));
    EXPECT_EQ(reader.getRoot("Lost"), nullptr);
    FStringIDAttribute* entry = reader.getRootObjects().findEntry("Lost");
    ASSERT_NE(entry, nullptr);

    auto* out = new FMemoryStream;
    {
        FXmlArchive writer(out, true);
        writer.addRoot("Lost", entry->getObject());
        EXPECT_TRUE(writer.write("Doc"));
    }
    EXPECT_TRUE(xmlContains(XmlTesting::contentOf(*out), "<root name=\"Lost\" ID=\"1234\"/>"));
    EXPECT_FALSE(xmlContains(XmlTesting::contentOf(*out), "<obj"));
    out->releaseRef();
    stream->releaseRef();
}

// A document may name an object inside its own stored state (our writer
// makes one from any cycle of objects). Reading ends the cycle at the object
// being made, with no stack overflow and no object that holds itself.
TEST(XmlArchiveTest, ObjectsThatNameThemselvesAreReadWithoutTheCycle)
{
    auto* self = new XmlTestNode(7);
    self->setChild(self);
    auto* first = new XmlTestNode(1);
    auto* second = new XmlTestNode(2);
    first->setChild(second);
    second->setChild(first);
    // second now has three references: from new, from first and from its own item list.
    second->addItem(second);

    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        archive.addRoot("Self", self);
        archive.addRoot("First", first);
        ASSERT_TRUE(archive.write("Doc"));
    }
    // Objects that hold each other do not reach a count of 0 by themselves, so the test takes the
    // cycles apart before it releases its own references. Clearing items drops no reference, hence
    // the extra release of second; its last two go with first and with the final call.
    self->setChild(nullptr);
    second->setChild(nullptr);
    second->items.clear();
    second->releaseRef(); // the item's reference
    self->releaseRef();
    first->releaseRef();
    second->releaseRef();

    stream->seek(0, 0);
    {
        FXmlArchive archive(stream, false);
        ASSERT_TRUE(archive.read("Doc"));
        auto* readSelf = static_cast<XmlTestNode*>(archive.getRoot("Self", "XmlTestNode"));
        ASSERT_NE(readSelf, nullptr);
        EXPECT_EQ(readSelf->value, 7);
        // The child names the object that is still being made, so the reference is dropped.
        EXPECT_EQ(readSelf->child, nullptr);

        auto* readFirst = static_cast<XmlTestNode*>(archive.getRoot("First", "XmlTestNode"));
        ASSERT_NE(readFirst, nullptr);
        EXPECT_EQ(readFirst->value, 1);
        ASSERT_NE(readFirst->child, nullptr);
        EXPECT_EQ(readFirst->child->value, 2);
        // second is made while first is unfinished, so its way back to first is cut. Its item
        // names second itself, which is unfinished too, and is left out.
        EXPECT_EQ(readFirst->child->child, nullptr);
        EXPECT_TRUE(readFirst->child->items.empty());
        // Asked again once made, the object is there.
        auto* again = static_cast<XmlTestNode*>(archive.getRoot("Self", "XmlTestNode"));
        // The cycle is cut just while the object is being made; afterwards the same name gives the
        // finished object with one more reference.
        EXPECT_EQ(again, readSelf);
        if (again) again->releaseRef();
        readSelf->releaseRef();
        readFirst->releaseRef();
    }
    stream->releaseRef();
}

// Damaged or hostile documents may give nested objects one identifier (or
// identifiers too large for 64 bits, which all read as one). A reference from
// the innermost to the outermost object still closes a cycle, and reading must
// see it: the reference stays unresolved, the objects come out without the
// cycle, and an archive whose objects are never made frees every stored state
// (the leak check of the sanitizer build sees any that holds itself).
TEST(XmlArchiveTest, NestedObjectsSharingAnIdentifierCannotHoldTheirHolder)
{
    // The second text exceeds 64 bits. Both are given to the middle and to the innermost object,
    // so the identifier alone does not tell those two apart.
    const char* identifiers[] = {"9", "99999999999999999999"};
    for (const char* repeated : identifiers)
        for (const bool make : {true, false})
        {
            SCOPED_TRACE(std::string(repeated) + (make ? " made" : " not made"));
            const std::string id = repeated;
            // Three nested objects with the values 5, 6 and 7. The outermost has identifier 5, the
            // two inside share the repeated one, and the innermost refers back to 5.
            const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Doc>\r"
                                     "<rootObjects><root name=\"Outer\" ID=\"5\"/></rootObjects>\r"
                                     "<obj class=\"XmlTestNode\" ID=\"5\"><int name=\"value\" value=\"5\"/>"
                                     "<obj name=\"child\" class=\"XmlTestNode\" ID=\"" +
                                     id +
                                     "\"><int name=\"value\" value=\"6\"/>"
                                     "<obj name=\"child\" class=\"XmlTestNode\" ID=\"" +
                                     id +
                                     "\"><int name=\"value\" value=\"7\"/>"
                                     "<obj name=\"child\" ID=\"5\"/></obj></obj></obj>\r</Doc>\r";
            FMemoryStream* stream = streamOf(text);
            {
                FXmlArchive archive(stream, false);
                ASSERT_TRUE(archive.read("Doc"));
                if (make)
                {
                    auto* outer = static_cast<XmlTestNode*>(archive.getRoot("Outer", "XmlTestNode"));
                    ASSERT_NE(outer, nullptr);
                    ASSERT_NE(outer->child, nullptr);
                    ASSERT_NE(outer->child->child, nullptr);
                    EXPECT_EQ(outer->child->child->value, 7);
                    // The way back to the outermost object is cut, while the two inner objects
                    // stay separate despite their common identifier: the values 5 and 7 are found
                    // at their own levels.
                    EXPECT_EQ(outer->child->child->child, nullptr);
                    outer->releaseRef();
                }
            }
            stream->releaseRef();
        }
}
