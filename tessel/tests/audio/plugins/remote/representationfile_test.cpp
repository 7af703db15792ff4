/*
 * Writes representation trees as XML and reads them back, comparing the bytes, the resulting tree
 * and the files on disk. Text goes in through a stream that yields single bytes and comes out
 * through a memory stream, while the file tests use the folders named after the device's class and
 * its vendor. The fixture points the user, local and application folders into a temporary folder
 * before it registers the class and makes the device. readFrom, loadFromFiles, saveToFile and
 * exportFromFactory answer 0 for success and 1 for failure.
 */
#include "audio/plugins/remote/representationfile.h"

#include "audio/plugins/host/qebpluginlocations.h"
#include "audio/plugins/remote/representation.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/clock/localtime.h"
#include "platform/files/standardfolders.h"
#include "remotetesting.h"
#include "testsupport/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

using namespace remotetesting;
using namespace Veltraxon;
namespace fs = std::filesystem;

namespace
{

// Uses local time, as the date line of the written document does, with month and day padded to two
// digits.
std::string today()
{
    Platform::LocalTime now;
    Platform::localTimeOf(Platform::currentUnixSeconds(), now);
    char8 text[32];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d", now.year, now.month, now.day);
    return text;
}

// Binary mode keeps the "\r" line ends as they are. A file that cannot be opened gives an empty
// string and no error, so a test that needs the file has to check for that.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // load right after it sees the whole file.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string documentOf(RepresentationRoot& root)
{
    auto* stream = new FMemoryStream;
    EXPECT_TRUE(root.writeXml(stream, 0));
    // The length comes from getSize, so the data needs no terminator. The bytes are copied before
    // the release, which may free them.
    std::string bytes(static_cast<const char*>(stream->getData()), static_cast<size_t>(stream->getSize()));
    stream->release();
    return bytes;
}

// A stream that hands out one byte per read, so that the parser sees every
// text in pieces.
class TrickleStream : public IBStream
{
public:
    explicit TrickleStream(std::string bytes) : data(std::move(bytes)) {}
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The stream lives on the stack of a test, so counting is a stub: a release by the parser must
    // not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult read(void* buffer, int32 count, int32* countRead) override
    {
        // Whatever count is asked for, one byte is delivered, so the reader has to go by
        // countRead. The end of the data is reported as kResultFalse.
        if (position >= static_cast<int64>(data.size()) || count <= 0) return kResultFalse;
        *static_cast<char*>(buffer) = data[static_cast<size_t>(position++)];
        if (countRead) *countRead = 1;
        return kResultOk;
    }
    tresult write(const void*, int32, int32*) override { return kResultFalse; }
    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        // Mode 1 counts from the current position, mode 2 from the end, and other modes from the
        // start.
        position = (mode == 1 ? position : mode == 2 ? static_cast<int64>(data.size()) : 0) + pos;
        if (result) *result = position;
        return kResultOk;
    }
    tresult tell(int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

private:
    std::string data;
    int64 position = 0;
};

// Parses a document given as text into a new root of the device.
RepresentationRoot* readDocument(QebCtrlEffect* device, const std::string& text, const char8* host = "",
                                 const char8* vendor = "Acme")
{
    RepresentationRoot* root = makeRoot(device, 8, vendor, "Pad", "1.0", host);
    TrickleStream stream(text);
    // The result is 0 even when no representation matches or the XML breaks off in the middle, so
    // callers have to look at childCount to learn what was read.
    EXPECT_EQ(root->readFrom(&stream), 0);
    return root;
}

std::string wrap(const std::string& representation)
{
    // Reading needs no document type line, which the writer does put out. The lines end in "\r"
    // here as in written files.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<qebXML version=\"1.0\">\r" + representation +
           "\r</qebXML>\r";
}

// Every domain in a temporary folder, a class "My.Synth" of "Acme Inc." and
// a device of that class with two parameters.
class RepresentationFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders have to be redirected before a path is asked for. A failure of these
        // assertions ends the test before its body runs, so its files do not land in the user's
        // real folders.
        ASSERT_TRUE(folders.set(Platform::kUserDataFolder, temp.at("user/share")));
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, temp.at("app/Contents")));
        QebPluginLocations::setLocalDomainFolder(temp.at("local").c_str());
        // The class gets a fresh identifier in each test, so registering the same name and vendor
        // again does not clash with the entry that the registry kept from the test before.
        classId = registerClass("My.Synth", u"Acme Inc.");
        classId.toString(classText);
        device = new UnitDevice(classId);
        // The IDs 3 and 7 differ from the positions 1 and 2, so a mix-up of the two would show in
        // the document. The step count 1 makes Mode a switch.
        device->add(u"Cutoff", 3);
        device->add(u"Mode", 7, 1);
    }
    void TearDown() override
    {
        device->release();
        // The local domain folder is a setting of the whole process. Left in place, it would point
        // later tests at a folder of this one.
        QebPluginLocations::setLocalDomainFolder(nullptr);
    }

    // Members are destroyed in reverse order, so `folders` goes before the temporary folder its
    // paths lie in.
    QuivraTesting::TempFolder temp{"remotexml"};
    QuivraTesting::ScopedStandardFolders folders;
    FUID classId;
    // Holds 32 hexadecimal digits and the terminator.
    char8 classText[33] = {};
    UnitDevice* device = nullptr;
};

} // namespace

