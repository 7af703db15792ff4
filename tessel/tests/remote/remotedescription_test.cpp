// The remote description file: what the reader makes of fixture documents
// (and what a refused one leaves), the writer's bytes, a round trip, the
// outside readers (xmllint, Python's xml.etree) on an export, the address
// equality that turns mixer tags into paths, and an export that fails half
// way leaving the old file.
#include "remotetesting.h"
#include "remotedescriptionfixtures.h"

#include "audio/channels/qebchannelparameterpaths.h"
#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "remote/fremotexml.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrol.h"
#include "remote/puniremotecontrolmap.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace RemoteTesting;
namespace Fixtures = RemoteDescriptionFixtures;

namespace
{

// The conversion happens on a local copy, because toMultiByte changes the string in place and the
// caller's text is const. A null text8 pointer becomes an empty string, since a std::string cannot
// be built from null.
std::string rdText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// One line per table and bank, every field the file carries. With
// `mixerPaths` a "QEB Mixer" tag the mixer's tag table knows shows as the
// path it gives, as a file read back addresses it.
std::string describe(PUniRemote& remote, bool mixerPaths = false)
{
    // The whole state of a remote goes into one string, so a test compares everything with a
    // single equality, and a stray device, layer or entry shows up as well as a missing one.
    std::ostringstream out;
    PUniRemoteControlMap* map = remote.getControlMap();
    out << "table " << (map ? rdText(map->getName()) : "<none>") << ":";
    for (int32 i = 0; map && i < map->count(); ++i)
    {
        const UniControlData& d = map->getEntry(i)->getData();
        // A control prints as name/status/channel/address/max/flags, such as Fader/176/0/7/127/3.
        // The casts to int make status and channel print as numbers even if their type is a
        // character type.
        out << " " << rdText(d.name) << "/" << int(d.status) << "/" << int(d.channel) << "/" << d.address << "/"
            << d.maxValue << "/" << d.flags;
    }
    for (int32 b = 0; b < remote.countBanks(); ++b)
    {
        PUniRemoteBank* bank = remote.getBank(b);
        out << "\nbank " << rdText(bank->getName()) << " devices[";
        for (int32 i = 0; i < bank->deviceCount(); ++i)
            out << (i ? "," : "") << rdText(*bank->getDeviceName(i));
        out << "] layers[";
        for (int32 i = 0; i < bank->layerCount(); ++i)
            out << (i ? "," : "") << rdText(*bank->getLayerName(i));
        out << "]";
        for (int32 r = 0; r < bank->rowCount(); ++r)
        {
            // A row may be null, which counts as having no entries. Each entry carries its row
            // number as a prefix, so an empty row leaves no mark in the text.
            PUniCmArray* row = bank->getDescription()->getRow(r);
            for (int32 e = 0; row && e < row->count(); ++e)
            {
                PUniDescription* entry = row->at(e);
                out << " " << r << ":";
                // The kind is compared before each static_cast, as the row holds entries through
                // their base type. A further kind needs its own branch here, or only its number is
                // printed.
                if (entry->getKind() == PUniRemoteBankValueEntry::kKind)
                {
                    UniValueAddress a = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
                    Veltraxon::String path;
                    // The device name is tested for null before it is read, and the lookup comes
                    // last because it fills path. The comparison minds case: tag 6261 on "QEB
                    // Mixer" turns into a path, while the same tag on "Qeb Mixer" stays a tag.
                    if (mixerPaths && !a.hasValueName && bank->getDeviceName(a.device) &&
                        rdText(*bank->getDeviceName(a.device)) == "QEB Mixer" && findChannelParameterPath(a.tag, path))
                        a = UniValueAddress(rdText(path).c_str(), a.channel, a.device, a.flags);
                    // The order is device, channel, tag, value name, flags, layer, with "-" for an
                    // address that has no name. So v(0,1,-1,panner:pan,4,0) is device 0, channel
                    // 1, a named value whose tag reads -1, flags 4, on layer 0. A layer of -1
                    // means the entry has none.
                    out << "v(" << a.device << "," << a.channel << "," << a.tag << ","
                        << (a.hasValueName ? rdText(a.valueName) : "-") << "," << a.flags << "," << entry->getLayer()
                        << ")";
                }
                else if (entry->getKind() == PUniRemoteBankCommandEntry::kKind)
                {
                    const auto* c = static_cast<PUniRemoteBankCommandEntry*>(entry);
                    out << "c(" << rdText(c->category) << "," << rdText(c->action) << "," << c->flags << ","
                        << entry->getLayer() << ")";
                }
                else
                    out << "k" << entry->getKind();
            }
        }
    }
    return out.str();
}

// Feeds a document to the reader without a file, so the remote is given no path that could become
// its script. The result is the reader's own verdict, and callers use it for accepted and refused
// documents alike.
bool importText(PUniRemote& remote, const std::string& text)
{
    auto* stream = new FMemoryStream;
    stream->write(text.data(), int32(text.size()));
    // Writing leaves the position at the end of the stream. Without the rewind the reader would
    // start there and see an empty document.
    stream->rewind();
    const bool imported = remote.importDescription(*stream);
    stream->releaseRef();
    return imported;
}

// The success check is an EXPECT because the function returns a value, and the ASSERT macros only
// work in functions returning void. After a failed export the caller still receives whatever bytes
// were written.
std::string exportText(PUniRemote& remote, bool withBanks = true)
{
    auto* stream = new FMemoryStream;
    EXPECT_TRUE(remote.exportDescription(*stream, withBanks));
    // The bytes are copied with an explicit length while the stream still exists, since its buffer
    // goes with the last reference.
    std::string bytes(static_cast<const char*>(stream->getData()), std::size_t(stream->getSize()));
    stream->releaseRef();
    return bytes;
}

// Binary mode keeps carriage returns as they are, so two versions of a file can be compared byte
// for byte. A file that cannot be opened reads as an empty string.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any file already there. The stream closes when the function returns, so the text is
// fully on disk before a reader opens the path.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

FNPath nativePath(const std::filesystem::path& path)
{
    return FNPath::fromNative(path.string(), FPath::kFile);
}

// What the shell command printed; the exit status into `status`.
std::string runCommand(const std::string& command, int& status)
{
    std::string output;
    // Error output is merged into the normal output, so a failing tool's message ends up in the
    // text the test prints.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    // If no pipe can be opened the status is -1, which fails a caller's comparison with 0 just as
    // a failed command does.
    if (!pipe)
    {
        status = -1;
        return output;
    }
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, and appending them restores it.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // This is the wait status from pclose, not the bare exit code. It is 0 only when the shell
    // ended normally with exit code 0, so compare it with 0 and nothing else.
    status = ::pclose(pipe);
    return output;
}

// What describe gives for the base fixture. The row numbers are control indexes: Fader is control
// 0, so its entries start with "0:", and Button's command starts with "1:". Tests that expect no
// change compare against this text.
const char* const kBaseSummary =
    "table Surface: Fader/176/0/7/127/3 Button/144/1/60/127/1\n"
    "bank Mix devices[Qeb Mixer] layers[Shift] 0:v(0,0,1025,-,0,-1) 0:v(0,1,-1,panner:pan,4,0) "
    "1:c(Remote,Bank Increment,1,-1)\n"
    "bank Second devices[Transport] layers[] 0:v(0,-1,4016,-,1,-1)";

// The head of a document with the two controls of the base fixture.
std::string withTable(const std::string& rest, const std::string& version = "1.1")
{
    // Everything in rest lands between the control table and the closing root tag. With an empty
    // rest and version "2.0" the document is sound apart from its version, so a refusal can only
    // come from that.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<remotedescription version=\"" + version +
           "\">\n<ctrltable name=\"Surface\">\n"
           "<ctrl><name>Fader</name><stat>176</stat><chan>0</chan><addr>7</addr><max>127</max><flags>3</flags></ctrl>\n"
           "<ctrl><name>Button</name><stat>144</stat><chan>1</chan><addr>60</addr><max>127</max><flags>1</flags></ctrl>\n"
           "</ctrltable>\n" +
           rest + "</remotedescription>\n";
}

} // namespace

