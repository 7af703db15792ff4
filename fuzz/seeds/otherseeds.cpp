// Seeds of the XML, compression, image, text and network harnesses.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/object/fuid.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/vstring.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "platform/clock/dateformat.h"
#include "platform/imageio/image.h"
#include "platform/imageio/imageio.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/archives/fresourcearchive.h"
#include "storage/compression/pzlibengine.h"
#include "storage/net/nmessenger.h"
#include "storage/streams/fcompressionstream.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Seeds::Bytes;
using Seeds::Seed;

// Returns the XML that FXmlArchive writes for a small attribute list: an integer, a text and a
// nested list holding a float. The XML, expat, zlib, resource file and packed project seeds all
// build on this text, so a change here changes every one of them.
std::string xmlDocument()
{
    auto* list = new FAttributes;
    list->setInt("count", 3);
    // The text holds <, & and double quotes, which XML reserves, so the writer has to escape them
    // and a parser has to turn them back.
    list->setString("text", "a < b & \"c\"");
    auto* sub = new FAttributes;
    sub->setFloat("f", 1.5);
    // sub is handed to list here; this function releases list alone.
    list->setObject("sub", sub, 1);
    FMemoryStream stream;
    {
        // The archive's scope ends before the stream is read, so anything its destructor still
        // writes is part of the returned bytes.
        FXmlArchive archive(&stream, true);
        archive.writeDocument("Doc", *list);
    }
    list->releaseRef();
    const Bytes bytes = Seeds::contentOf(stream);
    return std::string(bytes.begin(), bytes.end());
}

// The first text packs many constructs into one element: both quote styles, an empty element, an
// entity, the references &#65; (A) and &#x42; (B), a comment and a CDATA section. The second
// declares ISO-8859-1 and holds the single bytes E4 F6 FC, which are not valid UTF-8, followed by
// text after the root element, which well-formed XML does not allow.
const char* const kHandXml[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\" y='2'><b/>text &amp; &#65;&#x42;<!-- c --><![CDATA[raw]]></a>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe4\xf6\xfc</r>trailing",
};

// Converts a copy, because toMultiByte changes the string it is called on and the argument is
// const. 65001 is the code page number of UTF-8. A null text8() becomes an empty string, since a
// std::string must not be built from a null pointer.
std::string utf8Of(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

} // namespace

QUIVRA_SEEDS(xmlparser)
{
    std::vector<Seed> seeds{{"archive", Seeds::bytesOf(xmlDocument())}};
    for (size_t i = 0; i < std::size(kHandXml); ++i)
        seeds.push_back({"hand" + std::to_string(i), Seeds::bytesOf(kHandXml[i])});
    return seeds;
}

// The first byte's low three bits are where parsing starts.
QUIVRA_SEEDS(expatparser)
{
    // The zero byte is built with std::string(1, '\0') because a "\0" literal would count as an
    // empty C string and add nothing. In the second seed the low three bits are 3 and two filler
    // characters follow, so the document begins at byte index 3 of the seed; "after" leaves text
    // behind the root element.
    std::vector<Seed> seeds{{"archive", Seeds::bytesOf(std::string(1, '\0') + xmlDocument())},
                            {"inside", Seeds::bytesOf("\x03xx" + xmlDocument() + "after")}};
    for (size_t i = 0; i < std::size(kHandXml); ++i)
        seeds.push_back({"hand" + std::to_string(i), Seeds::bytesOf(std::string(1, '\0') + kHandXml[i])});
    return seeds;
}

QUIVRA_SEEDS(zlib)
{
    std::vector<Seed> seeds;
    // A short document, 3004 bytes that are nearly one long run, and nothing at all. Each is
    // packed at two levels, giving z0 to z5: even numbers are level 0, odd ones level 1, and z4
    // and z5 come from the empty text.
    const std::string texts[] = {xmlDocument(), std::string(3000, 'a') + "tail", ""};
    int index = 0;
    for (const std::string& text : texts)
        for (float level : {0.0f, 1.0f})
        {
            FMemoryStream source;
            // The empty text skips the write but still goes through compressStream, so its seed is
            // whatever the compressor makes of a source without bytes.
            if (!text.empty()) source.writeRaw(text.data(), static_cast<int64>(text.size()));
            // Writing leaves the position at the end; without the rewind the compressor would
            // start reading there and find nothing.
            source.rewind();
            FMemoryStream destination;
            FCompressionStream::compressStream(source, destination, nullptr, level, nullptr);
            seeds.push_back({"z" + std::to_string(index++), Seeds::contentOf(destination)});
        }
    return seeds;
}