TEST_F(RepresentationFile, TheDocumentIsWrittenByteForByte)
{
    // Two parameters on a page of four cells leave two empty cells, which are written as
    // `<cell/>`. The vendor's "&" has to be escaped inside the attribute.
    RepresentationRoot* root = makeRoot(device, 4, "Acme & Sons", "Pad", "1.0");
    root->buildFromParameters();
    // First page, first cell, its layer: the cast relies on the shape that buildFromParameters
    // gives the tree.
    RepresentationLayer* cutoff = static_cast<RepresentationLayer*>(root->childAt(0)->childAt(0)->childAt(0));
    const char8* square[] = {"order", "2", nullptr};
    cutoff->newCurve()->addSegment(square);
    cutoff->getAttributes().setFloat("turnsPerFullRange", 2.5);
    // Making the value display is enough for it to be written; without names it becomes an empty
    // element.
    cutoff->displayFor(false);

    // The date line is today's; a run across midnight may see either day.
    const std::string before = today();
    const std::string document = documentOf(*root);
    const std::string date = document.find(before) != std::string::npos ? before : today();
    // The expected text also fixes the order inside a layer tag: the type, then the layer's own
    // attributes, then parameterID. Fractions have six decimals, and cell names such as "Cell1"
    // are not written. In the parameter list the number in brackets is the position counted from
    // 1. No line end follows the last tag.
    const std::string expected =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r") +
        "<!DOCTYPE qebXML PUBLIC \"-//Veltraxon//DTD QEB Remote 1.0//EN\" "
        "\"http://www.veltraxon.com/QEB-Remote-1.0.dtd\">\r"
        "\r"
        "<qebXML version=\"1.0\">\r"
        "\t<plugin classID=\"" +
        classText +
        "\" name=\"My.Synth\" vendor=\"Acme Inc.\"/>\r"
        "\r"
        "\t<!-- Editor Info (the creator of this xml file) -->\r"
        "\t<originator>Veltraxon Quivra</originator>\r"
        "\t<date>" +
        date +
        "</date>\r"
        "\t<comment>automatically created from factory parameter structure...</comment>\r"
        "\r"
        "\t<!-- Parameters ID List -->\r"
        "\t<!-- ID=3 \t-> Cutoff (1) -->\r"
        "\t<!-- ID=7 \t-> Mode (2) (Switch) -->\r"
        "\r"
        "\t<!-- ===================================== -->\r"
        "\t<representation name=\"Pad\" vendor=\"Acme &amp; Sons\" version=\"1.0\">\r"
        "\t\t<page name=\"Synth\">\r"
        "\t\t\t<cell>\r"
        "\t\t\t\t<layer type=\"knob\" turnsPerFullRange=\"2.500000\" parameterID=\"3\">\r"
        "\t\t\t\t\t<titleDisplay>\r"
        "\t\t\t\t\t\t<name>Cutoff</name>\r"
        "\t\t\t\t\t\t<name>Cuto</name>\r"
        "\t\t\t\t\t</titleDisplay>\r"
        "\t\t\t\t\t<valueDisplay/>\r"
        "\t\t\t\t\t<curve type=\"segment\">\r"
        "\t\t\t\t\t\t<segmentList length=\"1\">\r"
        "\t\t\t\t\t\t\t<segment index=\"0\" order=\"2.000000\" startPoint=\"0.000000;0.000000\" "
        "endPoint=\"1.000000;1.000000\"/>\r"
        "\t\t\t\t\t\t</segmentList>\r"
        "\t\t\t\t\t</curve>\r"
        "\t\t\t\t</layer>\r"
        "\t\t\t</cell>\r"
        "\t\t\t<cell>\r"
        "\t\t\t\t<layer type=\"switch\" switchStyle=\"pushIncLooped\" parameterID=\"7\">\r"
        "\t\t\t\t\t<titleDisplay>\r"
        "\t\t\t\t\t\t<name>Mode</name>\r"
        "\t\t\t\t\t</titleDisplay>\r"
        "\t\t\t\t</layer>\r"
        "\t\t\t</cell>\r"
        "\t\t\t<cell/>\r"
        "\t\t\t<cell/>\r"
        "\t\t</page>\r"
        "\t</representation>\r"
        "</qebXML>\r";
    EXPECT_EQ(document, expected);
    root->release();
}