// Gives each test a remote under a name of its own and a temporary folder for its files. Tests
// that need content call loadBase, or build maps and banks by hand and pass them to the remote.
class RemoteDescriptionTest : public RemoteStudioTest
{
protected:
    void SetUp() override
    {
        RemoteStudioTest::SetUp();
        // A file system is created only when the process has none. Otherwise files stays null, and
        // TearDown leaves the existing instance alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // Preferences are kept under the device name, so a unique name stops one test from finding
        // settings another test stored.
        name = uniqueName("Description Remote");
        remote = new PUniRemote(name.c_str());
    }
    // Undoes SetUp in reverse, with the remote going before the file system and the studio. It
    // gives up one reference to the remote, so a test that lets the studio take the remote has to
    // retain it first.
    void TearDown() override
    {
        remote->releaseRef();
        if (files) files->releaseRef();
        RemoteStudioTest::TearDown();
    }

    // The remote with the base fixture read from a file, which is its script.
    void loadBase()
    {
        // The document goes through a real file because importing from a path also sets the
        // remote's script, which the refusal test needs. An ASSERT that fails in this helper ends
        // only the helper, and the calling test carries on.
        writeFile(folder.get() / "base.xml", Fixtures::kBase);
        ASSERT_TRUE(remote->importDescription(nativePath(folder.get() / "base.xml")));
        ASSERT_EQ(describe(*remote), kBaseSummary);
    }

    // The script as a native path string, which can be compared with std::filesystem paths. It is
    // empty when the remote has no script.
    std::string scriptPath()
    {
        std::string native;
        remote->getRemoteScript().toNative(native);
        return native;
    }

    QuivraTesting::TempFolder folder;
    // Null when the process already had a file system, in which case this fixture has nothing to
    // release.
    FNFileSystem* files = nullptr;
    PUniRemote* remote = nullptr;
    std::string name;
};

