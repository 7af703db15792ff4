/*
 * Exercises FUrl from its text form to its stored forms by building URLs, calling one operation
 * and comparing the parts with literal expectations. A URL is held as protocol, host, port, file
 * part, user and password, and the name, folder and kind of its path side are derived from the
 * file part; many checks look at both sides after a change. The anonymous-namespace helpers turn
 * String results into standard strings, and a small archive subclass with a hand-written record
 * stands in for older binary data. Tests on the FUrlTest fixture depend on the http and https
 * records being registered first, since their default ports show up in the expected texts. Later
 * tests reach the same object through its interfaces, the host class registry and the path
 * filters, where references must be released by hand.
 */
#include "base/files/furl.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/convert/uconverter.h"
#include "base/files/fnpath.h"
#include "base/files/furlhandler.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "files/fnpathtesting.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace NPathTesting;
using Veltraxon::String;

namespace
{

// Returns no handler for whichever URL it is given, so a protocol registered with it supplies a
// default port but cannot open anything.
FUrlHandler* declineAll(FUrl*)
{
    return nullptr;
}

// The network protocols register from the storage library, which this test
// program does not link: stand-in records with their default ports.
void ensureNetworkProtocols()
{
    // The lookup comes first because the set-up runs before each fixture test in the same process,
    // while the registry outlives a single test; without it the protocols would be registered
    // again and again.
    if (!FUrlHandler::findProtocol(String(u"http"))) FUrlHandler::registerProtocol("http", 80, &declineAll);
    if (!FUrlHandler::findProtocol(String(u"https")))
        FUrlHandler::registerProtocol("https", 443, &declineAll);
}

// Used for the failure messages, as a char16 pointer streamed into an assertion would not print as
// readable text.
std::string u8(const char16* source)
{
    String copy(source);
    // An empty text is answered before the conversion, so text8() is read only from a string that
    // has been converted.
    if (copy.isEmpty()) return std::string();
    copy.toMultiByte(65001);
    return copy.text8();
}

// Reads the URL back through getFullPath(), which is not limited to kMaxPathUnits the way the raw
// buffer form getPath() is.
std::u16string fullText(const FUrl& url)
{
    String out;
    url.getFullPath(out);
    return text(out);
}

// FUrl::escape() rewrites its argument in place, hence the local String that is changed and then
// returned.
std::u16string escaped(const char16* source)
{
    String value(source);
    FUrl::escape(value);
    return text(value);
}

std::u16string unescaped(const char16* source)
{
    String value(source);
    FUrl::unescape(value);
    return text(value);
}

// Reads with the archive version of a class record written by an earlier or
// the present release.
class VersionedArchive : public FNewArchive
{
public:
    // The version is handed in by the test because the streams built by writeRecord() hold bare
    // fields with no version stored in front of them.
    VersionedArchive(FStream* stream, bool writing, int32 version)
        : FNewArchive(stream, writing), fixed(version)
    {
    }
    // The override is what lets one byte sequence be read under two rules: with 1 the user and
    // password fields are taken, with 0 reading ends after the file part.
    int32 getVersion() override { return fixed; }

private:
    int32 fixed;
};

// Lays down the fields in the order the reader expects: protocol, host, 16-bit port, file part,
// user, password. Nothing in the stream marks the fields, so changing the order or the port's
// width here would make readBinary() misread everything after that point.
void writeRecord(FMemoryStream& stream, const char16* password)
{
    FString::writeString(stream, String(u"http"));
    FString::writeString(stream, String(u"h"));
    // 81 differs from http's default of 80, so a reader that fell back on the registry instead of
    // the stored value would be noticed.
    stream.writeInt16u(81);
    FString::writeString(stream, String(u"a/b"));
    FString::writeString(stream, String(u"user"));
    FString::writeString(stream, String(password));
}

} // namespace

class FUrlTest : public testing::Test
{
protected:
    void SetUp() override { ensureNetworkProtocols(); }
};

// Parsing and the URL text ------------------------------------------------------------

namespace
{

struct ParseCase
{
    const char16* text;
    const char16* protocol;
    const char16* host;
    uint16 port;
    const char16* file;
    const char16* name;
    const char16* folder;
    int16 kind;
    const char16* readBack;
};

} // namespace