TEST_F(RepresentationFile, FilesLieInTheClassFoldersAndTheFirstFolderTakesTheExport)
{
    RepresentationRoot* root = makeRoot(device, 8);
    // The order of this list is the order of search, so an earlier folder takes precedence over a
    // later one.
    const std::vector<std::string> searched = root->searchFolders();
    // The locations module turns every "." of the class texts into "_".
    const std::string classFolders = "/QEB XMLs/Acme Inc_/My_Synth";
    // The user and local domains, then the bundle of the class (built-in
    // classes answer the application's).
    ASSERT_EQ(searched.size(), 3u);
    EXPECT_EQ(searched[0], temp.at("user/share") + classFolders);
    EXPECT_EQ(searched[1], temp.at("local") + classFolders);
    // Only the end of the bundle's path is compared, since what comes before it depends on the
    // bundle.
    EXPECT_NE(searched[2].find("/Contents/Resources" + classFolders), std::string::npos) << searched[2];
    EXPECT_EQ(root->fileIn(searched[1]), searched[1] + "/Pad.xml");
    // The export has a file name different from the one that is loaded, so saving leaves a Pad.xml
    // in the same folder as it is.
    EXPECT_EQ(root->exportFile(), searched[0] + "/Pad-XML.xml");

    // Only the second folder holds the file: it is read from there.
    writeFile(searched[1] + "/Pad.xml", wrap("<representation><page name=\"Second\"/></representation>"));
    EXPECT_EQ(root->loadFromFiles(), 0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(nameOf(root->childAt(0)), u"Second");
    // With a file in the first folder too, the first one wins.
    RepresentationRoot* again = makeRoot(device, 8);
    writeFile(searched[0] + "/Pad.xml", wrap("<representation><page name=\"First\"/></representation>"));
    EXPECT_EQ(again->loadFromFiles(), 0);
    EXPECT_EQ(nameOf(again->childAt(0)), u"First");
    again->release();

    // Saving writes the export file in the first folder, making the folders.
    root->buildFromParameters();
    // With the whole folder tree gone, the save has to make each level of the path again.
    fs::remove_all(temp.at("user/share/QEB XMLs"));
    ASSERT_EQ(root->saveToFile(), 0);
    const std::string written = readFile(searched[0] + "/Pad-XML.xml");
    // The file is compared with the same tree written to memory, so this holds for whatever pages
    // the tree has at this point.
    EXPECT_EQ(written, documentOf(*root));
    // No temporary file stays beside it.
    int32 entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(searched[0]))
        ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(written.find('\n'), std::string::npos);
    root->release();
}