TEST_F(RemoteDescriptionTest, TheReaderBuildsTablesAndBanksFromEachFixture)
{
    struct Case
    {
        const char* what;
        std::string document;
        std::string summary;
    };
    // The limits are tested from both sides: channel 15 is kept and 16 dropped, address 127 is
    // kept and 128 dropped for status 176, while status 1 takes 16383 and status 2 loses 16384. A
    // dropped control leaves no gap, so the next one moves up to its index. A dropped value adds
    // no device name to its bank either.
    const std::vector<Case> cases = {
        {"the base fixture", Fixtures::kBase, kBaseSummary},
        {"version 1.0 with comments before and between", Fixtures::kVersion10WithComments, kBaseSummary},
        {"mixer tags become paths, a name wins over a tag, devices and layers are shared", Fixtures::kMixerTags,
         "table Inserts: Knob/176/0/20/127/1 Wheel/2/0/16383/16383/17\n"
         "bank Plug devices[QEB Mixer,Other] layers[A,B] 0:v(0,0,-1,inserts/slot2:[Tag:4205],0,-1) "
         "0:v(0,2,-1,volume,0,0) 1:v(1,0,9,-,0,1) 1:v(0,-2,77777,-,0,0)"},
        {"a control without max is dropped and the next takes its index",
         "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><ctrltable name=\"T\">"
         "<ctrl><name>A</name><stat>176</stat><chan>0</chan><addr>1</addr><flags>1</flags></ctrl>"
         "<ctrl><name>B</name><stat>176</stat><chan>0</chan><addr>2</addr><max>127</max><flags>1</flags></ctrl>"
         "</ctrltable></remotedescription>",
         "table T: B/176/0/2/127/1"},
        {"controls the surface cannot send are dropped",
         "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><ctrltable name=\"T\">"
         "<ctrl><name>Chan16</name><stat>176</stat><chan>16</chan><addr>1</addr><max>127</max><flags>1</flags></ctrl>"
         "<ctrl><name>Cc128</name><stat>176</stat><chan>0</chan><addr>128</addr><max>127</max><flags>1</flags></ctrl>"
         "<ctrl><name>Nrpn16384</name><stat>2</stat><chan>0</chan><addr>16384</addr><max>127</max><flags>1</flags></ctrl>"
         "<ctrl><name>Rpn16383</name><stat>1</stat><chan>15</chan><addr>16383</addr><max>127</max><flags>1</flags></ctrl>"
         "<ctrl><name>Cc127</name><stat>176</stat><chan>15</chan><addr>127</addr><max>127</max><flags>1</flags></ctrl>"
         "</ctrltable></remotedescription>",
         "table T: Rpn16383/1/15/16383/127/1 Cc127/176/15/127/127/1"},
        {"an entry naming an unknown control loses its entries, incomplete values and commands are dropped",
         withTable("<bank name=\"B\"><entry ctrl=\"Nowhere\"><value><device>Qeb Mixer</device><chan>0</chan>"
                   "<tag>1</tag><flags>0</flags></value></entry>"
                   "<entry ctrl=\"Fader\"><value><device>Qeb Mixer</device><tag>1</tag><flags>0</flags></value>"
                   "<value><device></device><chan>0</chan><tag>1</tag><flags>0</flags></value>"
                   "<value><device>Qeb Mixer</device><chan>0</chan><flags>0</flags></value>"
                   "<command><category>Remote</category><flags>1</flags></command>"
                   "<command><category>Remote</category><action>Bank Decrement</action></command>"
                   "<value><device>Qeb Mixer</device><chan>3</chan><tag>1026</tag><flags>0</flags></value>"
                   "</entry></bank>\n"),
         "table Surface: Fader/176/0/7/127/3 Button/144/1/60/127/1\n"
         "bank B devices[Qeb Mixer] layers[] 0:v(0,3,1026,-,0,-1)"},
        {"a line end ends a leaf, leading blanks and tabs go, trailing ones stay, references are decoded",
         "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><ctrltable name=\"T\">"
         "<ctrl><name> \t Two\nLines</name><stat> 176</stat><chan>0</chan><addr>1</addr><max>127</max><flags>1</flags></ctrl>"
         "<ctrl><name>Tail  </name><stat>176</stat><chan>0</chan><addr>2</addr><max>127</max><flags>1</flags></ctrl>"
         "<ctrl><name>A &amp; B</name><stat>176</stat><chan>0</chan><addr>3</addr><max>127</max><flags>1</flags></ctrl>"
         "</ctrltable></remotedescription>",
         "table T: Two/176/0/1/127/1 Tail  /176/0/2/127/1 A & B/176/0/3/127/1"},
        {"an empty table, written as an empty element",
         "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><ctrltable name=\"Empty\"/></remotedescription>",
         "table Empty:"},
        {"a repeated leaf replaces the earlier one",
         "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><ctrltable name=\"T\">"
         "<ctrl><name>A</name><name>B</name><stat>176</stat><chan>0</chan><addr>1</addr><addr>5</addr><max>127</max>"
         "<flags>1</flags></ctrl></ctrltable></remotedescription>",
         "table T: B/176/0/5/127/1"},
    };
    for (const Case& c : cases)
    {
        // Puts the case's description into any failure message, since all cases share the same
        // three checks.
        SCOPED_TRACE(c.what);
        // Every document gets an empty remote, so a table or bank in the result can only come from
        // the document being read.
        PUniRemote fresh(uniqueName("Reader").c_str());
        ASSERT_TRUE(importText(fresh, c.document));
        EXPECT_EQ(describe(fresh), c.summary);
        // Importing selects no bank. That is a separate step for the caller, done with selectBank.
        EXPECT_EQ(fresh.getActiveBank(), nullptr);
    }
}

TEST_F(RemoteDescriptionTest, ARefusedDocumentChangesNothing)
{
    // The remote needs content and a script before the refusals, otherwise "nothing changed" would
    // also hold for a reader that clears everything on failure.
    loadBase();
    const std::string script = scriptPath();
    // The documents fail at different depths. A wrong version shows at the root, whereas an
    // unknown element inside a bank comes after a complete table has been read, so the reader must
    // not have put that table into the remote by then.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"version 2.0", withTable("", "2.0")},
        {"no version", "<?xml version=\"1.0\"?><remotedescription><ctrltable name=\"T\"/></remotedescription>"},
        {"a second control table", withTable("<ctrltable name=\"Again\"></ctrltable>\n")},
        {"a bank before the table",
         "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><bank name=\"B\"/><ctrltable name=\"T\"/>"
         "</remotedescription>"},
        {"a table without a name",
         "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><ctrltable name=\"\"/></remotedescription>"},
        {"a bank without a name", withTable("<bank name=\"\"></bank>\n")},
        {"an entry without a control", withTable("<bank name=\"B\"><entry><value/></entry></bank>\n")},
        {"an unknown element", withTable("<bank name=\"B\"><knob/></bank>\n")},
        {"a leaf in the wrong place", withTable("<bank name=\"B\"><entry ctrl=\"Fader\"><addr>3</addr></entry></bank>\n")},
        {"no control table", "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"></remotedescription>"},
        {"a truncated document", std::string(Fixtures::kBase).substr(0, 400)},
        {"nothing", ""},
    };
    for (const auto& [what, document] : refused)
    {
        SCOPED_TRACE(what);
        // Through a file as the Import button reads it.
        writeFile(folder.get() / "refused.xml", document);
        // The remote is not reloaded between cases. Damage from one refused document would
        // therefore also show in the cases after it.
        EXPECT_FALSE(remote->importDescription(nativePath(folder.get() / "refused.xml")));
        EXPECT_EQ(describe(*remote), kBaseSummary);
        // The path of a refused file must not become the script, or the remote would try that file
        // at its next activation.
        EXPECT_EQ(scriptPath(), script);
    }
    // A path with no file behind it cannot be written as a table case, so it is checked separately
    // with the same expectations.
    EXPECT_FALSE(remote->importDescription(nativePath(folder.get() / "missing.xml")));
    EXPECT_EQ(describe(*remote), kBaseSummary);
    EXPECT_EQ(scriptPath(), script);
}