TEST_F(FUrlTest, ParsesTextsIntoPartsAndPathParts)
{
    const ParseCase cases[] = {
        {u"http://192.168.0.1:8080/a/b", u"http", u"192.168.0.1", 8080, u"a/b", u"b",
         u"http://192.168.0.1:8080/a", FPath::kFile, u"http://192.168.0.1:8080/a/b"},
        {u"http://h:8080/a/b", u"http", u"h", 8080, u"a/b", u"b", u"http://h:8080/a", FPath::kFile,
         u"http://h:8080/a/b"},
        // Host only: the registry's default port, and a single slash.
        {u"http://h", u"http", u"h", 80, u"", u"", u"http://h:80", FPath::kFolder, u"http://h:80/"},
        {u"https://h/x", u"https", u"h", 443, u"x", u"x", u"https://h:443", FPath::kFile, u"https://h:443/x"},
        {u"http://h:8080/a/b/", u"http", u"h", 8080, u"a/b/", u"b", u"http://h:8080/a", FPath::kFolder,
         u"http://h:8080/a/b/"},
        {u"file:///abs/path", u"file", u"", 0, u"/abs/path", u"path", u"file:///abs", FPath::kFile,
         u"file:///abs/path"},
        {u"file:///abs/dir/", u"file", u"", 0, u"/abs/dir/", u"dir", u"file:///abs", FPath::kFolder,
         u"file:///abs/dir/"},
        // "file" URLs keep the rest whole: no host, port or user is taken out.
        {u"file:///a:1/u@v", u"file", u"", 0, u"/a:1/u@v", u"u@v", u"file:///a:1", FPath::kFile,
         u"file:///a:1/u@v"},
        {u"  http://h:1/x \t", u"http", u"h", 1, u"x", u"x", u"http://h:1", FPath::kFile, u"http://h:1/x"},
        // An unregistered protocol has no default port.
        {u"zz://h/x", u"zz", u"h", 0, u"x", u"x", u"zz://h", FPath::kFile, u"zz://h/x"},
        // The file part is stored as given, escapes and all.
        {u"http://h:2/a%20b/c", u"http", u"h", 2, u"a%20b/c", u"c", u"http://h:2/a%20b", FPath::kFile,
         u"http://h:2/a%20b/c"},
    };
    for (const ParseCase& c : cases)
    {
        FUrl url(c.text);
        EXPECT_EQ(text(url.getProtocol()), c.protocol) << u8(c.text);
        EXPECT_EQ(text(url.getHost()), c.host) << u8(c.text);
        EXPECT_EQ(url.getPort(), c.port) << u8(c.text);
        EXPECT_EQ(text(url.getFile()), c.file) << u8(c.text);
        EXPECT_EQ(nameOf(url), c.name) << u8(c.text);
        EXPECT_EQ(folderOf(url), c.folder) << u8(c.text);
        EXPECT_EQ(url.getKind(), c.kind) << u8(c.text);
        EXPECT_EQ(fullText(url), c.readBack) << u8(c.text);
        EXPECT_EQ(url.isRoot(), *c.file == 0) << u8(c.text);
        // The read-back text parses to the same URL.
        FUrl again(fullText(url).c_str());
        EXPECT_TRUE(again.isEqual(&url)) << u8(c.text);
    }
}

TEST_F(FUrlTest, PortTexts)
{
    // Once a ':' follows the host, the port comes from the text and the registry's 80 is not used,
    // even if no number can be read. Larger values keep their low 16 bits: 65536 becomes 0, and
    // 70000 becomes 70000 - 65536 = 4464.
    const struct
    {
        const char16* text;
        uint16 port;
    } cases[] = {
        {u"http://h:abc/x", 0},  // no integer in the text
        {u"http://h:/x", 0},     // nothing at all
        {u"http://h:x12/x", 12}, // the first position an integer can be read from
        {u"http://h:65535/x", 65535},
        {u"http://h:65536/x", 0},
        {u"http://h:70000/x", 70000 & 0xFFFF},
        // Too large for any integer: read as the largest one, whose low bits are all set.
        {u"http://h:99999999999999999999999/x", 65535},
    };
    for (const auto& c : cases)
    {
        FUrl url(c.text);
        EXPECT_EQ(url.getPort(), c.port) << u8(c.text);
        // Whatever stands between ':' and '/' is removed from the host even when it gives no port,
        // so "h:abc" still leaves "h".
        EXPECT_EQ(text(url.getHost()), u"h") << u8(c.text);
        EXPECT_EQ(text(url.getFile()), u"x") << u8(c.text);
    }
    // A port of 0 is left out of the text; no default replaces it.
    EXPECT_EQ(fullText(FUrl(u"http://h:0/x")), u"http://h/x");
}

TEST_F(FUrlTest, UserInformationIsParsedButNeverShown)
{
    // The text holds three colons behind the "://". The first one inside the user information
    // splits user from password, so the second stays in "pa:ss", and the port is looked for only
    // behind the '@'.
    FUrl url(u"http://user:pa:ss@h:8080/a");
    EXPECT_EQ(text(url.getUser()), u"user");
    EXPECT_EQ(text(url.getPassword()), u"pa:ss");
    EXPECT_EQ(text(url.getHost()), u"h");
    EXPECT_EQ(url.getPort(), 8080);
    EXPECT_EQ(fullText(url), u"http://h:8080/a");
    EXPECT_EQ(folderOf(url), u"http://h:8080");
    // getPath() is given no buffer size, so the caller must provide room for kMaxPathUnits units,
    // the closing zero included.
    char16 buffer[FUrl::kMaxPathUnits];
    ASSERT_EQ(url.getPath(buffer), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"http://h:8080/a");

    // User information without ':' changes neither part, and is not kept.
    url.setUrl(u"http://other@h:8080/b");
    EXPECT_EQ(text(url.getUser()), u"user");
    EXPECT_EQ(text(url.getPassword()), u"pa:ss");
    EXPECT_EQ(text(url.getHost()), u"h");
    EXPECT_EQ(fullText(url), u"http://h:8080/b");

    // An empty user information is still user information.
    url.setUrl(u"http://:@h:8080/c");
    EXPECT_EQ(text(url.getUser()), u"");
    EXPECT_EQ(text(url.getPassword()), u"");
}

