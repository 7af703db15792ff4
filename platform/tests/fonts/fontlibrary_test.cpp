/*
 * Checks the shared FontLibrary against fixed expectations and against outside readers of the same
 * font files: fontconfig's scanner and a Python script that unpacks the tables. Faces are
 * addressed by index from 0 to getFaceCount() - 1, and a failed search answers -1. The tool-based
 * tests build a shell command, pass it to run() and compare the parsed output with the library's
 * answers. The cache test instead works on a FontFolderSource of its own, under a redirected cache
 * folder and with standard error captured.
 */
#include "platform/fonts/fontlibrary.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Platform;

namespace
{

// Passed to findName in place of a platform, script or language code, it matches whatever the
// record holds.
constexpr uint32_t kAny = 0xFFFFFFFF;

// Runs a command and answers what it printed; fails the test when it cannot run.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    size_t n;
    // Read to the end before pclose: closing the pipe under a tool that still writes would end it
    // with SIGPIPE and a nonzero status.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int status = pclose(pipe);
    // popen succeeds even when the tool is missing, because the shell itself starts; the shell's
    // exit status 127 then shows up here.
    EXPECT_EQ(status, 0) << command << " (is the tool installed? ./dev deps installs it)";
    return out;
}

// What `body` wrote to standard error (file descriptor 2, where fontconfig
// prints its complaints).
std::string standardErrorOf(const std::function<void()>& body)
{
    // A file rather than a pipe, so the body can write a lot without anyone reading meanwhile.
    std::FILE* capture = std::tmpfile();
    if (!capture)
    {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    // Text buffered before the switch must leave first, or it would count as the body's.
    std::fflush(stderr);
    // The duplicate keeps the original target open, since dup2 onto 2 closes what was there.
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string out;
    // Descriptor 2 shared its file offset with the capture, so the position now lies behind the
    // last byte written.
    std::rewind(capture);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0)
        out.append(buffer, n);
    std::fclose(capture);
    return out;
}

// A configuration of our own still keeps the folder caches where fontconfig
// keeps them for the user; without a cache folder it complains on every start.
TEST(FontLibraryTest, FolderCachesGoToTheUsersCacheFolderQuietly)
{
    QuivraTesting::TempFolder home("fontcache");
    const std::string fonts = home.at("fonts");
    std::filesystem::create_directories(fonts);
    // A single face in a fresh folder: the source must list exactly one font, and no earlier cache
    // can exist for it.
    std::filesystem::copy_file(std::string(FontLibrary::getFontFolder()) + "/DejaVuSans.ttf",
                               fonts + "/DejaVuSans.ttf");
    // Set before the source is made. The folder is not created here, so finding it filled at the
    // end shows that fontconfig wrote it.
    QuivraTesting::ScopedEnvironment environment("XDG_CACHE_HOME", home.at("cache").c_str());
    const std::string printed = standardErrorOf(
        [&]
        {
            // Lives inside the body, so complaints while it is destroyed are captured too.
            FontFolderSource source;
            EXPECT_TRUE(source.activateFolder(fonts));
            EXPECT_EQ(source.listFonts("en").size(), 1u);
        });
    EXPECT_EQ(printed, "");
    const std::filesystem::path cache = home.at("cache/fontconfig");
    ASSERT_TRUE(std::filesystem::is_directory(cache));
    EXPECT_FALSE(std::filesystem::is_empty(cache));
}