TEST_F(RemoteDescriptionTest, TheExportWritesOneLinePerElementEndedByCarriageReturns)
{
    loadBase();
    // A carriage return follows each table, control, bank and entry tag, while the leaves of one
    // control or value share a line. The layer leaf appears only for a value on a layer, and a
    // named value writes its name where others write a tag. A channel of -1 is written like any
    // other number.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r"
        "<remotedescription version=\"1.1\">\r"
        "<ctrltable name=\"Surface\">\r"
        "<ctrl><name>Fader</name><stat>176</stat><chan>0</chan><addr>7</addr><max>127</max><flags>3</flags></ctrl>\r"
        "<ctrl><name>Button</name><stat>144</stat><chan>1</chan><addr>60</addr><max>127</max><flags>1</flags></ctrl>\r"
        "</ctrltable>\r"
        "<bank name=\"Mix\">\r"
        "<entry ctrl=\"Fader\">\r"
        "<value><device>Qeb Mixer</device><chan>0</chan><tag>1025</tag><flags>0</flags></value>\r"
        "<value><layer>Shift</layer><device>Qeb Mixer</device><chan>1</chan><name>panner:pan</name><flags>4</flags>"
        "</value>\r"
        "</entry>\r"
        "<entry ctrl=\"Button\">\r"
        "<command><category>Remote</category><action>Bank Increment</action><flags>1</flags></command>\r"
        "</entry>\r"
        "</bank>\r"
        "<bank name=\"Second\">\r"
        "<entry ctrl=\"Fader\">\r"
        "<value><device>Transport</device><chan>-1</chan><tag>4016</tag><flags>1</flags></value>\r"
        "</entry>\r"
        "</bank>\r"
        "</remotedescription>\r";
    EXPECT_EQ(exportText(*remote), expected);
    // Without banks, and with an empty table.
    EXPECT_EQ(exportText(*remote, false), expected.substr(0, expected.find("<bank")) + "</remotedescription>\r");
    // Replacing the map leaves a table with no controls. It is written as an opening and a closing
    // tag on separate lines, not as the short empty element that the reader also accepts.
    remote->setControlMap(new PUniRemoteControlMap("Nothing"));
    EXPECT_EQ(exportText(*remote, false), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r"
                                          "<remotedescription version=\"1.1\">\r"
                                          "<ctrltable name=\"Nothing\">\r"
                                          "</ctrltable>\r"
                                          "</remotedescription>\r");
}

TEST_F(RemoteDescriptionTest, TextIsEscapedAndNamesComeBackAsWritten)
{
    auto* map = new PUniRemoteControlMap("A<B> & \"C\"");
    // 0xB0 is 176, and with channel 0 and address 7 the control lies within the reader's limits.
    // It has to, or the reader would drop it and the comparison at the end would fail for a reason
    // other than escaping.
    map->addNewEntry("Fader & <Pan>", 0xB0, 0, 7, 127, 1);
    remote->setControlMap(map);
    auto* bank = new PUniRemoteBank(map, "Bank \"1\"");
    bank->addDevice("Qeb Mixer");
    bank->addLayer("Shift & Co");
    // The arguments are value, channel, device, flags and layer. Device 0 and layer 0 are
    // positions in the bank's lists, which the two calls above filled.
    bank->addEntry(0, new PUniRemoteBankValueEntry("track:a<b>", 0, 0, 0, 0));
    remote->addBank(bank);
    const std::string text = exportText(*remote);
    // Quotes are escaped as well as the angle brackets and the ampersand, because this name stands
    // inside a quoted attribute.
    EXPECT_NE(text.find("<ctrltable name=\"A&lt;B&gt; &amp; &quot;C&quot;\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<name>Fader &amp; &lt;Pan&gt;</name>"), std::string::npos) << text;
    PUniRemote again(uniqueName("Again").c_str());
    ASSERT_TRUE(importText(again, text));
    // Searching the text shows that it is escaped, and this comparison shows that reading undoes
    // the escaping exactly once. A double escape would come back as "&amp;" within the name.
    EXPECT_EQ(describe(again), describe(*remote));
}

TEST_F(RemoteDescriptionTest, ExportThenImportGivesTheSameRemoteButForUnwrittenKindsAndKnownMixerTags)
{
    auto* map = new PUniStandardMIDIControlMap;
    remote->setControlMap(map);
    // Two built-in banks, starting at channels 0 and 16, put a large set of ordinary entries
    // through the round trip beside the special ones below.
    for (int32 first : {0, 16})
        remote->addBank(new PUniStandardMIDIRemoteBank(map, first));
    auto* extra = new PUniRemoteBank(map, "Extra");
    // The two device names differ only in case, which separates the rules: tag 6261 on device 0
    // must come back as a path, and on device 1 as the same tag.
    extra->addDevice("QEB Mixer");
    extra->addDevice("Qeb Mixer");
    extra->addLayer("L");
    // 0x2000 is the 8192 in the text expected further down. Tag 77777 in the next entry is unknown
    // to the mixer's table, so it stays a tag even on "QEB Mixer".
    extra->addEntry(0, new PUniRemoteBankValueEntry(6261, 0, 0, 0x2000, -1));
    extra->addEntry(0, new PUniRemoteBankValueEntry(77777, 1, 0, 0, 0));
    extra->addEntry(1, new PUniRemoteBankValueEntry(6261, 0, 1, 0, -1));
    extra->addEntry(2, new PUniRemoteBankGroupEntry);
    extra->addEntry(3, new PUniRemoteBankCommandEntry("Cursor", "Up", 1, 0));
    remote->addBank(extra);
    const auto file = folder.get() / "round.xml";
    ASSERT_TRUE(remote->exportDescription(nativePath(file), true));
    // A successful export to a path also makes that file the remote's script, just as an import
    // from a path does.
    EXPECT_EQ(scriptPath(), file.string());
    PUniRemote again(uniqueName("Round").c_str());
    ASSERT_TRUE(again.importDescription(nativePath(file)));
    EXPECT_EQ(again.getRemoteScript(), remote->getRemoteScript());

    // Only "QEB Mixer" tags the table knows become paths; the group entry
    // is not written.
    std::string expected = describe(*remote, true);
    // Guards the erase below, which would throw if the mark were not found.
    ASSERT_NE(expected.find(" 2:k4"), std::string::npos);
    // The mark " 2:k4" is five characters long, and it is the whole trace of the group entry,
    // since that entry is alone in row 2.
    expected.erase(expected.find(" 2:k4"), 5);
    const std::string after = describe(again);
    EXPECT_EQ(after, expected);
    // The expected text was built with the same path lookup that describe uses, so an error in
    // that lookup could hide in both sides. These fixed pieces pin the actual results.
    for (const char* seen : {"bank QEB 1-16 devices[QEB Mixer] layers[] 0:v(0,0,-1,volume,0,-1)",
                             "0:v(0,0,-1,inserts/slot2:[Tag:4205],8192,-1) 0:v(0,1,77777,-,0,0) 1:v(1,0,6261,-,0,-1) "
                             "3:c(Cursor,Up,1,0)"})
        EXPECT_NE(after.find(seen), std::string::npos) << seen;
}