TEST_F(RepresentationFile, WithoutDeviceClassOrFileNothingIsReadOrWritten)
{
    RepresentationRoot* orphan = makeRoot(nullptr, 8);
    TrickleStream stream(wrap("<representation><page name=\"P\"/></representation>"));
    // The document is well formed and its representation would match; the missing device alone
    // makes the read fail.
    EXPECT_EQ(orphan->readFrom(&stream), 1);
    EXPECT_EQ(orphan->loadFromFiles(), 1);
    EXPECT_EQ(orphan->saveToFile(), 1);
    EXPECT_EQ(orphan->childCount(), 0);
    // A device handed to loadFromFiles is taken; no file is there yet.
    EXPECT_EQ(orphan->loadFromFiles(device), 1);
    EXPECT_EQ(orphan->getDevice(), device);
    // The device stayed set although the load failed, so this refusal comes from the missing
    // stream and no longer from a missing device.
    EXPECT_EQ(orphan->readFrom(nullptr), 1);
    orphan->release();

    // A device of an unknown class: no folders, no document.
    auto* unknown = new UnitDevice(FUID(1, 2, 3, 4));
    RepresentationRoot* root = makeRoot(unknown, 8);
    EXPECT_TRUE(root->searchFolders().empty());
    EXPECT_EQ(root->saveToFile(), 1);
    auto* sink = new FMemoryStream;
    // The class is checked before the first byte goes out: the stream stays empty instead of
    // holding half a document.
    EXPECT_FALSE(root->writeXml(sink, 0));
    EXPECT_EQ(sink->getSize(), 0);
    sink->release();
    root->release();
    unknown->release();
}