TEST_F(FUrlTest, CredentialsStayUntilATextNamesNewOnes)
{
    // Parts the text does not name keep their values, the credentials too;
    // the HTTP handler sends only what its own prompt gave it.
    FUrl url(u"http://user:secret@h/a");
    url.setUrl(u"http://elsewhere/b");
    EXPECT_EQ(text(url.getUser()), u"user");
    EXPECT_EQ(text(url.getPassword()), u"secret");
    url.setUrl(u"http://u2:p2@third/c");
    EXPECT_EQ(text(url.getUser()), u"u2");
    EXPECT_EQ(text(url.getPassword()), u"p2");
}

TEST_F(FUrlTest, PartsTheTextDoesNotNameKeepTheirValues)
{
    // The calls below build on one another: each setUrl() starts from the parts the one before it
    // left behind, so reordering them changes the expected values.
    FUrl url(u"https://h/a/b");
    // No "://": the protocol stays; its default port is taken again.
    url.setUrl(u"g:1/c");
    EXPECT_EQ(text(url.getProtocol()), u"https");
    EXPECT_EQ(fullText(url), u"https://g:1/c");
    url.setUrl(u"g/d");
    // The previous text had set port 1. A text without a port does not keep that value; it takes
    // the default of the current protocol, here 443 for https.
    EXPECT_EQ(url.getPort(), 443);
    // No '/': the file part stays.
    url.setUrl(u"https://k");
    EXPECT_EQ(fullText(url), u"https://k:443/d");
    // An empty text keeps every part but the host.
    url.setUrl(u"");
    EXPECT_EQ(text(url.getHost()), u"");
    EXPECT_EQ(text(url.getFile()), u"d");
    // A null pointer is refused, unlike the empty text above, which is accepted and clears the
    // host.
    EXPECT_EQ(url.setUrl(nullptr), Veltraxon::kInvalidArgument);
}

TEST_F(FUrlTest, EmptyAndFileUrlsWithoutPath)
{
    // With an empty file part there is no name, and the kind is a folder, the same answer a URL
    // naming just a host gives.
    FUrl empty;
    EXPECT_TRUE(empty.isRoot());
    EXPECT_EQ(empty.getKind(), FPath::kFolder);
    EXPECT_EQ(nameOf(empty), u"");
    // With neither host nor port, the full text and the folder shrink to the protocol and its
    // "://".
    FUrl fileRoot(u"file://");
    EXPECT_TRUE(fileRoot.isFileUrl());
    EXPECT_EQ(fullText(fileRoot), u"file://");
    EXPECT_EQ(folderOf(fileRoot), u"file://");
    EXPECT_EQ(fileRoot.getKind(), FPath::kFolder);
    // A leaf without any '/' stays the name; the folder is the protocol alone.
    FUrl bare(u"file://name.txt");
    EXPECT_EQ(nameOf(bare), u"name.txt");
    EXPECT_EQ(folderOf(bare), u"file://");
}

// Constructors, copies and setters -------------------------------------------------------

TEST_F(FUrlTest, ConstructorsFromParts)
{
    // This form trims white space around host and file part, and since it takes no port it asks
    // the registry: "http" gives 80, which then appears in the full text.
    FUrl three("http", "  h  ", u" a/b \n");
    EXPECT_EQ(text(three.getHost()), u"h");
    EXPECT_EQ(text(three.getFile()), u"a/b");
    EXPECT_EQ(three.getPort(), 80);
    EXPECT_EQ(fullText(three), u"http://h:80/a/b");

    // With no record for the protocol the port stays 0, which is also the value that is left out
    // of the text.
    FUrl unknown("zz", "h", u"x");
    EXPECT_EQ(unknown.getPort(), 0);

    // The six parts as given: port 0 stays 0.
    FUrl six("http", " h ", 0, u"x/", "u", "p");
    EXPECT_EQ(six.getPort(), 0);
    EXPECT_EQ(text(six.getHost()), u"h");
    EXPECT_EQ(text(six.getUser()), u"u");
    EXPECT_EQ(text(six.getPassword()), u"p");
    EXPECT_EQ(six.getKind(), FPath::kFolder);
    EXPECT_EQ(fullText(six), u"http://h/x/");

    // set() replaces every part, user and password included.
    EXPECT_EQ(six.set("https", "k", 8443, u"y"), Veltraxon::kResultOk);
    EXPECT_EQ(fullText(six), u"https://k:8443/y");
    EXPECT_EQ(text(six.getUser()), u"");
    EXPECT_EQ(text(six.getPassword()), u"");
    // Null parts are accepted and count as empty, so only the separator "://" remains of the full
    // text.
    EXPECT_EQ(six.set(nullptr, nullptr, 0, nullptr), Veltraxon::kResultOk);
    EXPECT_EQ(fullText(six), u"://");
}

TEST_F(FUrlTest, SetFileEscapesOnlyWhenAsked)
{
    FUrl url(u"http://h/");
    // Escaping leaves '/' alone, so "a b/c" becomes "a%20b/c" and still splits into a folder and a
    // name. The folder is derived from the stored, escaped text.
    url.setFile(u"a b/c", true);
    EXPECT_EQ(text(url.getFile()), u"a%20b/c");
    EXPECT_EQ(folderOf(url), u"http://h:80/a%20b");
    // The same text without escaping replaces the file part again and the name is derived anew, so
    // no trace of the earlier "%20" remains.
    url.setFile(u"a b/c", false);
    EXPECT_EQ(text(url.getFile()), u"a b/c");
    EXPECT_EQ(nameOf(url), u"c");
}