// The binary form ("grmt", the setup window's Import and Export with shift)
// keeps the table and every bank as they are, group entries and mixer tags
// too; a file cut inside the table, or empty, changes nothing.
TEST_F(RemoteDescriptionTest, TheBinaryFormKeepsTheTableAndEveryBankAndACutFileChangesNothing)
{
    auto* map = new PUniStandardMIDIControlMap;
    remote->setControlMap(map);
    remote->addBank(new PUniStandardMIDIRemoteBank(map, 0));
    auto* extra = new PUniRemoteBank(map, "Extra");
    extra->addDevice("QEB Mixer");
    extra->addLayer("L");
    extra->addEntry(0, new PUniRemoteBankValueEntry(6261, 0, 0, 0x2000, -1));
    extra->addEntry(0, new PUniRemoteBankValueEntry(77777, 1, 0, 0, 0));
    extra->addEntry(2, new PUniRemoteBankGroupEntry);
    extra->addEntry(3, new PUniRemoteBankCommandEntry("Cursor", "Up", 1, 0));
    remote->addBank(extra);
    // No mixer paths are asked for here, unlike in the round trip through the description file:
    // tag 6261 has to come back from the binary form as 6261.
    const std::string expected = describe(*remote);
    // Makes sure the group entry is really in the remote before the copy is compared. Without it
    // the test would not show that this form keeps such entries.
    ASSERT_NE(expected.find(" 2:k4"), std::string::npos) << expected;

    auto* written = new FMemoryStream;
    ASSERT_TRUE(remote->exportBinary(*written));
    const std::string bytes(static_cast<const char*>(written->getData()), std::size_t(written->getSize()));
    written->releaseRef();
    // The cuts below take at most 10 bytes, so this also ensures that each of them is a real cut
    // and not the complete file.
    ASSERT_GT(bytes.size(), 100u) << "no empty file";
    // The counterpart of importText for the binary form, with the same need to rewind after
    // writing.
    const auto importBytes = [](PUniRemote& target, const std::string& data)
    {
        auto* stream = new FMemoryStream;
        stream->write(data.data(), int32(data.size()));
        stream->rewind();
        const bool imported = target.importBinary(*stream);
        stream->releaseRef();
        return imported;
    };
    PUniRemote again(uniqueName("Binary").c_str());
    ASSERT_TRUE(importBytes(again, bytes));
    EXPECT_EQ(describe(again), expected);

    PUniRemote other(uniqueName("Cut").c_str());
    // The target starts with the base fixture, which differs from the remote that was exported. A
    // table taken over from the cut data would therefore show in the description.
    ASSERT_TRUE(importText(other, Fixtures::kBase));
    const std::string before = describe(other);
    for (std::size_t length : {std::size_t(0), std::size_t(3), std::size_t(10)})
    {
        EXPECT_FALSE(importBytes(other, bytes.substr(0, length))) << length;
        EXPECT_EQ(describe(other), before) << length;
    }
}

TEST_F(RemoteDescriptionTest, OutsideReadersAcceptTheExportAndFindTheSameParts)
{
    loadBase();
    const auto file = folder.get() / "outside.xml";
    ASSERT_TRUE(remote->exportDescription(nativePath(file), true));
    int status = 0;
    // The quotes keep the shell from splitting the path. With --noout xmllint prints only
    // complaints, and a machine without xmllint fails here too, as the shell then reports a status
    // other than 0.
    const std::string lint = runCommand("xmllint --noout '" + file.string() + "'", status);
    EXPECT_EQ(status, 0) << lint;
    // The script prints only names, attributes and leaf texts, so the line ends between elements
    // have no effect on the result. It joins the leaves of a value in document order, which means
    // their order is checked as well. An empty leaf would stop it with an error, because its text
    // is None.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "root = E.parse(sys.argv[1]).getroot()\n"
        "print(root.tag, root.get('version'))\n"
        "for c in root.find('ctrltable'):\n"
        "    print('ctrl', *(c.find(k).text for k in ('name', 'stat', 'chan', 'addr', 'max', 'flags')))\n"
        "for b in root.findall('bank'):\n"
        "    print('bank', b.get('name'))\n"
        "    for e in b.findall('entry'):\n"
        "        print(' entry', e.get('ctrl'), *(x.tag + '=' + '|'.join(l.text for l in x) for x in e))\n";
    writeFile(folder.get() / "read.py", script);
    const std::string read = runCommand("/usr/bin/python3 '" + (folder.get() / "read.py").string() + "' '" + file.string() + "'",
                                        status);
    EXPECT_EQ(status, 0) << read;
    EXPECT_EQ(read, "remotedescription 1.1\n"
                    "ctrl Fader 176 0 7 127 3\n"
                    "ctrl Button 144 1 60 127 1\n"
                    "bank Mix\n"
                    " entry Fader value=Qeb Mixer|0|1025|0 value=Shift|Qeb Mixer|1|panner:pan|4\n"
                    " entry Button command=Remote|Bank Increment|1\n"
                    "bank Second\n"
                    " entry Fader value=Transport|-1|4016|1\n");
}