QUIVRA_SEEDS(images)
{
    std::vector<Seed> seeds;
    Platform::Image image;
    image.allocate(5, 3);
    // Fills 60 bytes, four for each of the 15 pixels. The cast keeps the low eight bits: i = 15
    // gives 255, i = 16 gives 272, stored as 16.
    for (int i = 0; i < 5 * 3 * 4; ++i)
        image.getData()[i] = static_cast<uint8_t>(i * 17);
    struct Sink : Platform::ImageByteSink
    {
        // Collects the encoded bytes in the order they arrive. Returning the full count reports
        // each write as complete.
        int64_t putBytes(const void* buffer, int64_t count) override
        {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
            return count;
        }
        Bytes bytes;
    };
    for (const char* format : {"png", "jpeg"})
    {
        Sink sink;
        // A format the platform cannot write gets no seed, so the number of seeds can differ
        // between platforms.
        if (Platform::writeImage(image, format, sink)) seeds.push_back({format, sink.bytes});
    }
    return seeds;
}

QUIVRA_SEEDS(url)
{
    std::vector<Seed> seeds;
    // Stores the URL's full path as 16-bit text, low byte first and without a terminator: 'a'
    // (0x0061) becomes 61 00. The URL is taken by non-const reference, so callers need a named
    // object; a temporary would not bind.
    auto add = [&seeds](const char* name, FUrl& url)
    {
        Veltraxon::String text;
        url.getFullPath(text);
        const char16* wide = text.text16();
        Bytes bytes;
        // The test of the pointer comes first, so a null text gives an empty seed instead of a
        // read through null.
        for (; wide && *wide; ++wide)
        {
            bytes.push_back(static_cast<uint8_t>(*wide & 0xFF));
            bytes.push_back(static_cast<uint8_t>(*wide >> 8));
        }
        seeds.push_back({name, bytes});
    };
    // The path has a blank and a percent sign, both of which have to be treated specially in a
    // URL, and the port differs from HTTP's usual 80.
    FUrl plain("http", "example.org", 8080, u"/a b/c%.txt", "user", "secret");
    add("http", plain);
    FUrl file("file", "", u"/tmp/x y.wav");
    add("file", file);
    FUrl message("msg", "10.0.0.1", 4567, u"/receiver");
    add("message", message);
    return seeds;
}

QUIVRA_SEEDS(numbers)
{
    std::vector<Seed> seeds;
    // The texts sit at the edges of number parsing: the smallest signed and the largest unsigned
    // 64-bit integer, a hex prefix, leading blanks with trailing letters, a tiny and an ordinary
    // fraction, 1e400, which is beyond the range of a double, and hex digits without a prefix.
    const char* const texts[] = {"-9223372036854775808", "18446744073709551615", "0x7F", "  12abc",
                                 "-1.5e-300", "3.14159", "1e400", "ff"};
    int index = 0;
    for (const char* text : texts)
        seeds.push_back({"n" + std::to_string(index++), Seeds::bytesOf(text)});
    Veltraxon::String printed;
    // By the usual printf rules this gives "-42 0.10000000000000001": 17 significant digits are
    // enough to read any double back exactly. The cast makes the argument match %lld.
    printed.printf("%lld %.17g", static_cast<long long>(-42), 0.1);
    seeds.push_back({"printed", Seeds::bytesOf(printed.text8() ? printed.text8() : "")});
    return seeds;
}