TEST_F(FUrlTest, CopiesHaveTheSamePartsButNeverShareTheHandler)
{
    FUrl source(u"file:///tmp/x");
    source.setUser(u"u");
    source.setPassword(u"p");
    // The source has not looked for its handler yet, so the copy has none either; copying does not
    // start a search by itself.
    FUrl plain(source);
    EXPECT_TRUE(plain.isEqual(&source));
    EXPECT_EQ(plain.getHandler(), nullptr);

    // From here on the source owns a handler. A handler points back to its URL, so a shared one
    // would answer for the wrong object; the copy therefore gets its own, whose getUrl() is the
    // copy.
    ASSERT_TRUE(source.findHandler());
    FUrl copy(source);
    EXPECT_TRUE(copy.isEqual(&source));
    ASSERT_NE(copy.getHandler(), nullptr);
    EXPECT_NE(copy.getHandler(), source.getHandler());
    EXPECT_EQ(copy.getHandler()->getUrl(), &copy);

    // Assignment drops the target's handler and finds one only when the source
    // had one.
    FUrl target(u"file:///other");
    // The target needs a handler of its own first, or the null seen after assigning from plain
    // would prove nothing.
    ASSERT_TRUE(target.findHandler());
    target = plain;
    EXPECT_EQ(target.getHandler(), nullptr);
    EXPECT_TRUE(target.isEqual(&source));
    target = source;
    ASSERT_NE(target.getHandler(), nullptr);
    EXPECT_EQ(target.getHandler()->getUrl(), &target);

    // clone() hands over a reference the caller owns, so it ends with release() and not with
    // delete.
    CmObject* clone = source.clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->isA("FUrl"));
    EXPECT_TRUE(clone->isEqual(&source));
    clone->release();
}

TEST_F(FUrlTest, IsEqualComparesEveryPartExactly)
{
    FUrl base("http", "h", 80, u"a", "u", "p");
    // The first row equals base, and each later row changes a single part. Upper and lower case
    // are told apart even in protocol and host, "a" and "a/" are different URLs, and a null
    // password counts as empty, which is not "p".
    const struct
    {
        const char8* protocol;
        const char8* host;
        uint16 port;
        const char16* file;
        const char8* user;
        const char8* password;
        bool equal;
    } cases[] = {
        {"http", "h", 80, u"a", "u", "p", true},      {"HTTP", "h", 80, u"a", "u", "p", false},
        {"http", "H", 80, u"a", "u", "p", false},     {"http", "h", 81, u"a", "u", "p", false},
        {"http", "h", 80, u"A", "u", "p", false},     {"http", "h", 80, u"a", "U", "p", false},
        {"http", "h", 80, u"a", "u", "P", false},     {"http", "h", 80, u"a/", "u", "p", false},
        {"http", "h", 80, u"a", "u", nullptr, false},
    };
    for (const auto& c : cases)
    {
        FUrl other(c.protocol, c.host, c.port, c.file, c.user, c.password);
        EXPECT_EQ(base.isEqual(&other), c.equal) << c.protocol << " " << c.host << " " << c.port;
        // Comparing the other way round checks that the answer does not depend on which URL is
        // asked.
        EXPECT_EQ(other.isEqual(&base), c.equal);
    }
    // A plain path with the same texts is no URL.
    FPath path(base.getName().text16(), base.getFolderPath().text16(), base.getKind());
    EXPECT_FALSE(base.isEqual(&path));
    EXPECT_FALSE(base.isEqual(nullptr));
}

// Path operations --------------------------------------------------------------------------

TEST_F(FUrlTest, AscendCutsTheFilePart)
{
    // The result is what remains after dropping one trailing slash and cutting behind the last
    // slash left: "a/b/" becomes "a/b" and then "a/", while "a//" becomes "a/". With no slash
    // left, as for "a", the file part ends up empty. An empty file part has nothing to cut and
    // gives false, yet the kind is still a folder.
    const struct
    {
        const char16* url;
        bool result;
        const char16* file;
    } cases[] = {
        {u"http://h/a/b/", true, u"a/"}, {u"http://h/a/b", true, u"a/"},
        {u"http://h/a", true, u""},      {u"http://h/a/", true, u""},
        {u"http://h", false, u""},       {u"file:///abs/path", true, u"/abs/"},
        {u"file:///abs/", true, u"/"},   {u"file:///", true, u""},
        {u"http://h/a//", true, u"a/"},
    };
    for (const auto& c : cases)
    {
        FUrl url(c.url);
        EXPECT_EQ(url.ascend(), c.result) << u8(c.url);
        EXPECT_EQ(text(url.getFile()), c.file) << u8(c.url);
        EXPECT_EQ(url.getKind(), FPath::kFolder) << u8(c.url);
    }
    // The path side must follow the cut: "a/b/c" becomes "a/b/", whose name is "b" and whose
    // folder ends in "a".
    FUrl url(u"http://h/a/b/c");
    ASSERT_TRUE(url.ascend());
    EXPECT_EQ(nameOf(url), u"b");
    EXPECT_EQ(folderOf(url), u"http://h:80/a");
}