// Both forms: the description and the binary ("grmt") one, which the setup
// window's Export writes with Shift held.
TEST_F(RemoteDescriptionTest, AFailedExportLeavesTheOldFile)
{
    // Pairs a file name with the export that writes it, so both forms go through exactly the same
    // steps.
    struct Form
    {
        const char* name;
        std::function<bool(PUniRemote&, const FNPath&)> write;
    } forms[] = {
        {"kept.xml", [](PUniRemote& r, const FNPath& path) { return r.exportDescription(path, true); }},
        {"kept.grmt", [](PUniRemote& r, const FNPath& path) { return r.exportBinary(path); }},
    };
    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.name);
        // Needed in each round, because the round before left the remote with the standard control
        // map instead of the fixture's.
        loadBase();
        const auto file = folder.get() / form.name;
        ASSERT_TRUE(form.write(*remote, nativePath(file)));
        const std::string before = fileText(file);
        // The old file has to be clearly larger than the 64 byte limit set below, so that a
        // truncated or half replaced file cannot pass for it.
        ASSERT_GT(before.size(), 200u);
        // Gives the next export different content. If the remote were unchanged, a file that had
        // been rewritten would look the same as one left alone.
        remote->setControlMap(new PUniStandardMIDIControlMap);

        // A file-size limit makes the disk look full after the first bytes.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored the write fails with an error instead, and the exporter has to deal with that.
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        limited.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The result is only stored here and checked after the limit and the signal handler are
        // restored, because both apply to the whole process and would disturb any other file
        // written meanwhile.
        const bool written = form.write(*remote, nativePath(file));
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);

        EXPECT_FALSE(written);
        EXPECT_EQ(fileText(file), before);
        // The folder must hold nothing but the fixture and the old file, so a half written
        // temporary file left behind also fails the test. The names are sorted because a directory
        // is listed in no fixed order.
        std::vector<std::string> left;
        for (const auto& item : std::filesystem::directory_iterator(folder.get()))
            left.push_back(item.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"base.xml", form.name}));
        // The next export goes through.
        EXPECT_TRUE(form.write(*remote, nativePath(file)));
        // The new control map reaches the file this time, which shows that the earlier failure
        // left nothing behind to block a later export.
        EXPECT_NE(fileText(file), before);
        // The next form expects only base.xml and its own file in the folder.
        std::filesystem::remove(file);
    }
}

// The file holds what the stream form holds (which names no value by path).
TEST_F(RemoteDescriptionTest, TheBinaryFileReadsBackAndAMissingOneChangesNothing)
{
    loadBase();
    auto* memory = new FMemoryStream;
    ASSERT_TRUE(remote->exportBinary(*memory));
    // The same stream is read straight after being written, so its position has to return to the
    // start.
    memory->rewind();
    PUniRemote streamed(uniqueName("From Stream").c_str());
    ASSERT_TRUE(streamed.importBinary(*memory));
    memory->releaseRef();
    const std::string expected = describe(streamed);
    // Ensures the expected text has real content up to the last bank. Two remotes that both came
    // back empty would otherwise compare as equal.
    ASSERT_NE(expected.find("bank Second"), std::string::npos) << expected;
    const auto file = folder.get() / "set-up.grmt";
    ASSERT_TRUE(remote->exportBinary(nativePath(file)));
    PUniRemote again(uniqueName("From File").c_str());
    ASSERT_TRUE(again.importBinary(nativePath(file)));
    EXPECT_EQ(describe(again), expected);
    // The remote already holds a full setup when the missing file is tried, so a reader that
    // cleared it before opening the file would be caught by the next check.
    EXPECT_FALSE(again.importBinary(nativePath(folder.get() / "missing.grmt")));
    EXPECT_EQ(describe(again), expected);
}

