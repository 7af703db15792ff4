// File errors, names, size texts and the desktop helpers.

#include "base/files/fnfilesystem.h"

#include "base/files/fnpath.h"
#include "fnfilesystemtesting.h"
#include "platform/desktop/desktop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using NativeTesting::posix;
using NativeTesting::utf16;
using NativeTesting::utf8;

namespace
{

// Wraps the out-parameter call so the tests below can compare against plain UTF-8 literals and
// print a readable text when a check fails.
std::string errorText(int32 number)
{
    Veltraxon::String text;
    FNFileSystem::errorText(number, text);
    return utf8(text);
}

TEST(FNFileErrors, CodesBySymbolicName)
{
    // Positive numbers are errno values, written by symbol because their numeric values differ
    // between platforms. EPERM and EACCES share one code, and an errno without a code of its own
    // falls to -2000. So does the negative -43, although the next test shows that its text is the
    // one for ENOENT: the code and the text are looked up separately.
    const std::pair<int32, int32> cases[] = {
        {0, 0},          {EIO, -2001},    {ENOENT, -2002}, {ENAMETOOLONG, -2003},
        {ENOSPC, -2004}, {EPERM, -2006},  {EACCES, -2006}, {EROFS, -2000},
        {EINVAL, -2000}, {EEXIST, -2000}, {-43, -2000},
    };
    for (const auto& [number, code] : cases)
        EXPECT_EQ(FNFileSystem::errorCode(number), code) << number;
}

TEST(FNFileErrors, TextsForPlatformNumbersAndFileManagerCodes)
{
    const std::string notFound = "The file/folder could not be found at this location.";
    const std::string notAllowed = "This operation is not allowed.";
    // Here the negative file manager codes do count, and several of them share a text with an
    // errno value, such as -33 and -34 with ENOSPC. -39 reads as no error at all, just like 0.
    const std::pair<int32, std::string> cases[] = {
        {0, "No error occurred."},
        {-39, "No error occurred."},
        {EIO, "A reading/writing error occurred. This disk is not working normaly."},
        {-36, "A reading/writing error occurred. This disk is not working normaly."},
        {-38, "A reading/writing error occurred. This disk is not working normaly."},
        {ENOENT, notFound},
        {-35, notFound},
        {-43, notFound},
        {ENAMETOOLONG, "This name is too long."},
        {ENOSPC, "This disk is full."},
        {-33, "This disk is full."},
        {-34, "This disk is full."},
        {EROFS, "This disk is read only."},
        {-44, "This disk is read only."},
        {EPERM, notAllowed},
        {EACCES, notAllowed},
        {-45, notAllowed},
        {-46, notAllowed},
        {-54, notAllowed},
        {-61, notAllowed},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(errorText(number), text) << number;
}

// The saved locale name is copied into a std::string because the text setlocale returns may be
// overwritten by the next setlocale call. If the German locale cannot be set, the failed call has
// changed nothing, so the early return of the assertion leaves nothing to restore.
TEST(FNFileErrors, OtherNumbersCarryTheSystemsDescription)
{
    // The system's words do not follow the process locale.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Without the locale the test would prove nothing; ./dev deps makes it.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
    // For the two errno values the whole text is compared, which shows that the description stays
    // English under a German locale.
    const std::string prefix = "An unexpected error occurred. The system's description is: ";
    EXPECT_EQ(errorText(EINVAL), prefix + "Invalid argument");
    EXPECT_EQ(errorText(EEXIST), prefix + "File exists");
    std::setlocale(LC_ALL, saved.c_str());
    // File manager codes without a text of their own.
    EXPECT_EQ(errorText(-48).rfind(prefix, 0), 0u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with the
    // prefix". The words after it are the system's and are left open.
    EXPECT_EQ(errorText(-100).rfind(prefix, 0), 0u);
}

// Returns the cleaned name together with the changed flag, so that one comparison checks both. A
// replacement of 0 asks for the default character, which the cases below show to be an underscore.
std::pair<std::u16string, bool> legal(const std::u16string& name, char16 replacement = 0)
{
    Veltraxon::String text(name.c_str());
    const bool changed = FNFileSystem::instance()->makeLegalName(text, replacement);
    // An empty result is built directly, without asking the string for its character pointer.
    return {text.isEmpty() ? std::u16string() : std::u16string(text.text16()), changed};
}

TEST(FNFileNames, MakeLegalName)
{
    // Both outer spaces are trimmed, then the slash and the question mark each become an
    // underscore: " a/b?.wav " gives "a_b_.wav".
    EXPECT_EQ(legal(u" a/b?.wav "), std::make_pair(std::u16string(u"a_b_.wav"), true));
    EXPECT_EQ(legal(u"ok.wav"), std::make_pair(std::u16string(u"ok.wav"), false));
    EXPECT_EQ(legal(u"x*y", u'-'), std::make_pair(std::u16string(u"x-y"), true));
    EXPECT_EQ(legal(u"\tpad"), std::make_pair(std::u16string(u"pad"), true));
    // Cut to 1024 characters after trimming.
    const std::u16string longName = u" " + std::u16string(1030, u'n') + u" ";
    // The input has 1 + 1030 + 1 = 1032 characters. Trimming leaves 1030 and the cut leaves 1024.
    // Cutting first would spend one place on the leading space and keep only 1023 letters.
    const auto [cut, changed] = legal(longName);
    EXPECT_EQ(cut, std::u16string(1024, u'n'));
    EXPECT_TRUE(changed);
    // The limit is inclusive: a name of exactly 1024 characters passes unchanged.
    EXPECT_EQ(legal(std::u16string(1024, u'n')).second, false);

    // An 8-bit name is made 16-bit without counting as a change.
    Veltraxon::String narrow("plain.wav");
    EXPECT_FALSE(FNFileSystem::instance()->makeLegalName(narrow, 0));
    EXPECT_TRUE(narrow.isWide());
}

TEST(FNFileNames, InterfaceMakeLegalNameRewritesInPlace)
{
    // The interface form works on the caller's own buffer. kResultOk means the name was changed,
    // while kResultFalse means it was already legal or the pointer was null, so kResultFalse alone
    // does not signal a failure.
    Veltraxon::IFileSystem2* face = FNFileSystem::instance();
    // An array, not a pointer to the literal, because the call writes into it.
    char16 name[] = u"c*d";
    EXPECT_EQ(face->makeLegalName(name), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(name), u"c_d");
    char16 fine[] = u"fine.wav";
    EXPECT_EQ(face->makeLegalName(fine), Veltraxon::kResultFalse);
    EXPECT_EQ(std::u16string(fine), u"fine.wav");
    // Trimming shortens the text; the buffer holds the shorter name.
    char16 padded[] = u"  x?  ";
    // Six characters shrink to two. The comparison reads up to the terminator, so it also proves
    // that a new terminator was written right after "x_".
    EXPECT_EQ(face->makeLegalName(padded), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(padded), u"x_");
    EXPECT_EQ(face->makeLegalName(nullptr), Veltraxon::kResultFalse);
}

TEST(FNFileNames, ReplaceWildcards)
{
    // With replacement 0 the two wildcards get different letters: the asterisk becomes x and the
    // question mark becomes S, so "Mix*?" turns into "MixxS". A given character replaces both
    // alike. The return value says whether a wildcard was found.
    Veltraxon::String name(u"Mix*?");
    EXPECT_TRUE(FNFileSystem::replaceWildcards(name, 0));
    EXPECT_EQ(name, u"MixxS");
    name = Veltraxon::String(u"Mix*?");
    EXPECT_TRUE(FNFileSystem::replaceWildcards(name, u'-'));
    EXPECT_EQ(name, u"Mix--");
    name = Veltraxon::String(u"Plain");
    EXPECT_FALSE(FNFileSystem::replaceWildcards(name, 0));
    EXPECT_EQ(name, u"Plain");
}

// Makes a path through the interface, checks its reference count, releases it and returns its
// POSIX text, or "<null>" if no path came back.
std::string createdPath(const char16* text)
{
    // Starts as a non-null marker, so that a null afterwards can only have been written by
    // createPath.
    Veltraxon::IPath2* path = reinterpret_cast<Veltraxon::IPath2*>(1);
    EXPECT_EQ(FNFileSystem::instance()->createPath(text, &path), Veltraxon::kResultOk);
    if (!path) return "<null>";
    // The interface pointer is led back to its object by class name, and the check that follows
    // guards the reads made through the native class.
    auto* native = static_cast<FNPath*>(CmObject::castFromUnknown(path, "FNPath"));
    EXPECT_NE(native, nullptr);
    const std::string result = native ? posix(native) : "";
    // The caller's reference.
    EXPECT_EQ(native ? native->getRefCount() : 0, 1);
    path->release();
    return result;
}

TEST(FNFileNames, CreatePathFromUrlOrPathText)
{
    EXPECT_EQ(createdPath(u"file:///Users/a%20b.wav"), "/Users/a b.wav");
    EXPECT_EQ(createdPath(u"/Users/c.wav"), "/Users/c.wav");
    // Escapes stand for UTF-8 bytes.
    EXPECT_EQ(createdPath(u"file:///M%C3%BCsic/x.wav"), "/M\xC3\xBCsic/x.wav");
    // Only the path part of a URL survives: host, query and fragment are dropped.
    EXPECT_EQ(createdPath(u"file://host/share/y.wav?query#part"), "/share/y.wav");
    // A drive letter is no URL scheme.
    EXPECT_EQ(createdPath(u"C:\\Music\\a.wav"), "C:/Music/a.wav");
    // No path part: the text itself.
    EXPECT_EQ(createdPath(u"http://host"), "http://host");
    EXPECT_EQ(createdPath(nullptr), "<null>");
    // The out pointer is optional. Passing null still answers kResultOk.
    EXPECT_EQ(FNFileSystem::instance()->createPath(u"/x", nullptr), Veltraxon::kResultOk);
}

class FNFileSizeTest : public NativeTesting::NativeFileSystemTest
{
protected:
    // Makes a file of the wanted size and formats it. A refusal puts "false:" in front of the
    // text, so one string comparison covers the return value and the output together. By default
    // the scale reaches up to unit 4, which is GB.
    std::string sizeText(int64 size, int32 largestUnit = 4)
    {
        const std::string name = "size" + std::to_string(size);
        {
            // truncate works only on a file that exists, so an empty one is made first.
            std::ofstream(at(name)) << "";
        }
        // Sparse: large sizes cost no disk.
        EXPECT_EQ(truncate(at(name).c_str(), size), 0);
        // The preset text shows whether a refused call left the output alone.
        Veltraxon::String text(u"untouched");
        const bool done = system->formatFileSize(path(name), text, largestUnit);
        return (done ? "" : "false:") + utf8(text);
    }
};

TEST_F(FNFileSizeTest, FormatsWithThreeDecimalsInTheLargestFittingUnit)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A decimal comma must not leak in; ./dev deps makes the locale.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
    // An empty file has no size text: the call answers false and does not write to the string.
    EXPECT_EQ(sizeText(0), "false:untouched");
    EXPECT_EQ(sizeText(512), "512.000 Bytes");
    // A unit is left only when the value exceeds 1024, not when it reaches it. 1024 therefore
    // stays in Bytes, while 1025 / 1024 = 1.00098 is rounded to "1.001 KB". The same edge appears
    // between KB and MB at 1048576.
    EXPECT_EQ(sizeText(1024), "1024.000 Bytes");
    EXPECT_EQ(sizeText(1025), "1.001 KB");
    EXPECT_EQ(sizeText(1536), "1.500 KB");
    EXPECT_EQ(sizeText(1048576), "1024.000 KB");
    EXPECT_EQ(sizeText(1048577), "1.000 MB");
    EXPECT_EQ(sizeText(3221225472LL), "3.000 GB");
    // GB is the last unit, so 5 * 2^40 bytes are written as 5 * 1024 = 5120 GB.
    EXPECT_EQ(sizeText(5LL << 40), "5120.000 GB");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(FNFileSizeTest, TheLargestUnitCapsTheScale)
{
    // 5 << 20 is 5242880 bytes. Unit 2 stops at KB, giving 5242880 / 1024 = 5120, unit 1 stops at
    // Bytes and unit 3 at MB. Values outside the scale, such as 0 and 9, act like the full range.
    EXPECT_EQ(sizeText(5 << 20, 2), "5120.000 KB");
    EXPECT_EQ(sizeText(5 << 20, 1), "5242880.000 Bytes");
    EXPECT_EQ(sizeText(3221225472LL, 3), "3072.000 MB");
    EXPECT_EQ(sizeText(3221225472LL, 0), "3.000 GB");
    EXPECT_EQ(sizeText(3221225472LL, 9), "3.000 GB");
    Veltraxon::String text(u"untouched");
    EXPECT_FALSE(system->formatFileSize(path("missing"), text, 4));
    EXPECT_EQ(text, u"untouched");
}

// Symbolic links and the desktop.
class FNFileLinkTest : public NativeTesting::NativeFileSystemTest
{
};

TEST_F(FNFileLinkTest, LinksAreMadeReadAndTold)
{
    write("target.wav", "t");
    FNPath* link = path("link.wav");
    // The target comes first and the link to be made second. The last check of this test repeats
    // the call and fails, because an existing entry is not replaced.
    EXPECT_TRUE(FNFileSystem::createLink(path("target.wav"), link));
    EXPECT_TRUE(FNFileSystem::isLink(link));
    EXPECT_FALSE(FNFileSystem::isLink(path("target.wav")));
    EXPECT_FALSE(FNFileSystem::isLink(path("missing")));
    EXPECT_FALSE(FNFileSystem::isLink(nullptr));
    Veltraxon::String text;
    EXPECT_TRUE(FNFileSystem::readLink(link, text));
    EXPECT_EQ(utf8(text), at("target.wav"));
    EXPECT_FALSE(FNFileSystem::readLink(path("target.wav"), text));
    EXPECT_FALSE(FNFileSystem::createLink(path("target.wav"), link));
}

TEST_F(FNFileLinkTest, ResolveLinkAgainstTheLinksFolder)
{
    makeFolders("songs/sub");
    write("songs/x.wav", "x");
    // The stored text is relative, so it has to be joined to the folder that holds the link:
    // songs/sub plus ../x.wav gives songs/x.wav. Joined to the process's current folder it would
    // lead elsewhere.
    ASSERT_EQ(symlink("../x.wav", at("songs/sub/link").c_str()), 0);
    FNPath* link = path("songs/sub/link");
    // The caller's path object is itself rewritten to the target, and on failure it keeps its old
    // text, as the dangling link below shows.
    ASSERT_TRUE(FNFileSystem::resolveLink(link));
    EXPECT_EQ(posix(link), at("songs/x.wav"));
    EXPECT_TRUE(link->isFile());

    ASSERT_EQ(symlink(at("songs/x.wav").c_str(), at("absolute").c_str()), 0);
    FNPath* absolute = path("absolute");
    EXPECT_TRUE(FNFileSystem::resolveLink(absolute));
    EXPECT_EQ(posix(absolute), at("songs/x.wav"));

    // A link whose target is gone, and a plain file, stay as they are.
    ASSERT_EQ(symlink("gone.wav", at("songs/dangling").c_str()), 0);
    FNPath* dangling = path("songs/dangling");
    EXPECT_FALSE(FNFileSystem::resolveLink(dangling));
    EXPECT_EQ(posix(dangling), at("songs/dangling"));
    FNPath* plain = path("songs/x.wav");
    EXPECT_FALSE(FNFileSystem::resolveLink(plain));
    EXPECT_EQ(posix(plain), at("songs/x.wav"));
}

// Puts a small shell script in the place of the desktop opener and reads back the arguments it was
// started with, so no real desktop is needed.
class FNDesktopTest : public NativeTesting::NativeFileSystemTest
{
protected:
    void SetUp() override
    {
        NativeFileSystemTest::SetUp();
        output = at("arguments");
        const std::string script = at("opener");
        // The script prints one argument per line into a ".part" file and then renames it. The
        // output name therefore appears only when its content is complete, and the waiting reader
        // cannot catch half a text.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << output
                              << ".part\"\nmv \"" << output << ".part\" \"" << output << "\"\n";
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        Platform::setDesktopOpener(script.c_str());
    }
    void TearDown() override
    {
        // The opener is set outside the fixture object, so null takes the script out again before
        // the test folder is torn down.
        Platform::setDesktopOpener(nullptr);
        NativeFileSystemTest::TearDown();
    }
    std::string received()
    {
        // The script may still be running when the call under test returns, so this polls for its
        // output, for at most 500 * 20 ms = 10 seconds. On a timeout the text stays empty and the
        // caller's comparison fails.
        for (int i = 0; i < 500 && !std::filesystem::exists(output); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(output);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Removing the output makes the next received() wait for its own call instead of reading
        // this one again.
        std::filesystem::remove(output);
        return text;
    }

    std::string output;
};

TEST_F(FNDesktopTest, RevealInFinderShowsExistingItems)
{
    makeFolders("Songs");
    write("Songs/a b.wav", "x");
    EXPECT_TRUE(FNFileSystem::revealInFinder(path("Songs/a b.wav")));
    // For a file the desktop is given the folder that holds it. For a folder, as in the next call,
    // it is given that folder itself.
    EXPECT_EQ(received(), at("Songs") + "\n");
    EXPECT_TRUE(FNFileSystem::revealInFinder(path("Songs", FPath::kFolder)));
    EXPECT_EQ(received(), at("Songs") + "\n");

    EXPECT_FALSE(FNFileSystem::revealInFinder(nullptr));
    EXPECT_FALSE(FNFileSystem::revealInFinder(path("missing.wav")));
    // A file marked as a folder does not pass the folder test.
    EXPECT_FALSE(FNFileSystem::revealInFinder(path("Songs/a b.wav", FPath::kFolder)));
}

TEST_F(FNDesktopTest, OpenDocumentHandsTheFileToTheDesktop)
{
    // The name holds a semicolon and spaces, which a shell would split. Arriving as a single line
    // shows that it was handed over as one argument.
    write("doc; rm -rf x.pdf", "x");
    EXPECT_TRUE(FNFileSystem::openDocument(path("doc; rm -rf x.pdf")));
    EXPECT_EQ(received(), at("doc; rm -rf x.pdf") + "\n");
    EXPECT_FALSE(FNFileSystem::openDocument(path("missing.pdf")));
    EXPECT_FALSE(FNFileSystem::openDocument(nullptr));
    // A missing opener program has to come back as false, so the failed start must be known before
    // openDocument returns.
    Platform::setDesktopOpener(at("no-such-opener").c_str());
    EXPECT_FALSE(FNFileSystem::openDocument(path("doc; rm -rf x.pdf")));
}

} // namespace