TEST_F(FUrlTest, DescendAppendsAnEscapedName)
{
    // A slash is put in only where one is needed: "a" gets one before "b%20c", "a/" does not, and
    // an empty file part gets none in front. The folder kind adds a slash at the end, so "d"
    // becomes "d/".
    const struct
    {
        const char16* url;
        const char16* name;
        int16 kind;
        const char16* file;
    } cases[] = {
        {u"http://h/a", u"b c", FPath::kFile, u"a/b%20c"},
        {u"http://h/a/", u"x", FPath::kFile, u"a/x"},
        {u"http://h", u"d", FPath::kFolder, u"d/"},
        {u"file:///abs", u"n%", FPath::kFile, u"/abs/n%25"},
    };
    for (const auto& c : cases)
    {
        FUrl url(c.url);
        url.descend(c.name, c.kind);
        EXPECT_EQ(text(url.getFile()), c.file) << u8(c.url);
        EXPECT_EQ(url.getKind(), c.kind) << u8(c.url);
    }
    // Down and up again returns to the same URL.
    FUrl url(u"http://h:8080/a/");
    // The starting file part must end in a slash for the round trip to be exact: "a/" goes to
    // "a/b/" and back to "a/". Starting from "a", the way back would also end at "a/", which
    // isEqual() tells apart from "a".
    const FUrl before(url);
    url.descend(u"b", FPath::kFolder);
    EXPECT_EQ(nameOf(url), u"b");
    ASSERT_TRUE(url.ascend());
    EXPECT_TRUE(url.isEqual(&before));
}

TEST_F(FUrlTest, SetNameEscapesTheNameAndLeavesTheFilePart)
{
    FUrl url(u"http://h/a/b");
    // Name and file part are separate values here: afterwards the name reads "x%20y" while the
    // file part still ends in "b". To change what the URL points to, setFile() is the call that
    // updates both.
    url.setName(u"x y");
    EXPECT_EQ(nameOf(url), u"x%20y");
    EXPECT_EQ(text(url.getFile()), u"a/b");
}

// Escapes ----------------------------------------------------------------------------------

TEST(FUrlEscapes, EscapeKeepsTheSafeCharactersAndWritesLowerCaseHex)
{
    // Characters outside ASCII are escaped byte by byte in UTF-8, so U+00FC gives two escapes and
    // U+20AC gives three. '%' itself must be escaped, or a literal "%20" in a name would turn into
    // a space when read back.
    const struct
    {
        const char16* text;
        const char16* escaped;
    } cases[] = {
        {u" ", u"%20"},
        {u"%", u"%25"},
        {u"\t", u"%09"},
        {u"AZaz09-./&+=?_~", u"AZaz09-./&+=?_~"},
        {u"a:b#c@d", u"a%3ab%23c%40d"},
        {u"\u00fc", u"%c3%bc"},
        {u"\u20ac", u"%e2%82%ac"},
        {u"\x7f", u"%7f"},
        {u"", u""},
    };
    // Every row is run in both directions, so a new row must be a pair that unescapes to exactly
    // the text it came from.
    for (const auto& c : cases)
    {
        EXPECT_EQ(escaped(c.text), c.escaped) << u8(c.text);
        EXPECT_EQ(unescaped(c.escaped), c.text) << u8(c.escaped);
    }
}

TEST(FUrlEscapes, UnescapeReadsBothCasesAndIsBounded)
{
    // Two digits make one byte, high digit first: "%4" with its missing digit is 0x40, an '@'. In
    // "%2541" the "%25" gives '%', and since that character is not looked at again the result is
    // "%41" and not "A". "%zz" would be a zero byte, as both digits count as 0, so it stays in the
    // text.
    const struct
    {
        const char16* text;
        const char16* unescaped;
    } cases[] = {
        {u"%2F%2f", u"//"},     {u"%C3%BC%c3%bc", u"\u00fc\u00fc"},
        {u"a%2", u"a "},    // a missing digit counts as 0
        {u"a%4", u"a@"},    // likewise
        {u"%2g", u" "},     // a character that is no hex digit counts as 0
        {u"%2541", u"%41"}, // the search goes on after the byte written
        {u"abc%", u"abc%"}, // no zero byte is ever made: the escape stays
        {u"a%00b", u"a%00b"},   {u"a%zzb", u"a%zzb"},
        {u"%ff%fe", u"%ff%fe"}, // bytes that are no UTF-8 leave the text as it was
    };
    for (const auto& c : cases)
        EXPECT_EQ(unescaped(c.text), c.unescaped) << u8(c.text);
}

// Binary and attribute forms -----------------------------------------------------------

TEST_F(FUrlTest, TheArchiveRoundTripNeverWritesThePassword)
{
    FUrl url("http", "h", 8080, u"a/b", "user", "secret");
    FMemoryStream stream;
    {
        // The inner scope ends the writing archive before the bytes are examined and a second
        // archive is opened on the same stream.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&url));
        EXPECT_EQ(archive.getError(), 0);
    }
    const std::string bytes(static_cast<const char*>(stream.getData()),
                            static_cast<size_t>(stream.getSize()));
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    // Finding "user" gives the check above its weight: it shows that strings lie in the stream as
    // plain 8-bit text, so "secret" would have been found had it been written.
    EXPECT_NE(bytes.find("user"), std::string::npos);

    // Writing leaves the position at the end, so the stream goes back to its start before reading.
    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    CmObject* loaded = archive.readObject("FUrl");
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->isA("FUrl"));
    auto* copy = static_cast<FUrl*>(loaded);
    EXPECT_EQ(fullText(*copy), u"http://h:8080/a/b");
    EXPECT_EQ(text(copy->getUser()), u"user");
    EXPECT_EQ(text(copy->getPassword()), u"");
    // The name is not among the parts given to the constructor; it has to be derived again from
    // the file part once that is loaded.
    EXPECT_EQ(nameOf(*copy), u"b");
    loaded->release();
}