// The first byte picks the civil styles; the rest is 16-bit text.
QUIVRA_SEEDS(dates)
{
    std::vector<Seed> seeds;
    // Writes the style byte, then each character low byte first, the same layout as the text of
    // the url seeds.
    auto wideSeed = [&seeds](const std::string& name, uint8_t styles, const std::u16string& text)
    {
        Bytes bytes{styles};
        for (char16_t c : text)
        {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        seeds.push_back({name, bytes});
    };
    // A leap day one minute before midnight, so both the day and the hour are at the end of their
    // range.
    Platform::CivilTime civil;
    civil.year = 2024;
    civil.month = 2;
    civil.day = 29;
    civil.hour = 23;
    civil.minute = 59;
    using Platform::DateStyle;
    const DateStyle styles[] = {DateStyle::None, DateStyle::Short, DateStyle::Medium, DateStyle::Long,
                                DateStyle::Full};
    // Combines five date styles with the first three as time styles. Both go into one byte as date
    // + 5 * time: date 3 and time 2 give 13, from which 13 % 5 = 3 and 13 / 5 = 2 come back. The
    // highest value is 14. Reordering the styles array changes what the byte stands for. A
    // combination that formatCivilTime refuses gets no seed.
    for (int date = 0; date < 5; ++date)
        for (int time : {0, 1, 2})
        {
            std::u16string text;
            if (Platform::formatCivilTime(civil, styles[date], styles[time], text))
                wideSeed("civil" + std::to_string(date) + std::to_string(time), static_cast<uint8_t>(date + 5 * time),
                         text);
        }
    return seeds;
}

QUIVRA_SEEDS(identifiers)
{
    std::vector<Seed> seeds;
    Veltraxon::FUID id;
    // A newly generated identifier makes the bytes of this seed differ from run to run.
    id.generate();
    char text[64] = {};
    id.toString(text);
    seeds.push_back({"uid", Seeds::bytesOf(text)});
    seeds.push_back({"address", Seeds::bytesOf("192.168.100.254")});
    return seeds;
}

// No writer makes expressions: these are what the query editors type.
QUIVRA_SEEDS(expressions)
{
    return {{"arithmetic", Seeds::bytesOf("(price * 2) > 10")},
            {"texts", Seeds::bytesOf("\"a b\" . name == \"x\" || 3 != 4")},
            {"match", Seeds::bytesOf("name =~ \"*.wav\" && (1 + 2 - 3 / 4)")}};
}

// What a sender writes on the connection: receiver name, 0, the message.
QUIVRA_SEEDS(lanmessage)
{
    std::vector<Seed> seeds;
    // Writes the same message twice, once in each byte order, so that the seeds differ in the
    // order of their bytes and not in content.
    for (int order : {1, 0})
    {
        FMessage message("hallo");
        message.setInt("time", 123456789);
        message.setString16("host", u"studio");
        auto* nested = new FMessage("inner");
        nested->setFloat("f", 2.5);
        message.setObject("nested", nested, 1);
        FMemoryStream stream;
        // The byte order has to be set before the first write, since it applies to what is written
        // afterwards.
        stream.setByteOrder(order);
        {
            FSimpleArchive archive(&stream, true);
            FString name("Receiver");
            name.writeBinary(archive);
            // The zero goes straight to the stream between two writes through the archive. The
            // layout therefore depends on the order of these calls and on the archive not holding
            // back bytes of the name.
            stream.writeInt32(0);
            message.writeBinary(archive);
        }
        seeds.push_back({order ? "big" : "little", Seeds::contentOf(stream)});
    }
    return seeds;
}

// The first byte picks the sender; then the datagram with its zero byte.
QUIVRA_SEEDS(landatagram)
{
    std::vector<Seed> seeds;
    NMessenger messenger;
    for (bool greeting : {true, false})
    {
        Veltraxon::String text;
        messenger.makeAnnouncement(greeting, text);
        // The braces make a vector with one element of value 1, the sender byte; parentheses would
        // make one element of value 0.
        Bytes bytes{1};
        const std::string narrow = utf8Of(text);
        bytes.insert(bytes.end(), narrow.begin(), narrow.end());
        // The string's range leaves out its terminator, so the closing zero byte is added by hand.
        bytes.push_back(0);
        seeds.push_back({greeting ? "greeting" : "bye", bytes});
    }
    return seeds;
}

// No writer of ours makes responses: these are what servers send.
QUIVRA_SEEDS(httpresponse)
{
    // The first response announces 5 bytes and carries exactly "hello"; the second announces 0.
    // The login response gives no length, and the last goes from the status line straight to the
    // blank line.
    return {{"ok", Seeds::bytesOf("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello")},
            {"redirect", Seeds::bytesOf("HTTP/1.0 302 Found\r\nLocation: /other\r\nContent-Length: 0\r\n\r\n")},
            {"login", Seeds::bytesOf("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n")},
            {"noheaders", Seeds::bytesOf("HTTP/1.1 204 No Content\r\n\r\n")}};
}

// Packed projects, as the program packs them: the project file, its cache,
// recordings and edits, with the zlib engine at level 1.
static std::vector<Seed> packedProjectSeeds()
{
    std::vector<Seed> seeds;
    // The folder is static, so both harnesses that call this function share it. A second call
    // truncates and rewrites the same files.
    static Fuzzing::ScratchFolder folder;
    const std::string project = folder.path + "/Song";
    std::filesystem::create_directories(project + "/Audio");
    std::filesystem::create_directories(project + "/Edits");
    // Nothing is put into Fades, so the two option sets below have an empty folder to treat
    // differently.
    std::filesystem::create_directories(project + "/Fades");
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before packing starts.
    std::ofstream(project + "/Song.veltraxon-project") << xmlDocument();
    // The length 8 is given because the text contains zero bytes and would otherwise end after
    // "CSH".
    std::ofstream(project + "/Song.csh", std::ios::binary) << std::string("CSH\0\1\0\0\0", 8) << "Audio/Song_01.wav";
    {
        std::ofstream take(project + "/Audio/Song_01.wav", std::ios::binary);
        take << "RIFF" << std::string("\x24\x10\0\0", 4) << "WAVEfmt " << std::string("\x10\0\0\0\1\0\1\0", 8);
        // 37 is odd, so the pattern runs through all 256 byte values before repeating, eight times
        // in 2048 bytes. The 500 zeros of the edit are the opposite case for the compressor.
        for (int i = 0; i < 2048; ++i)
            take.put(static_cast<char>((i * 37) & 0xFF));
    }
    std::ofstream(project + "/Edits/Song_01-01.wav", std::ios::binary) << std::string(500, '\0');
    // The level is a setting of the class, not of one archive, so it is saved here and put back
    // after both packs. A return added in between would leave level 1 in force for later packing.
    const float level = FResourceArchive::getCompressionLevel();
    FResourceArchive::setCompressionLevel(1.0f);
    // The options are 3 and 7, which also name the files. Bit 2 is the one the resourcefile seeds
    // call compressed, and bit 4 goes with the pack named for having no empty folders.
    for (int16 options : {1 | 2, 1 | 2 | 4})
    {
        const std::string file = folder.path + "/Song" + std::to_string(options) + ".veltraxon-project-pack";
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        auto* folderPath = new FNPath(FNPath::fromNative(project, FPath::kFolder));
        auto* archive = new FResourceArchive(path);
        archive->packFolder(folderPath, options, nullptr, &PZlibEngine::engineId());
        // The archive is closed before the file is read back below, so that the whole pack is on
        // disk.
        archive->close();
        archive->releaseRef();
        folderPath->releaseRef();
        path->releaseRef();
        std::ifstream in(file, std::ios::binary);
        seeds.push_back({options & 4 ? "project-without-empty-folders" : "project",
                         Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    FResourceArchive::setCompressionLevel(level);
    return seeds;
}

// Folders packed by the packed resource file itself, plain and compressed.
QUIVRA_SEEDS(resourcefile)
{
    std::vector<Seed> seeds;
    static Fuzzing::ScratchFolder folder;
    const std::string source = folder.path + "/source";
    std::filesystem::create_directories(source + "/sub/deeper");
    std::ofstream(source + "/a.txt") << "alpha alpha alpha alpha";
    std::ofstream(source + "/sub/b.xml") << xmlDocument();
    std::ofstream(source + "/sub/deeper/c.bin") << std::string(300, '\x01');
    // Options 1 and 3 differ in bit 2 alone, so both packs hold the same tree. The engine pointer
    // is null here, unlike in the project packs.
    for (int16 options : {1, 1 | 2})
    {
        const std::string file = folder.path + "/packed" + std::to_string(options) + ".qkz";
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        auto* folderPath = new FNPath(FNPath::fromNative(source, FPath::kFolder));
        auto* archive = new FResourceArchive(path);
        archive->packFolder(folderPath, options, nullptr, nullptr);
        archive->close();
        archive->releaseRef();
        folderPath->releaseRef();
        path->releaseRef();
        std::ifstream in(file, std::ios::binary);
        seeds.push_back({options & 2 ? "compressed" : "plain",
                         Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }

    // The returned vector lives until the loop ends and nothing else uses it, so its seeds can be
    // moved out.
    for (Seed& seed : packedProjectSeeds())
        seeds.push_back(std::move(seed));
    return seeds;
}

// The packs "Unpack Project" is given: the program's own.
QUIVRA_SEEDS(projectunpack)
{
    return packedProjectSeeds();
}

// A picture dropped on a track header, as our writers make pictures: the
// first byte picks the dropped file's name (PNG, JPEG, no type).
QUIVRA_SEEDS(trackpicturedrop)
{
    std::vector<Seed> seeds;
    Platform::Image image;
    image.allocate(24, 16);
    // 1536 bytes, four per pixel; values wrap after i = 36 (252), so i = 37 gives 259, stored as
    // 3.
    for (int i = 0; i < 24 * 16 * 4; ++i)
        image.getData()[i] = static_cast<uint8_t>(i * 7);
    struct Sink : Platform::ImageByteSink
    {
        int64_t putBytes(const void* buffer, int64_t count) override
        {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer),
                         static_cast<const uint8_t*>(buffer) + count);
            return count;
        }
        Bytes bytes;
    };
    // The third entry is PNG data under a name without a type, so the name gives no hint of the
    // format.
    const struct
    {
        const char* format;
        uint8_t name;
        const char* seed;
    } kinds[] = {{"png", 0, "png"}, {"jpeg", 1, "jpeg"}, {"png", 3, "png-without-type"}};
    for (const auto& kind : kinds)
    {
        Sink sink;
        if (!Platform::writeImage(image, kind.format, sink)) continue;
        Bytes bytes{kind.name};
        bytes.insert(bytes.end(), sink.bytes.begin(), sink.bytes.end());
        seeds.push_back({kind.seed, bytes});
    }
    return seeds;
}