TEST_F(RepresentationFile, ReadingFillsTheTreeAndKeepsWhatIsAbsent)
{
    // The class ID in this text is not the device's, and the pages are read all the same. The
    // template stands before the layer that names it, its first segment claims the index 7, and
    // its second gives the end point before the start point.
    const std::string text =
        wrap("<plugin classID=\"00112233445566778899AABBCCDDEEFF\" name=\"My.Synth\" "
             "vendor=\"Acme Inc.\"/>\r"
             "<originator>Some &amp; One</originator><date>2026-12-28</date>"
             "<comment>hand made</comment>\r"
             "<curveTemplate name=\"Soft\"><segmentList length=\"2\">"
             "<segment index=\"7\" order=\"2\" startPoint=\"0;0\" endPoint=\"0.5;0.5\"/>"
             "<segment endPoint=\"1;1\" startPoint=\"0.5;0.5\"/></segmentList></curveTemplate>\r"
             "<representation name=\"Pad\" vendor=\"Acme\" version=\"1.0\">\r"
             "\t<page name=\"Main\">\r"
             "\t\t<cell>\r"
             "\t\t\t<layer parameterID=\"12\">\r"
             "\t\t\t\t<titleDisplay parameterID=\"4\">\r"
             "\t\t\t\t\t<name>Filter Cutoff</name>\r"
             "\t\t\t\t\t<name>Cut</name>\r"
             "\t\t\t\t\t<name></name>\r"
             "\t\t\t\t</titleDisplay>\r"
             "\t\t\t\t<valueDisplay><name>\nlate</name><name>Hz</name></valueDisplay>\r"
             "\t\t\t\t<curve template=\"Soft\"/>\r"
             "\t\t\t</layer>\r"
             "\t\t\t<layer type=\"bogus\" ledStyle=\"red\" style=\"s\"/>\r"
             "\t\t\t<layer type=\"LED\" ledStyle=\"red\"/>\r"
             "\t\t</cell>\r"
             "\t\t<cell><layer type=\"link\" linkedTo=\"Other\"/></cell>\r"
             "\t</page>\r"
             "\t<page name=\"Other\"><cell/></page>\r"
             "</representation>");
    RepresentationRoot* root = makeRoot(device, 8, "Acme", "Pad", "1.0");
    // The parser is driven by hand here because the texts outside the representation stay with the
    // handler, which has to be kept until they are compared.
    auto* handler = new RerurParser(root);
    auto* parser = new FXmlParser2(handler);
    parser->setEncoding("UTF-8");
    TrickleStream stream(text);
    EXPECT_TRUE(parser->parse(&stream));
    EXPECT_EQ(handler->getClassId(), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(handler->getPluginName(), "My.Synth");
    EXPECT_EQ(handler->getPluginVendor(), "Acme Inc.");
    EXPECT_EQ(handler->getOriginator(), "Some & One");
    EXPECT_EQ(handler->getDate(), "2026-12-28");
    EXPECT_EQ(handler->getComment(), "hand made");
    EXPECT_EQ(handler->templateCount(), 1);
    parser->release();
    handler->release();
    // The link stands on the first page and names the second, which did not exist yet when the
    // link was read. Links can therefore be resolved only after the whole document is in.
    root->resolveLinks();

    ASSERT_EQ(root->childCount(), 2);
    RepresentationNode* cell = root->childAt(0)->childAt(0);
    ASSERT_EQ(cell->childCount(), 3);
    auto* layer = static_cast<RepresentationLayer*>(cell->childAt(0));
    // No "type": a knob; the names came in one-byte pieces and are whole.
    EXPECT_EQ(layer->getType(), RepresentationLayer::kKnob);
    EXPECT_EQ(layer->getParameterId(), 12);
    ASSERT_NE(layer->getTitleDisplay(), nullptr);
    EXPECT_EQ(layer->getTitleDisplay()->getParameterId(), 4);
    // Three name elements were given, but the empty one adds nothing. This differs from a direct
    // addName, which keeps an empty text as an entry.
    ASSERT_EQ(layer->getTitleDisplay()->nameCount(), 2);
    EXPECT_EQ(std::u16string(layer->getTitleDisplay()->nameString(0).text16()), u"Filter Cutoff");
    // A name that begins with a line feed is no name.
    ASSERT_EQ(layer->getValueDisplay()->nameCount(), 1);
    EXPECT_EQ(std::u16string(layer->getValueDisplay()->nameString(0).text16()), u"Hz");
    EXPECT_EQ(layer->getValueDisplay()->getParameterId(), -1);
    // The curve took the template's segments, renumbered by position.
    ASSERT_NE(layer->getCurve(), nullptr);
    ASSERT_EQ(layer->getCurve()->segmentCount(), 2);
    EXPECT_EQ(layer->getCurve()->segmentAt(0)->index, 0);
    // The first segment has order 2 and spans 0 to 0.5 on both axes. 0.25 lies halfway, so the
    // value is 0.5 * 0.5 squared = 0.125. The second has no order and is a straight line, so 0.75
    // stays 0.75.
    EXPECT_DOUBLE_EQ(layer->getCurve()->valueAt(0.25), 0.125);
    EXPECT_DOUBLE_EQ(layer->getCurve()->valueAt(0.75), 0.75);

    auto* bogus = static_cast<RepresentationLayer*>(cell->childAt(1));
    // An unknown type is read as a knob, the same as an absent one, and does not stop the reading.
    EXPECT_EQ(bogus->getType(), RepresentationLayer::kKnob);
    EXPECT_EQ(bogus->getParameterId(), -1);
    auto* link = static_cast<RepresentationLayer*>(root->childAt(0)->childAt(1)->childAt(0));
    EXPECT_EQ(link->getLinkedPage(), root->findPage(u"Other"));

    // Written back: absent parameters stay absent, the LED keeps its style, a
    // knob does not write one, the link names its page.
    const std::string written = documentOf(*root);
    // The type is written out even though the source left it away. The layer of unknown type comes
    // back as a plain knob without its "ledStyle" and "style".
    EXPECT_NE(written.find("\t\t\t\t<layer type=\"knob\" parameterID=\"12\">\r"), std::string::npos);
    EXPECT_NE(written.find("\t\t\t\t<layer type=\"knob\"/>\r"), std::string::npos);
    EXPECT_NE(written.find("\t\t\t\t<layer type=\"LED\" ledStyle=\"red\"/>\r"), std::string::npos);
    EXPECT_NE(written.find("<layer type=\"link\" linkedTo=\"Other\"/>"), std::string::npos);
    EXPECT_NE(written.find("\t\t\t\t\t<titleDisplay parameterID=\"4\">\r"), std::string::npos);
    // A space after the value would mean a further attribute; the page name is the last one in the
    // tag.
    EXPECT_EQ(written.find("linkedTo=\"Other\" "), std::string::npos);
    root->release();
}

TEST_F(RepresentationFile, RepresentationsMatchByTheirTexts)
{
    // The version is left out here, so it puts no condition on the match, whatever version the
    // root has.
    const std::string hosted = wrap("<representation name=\"Pad\" vendor=\"Acme\" host=\"Desk\">"
                                    "<page name=\"Desk\"/></representation>");
    struct Case
    {
        const char8* vendor;
        const char8* host;
        const std::string& text;
        bool read;
    } cases[] = {
        {"Acme", "", hosted, true},     // an empty host matches any host
        {"Acme", "Desk", hosted, true}, // the same host
        {"Acme", "Wall", hosted, false}, {"Other", "", hosted, false},
        {"", "", hosted, true}, // texts the root lacks are no condition
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.vendor) + "/" + c.host);
        RepresentationRoot* root = readDocument(device, c.text, c.host, c.vendor);
        EXPECT_EQ(root->childCount(), c.read ? 1 : 0);
        if (c.read)
        {
            // The root takes over the host of the representation it has read, even if its own was
            // empty before.
            EXPECT_STREQ(root->getHost(), "Desk");
        }
        root->release();
    }
    // A skipped representation's content stays out, the next matching one is read;
    // an absent attribute matches.
    RepresentationRoot* root = readDocument(
        device,
        wrap("<representation vendor=\"Else\"><page name=\"No\"><cell><layer/></cell></page>"
             "<representation><page name=\"Nested\"/></representation></representation>"
             "<representation version=\"1.0\"><page name=\"Yes\"/></representation><page name=\"Out\"/>"));
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(nameOf(root->childAt(0)), u"Yes");
    root->release();
    // Without a host the root writes none.
    root = makeRoot(device, 8);
    EXPECT_NE(documentOf(*root).find("<representation name=\"Pad\" vendor=\"Acme\" version=\"1.0\">\r"),
              std::string::npos);
    root->release();
    // Malformed XML: what was read before the fault stays.
    root = readDocument(device, "<qebXML><representation><page name=\"Kept\"/><page name=\"Broken\"></cell>");
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_EQ(nameOf(root->childAt(0)), u"Kept");
    root->release();
}