TEST_F(FUrlTest, BinaryRecordsOfEarlierFilesAreStillRead)
{
    {
        // A password written by an earlier release is taken.
        FMemoryStream stream;
        writeRecord(stream, u"old");
        stream.seek(0, 0);
        // Version 1 stands for records that go on with user and password after the file part.
        VersionedArchive archive(&stream, false, 1);
        FUrl url;
        ASSERT_TRUE(url.readBinary(archive));
        EXPECT_EQ(fullText(url), u"http://h:81/a/b");
        EXPECT_EQ(text(url.getUser()), u"user");
        EXPECT_EQ(text(url.getPassword()), u"old");
        EXPECT_EQ(nameOf(url), u"b");
    }
    {
        // Version 0 records end after the file part.
        FMemoryStream stream;
        writeRecord(stream, u"old");
        stream.seek(0, 0);
        VersionedArchive archive(&stream, false, 0);
        // The URL starts with a user of its own, so that "keep" surviving shows the stored "user"
        // field was left unread. Its file part, in contrast, is replaced by the record's "a/b".
        FUrl url(u"http://keep:me@x/");
        ASSERT_TRUE(url.readBinary(archive));
        EXPECT_EQ(text(url.getUser()), u"keep");
        EXPECT_EQ(text(url.getFile()), u"a/b");
    }
    {
        // The present form writes an empty password field.
        FMemoryStream stream;
        {
            // Writing under version 1 lets the stream be taken apart field by field below, without
            // going through readBinary() of FUrl.
            VersionedArchive archive(&stream, true, 1);
            FUrl url("http", "h", 81, u"a/b", "user", "secret");
            ASSERT_TRUE(url.writeBinary(archive));
        }
        stream.seek(0, 0);
        String field;
        FString part;
        // Skips protocol and host. The reads must follow the order in writeRecord(), with the port
        // between host and file part.
        for (int i = 0; i < 2; i++)
            ASSERT_TRUE(part.readBinary(stream));
        uint16 port = 0;
        ASSERT_TRUE(stream.readInt16u(port));
        EXPECT_EQ(port, 81);
        ASSERT_TRUE(part.readBinary(stream));
        ASSERT_TRUE(part.readBinary(stream));
        EXPECT_EQ(text(part), u"user");
        // The field must be there even though it is empty, since a version 1 reader expects a
        // string after the user.
        ASSERT_TRUE(part.readBinary(stream));
        EXPECT_EQ(text(part), u"");
    }
}

TEST_F(FUrlTest, TruncatedBinaryRecordFails)
{
    FMemoryStream full;
    writeRecord(full, u"p");
    // Points into the buffer of the full stream, which therefore has to stay alive and unchanged
    // while the loop copies prefixes of it.
    const auto* bytes = static_cast<const uint8*>(full.getData());
    // The lengths stop the record at different places: before the first field, inside the first
    // string, as three bytes cannot hold "http", and one byte short of the end, within the
    // password. The casts give the list a single element type, which the loop needs to deduce it.
    for (int64 cut : {int64(0), int64(3), full.getSize() - 1})
    {
        FMemoryStream stream;
        stream.writeRaw(bytes, cut);
        stream.seek(0, 0);
        VersionedArchive archive(&stream, false, 1);
        FUrl url;
        EXPECT_FALSE(url.readBinary(archive)) << cut;
    }
}

TEST_F(FUrlTest, AttributesLeaveThePasswordOut)
{
    FUrl url("http", "h", 8080, u"a", "user", "secret");
    FAttributes attributes;
    ASSERT_TRUE(url.storeAttributes(attributes));
    String value;
    EXPECT_TRUE(attributes.getString("Protocol", value));
    EXPECT_EQ(text(value), u"http");
    EXPECT_TRUE(attributes.getString("User", value));
    // No entry is made at all, unlike the binary form, which has fixed fields and writes an empty
    // one.
    EXPECT_FALSE(attributes.getString("Password", value));
    int32 port = 0;
    EXPECT_TRUE(attributes.getInt("Port", port));
    EXPECT_EQ(port, 8080);

    FUrl restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(fullText(restored), u"http://h:8080/a");
    EXPECT_EQ(text(restored.getUser()), u"user");
    EXPECT_EQ(text(restored.getPassword()), u"");
    EXPECT_EQ(nameOf(restored), u"a");

    // Empty parts are left out; a missing "Port" keeps the port.
    FUrl bare("zz", "h", 9, u"", nullptr, nullptr);
    FAttributes bareAttributes;
    ASSERT_TRUE(bare.storeAttributes(bareAttributes));
    EXPECT_FALSE(bareAttributes.getString("File", value));
    EXPECT_FALSE(bareAttributes.getString("User", value));

    FAttributes earlier;
    // Holds no "Port" and no "File", and the two are treated differently: the missing port leaves
    // 77 in place, without falling back on http's 80, while the missing file part is emptied and
    // "f" is gone. A stored password is still accepted.
    earlier.setString("Protocol", "http");
    earlier.setString("Host", "k");
    earlier.setString("Password", "old");
    FUrl target(u"https://x:77/f");
    ASSERT_TRUE(target.restoreAttributes(earlier));
    EXPECT_EQ(target.getPort(), 77);
    EXPECT_EQ(text(target.getPassword()), u"old");
    EXPECT_EQ(text(target.getFile()), u"");
    EXPECT_EQ(fullText(target), u"http://k:77/");
}