TEST(FontLibraryTest, KnowsTheBundledFacesAndNothingElse)
{
    FontLibrary& library = FontLibrary::instance();
    ASSERT_EQ(library.getFaceCount(), 16);
    std::set<std::string> names;
    for (int32_t face = 0; face < library.getFaceCount(); ++face)
    {
        names.insert(library.getFullName(face));
        EXPECT_NE(library.getFaceFile(face).find(FontLibrary::getFontFolder()), std::string::npos);
    }
    for (const char* name :
         {"DejaVu Sans", "DejaVu Sans Bold", "DejaVu Sans Oblique", "DejaVu Sans Condensed",
          "DejaVu Sans Mono", "DejaVu Serif", "DejaVu Serif Bold Italic"})
        EXPECT_EQ(names.count(name), 1u) << name;

    int32_t sans = library.findFace("DejaVu Sans");
    int32_t boldOblique = library.findFace("DejaVu Sans Condensed Bold Oblique");
    ASSERT_GE(sans, 0);
    ASSERT_GE(boldOblique, 0);
    EXPECT_EQ(library.getFamily(sans), "DejaVu Sans");
    EXPECT_EQ(library.getFamily(boldOblique), "DejaVu Sans"); // condensed is a width of the family
    EXPECT_FALSE(library.isBold(sans) || library.isItalic(sans) || library.isCondensed(sans));
    EXPECT_TRUE(library.isBold(boldOblique) && library.isItalic(boldOblique) &&
                library.isCondensed(boldOblique));
    EXPECT_EQ(library.getStyleName(boldOblique), "Bold Oblique");
    EXPECT_EQ(library.findFace("Helvetica"), -1);
    EXPECT_EQ(library.getFullName(-1), "");
}

// The folder as the system's own font scanner sees it lists the same faces.
TEST(FontLibraryTest, FullNamesAgreeWithTheFontScanner)
{
    // The doubled backslash leaves \n for fc-scan to turn into a line end, and the single quotes
    // keep the shell off the format. Index 0 takes the first full name of a face that has several.
    std::string out =
        run(std::string("fc-scan --format '%{fullname[0]}\\n' ") + FontLibrary::getFontFolder());
    std::set<std::string> scanned;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) scanned.insert(line);
    std::set<std::string> ours;
    for (int32_t face = 0; face < FontLibrary::instance().getFaceCount(); ++face)
        ours.insert(FontLibrary::instance().getFullName(face));
    EXPECT_EQ(scanned, ours);
}

TEST(FontLibraryTest, NameRecordsCarryTheTableCodes)
{
    FontLibrary& library = FontLibrary::instance();
    int32_t sans = library.findFace("DejaVu Sans");
    int32_t mac = library.findName(sans, 4, 1, 0, 0);
    ASSERT_GE(mac, 0);
    FontNameRecord record;
    ASSERT_TRUE(library.getName(sans, mac, record));
    EXPECT_EQ(record.nameCode, 4u);
    EXPECT_EQ(record.platform, 1u);
    EXPECT_EQ(record.bytes, "DejaVu Sans");
    int32_t windows = library.findName(sans, 4, 3, kAny, kAny);
    ASSERT_TRUE(library.getName(sans, windows, record));
    EXPECT_EQ(record.language, 1033u);
    // The length is given because the text begins with a zero byte: 11 characters of two bytes
    // make 22.
    EXPECT_EQ(record.bytes, std::string("\0D\0e\0j\0a\0V\0u\0 \0S\0a\0n\0s", 22)); // UTF-16 big-endian
    EXPECT_EQ(library.findName(sans, 4, kAny, kAny, kAny), mac);                   // the first of the code
    EXPECT_EQ(library.findName(sans, 4, 1, 1, kAny), -1);                          // no Japanese record
    // Record indexes end at countNames - 1, so the count itself is the first one refused.
    EXPECT_FALSE(library.getName(sans, library.countNames(sans), record));
    EXPECT_EQ(library.countNames(99), 0);
}