TEST_F(RepresentationFile, AWrittenDocumentReadsBackToTheSameBytes)
{
    // The third parameter needs a second page at two cells a page, which gives the link below a
    // target. Its title also has a double hyphen, which XML forbids inside comments, and the
    // parameter list is written as comments.
    device->add(u"A--B-", 9);
    RepresentationRoot* root = makeRoot(device, 2, "Acme", "Pad", "1.0", "Desk");
    root->buildFromParameters();
    // Both pages are named after the unit, "Synth". A link is stored by page name, so the target
    // needs a name that its own page does not share.
    root->childAt(1)->setName(u"Filter");
    auto* layer = static_cast<RepresentationLayer*>(root->childAt(0)->childAt(0)->childAt(0));
    // Letters outside ASCII and markup characters have to survive the encoding and the escaping in
    // both directions.
    std::vector<String> names{String(u"Gr\u00fc\u00dfe <&>")};
    layer->setDisplay(false, names, 3);
    const char8* curve[] = {"order", "0.5", "startPoint", "0;0.25", nullptr};
    layer->newCurve()->addSegment(curve);
    auto* link = new RepresentationLayer(u"Layer", RepresentationLayer::kLink);
    // The page is set directly, without resolveLinks; in the file the link becomes the page's
    // name.
    link->setLinkedPage(static_cast<RepresentationPage*>(root->childAt(1)));
    root->childAt(0)->childAt(1)->addNode(link);
    const std::string first = documentOf(*root);

    RepresentationRoot* again = readDocument(device, first, "Desk");
    // Both roots share one device, so the plug-in line and the parameter list are equal, and a
    // detail lost in reading would show as a difference in the bytes.
    EXPECT_EQ(documentOf(*again), first);
    again->release();
    root->release();
}