// Interfaces ---------------------------------------------------------------------------------

TEST_F(FUrlTest, GetPathWritesAtMost1023UnitsAndAZero)
{
    FUrl url(u"http://h:1/");
    // 3000 units are longer than the limit and also than the buffer below, so the text has to be
    // cut.
    url.setFile(std::u16string(3000, u'x').c_str(), false);
    // The buffer is larger than getPath() may use and filled with '#', so a write beyond the limit
    // lands in memory the test owns and can be seen.
    std::vector<char16> buffer(2048, u'#');
    // Checks the zero in the last permitted unit, the full length before it, an intact start and
    // an untouched '#' right behind.
    auto check = [&buffer](const char* where)
    {
        EXPECT_EQ(buffer[FUrl::kMaxPathUnits - 1], 0) << where;
        EXPECT_EQ(std::u16string(buffer.data()).size(), size_t(FUrl::kMaxPathUnits - 1)) << where;
        EXPECT_EQ(std::u16string(buffer.data()).substr(0, 11), u"http://h:1/") << where;
        EXPECT_EQ(buffer[FUrl::kMaxPathUnits], u'#') << where;
        // Fills the buffer anew for the next call; otherwise the text left by the previous one
        // could satisfy the checks.
        std::fill(buffer.begin(), buffer.end(), u'#');
    };
    ASSERT_EQ(url.getPath(buffer.data()), Veltraxon::kResultOk);
    check("FUrl");

    // The same limit is checked through each interface, as a caller there has no way to pass a
    // size either. The references obtained by queryInterface() are released one by one.
    Veltraxon::IUrl* face = nullptr;
    ASSERT_EQ(url.queryInterface(Veltraxon::IUrl::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kResultOk);
    ASSERT_EQ(face->getPath(buffer.data()), Veltraxon::kResultOk);
    check("IUrl");
    face->release();

    Veltraxon::IPath2* path = nullptr;
    ASSERT_EQ(url.queryInterface(Veltraxon::IPath2::iid, reinterpret_cast<void**>(&path)),
              Veltraxon::kResultOk);
    ASSERT_EQ(path->getPath(buffer.data()), Veltraxon::kResultOk);
    check("IPath2");
    // A clone made through the face keeps the bound.
    Veltraxon::IPath2* cloned = nullptr;
    ASSERT_EQ(path->clone(&cloned), Veltraxon::kResultOk);
    ASSERT_NE(cloned, nullptr);
    ASSERT_EQ(cloned->getPath(buffer.data()), Veltraxon::kResultOk);
    check("clone");
    // The clone is an object of its own with its own reference, so releasing path does not cover
    // it.
    cloned->release();
    path->release();
    EXPECT_EQ(url.getPath(nullptr), Veltraxon::kInvalidArgument);
}

TEST_F(FUrlTest, InterfacesAnswerWithReferences)
{
    // Created with new because the test follows the reference count from 1 up to 3 and back, and
    // the final release() gives up the last reference.
    auto* url = new FUrl(u"http://h/a/b");
    void* obj = nullptr;
    ASSERT_EQ(url->queryInterface(Veltraxon::IUrl::iid, &obj), Veltraxon::kResultOk);
    // queryInterface() delivers a void pointer for the interface that was asked for, so the cast
    // has to name exactly that type.
    auto* face = static_cast<Veltraxon::IUrl*>(obj);
    EXPECT_EQ(url->getRefCount(), 2);
    // The IPath face forwards to the URL's own rules.
    ASSERT_EQ(face->queryInterface(Veltraxon::IPath::iid, &obj), Veltraxon::kResultOk);
    auto* path = static_cast<Veltraxon::IPath*>(obj);
    EXPECT_EQ(url->getRefCount(), 3);
    char16 buffer[FUrl::kMaxPathUnits];
    ASSERT_EQ(path->getName(buffer), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"b");
    ASSERT_EQ(path->ascend(), Veltraxon::kResultOk);
    EXPECT_EQ(text(url->getFile()), u"a/");
    // Both interfaces work on one URL: a text set through face is seen through path at once, with
    // 443 filled in for the missing port.
    ASSERT_EQ(face->setUrl(u"https://k/z"), Veltraxon::kResultOk);
    ASSERT_EQ(path->getPath(buffer), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"https://k:443/z");
    ASSERT_EQ(face->set("http", "m", 5, u"q"), Veltraxon::kResultOk);
    EXPECT_EQ(fullText(*url), u"http://m:5/q");
    // Gives back the object behind the interface without adding a reference. The two releases
    // below bring the count from 3 to 1, which would not come out otherwise.
    EXPECT_EQ(CmObject::castFromUnknown(face, "FUrl"), url);
    path->release();
    face->release();
    EXPECT_EQ(url->getRefCount(), 1);
    EXPECT_EQ(url->queryInterface(Veltraxon::IUrl::iid, nullptr), Veltraxon::kInvalidArgument);
    url->release();
}

TEST_F(FUrlTest, HostClassesMakeNewEmptyUrls)
{
    // The registrars run before the first getInstance(), which can then create a URL for the IUrl
    // id.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IUrl::iid);
    ASSERT_NE(made, nullptr);
    // getInstance() returns the general base type; the downcast holds because the IUrl id was
    // requested.
    auto* face = static_cast<Veltraxon::IUrl*>(made);
    // object is borrowed from face and not released on its own; the release at the end goes
    // through face.
    CmObject* object = CmObject::castFromUnknown(face, "FUrl");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(static_cast<FUrl*>(object)->isRoot());
    ASSERT_EQ(face->setUrl(u"http://h:8/x"), Veltraxon::kResultOk);
    char16 buffer[FUrl::kMaxPathUnits];
    ASSERT_EQ(face->getPath(buffer), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"http://h:8/x");
    Veltraxon::FUnknown* second = FHostClasses::getInstance(Veltraxon::IUrl::iid);
    EXPECT_NE(second, made);
    second->release();
    face->release();
}

TEST_F(FUrlTest, OpenStreamWithoutOutOrHandler)
{
    FUrl url(u"file:///x");
    EXPECT_EQ(url.openStream(nullptr), Veltraxon::kInvalidArgument);
    FUrl unknown(u"nothere://h/x");
    // Starts as a non-null pointer, which is not used as a stream, so that the null afterwards
    // shows openStream() cleared it on failure.
    Veltraxon::IBStream* stream = reinterpret_cast<Veltraxon::IBStream*>(&unknown);
    EXPECT_EQ(unknown.openStream(&stream), Veltraxon::kResultFalse);
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(unknown.findHandler());
    // The registry compares protocols exactly.
    FUrl upper(u"FILE:///x");
    // "FILE" does not match the registered "file", so there is neither a handler nor a default
    // port to be had.
    EXPECT_FALSE(upper.findHandler());
    EXPECT_FALSE(upper.setDefaultPort());
}

// Path filters -----------------------------------------------------------------------------------

TEST(FUrlFilters, NativePathsAndFileUrlsConvertBothWays)
{
    PathToUrlFilter toUrl;
    UrlToPathFilter toPath;
    EXPECT_EQ(text(String(toUrl.getSourceClass())), u"FNPath");
    EXPECT_EQ(text(String(toUrl.getTargetClass())), u"FUrl");
    EXPECT_EQ(text(String(toPath.getSourceClass())), u"FUrl");
    EXPECT_EQ(text(String(toPath.getTargetClass())), u"FNPath");

    // The space and the '%' are there to reveal escaping: an escaped file part would read
    // "/a%20b/c%25.wav".
    FNPath native(u"/a b/c%.wav", FPath::kFile);
    ASSERT_TRUE(toUrl.canConvert(&native));
    CmObject* made = toUrl.convert(&native);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("FUrl"));
    auto* url = static_cast<FUrl*>(made);
    EXPECT_EQ(text(url->getProtocol()), u"file");
    EXPECT_EQ(text(url->getHost()), u"");
    EXPECT_EQ(url->getPort(), 0);
    // Not escaped.
    EXPECT_EQ(text(url->getFile()), u"/a b/c%.wav");
    EXPECT_EQ(nameOf(*url), u"c%.wav");
    EXPECT_EQ(fullText(*url), u"file:///a b/c%.wav");
    made->release();

    // Only exact native paths, and only "file" URLs.
    FPath plain(u"/a/b", FPath::kFile);
    FUrl file(u"file:///a%20b/c%25.wav");
    FUrl web(u"http://h/a");
    // A base class path is refused although its text would do, and a URL is refused too, so
    // canConvert() goes by class and not by content.
    EXPECT_FALSE(toUrl.canConvert(&plain));
    EXPECT_FALSE(toUrl.canConvert(&file));
    // convert() applies the same test itself and answers null, so it can be called without asking
    // canConvert() first.
    EXPECT_EQ(toUrl.convert(&file), nullptr);
    EXPECT_FALSE(toPath.canConvert(&web));
    EXPECT_EQ(toPath.convert(&web), nullptr);
    EXPECT_FALSE(toPath.canConvert(&native));
    EXPECT_FALSE(toPath.canConvert(nullptr));

    ASSERT_TRUE(toPath.canConvert(&file));
    made = toPath.convert(&file);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isTypeOf("FNPath"));
    // This direction does unescape: "/a%20b/c%25.wav" turns into "/a b/c%.wav", whereas the other
    // one copies the path text unchanged.
    EXPECT_EQ(fullOf(*static_cast<FPath*>(made)), u"/a b/c%.wav");
    EXPECT_TRUE(static_cast<FPath*>(made)->isFile());
    made->release();
}

// The start-up records run once per process: this runs them in a child.
TEST(FUrlFilters, StartUpRegistersBothFiltersWithTheConverter)
{
    // The child reports through its exit code alone, so the checks are joined into ok and any
    // failure ends in 1. Each chain tests the pointer before it is cast and used, and the releases
    // are guarded for the same reason. The explicit exit is required, as a statement that simply
    // returned would count as a failure.
    EXPECT_EXIT(
        {
            FInitializer::runAll();
            FNPath native(u"/x y/z", FPath::kFile);
            CmObject* url = UConverter::instance()->convert(&native, "FUrl");
            bool ok = url && url->isA("FUrl") && static_cast<FUrl*>(url)->getFile() == u"/x y/z";
            FUrl file(u"file:///x%20y/z");
            CmObject* path = UConverter::instance()->convert(&file, "FNPath");
            String full;
            ok = ok && path && path->isTypeOf("FNPath") && static_cast<FPath*>(path)->getFullPath(full) &&
                 full == u"/x y/z";
            if (url) url->release();
            if (path) path->release();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