TEST(RemoteValueAddress, AMixerTagEqualsThePathItGivesOnlyWithTheSameChannelDeviceAndFlags)
{
    // Both addresses have channel 0, device 1 and flags 0x100, and differ only in how they name
    // the value: tag 6261 against the path the mixer's table gives for it.
    const UniValueAddress tagged = PUniRemoteBankValueEntry(6261, 0, 1, 0x100, -1).getAddress();
    const UniValueAddress path = PUniRemoteBankValueEntry("inserts/slot2:[Tag:4205]", 0, 1, 0x100, -1).getAddress();
    struct Case
    {
        const char* what;
        UniValueAddress a;
        UniValueAddress b;
        bool same;
    };
    // The first two cases check that the order of the operands does not matter. The cases for
    // channel, device and flags each change a single field of the matching pair, so every one of
    // those fields has to take part in the comparison.
    const std::vector<Case> cases = {
        {"tag and the path it gives", tagged, path, true},
        {"path and the tag that gives it", path, tagged, true},
        {"another channel", tagged, PUniRemoteBankValueEntry("inserts/slot2:[Tag:4205]", 1, 1, 0x100, -1).getAddress(),
         false},
        {"another device index", tagged,
         PUniRemoteBankValueEntry("inserts/slot2:[Tag:4205]", 0, 2, 0x100, -1).getAddress(), false},
        {"other flags", tagged, PUniRemoteBankValueEntry("inserts/slot2:[Tag:4205]", 0, 1, 0, -1).getAddress(), false},
        {"another slot's path", tagged,
         PUniRemoteBankValueEntry("inserts/slot1:[Tag:4205]", 0, 1, 0x100, -1).getAddress(), false},
        {"a tag the table does not know", PUniRemoteBankValueEntry(77777, 0, 1, 0x100, -1).getAddress(), path, false},
        {"equal tags", tagged, PUniRemoteBankValueEntry(6261, 0, 1, 0x100, -1).getAddress(), true},
        {"unequal tags", tagged, PUniRemoteBankValueEntry(6262, 0, 1, 0x100, -1).getAddress(), false},
        {"paths differing in case", path,
         PUniRemoteBankValueEntry("Inserts/slot2:[Tag:4205]", 0, 1, 0x100, -1).getAddress(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.sameValue(c.b), c.same) << c.what;
}

TEST(RemoteXmlWriter, AnUnbalancedCloseWritesNothingAndTheNextElementGoesOn)
{
    auto* stream = new FMemoryStream;
    {
        FRemoteXmlWriter writer(stream, FXmlWriter::kEscapeAttributes);
        // Nothing is open yet, so the close is refused. The expected text starts with "<a>", which
        // shows that not a single byte was written for it.
        EXPECT_FALSE(writer.closeElement("a", true));
        EXPECT_TRUE(writer.openElement("a"));
        EXPECT_TRUE(writer.openElement("b"));
        // Element "a" is open, but "b" is the innermost one, so only "b" may be closed. The
        // refusal leaves the list of open elements as it was, and the correct closes that follow
        // succeed.
        EXPECT_FALSE(writer.closeElement("a", true));
        EXPECT_TRUE(writer.closeElement("b", false));
        // Empty text writes nothing at all, not even the line end it asks for. The expected text
        // goes straight from "</b>" to "x".
        EXPECT_TRUE(writer.writeText("", true));
        EXPECT_TRUE(writer.writeText("x", true));
        // An element opened with attributes ends its line after the tag, while openElement leaves
        // the line open. An empty attribute is still written, as empty="".
        EXPECT_TRUE(writer.openElementWithAttributes("c", {{"empty", ""}, {"v", "<&>"}}));
        EXPECT_TRUE(writer.closeElement("c", true));
        EXPECT_TRUE(writer.closeElement("a", true));
        // Each successful open has been matched by a successful close. Had a refused close been
        // counted, the number would not come back to 0.
        EXPECT_EQ(writer.openCount(), 0);
    }
    EXPECT_EQ(std::string(static_cast<const char*>(stream->getData()), std::size_t(stream->getSize())),
              "<a><b></b>x\r<c empty=\"\" v=\"&lt;&amp;&gt;\">\r</c>\r</a>\r");
    stream->releaseRef();
}

TEST_F(RemoteDescriptionTest, TheStoredScriptIsReadAtActivationAndStoredWithTheSettings)
{
    writeFile(folder.get() / "base.xml", Fixtures::kBase);
    struct Case
    {
        const char* what;
        std::filesystem::path script;
        const char* firstBank;
    };
    // The second path is never written, so that case shows what a remote does when its stored file
    // has disappeared.
    const std::vector<Case> cases = {
        {"a valid description replaces the presets", folder.get() / "base.xml", "Mix"},
        {"a missing file leaves the presets", folder.get() / "gone.xml", "QEB 1-16"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string device = uniqueName("Scripted Remote");
        // The preference has to be in place before activatePorts, which is when the remote reads
        // its script. The key is the device's own name.
        PStudio::setPreferenceObject(device.c_str(), "RemoteScript", new FNPath(nativePath(c.script)));
        auto* scripted = new PUniRemote(device.c_str());
        ASSERT_TRUE(studio->addDevice(scripted, 0));
        scripted->activatePorts();
        ASSERT_GE(scripted->countBanks(), 1);
        EXPECT_EQ(rdText(scripted->getBank(0)->getName()), c.firstBank);
        // The base fixture holds two banks and the presets are four. The count shows that the
        // description replaces the presets and is not added to them.
        EXPECT_EQ(scripted->countBanks(), std::string(c.firstBank) == "Mix" ? 2 : 4);

        // What was read, or exported last, is stored as the script.
        const auto exported = folder.get() / "exported.xml";
        ASSERT_TRUE(scripted->exportDescription(nativePath(exported), true));
        // Without this call the preference would still hold the path set at the start. In the
        // second case it replaces the path of a file that does not exist.
        scripted->storeDeviceSettings();
        CmObject* stored = PStudio::getPreferenceObject(device.c_str(), "RemoteScript", "FNPath");
        ASSERT_NE(stored, nullptr);
        std::string native;
        static_cast<FNPath*>(stored)->toNative(native);
        EXPECT_EQ(native, exported.string());
        scripted->deactivatePorts();
        studio->removeDevice(scripted);
    }
}

// The generic remote's shared settings start with an empty script path, an
// object of the same class as the path the remote stores later, so that the
// settings file holds it as it holds every other path.
TEST_F(RemoteDescriptionTest, TheSharedSettingsStartWithAnEmptyScriptPath)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    // The group as the process has it, put back at the end.
    FAttributes found;
    // The result may be null when the process has no such group yet, and had then stays false, so
    // nothing is put back at the end.
    FDefaults* before = pool->getDefaults(PUniRemote::kComponentName, 0, false);
    const bool had = before && before->storeAttributes(found);
    // An existing group could already hold a script path from an earlier registration or test.
    // Removing it makes sure that what is found below was put there by registerComponent. The
    // attributes were saved before, as the group may not outlive its removal.
    pool->removeDefaults(PUniRemote::kComponentName);

    PUniRemote::registerComponent();
    FDefaults* shared = pool->getDefaults(PUniRemote::kComponentName, 0, false);
    ASSERT_NE(shared, nullptr);
    // The entry must be an object and not a string, so asking for text gives null.
    EXPECT_EQ(shared->getString8("RemoteScript"), nullptr) << "no text";
    auto* seeded = dynamic_cast<FNPath*>(shared->getObject("RemoteScript", "FNPath"));
    ASSERT_NE(seeded, nullptr);
    std::string native;
    seeded->toNative(native);
    EXPECT_EQ(native, "");

    // Through the settings file's archive it comes back a path.
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, true);
        ASSERT_TRUE(writer.addInlineRoot("Group", shared));
        ASSERT_TRUE(writer.write("Defaults"));
    }
    // The writer's scope has ended by now, so the archive is complete when reading starts from the
    // beginning.
    stream.rewind();
    FDefaults read;
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.read("Defaults"));
    ASSERT_TRUE(reader.restoreInlineRoot("Group", &read));
    EXPECT_NE(dynamic_cast<FNPath*>(read.getObject("RemoteScript", "FNPath")), nullptr);

    pool->removeDefaults(PUniRemote::kComponentName);
    // The group was just removed, so it is asked for with true this time and then filled from the
    // saved attributes.
    if (had)
        if (FDefaults* again = pool->getDefaults(PUniRemote::kComponentName, 0, true))
            again->restoreAttributes(found);
}