// The written file passes the outside checker, with its carriage-return
// line ends. Fails, never skips, without xmllint.
TEST_F(RepresentationFile, XmllintAcceptsTheWrittenFile)
{
    // These titles put a double hyphen, an ampersand and angle brackets into both the comment list
    // and the names, while the vendor below puts quotation marks into an attribute.
    device->add(u"Tone--Shape", 9);
    device->add(u"Level & <Gain>", 10, 1);
    RepresentationRoot* root = makeRoot(device, 2, "Acme \"Pro\"", "Pad", "1.0", "Desk & Co");
    root->buildFromParameters();
    ASSERT_EQ(root->saveToFile(), 0);
    // The path is fetched while the root still exists, since the checks below run after its
    // release.
    const std::string path = root->exportFile();
    root->release();
    const std::string bytes = readFile(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find('\n'), std::string::npos);

    ASSERT_EQ(std::system("command -v xmllint >/dev/null 2>&1"), 0) << "xmllint is missing (libxml2-utils)";
    // The quotes are needed because the folder names contain spaces. `--nonet` keeps xmllint from
    // fetching the document type over the network, and the error output is joined to the pipe so
    // that messages are caught.
    const std::string command = "xmllint --noout --nonet '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // The output is read to its end before pclose, so that xmllint can write all its messages and
    // exit with its own status.
    while (std::fgets(buffer, sizeof(buffer), pipe))
        output += buffer;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // A warning can come with exit status 0, so the output has to be empty as well.
    EXPECT_EQ(output, "");
}

TEST_F(RepresentationFile, TheDeviceMakesARepresentationFromItsFile)
{
    // This root serves just to learn the first searched folder; the device later makes a root of
    // its own.
    RepresentationRoot* writer = makeRoot(device, 8);
    const std::string folder = writer->searchFolders().front();
    writer->release();
    writeFile(folder + "/Pad.xml", wrap("<representation><page name=\"Loaded\"/></representation>"));

    auto* info = new RepresentationInfo(RepresentationRoot::makeTexts("Acme", "Pad", "1.0", ""));
    Veltraxon::QebPlugDevice::IQebPlugDevice2* face = nullptr;
    ASSERT_EQ(device->queryInterface(Veltraxon::QebPlugDevice::IQebPlugDevice2::iid.toTUID(),
                                     reinterpret_cast<void**>(&face)),
              kResultOk);
    // The device finds the file from the texts in the info object. The returned tree carries a
    // reference that the caller has to release.
    FUnknown* made = face->createRepresentation(static_cast<CmObject*>(info));
    ASSERT_NE(made, nullptr);
    auto* node = static_cast<Veltraxon::QebPlugDevice::INode*>(made);
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(std::u16string(node->childAt(0)->nodeName()), u"Loaded");
    made->release();

    // No file of that name: null.
    auto* missing = new RepresentationInfo(RepresentationRoot::makeTexts("Acme", "Gone", "1.0", ""));
    // A file that is not there and a missing info object both give null, so callers must check
    // before using the result.
    EXPECT_EQ(face->createRepresentation(static_cast<CmObject*>(missing)), nullptr);
    EXPECT_EQ(face->createRepresentation(nullptr), nullptr);
    missing->release();
    info->release();
    face->release();
}