// Our metrics against the hhea and head tables read by Python's struct.
TEST(FontLibraryTest, MetricsAgreeWithTheFaceTables)
{
    // The table directory starts at byte 12 with 16 bytes an entry, so entry 1 spans bytes 28 to
    // 43. All numbers are big-endian.
    const char* script = R"(
import struct, sys
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    tables = {}
    for i in range(struct.unpack('>H', data[4:6])[0]):
        tag, _, offset, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        tables[tag] = offset
    hhea, head = tables[b'hhea'], tables[b'head']
    ascent, descent, gap = struct.unpack('>hhh', data[hhea + 4:hhea + 10])
    upem = struct.unpack('>H', data[head + 18:head + 20])[0]
    print(ascent, descent, gap, upem)
)";
    FontLibrary& library = FontLibrary::instance();
    // The quoted EOF keeps the shell from expanding anything in the script. With -c, sys.argv[0]
    // is "-c", so the font files start at argv[1].
    std::string command = "/usr/bin/python3 -c \"$(cat <<'EOF'\n" + std::string(script) + "\nEOF\n)\"";
    // The files go in by face index and the script prints a line for each in that order; the loop
    // below relies on it to pair lines with faces.
    for (int32_t face = 0; face < library.getFaceCount(); ++face)
        command += " '" + library.getFaceFile(face) + "'";
    std::istringstream out(run(command));
    for (int32_t face = 0; face < library.getFaceCount(); ++face)
    {
        int ascent = 0, descent = 0, gap = 0, upem = 0;
        ASSERT_TRUE(out >> ascent >> descent >> gap >> upem) << library.getFullName(face);
        FontFaceMetrics metrics;
        ASSERT_TRUE(library.getMetrics(face, metrics));
        // The library gives metrics as fractions of the em, the tables in font units: 1901 of 2048
        // units is about 0.928. The descent keeps its negative sign, as it lies below the
        // baseline.
        EXPECT_FLOAT_EQ(metrics.ascent(), float(ascent) / float(upem)) << library.getFullName(face);
        EXPECT_FLOAT_EQ(metrics.descent(), float(descent) / float(upem));
        EXPECT_FLOAT_EQ(metrics.leading(), float(gap) / float(upem));
    }
    FontFaceMetrics sans;
    ASSERT_TRUE(library.getMetrics(library.findFace("DejaVu Sans"), sans));
    EXPECT_FLOAT_EQ(sans.ascent(), 1901.0f / 2048);
    EXPECT_FLOAT_EQ(sans.descent(), -483.0f / 2048);
    EXPECT_FLOAT_EQ(sans.values[4], 3838.0f / 2048); // the widest advance (hhea)
    EXPECT_FALSE(library.getMetrics(-1, sans));
}

// The order functions are compared by sign alone. Aliases are a separate step from findFace, which
// answers -1 for "Helvetica" itself: the alias has to be looked up first and its result passed on.
// Names match whole and with their case, so "Times" and "geneva" have none.
TEST(FontLibraryTest, OrdersAndAliases)
{
    EXPECT_LT(FontLibrary::scriptOrder(0, 1), 0); // Roman before Japanese
    EXPECT_GT(FontLibrary::scriptOrder(7, 1), 0);
    EXPECT_EQ(FontLibrary::scriptOrder(3, 3), 0);
    EXPECT_LT(FontLibrary::languageOrder(0, 1), 0); // English before French
    EXPECT_GT(FontLibrary::languageOrder(1, 0), 0);

    FontLibrary& library = FontLibrary::instance();
    for (const char* name :
         {"Chicago", "Geneva", "Helvetica", "Courier", "Times Roman", "Symbol", "Osaka", "Lucida Grande"})
    {
        // Stops the test here, before a null alias could reach findFace.
        ASSERT_NE(FontLibrary::aliasFor(name), nullptr) << name;
        EXPECT_GE(library.findFace(FontLibrary::aliasFor(name)), 0) << name;
    }
    EXPECT_STREQ(FontLibrary::aliasFor("Courier"), "DejaVu Sans Mono");
    EXPECT_STREQ(FontLibrary::aliasFor("Times Roman"), "DejaVu Serif");
    EXPECT_EQ(FontLibrary::aliasFor("Times"), nullptr);
    EXPECT_EQ(FontLibrary::aliasFor("geneva"), nullptr);
}

} // namespace