// An empty script, as a path or as the empty text older settings files hold,
// is no script: the remote comes up on its presets and stores its script as a
// path.
TEST_F(RemoteDescriptionTest, AnEmptyStoredScriptIsNoScriptInEitherForm)
{
    struct Case
    {
        const char* what;
        // A function rather than an object, so that each case makes its value at the moment the
        // preference takes it.
        CmObject* (*stored)();
    };
    const Case cases[] = {
        {"an empty path", [] { return static_cast<CmObject*>(new FNPath(FPath::kFile)); }},
        {"an empty text", [] { return static_cast<CmObject*>(new CmString("")); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string device = uniqueName("Unscripted Remote");
        PStudio::setPreferenceObject(device.c_str(), "RemoteScript", c.stored());
        auto* unscripted = new PUniRemote(device.c_str());
        ASSERT_TRUE(studio->addDevice(unscripted, 0));
        unscripted->activatePorts();
        // Four banks, the first named "QEB 1-16", are the presets, the same outcome as for a
        // script file that is missing.
        ASSERT_EQ(unscripted->countBanks(), 4);
        EXPECT_EQ(rdText(unscripted->getBank(0)->getName()), "QEB 1-16");
        std::string native;
        unscripted->getRemoteScript().toNative(native);
        EXPECT_EQ(native, "");

        unscripted->storeDeviceSettings();
        CmObject* stored = PStudio::getPreferenceObject(device.c_str(), "RemoteScript", "FNPath");
        // In the second case the preference began as text. Storing the settings has replaced it
        // with a path object, even though the path is still empty.
        EXPECT_NE(dynamic_cast<FNPath*>(stored), nullptr);
        unscripted->deactivatePorts();
        studio->removeDevice(unscripted);
    }
}

TEST_F(RemoteDescriptionTest, AnImportIntoAnActiveRemoteEndsTouchesUnbindsAndTellsItsDependents)
{
    // Keeps the sender of each notification with code 1 and ignores other codes. The list shows
    // both who sent the message and how often.
    struct Listener : public CmObject
    {
        void update(CmObject* sender, int32 code) override
        {
            if (code == 1) heard.push_back(sender);
        }
        std::vector<CmObject*> heard;
    };
    ASSERT_TRUE(studio->addDevice(remote, 0));
    // The studio gives up a reference when the device is removed at the end, and TearDown releases
    // the remote once more. This extra reference keeps the two in balance.
    remote->retain();
    remote->activatePorts();
    remote->reset();
    PUniRemoteControl* fader = remote->getBinding(0);
    ASSERT_NE(fader, nullptr);
    ASSERT_EQ(fader->getValue(), &mixer->channel(0)->fader);
    // Touching the control starts an edit on the mixer value bound to it. If an import dropped the
    // binding without ending the touch, the fader would stay in editing state.
    fader->setTouched(true);
    ASSERT_TRUE(mixer->channel(0)->fader.isEditing());
    Listener listener;
    remote->addDependent(&listener);

    // A refused document must not disturb a remote in use: the touch goes on and the dependents
    // hear nothing.
    EXPECT_FALSE(importText(*remote, "<remotedescription version=\"3\"/>"));
    EXPECT_TRUE(mixer->channel(0)->fader.isEditing());
    EXPECT_TRUE(listener.heard.empty());

    ASSERT_TRUE(importText(*remote, Fixtures::kBase));
    EXPECT_FALSE(mixer->channel(0)->fader.isEditing());
    EXPECT_EQ(remote->getActiveBank(), nullptr);
    // The binding is fetched again and the earlier pointer is left unused, because the import has
    // brought in a new control map. The control exists but points to no value until a bank is
    // selected.
    EXPECT_EQ(remote->getBinding(0)->getValue(), nullptr);
    // Comparing with a list of one element also checks that the import sends the message once, not
    // once per bank or control.
    EXPECT_EQ(listener.heard, std::vector<CmObject*>{remote});
    // The bank value counts from 0, so two banks give a maximum of 1.
    EXPECT_EQ(remote->getBankValue().getMax(), 1);
    // The Import button then selects the first bank.
    remote->selectBank(0);
    EXPECT_EQ(rdText(remote->getActiveBank()->getName()), "Mix");
    // In the fixture's first bank Fader has tag 1025 on channel 0 of the mixer, which resolves to
    // the fader of the first channel. The same control is bound again, now through the imported
    // description.
    EXPECT_EQ(remote->getBinding(0)->getValue(), &mixer->channel(0)->fader);
    idlePass();
    // The listener lives on the stack and has to be taken off the list before it goes out of
    // scope, or the remote would keep a dangling pointer.
    remote->removeDependent(&listener);
    remote->deactivatePorts();
    studio->removeDevice(remote);
}

// In a child: the start-up leaves a studio, skin templates and devices behind
// that the other tests of this program must not find, whatever their order.
TEST(RemoteDescriptionFileTypes, BothFormsAreRegisteredAtStartUp)
{
    QuivraTesting::inChildProcess(
        []
        {
            // Runs the registered initialisers, among them those that register the file types. The
            // lookup at the end depends on this.
            FInitializer::runAll();
            struct Case
            {
                const char16* extension;
                const FFileType* type;
                uint32 macType;
            };
            // Each row ties an extension to the type object the remote uses for that form and to
            // its four-letter type code. Both types show the same name, so extension and code are
            // what tell them apart.
            const Case cases[] = {{u"xml", &PUniRemote::getXmlFileType(), uniTag('T', 'E', 'X', 'T')},
                                  {u"grmt", &PUniRemote::getBinaryFileType(), uniTag('G', 'R', 'M', 'T')}};
            for (const Case& c : cases)
            {
                EXPECT_EQ(rdText(c.type->getName()), "Generic Remote");
                EXPECT_EQ(c.type->getMacType(), c.macType);
                FFileType probe(nullptr, nullptr, c.extension, c.extension);
                EXPECT_TRUE(c.type->matches(probe));
            }
            // Compares addresses, not contents: the registry has to hand back the very object the
            // remote uses, not an equal copy.
            EXPECT_EQ(FFileType::findRegistered(u"grmt"), &PUniRemote::getBinaryFileType());
        });
}