TEST_F(RepresentationFile, TextsAreCutAtACharacterBoundary)
{
    // 254 letters and a two-byte character make 256 bytes, one more than a text holds. A cut at
    // 255 would leave half a character, so the whole character goes and 254 bytes stay. The plain
    // letters below can use all 255.
    std::string longName(254, 'a');
    longName += "\xC3\xBC"; // a two-byte character across the 255th byte
    RepresentationRoot::Texts texts = RepresentationRoot::makeTexts(longName.c_str(), "", "", "");
    EXPECT_EQ(std::strlen(texts.vendor), 254u);
    longName = std::string(300, 'b');
    texts = RepresentationRoot::makeTexts(longName.c_str(), "", "", "");
    EXPECT_EQ(std::strlen(texts.vendor), 255u);
}

// The file menu's export: built from the parameters, written, previewed.
TEST_F(RepresentationFile, TheFactoryExportWritesAndPreviews)
{
    const RepresentationRoot::Texts texts = RepresentationRoot::makeTexts("Acme", "Pad", "1.0", "");
    EXPECT_EQ(RepresentationRoot::exportFromFactory(nullptr, texts, 8), 1);
    // Windows from earlier tests may still be open, so the count is compared with this one and not
    // with zero.
    const int32 windows = UDesktop::countWindows();
    ASSERT_EQ(RepresentationRoot::exportFromFactory(device, texts, 8), 0);
    // A second root with the same texts and device gives the same file name and document, so it
    // stands in for the one that the export made internally.
    RepresentationRoot* root = makeRoot(device, 8);
    root->buildFromParameters();
    EXPECT_EQ(readFile(root->exportFile()), documentOf(*root));
    root->release();
    ASSERT_EQ(UDesktop::countWindows(), windows + 1);
    UWindow* preview = UDesktop::getFrontWindow(0);
    ASSERT_NE(preview, nullptr);
    // The test's own reference keeps the window alive while the desktop lets go of it and while it
    // is closed.
    preview->addRef();
    UDesktop::removeWindow(preview);
    preview->close();
    preview->release();
}

// The file menu's two entries reach the representations through the handler
// the program installs at start-up.
TEST_F(RepresentationFile, TheFileMenusEntriesReachTheInstalledHandler)
{
    // The handler can be read only by replacing it, as the setter returns the previous one. It is
    // put back before the assertion, so that a failure here does not leave the process without a
    // handler.
    const QebCtrlInternalEffect::RemoteFileHandler installed =
        QebCtrlInternalEffect::setRemoteFileHandler(nullptr);
    QebCtrlInternalEffect::setRemoteFileHandler(installed);
    ASSERT_NE(installed, nullptr);
    QebCtrlInternalEffect::RemoteFileRequest request;
    request.name = u"Pad";
    request.vendor = u"Acme";
    request.version = u"1.0";
    request.cellsPerPage = 8;
    // No file is there to load: nothing is shown.
    const int32 windows = UDesktop::countWindows();
    // createFromFactory has not been set, so the handler tries to load Pad.xml from the class
    // folders, which are empty in a new temporary folder.
    EXPECT_FALSE(installed(*device, request));
    EXPECT_EQ(UDesktop::countWindows(), windows);
    // The factory export writes the representation and previews it.
    request.createFromFactory = true;
    ASSERT_TRUE(installed(*device, request));
    // Built from the same texts as the request, so that the file name and the bytes can be
    // compared.
    RepresentationRoot* root = makeRoot(device, 8, "Acme", "Pad", "1.0", "");
    root->buildFromParameters();
    EXPECT_EQ(readFile(root->exportFile()), documentOf(*root));
    root->release();
    ASSERT_EQ(UDesktop::countWindows(), windows + 1);
    UWindow* preview = UDesktop::getFrontWindow(0);
    ASSERT_NE(preview, nullptr);
    // As in the export test, an own reference is held until the preview is off the desktop and
    // closed.
    preview->addRef();
    UDesktop::removeWindow(preview);
    preview->close();
    preview->release();
}
