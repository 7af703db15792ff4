/*
 * Checks the native path class FNPath: how a text is split into folder and name, how paths compare
 * and copy, how a file type is found, and how a path is saved, restored and resolved to standard
 * folders. Many tests work on text alone; those on a fixture use real items below a temporary
 * folder. A recurring question is what a call leaves untouched, so paths often start with an old
 * text, kind, flag or size that must survive or vanish. File types and detectors are registered
 * for the whole process, so the tests use extensions and content tags of their own.
 */
#include "base/files/fnpath.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "files/fnpathtesting.h"

#include <cstring>
#include <vector>

using namespace NPathTesting;
using Veltraxon::String;

namespace
{

// One input text with the folder and name expected from it; a folder that is not empty keeps its
// closing slash.
struct PosixCase
{
    const char* text;
    const char16* folder;
    const char16* name;
};

} // namespace

// Texts -------------------------------------------------------------------------------

TEST(FNPathText, SetPOSIXPathSplitsFolderAndName)
{
    // A leading "./" is dropped and backslashes become slashes. A closing slash does not produce
    // an empty name: "/a/b/" splits into "/a/" and "b".
    const PosixCase cases[] = {
        {"./Audio/take.wav", u"Audio/", u"take.wav"},
        {"C:\\Music\\a.wav", u"C:/Music/", u"a.wav"},
        {"take.wav", u"", u"take.wav"},
        {"/take.wav", u"/", u"take.wav"},
        {"/a/b/", u"/a/", u"b"},
        {"/a/b/c.wav", u"/a/b/", u"c.wav"},
        {"./", u"", u""},
    };
    for (const PosixCase& c : cases)
    {
        FNPath path(FPath::kFile);
        path.setPOSIXPath(c.text);
        EXPECT_EQ(folderOf(path), c.folder) << c.text;
        EXPECT_EQ(nameOf(path), c.name) << c.text;
        // The text does not decide the kind here: "/a/b/" stays a file despite its closing slash.
        EXPECT_EQ(path.getKind(), FPath::kFile) << c.text;
    }
}

TEST(FNPathText, RootTextsMakeAFolderWithoutName)
{
    for (const char* text : {"/", "//"})
    {
        // Starts with a name and the file kind, so both have to be replaced. Root texts are the
        // case where setPOSIXPath() does change the kind.
        FNPath path(u"/a/old.wav", FPath::kFile);
        path.setPOSIXPath(text);
        EXPECT_EQ(folderOf(path), u"/") << text;
        EXPECT_EQ(nameOf(path), u"") << text;
        EXPECT_EQ(path.getKind(), FPath::kFolder) << text;
        EXPECT_TRUE(path.isRoot()) << text;
    }
}

TEST(FNPathText, SetPOSIXPathKeepsKindFlagsAndTypeAndIgnoresNull)
{
    FNPath path(u"/a/b.wav", FPath::kPackage);
    path.setHidden(true);
    path.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    path.setPOSIXPath("/x/y.aif");
    EXPECT_EQ(fullOf(path), u"/x/y.aif");
    EXPECT_EQ(path.getKind(), FPath::kPackage);
    EXPECT_FALSE(path.isVisible());
    // The type still says "wav" although the name now ends in ".aif": setting the text does not
    // determine the type again.
    EXPECT_EQ(text(path.peekFileType().getDosType()), u"wav");
    path.setPOSIXPath(nullptr);
    EXPECT_EQ(fullOf(path), u"/x/y.aif");
}

TEST(FNPathText, NativeTextIsUtf8BothWays)
{
    // The two-byte and three-byte sequences stand for U+00FC, U+00E4 and U+20AC, so a conversion
    // that works byte by byte would be noticed.
    const std::string utf8 = "/M\xC3\xBCsik/\xC3\xA4 \xE2\x82\xAC.wav";
    FNPath path = FNPath::fromNative(utf8, FPath::kFile);
    EXPECT_EQ(folderOf(path), u"/M\u00fcsik/");
    EXPECT_EQ(nameOf(path), u"\u00e4 \u20ac.wav");
    char buffer[FNPath::kMaxPathBytes];
    path.getPOSIXPath(buffer);
    EXPECT_EQ(std::string(buffer), utf8);

    FNPath fromWide(u"/M\u00fcsik/\u00e4 \u20ac.wav", FPath::kFile);
    // A path made from UTF-8 and one made from wide text must be equal, whichever way the text
    // came in.
    EXPECT_TRUE(fromWide == path);
    std::string native;
    ASSERT_TRUE(fromWide.toNative(native));
    EXPECT_EQ(native, utf8);
}

TEST(FNPathText, GetPOSIXPathWritesTheEmptyTextWhenTooLong)
{
    char buffer[FNPath::kMaxPathBytes];
    // 1023 bytes fit with the terminator.
    FNPath fits(FPath::kFile);
    // One slash and 1022 letters make 1023 bytes; the terminator takes the last place.
    fits.setPOSIXPath(("/" + std::string(1022, 'a')).c_str());
    fits.getPOSIXPath(buffer);
    EXPECT_EQ(std::strlen(buffer), 1023u);

    FNPath ascii(FPath::kFile);
    // One letter more makes 1024 bytes and leaves no room for the terminator.
    ascii.setPOSIXPath(("/" + std::string(1023, 'a')).c_str());
    // Filled with 'x' so that a 0 in front can only come from the call.
    std::memset(buffer, 'x', sizeof(buffer));
    ascii.getPOSIXPath(buffer);
    EXPECT_EQ(buffer[0], 0);

    // 600 characters, but 1201 bytes in UTF-8.
    std::string umlauts = "/";
    // Each character takes two bytes, so with the slash it is 1 + 2 * 600 = 1201. The limit is on
    // bytes: counted in characters, this text would fit.
    for (int i = 0; i < 600; ++i)
        umlauts += "\xC3\xA4";
    FNPath wide(FPath::kFile);
    wide.setPOSIXPath(umlauts.c_str());
    std::memset(buffer, 'x', sizeof(buffer));
    wide.getPOSIXPath(buffer);
    EXPECT_EQ(buffer[0], 0);
    std::string native = "unchanged";
    // toNative() reports the failure and leaves its output alone, whereas getPOSIXPath() has no
    // result and writes an empty text.
    EXPECT_FALSE(wide.toNative(native));
    EXPECT_EQ(native, "unchanged");
}

TEST(FNPathText, SetFullPathTakesTheKindAndTheNativeRules)
{
    FNPath path(FPath::kFile);
    // Unlike setPOSIXPath(), this call replaces the kind as well. The drive "C:" stays as ordinary
    // folder text.
    EXPECT_TRUE(path.setFullPath(u"C:\\Music\\Loops\\", FPath::kFolder));
    EXPECT_EQ(folderOf(path), u"C:/Music/");
    EXPECT_EQ(nameOf(path), u"Loops");
    EXPECT_EQ(path.getKind(), FPath::kFolder);
    EXPECT_TRUE(path.setFullPath(u"plain", FPath::kLink));
    // A text without a separator clears the folder left from the call before.
    EXPECT_EQ(folderOf(path), u"");
    EXPECT_EQ(nameOf(path), u"plain");
    EXPECT_EQ(path.getKind(), FPath::kLink);
    EXPECT_FALSE(path.isCaseSensitive());
}

TEST(FNPathText, ChildOfAPathJoinsFolderAndNameAsTheyAre)
{
    FNPath root(u"/", FPath::kFolder);
    FNPath inRoot(u"a.wav", root, FPath::kFile);
    // The parent's full text and a separator are joined without a look at what the parent ends in:
    // "/" and "/" give "//".
    EXPECT_EQ(folderOf(inRoot), u"//");
    EXPECT_EQ(nameOf(inRoot), u"a.wav");

    // Whatever the parent's kind.
    FNPath file(u"/a/b.wav", FPath::kFile);
    FNPath child(u"c", file, FPath::kFolder);
    // A file is accepted as parent, and its name becomes the last part of the folder.
    EXPECT_EQ(folderOf(child), u"/a/b.wav/");
    EXPECT_EQ(child.getKind(), FPath::kFolder);
}

TEST(FNPathText, AbsoluteAndRoot)
{
    EXPECT_TRUE(FNPath(u"/a/b.wav", FPath::kFile).isAbsolute());
    EXPECT_FALSE(FNPath(u"a/b.wav", FPath::kFile).isAbsolute());
    EXPECT_FALSE(FNPath(u"../a/b.wav", FPath::kFile).isAbsolute());
    EXPECT_FALSE(FNPath(u"b.wav", FPath::kFile).isAbsolute());
    FNPath path(FPath::kFile);
    // The answer depends on the text passed in; the path it is called on is empty.
    EXPECT_TRUE(path.isRootText(u"/"));
    EXPECT_FALSE(path.isRootText(u"//x"));
    EXPECT_FALSE(path.isRootText(nullptr));
}

// Identity ------------------------------------------------------------------------------

TEST(FNPathIdentity, CaseIsIgnoredButHashedExactly)
{
    FNPath lower(u"/music/take.wav", FPath::kFile);
    FNPath upper(u"/Music/TAKE.wav", FPath::kFile);
    EXPECT_TRUE(lower == upper);
    EXPECT_FALSE(lower != upper);
    EXPECT_TRUE(lower.isEqual(&upper));
    EXPECT_EQ(lower.compare(&upper), 0);
    // Equality ignores case and the hash does not, so equal paths can have different hashes. Code
    // that looks paths up by hash must bring the case into line first.
    EXPECT_NE(lower.hash(100003), upper.hash(100003));

    // A plain path with the same text is no native path.
    FPath plain(u"take.wav", u"/music/", FPath::kFile);
    EXPECT_FALSE(lower.isEqual(&plain));
    // A plain path and null both give -1, the same value as "comes before".
    EXPECT_EQ(lower.compare(&plain), -1);
    EXPECT_EQ(lower.compare(nullptr), -1);
}

TEST(FNPathIdentity, CompareOrdersByFolderThenName)
{
    FNPath a(u"/a/z.wav", FPath::kFile);
    FNPath b(u"/B/a.wav", FPath::kFile);
    FNPath c(u"/b/B.wav", FPath::kFile);
    // The folder decides before the name: "z.wav" in "/a/" comes before "a.wav" in "/B/". Case
    // must be ignored for this, as by character code 'B' comes before 'a'.
    EXPECT_EQ(a.compare(&b), -1);
    EXPECT_EQ(b.compare(&a), 1);
    // The folders differ in case alone and count as equal, so the names "a.wav" and "B.wav"
    // decide.
    EXPECT_EQ(b.compare(&c), -1);
    EXPECT_EQ(c.compare(&b), 1);
}

TEST(FNPathIdentity, CopyKeepsEverythingAssignmentKeepsFlagsAndSize)
{
    FNPath source(u"/a/b.wav", FPath::kFile);
    source.setHidden(true);
    source.setSize(77);
    source.setFileType(FFileType(u"Wave", nullptr, u"wav"));

    FNPath copy(source);
    EXPECT_FALSE(copy.isVisible());
    EXPECT_EQ(copy.getSize(), 77);
    EXPECT_EQ(fullOf(copy), u"/a/b.wav");
    EXPECT_EQ(text(copy.peekFileType().getDosType()), u"wav");

    // The target differs from the source in text, kind, size and visibility, which shows what
    // assignment takes over: text, kind and file type, but neither the hidden flag nor the size.
    FNPath target(u"/x/y", FPath::kFolder);
    target.setSize(5);
    target = source;
    EXPECT_EQ(fullOf(target), u"/a/b.wav");
    EXPECT_EQ(target.getKind(), FPath::kFile);
    EXPECT_EQ(text(target.peekFileType().getDosType()), u"wav");
    EXPECT_TRUE(target.isVisible());
    EXPECT_EQ(target.getSize(), 5);
}

TEST(FNPathIdentity, SizeReadsZeroUntilRecorded)
{
    FNPath path(u"/a", FPath::kFile);
    EXPECT_EQ(path.getSize(), 0);
    path.setSize(12);
    EXPECT_EQ(path.getSize(), 12);
}

TEST(FNPathIdentity, ClassRecordAndCloneMakeNativePaths)
{
    FClass* record = FClassRegistry::instance()->find("FNPath");
    ASSERT_NE(record, nullptr);
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("FNPath"));
    EXPECT_TRUE(made->isA("FPath"));
    // An instance made from the class record starts as a file.
    EXPECT_TRUE(static_cast<FNPath*>(made)->isFile());
    made->releaseRef();

    FNPath path(u"/a/b.wav", FPath::kFile);
    CmObject* clone = path.clone();
    ASSERT_TRUE(clone->isTypeOf("FNPath"));
    EXPECT_TRUE(clone->isEqual(&path));
    // clone() hands out a new object that the caller has to release.
    clone->releaseRef();
}

TEST(FNPathIdentity, HostClassesAnswerNativePathsForBothInterfaces)
{
    // Run here so that the test does not depend on another one having filled the host classes
    // before.
    FHostClasses::runRegistrars();
    for (const Veltraxon::FUID* iid : {&Veltraxon::IPath::iid, &Veltraxon::IPath2::iid})
    {
        Veltraxon::FUnknown* unknown = FHostClasses::getInstance(*iid);
        ASSERT_NE(unknown, nullptr);
        // Gets back from the interface to the object behind it. It is the same object, so one
        // release through the interface is enough.
        CmObject* object = CmObject::castFromUnknown(unknown, "FNPath");
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(static_cast<FNPath*>(object)->isFile());
        unknown->release();
    }
}

// File types and extensions ---------------------------------------------------------

namespace
{

// The object is static because the registry is given its address and keeps it beyond the test.
FFileType& registeredWave()
{
    // An extension no other test registers: the first registered type wins.
    static FFileType type(u"Test Wave", u"QVWV", u"qvwav", u"qvwave", u"audio/x-quivra-test");
    // The comma expression registers the type and then yields true, so the static's initialisation
    // runs the call once.
    static const bool registered = (FFileType::registerFileType(&type), true);
    (void)registered;
    return type;
}

FFileType& detectedTestType()
{
    static FFileType type(u"Test Detected", u"QVDT", u"qvdt");
    return type;
}

// Answers null for content it does not know. The size is tested first, so that less than four
// bytes are not compared.
FFileType* detectQvdt(const void* data, int32 size)
{
    return size >= 4 && std::memcmp(data, "QVDT", 4) == 0 ? &detectedTestType() : nullptr;
}

} // namespace

using FNPathDisk = NativePathTest;

TEST_F(FNPathDisk, FolderKeepsAnEmptyTypeAndReadsAsDirectory)
{
    // The folder is named like a wave file to show that a folder's extension does not count.
    makeFolder("Loops.wav");
    FNPath folder = pathTo("Loops.wav", FPath::kFolder);
    folder.determineFileType(true);
    EXPECT_FALSE(folder.peekFileType().isSet());
    EXPECT_EQ(text(folder.getFileType().getName()), u"Directory");
    // Asked after getFileType(): that answer, "Directory", was not stored in the path.
    EXPECT_EQ(text(folder.peekFileType().getDosType()), u"");
}

TEST_F(FNPathDisk, RegisteredExtensionGivesTheTypeWithThePlatformCode)
{
    registeredWave();
    // Upper case on disk, lower case in the registration: the extension is matched without regard
    // to case.
    makeFile("take.QVWAV");
    FNPath path = pathTo("take.QVWAV");
    path.determineFileType(true);
    EXPECT_EQ(text(path.peekFileType().getName()), u"Test Wave");
    EXPECT_EQ(text(path.peekFileType().getDosType()), u"qvwav");
    // This system keeps no type codes: the code read from the disk is 0.
    EXPECT_EQ(path.peekFileType().getMacType(), 0u);

    // An item that does not exist keeps the registered code.
    FNPath missing = pathTo("missing.qvwav");
    missing.determineFileType(true);
    EXPECT_EQ(missing.peekFileType().getMacType(), registeredWave().getMacType());
}

TEST_F(FNPathDisk, ContentDetectorsAreAskedWithoutExtension)
{
    // The detector stays registered for the rest of the process, so it must answer to nothing but
    // its own tag.
    static const bool added = (FFileType::addDetector(&detectQvdt), true);
    (void)added;
    makeFile("known", "QVDT and more");
    makeFile("unknown", "nothing anyone knows");
    FNPath known = pathTo("known");
    known.determineFileType(true);
    EXPECT_EQ(text(known.peekFileType().getName()), u"Test Detected");

    FNPath unknown = pathTo("unknown");
    unknown.determineFileType(true);
    EXPECT_EQ(text(unknown.peekFileType().getDosType()), u"???");
    EXPECT_EQ(text(unknown.peekFileType().getUnixType()), u"???");

    // Without examining content the detector is not asked.
    FNPath unread = pathTo("known");
    unread.determineFileType(false);
    EXPECT_EQ(text(unread.peekFileType().getDosType()), u"???");
}

TEST_F(FNPathDisk, UnregisteredExtensionBecomesBothExtensionsInLowerCase)
{
    // No such file is made: the extension alone gives this type.
    FNPath path = pathTo("take.QvUnReg");
    path.determineFileType(false);
    EXPECT_EQ(text(path.peekFileType().getDosType()), u"qvunreg");
    EXPECT_EQ(text(path.peekFileType().getUnixType()), u"qvunreg");
}

TEST_F(FNPathDisk, DiskFactsMarkHiddenItemsAndPackages)
{
    makeFile(".hidden.txt");
    FNPath hidden = pathTo(".hidden.txt");
    // Making the path does not look at the disk, so even a name with a leading dot is visible
    // until determineFileType() runs.
    EXPECT_TRUE(hidden.isVisible());
    hidden.determineFileType(false);
    EXPECT_FALSE(hidden.isVisible());

    makeFolder("Delay.bundle/Contents");
    FNPath package = pathTo("Delay.bundle");
    package.determineFileType(false);
    // The kind itself was changed by determineFileType(), even though it was asked not to examine
    // content.
    EXPECT_TRUE(package.isPackage());

    // A name that is not on the disk learns nothing from it.
    FNPath missing = pathTo(".missing");
    missing.determineFileType(false);
    EXPECT_TRUE(missing.isVisible());
}

TEST(FNPathExtension, AppendExtensionReplacesOrAppends)
{
    FFileType wave(u"Wave", nullptr, u"wav");
    FNPath replaced(u"/a/take.aif", FPath::kFile);
    replaced.setFileType(wave);
    // With true the old extension is replaced, with false the new one is put behind it.
    replaced.appendExtension(true);
    EXPECT_EQ(nameOf(replaced), u"take.wav");

    FNPath appended(u"/a/take.aif", FPath::kFile);
    appended.setFileType(wave);
    appended.appendExtension(false);
    EXPECT_EQ(nameOf(appended), u"take.aif.wav");

    // The type's own extension, in any case, stays.
    FNPath own(u"/a/take.WAV", FPath::kFile);
    own.setFileType(wave);
    // Even with true the name keeps its spelling: ".WAV" already is the type's extension.
    own.appendExtension(true);
    EXPECT_EQ(nameOf(own), u"take.WAV");

    // No DOS extension: a lone dot.
    FNPath bare(u"/a/take", FPath::kFile);
    bare.appendExtension(false);
    EXPECT_EQ(nameOf(bare), u"take.");
}

TEST(FNPathExtension, AppendExtensionCutsLongNames)
{
    FNPath path(FPath::kFile);
    path.setName(std::u16string(1100, u'n').c_str());
    path.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    path.appendExtension(false);
    std::u16string name = nameOf(path);
    // The name is cut, not the extension: 1020 letters and the four characters of ".wav" make
    // 1024. From 1016 on, four letters and the extension are left.
    EXPECT_EQ(name.size(), 1024u);
    EXPECT_EQ(name.substr(1016), u"nnnn.wav");
}

TEST(FNPathExtension, MakeLegalFixesNameAndFolderWildcards)
{
    FNPath path(FPath::kFile);
    path.setName(u"a/b?.wav");
    path.setFolderPath(u"/x*y/z?/");
    // In the name a slash is illegal and is replaced as well; in the folder it separates the parts
    // and stays, so there just the wildcards change.
    EXPECT_TRUE(path.makeLegal('_'));
    EXPECT_EQ(nameOf(path), u"a_b_.wav");
    EXPECT_EQ(folderOf(path), u"/x_y/z_/");
}

// Binary and attribute forms -----------------------------------------------------------

namespace
{

// Writes a record the way an older version did.
void writeRecord(FMemoryStream& stream, const char* name, int32 format, uint16 kind, const char* folder)
{
    // Texts go through the archive and numbers straight to the stream beneath it, so the order of
    // these calls is the layout: name, file type, format, kind, folder. With a null folder the
    // record ends after the kind, and the caller can add something else.
    FNewArchive archive(&stream, true);
    FString(name).writeBinary(archive);
    FFileType().writeBinary(archive);
    stream.writeInt32(format);
    stream.writeInt16u(kind);
    if (folder) FString(folder).writeBinary(archive);
}

FNPath readRecord(FMemoryStream& stream)
{
    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    // Starts with a folder, name and kind of its own, so anything the record fails to replace
    // shows up in the caller's checks.
    FNPath path(u"/old/folder/old.name", FPath::kPackage);
    EXPECT_TRUE(path.readBinary(archive));
    return path;
}

} // namespace

TEST(FNPathForms, BinaryFormRoundTrips)
{
    FNPath path(u"/M\u00fcsik/take.wav", FPath::kFile);
    path.setFileType(FFileType(u"Wave", u"WAVE", u"wav", u"wave"));
    FMemoryStream stream;
    {
        // The writing archive lives in its own block and is gone before the stream is rewound for
        // reading.
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(path.writeBinary(archive));
    }
    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    // Starts as a folder, so the file kind must come from the record.
    FNPath loaded(FPath::kFolder);
    EXPECT_TRUE(loaded.readBinary(archive));
    EXPECT_EQ(fullOf(loaded), u"/M\u00fcsik/take.wav");
    EXPECT_EQ(loaded.getKind(), FPath::kFile);
    EXPECT_EQ(loaded.peekFileType().getMacType(), path.peekFileType().getMacType());
    EXPECT_EQ(text(loaded.peekFileType().getDosType()), u"wav");
}

TEST(FNPathForms, OlderAndUnknownBinaryFormats)
{
    {
        FMemoryStream stream;
        // Format 1 has its backslashes turned into slashes, and the closing separator is added.
        // Kind 0 reads as a file, kind 1 in the next case as a folder.
        writeRecord(stream, "take.wav", 1, 0, "C:\\Music\\Loops");
        FNPath path = readRecord(stream);
        EXPECT_EQ(folderOf(path), u"C:/Music/Loops/");
        EXPECT_EQ(nameOf(path), u"take.wav");
        EXPECT_EQ(path.getKind(), FPath::kFile);
    }
    {
        // Format 2 keeps backslashes; a separator is added before the name.
        FMemoryStream stream;
        writeRecord(stream, "take.wav", 2, 1, "/a\\b");
        FNPath path = readRecord(stream);
        EXPECT_EQ(folderOf(path), u"/a\\b/");
        EXPECT_EQ(path.getKind(), FPath::kFolder);
    }
    {
        FMemoryStream stream;
        // An unknown format still reads with success, as readRecord() expects: the name is kept,
        // and the folder is emptied instead of keeping the old one.
        writeRecord(stream, "take.wav", 7, 0, "/a/b/");
        FNPath path = readRecord(stream);
        EXPECT_EQ(folderOf(path), u"");
        EXPECT_EQ(nameOf(path), u"take.wav");
    }
}

TEST(FNPathForms, FileSpecificationRecordLoadsWithoutFolderAndIsSkipped)
{
    FMemoryStream stream;
    // Format 0 has no folder text. What follows instead takes 2 + 4 + 2 + 32 = 40 bytes, which the
    // reader has to pass over.
    writeRecord(stream, "take.wav", 0, 0, nullptr);
    stream.writeInt16u(3);
    stream.writeInt32(1234);
    stream.writeInt16u(0);
    uint8 volume[32] = {5, 'D', 'i', 's', 'k', '1'};
    stream.writeRaw(volume, sizeof(volume));
    // A marker right behind the record. Reading it back whole proves that exactly the record was
    // consumed, so data stored after a path stays readable.
    stream.writeInt32(0x5A5A5A5A);

    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    FNPath path(u"/old/x", FPath::kFile);
    EXPECT_TRUE(path.readBinary(archive));
    EXPECT_EQ(folderOf(path), u"");
    EXPECT_EQ(nameOf(path), u"take.wav");
    int32 marker = 0;
    EXPECT_TRUE(stream.readInt32(marker));
    EXPECT_EQ(marker, 0x5A5A5A5A);
}

// A record cut anywhere before its name ends is no path: false, and nothing
// of the old one is left. Cut after the name it reads with what it holds.
TEST(FNPathForms, ARecordCutBeforeItsNameEndsReadsAsNoPath)
{
    FMemoryStream whole;
    writeRecord(whole, "take.wav", 1, 0, "/a/b");
    // Seeking to the end returns the position there, which is the size.
    const int64 size = whole.seek(0, 2);
    FMemoryStream nameOnly;
    {
        FNewArchive archive(&nameOnly, true);
        FString("take.wav").writeBinary(archive);
    }
    // The name is written alone to measure where it ends, so the test does not need to know how a
    // text is encoded.
    const int64 nameEnd = nameOnly.seek(0, 2);
    // Runs up to and including the full size, so the last round reads the uncut record.
    for (int64 cut = 0; cut <= size; ++cut)
    {
        SCOPED_TRACE(cut);
        FMemoryStream stream;
        whole.seek(0, 0);
        std::vector<uint8> bytes(static_cast<size_t>(cut));
        // A cut at 0 has nothing to copy and goes on with an empty stream.
        if (cut > 0) ASSERT_EQ(whole.readRaw(bytes.data(), int32(cut)), int32(cut));
        if (cut > 0) stream.writeRaw(bytes.data(), int32(cut));
        stream.seek(0, 0);
        FNewArchive archive(&stream, false);
        FNPath path(u"/old/x", FPath::kFile);
        const bool read = path.readBinary(archive);
        // The result changes at one point: false for each cut before the end of the name, true
        // from there on, even when type, format or folder are missing.
        EXPECT_EQ(read, cut >= nameEnd);
        if (!read)
        {
            EXPECT_EQ(nameOf(path), u"");
            EXPECT_EQ(folderOf(path), u"");
        }
        else
            EXPECT_EQ(nameOf(path), u"take.wav");
    }
}

TEST(FNPathForms, AttributesRoundTrip)
{
    FNPath path(u"/a/b/take.wav", FPath::kLink);
    path.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    FAttributes attributes;
    EXPECT_TRUE(path.storeAttributes(attributes));
    int32 value = 0;
    EXPECT_TRUE(attributes.getInt("Type", value));
    EXPECT_EQ(value, FPath::kLink);
    EXPECT_TRUE(attributes.getInt("PathType", value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(attributes.hasAttribute("FileType"));

    // Starts as a file, so the link kind must come from the attributes.
    FNPath restored(FPath::kFile);
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(fullOf(restored), u"/a/b/take.wav");
    EXPECT_EQ(restored.getKind(), FPath::kLink);
    EXPECT_EQ(text(restored.peekFileType().getDosType()), u"wav");
}

TEST(FNPathForms, AttributesLeaveOutWhatIsEmpty)
{
    // "rel" has no folder part, so "Path" is left out. The file type is left out because the path
    // is a folder, even though one is set.
    FNPath folder(u"rel", FPath::kFolder);
    folder.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    FAttributes attributes;
    folder.storeAttributes(attributes);
    EXPECT_TRUE(attributes.hasAttribute("Name"));
    EXPECT_FALSE(attributes.hasAttribute("Path"));
    EXPECT_FALSE(attributes.hasAttribute("FileType"));

    FNPath file(u"rel", FPath::kFile);
    FAttributes fileAttributes;
    file.storeAttributes(fileAttributes);
    // The file kind is not written; on restoring, a missing "Type" means a file.
    EXPECT_FALSE(fileAttributes.hasAttribute("Type"));
    EXPECT_FALSE(fileAttributes.hasAttribute("FileType"));
}

TEST(FNPathForms, RestoringOlderAttributeForms)
{
    {
        // Without "PathType" the text was written with backslashes.
        FAttributes attributes;
        attributes.setWideString("Name", u"take.wav");
        attributes.setWideString("Path", u"C:\\Music");
        // Starts as a folder and ends as a file, because the attributes hold no "Type".
        FNPath path(FPath::kFolder);
        EXPECT_TRUE(path.restoreAttributes(attributes));
        EXPECT_EQ(folderOf(path), u"C:/Music/");
        EXPECT_EQ(path.getKind(), FPath::kFile);
    }
    {
        FAttributes attributes;
        attributes.setWideString("Name", u"take.wav");
        attributes.setWideString("Path", u"/a\\b/");
        // The value storeAttributes() writes today. It marks the text as native, so the backslash
        // is kept as part of a name.
        attributes.setInt("PathType", 2);
        FNPath path(FPath::kFile);
        path.restoreAttributes(attributes);
        EXPECT_EQ(folderOf(path), u"/a\\b/");
    }
    {
        // Without "Name" nothing is restored.
        FAttributes attributes;
        attributes.setWideString("Path", u"/x/");
        FNPath path(u"/keep/me", FPath::kFile);
        // True although nothing was restored, so the result does not tell whether the path
        // changed.
        EXPECT_TRUE(path.restoreAttributes(attributes));
        EXPECT_EQ(fullOf(path), u"/keep/me");
    }
}

// Locations and remembered paths -------------------------------------------------------

using FNPathLocations = NativePathTest;

TEST_F(FNPathLocations, KindsResolveToTheStandardFolders)
{
    // The folders are made beforehand, because the paths below are resolved without permission to
    // make them.
    makeFolder("settings");
    makeFolder("temporary");
    makeFolder("contents");
    const std::pair<int32, std::string> kinds[] = {
        {FNPath::kSettingsFolder, "/settings/"},
        {FNPath::kTemporaryFolder, "/temporary/"},
        {FNPath::kAppContentsFolder, "/contents/"},
    };
    for (const auto& [kind, folder] : kinds)
    {
        FNPath path(u"file.txt", kind, FPath::kFile, nullptr, false);
        EXPECT_EQ(folderOf(path), wide(root + folder)) << kind;
        EXPECT_EQ(nameOf(path), u"file.txt");
    }
    FNPath unset(u"file.txt", FNPath::kUnsetFolder, FPath::kFile, nullptr, false);
    // The unset kind resolves to the root folder.
    EXPECT_EQ(fullOf(unset), u"/file.txt");

    // Other kinds keep the folder path, which must still exist.
    FNPath other = pathTo("file.txt");
    // 9 is none of the kinds used above, so the path's own folder is kept and tested for
    // existence.
    EXPECT_TRUE(other.resolveLocation(9, nullptr, false));
    EXPECT_EQ(folderOf(other), wide(root + "/"));
    FNPath missing = pathTo("missing/file.txt");
    EXPECT_FALSE(missing.resolveLocation(9, nullptr, false));
    EXPECT_EQ(folderOf(missing), wide(root + "/missing/"));
}

TEST_F(FNPathLocations, MissingFoldersAreMadeOnlyWhenAsked)
{
    FNPath path(FPath::kFile);
    // "settings" itself is missing, so resolution stops before "Presets" is added; the folder is
    // changed even though the call fails.
    EXPECT_FALSE(path.resolveLocation(FNPath::kSettingsFolder, u"Presets", false));
    // As far as resolution got.
    EXPECT_EQ(folderOf(path), wide(root + "/settings/"));
    EXPECT_FALSE(isFolder("settings"));

    EXPECT_TRUE(path.resolveLocation(FNPath::kSettingsFolder, u"Presets", true));
    EXPECT_EQ(folderOf(path), wide(root + "/settings/Presets/"));
    EXPECT_TRUE(isFolder("settings/Presets"));

    // An existing folder with a sub-path that is not made.
    FNPath other(FPath::kFile);
    // "settings" exists since the call above, and that is enough for true: the sub-path is added
    // without being made. A caller that wants to write there must ask for it to be made.
    EXPECT_TRUE(other.resolveLocation(FNPath::kSettingsFolder, u"Missing", false));
    EXPECT_EQ(folderOf(other), wide(root + "/settings/Missing/"));
    EXPECT_FALSE(isFolder("settings/Missing"));
}

TEST_F(FNPathLocations, DefaultPathsRememberFullPaths)
{
    FNPath chosen(u"/a/b/take.wav", FPath::kFile);
    chosen.setDefaultPath("Test Default Path");
    FDefaults* group = FDefaultPool::instance()->getDefaults("Default Paths", 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(std::u16string(group->getWideString("Test Default Path")), u"/a/b/take.wav");

    // Kind and hidden flag differ from those of the remembered path; as only the full text is
    // stored, both must stay.
    FNPath path(u"/x/y", FPath::kFolder);
    path.setHidden(true);
    ASSERT_TRUE(path.getDefaultPath("Test Default Path"));
    EXPECT_EQ(fullOf(path), u"/a/b/take.wav");
    EXPECT_EQ(path.getKind(), FPath::kFolder);
    EXPECT_FALSE(path.isVisible());

    FNPath unknown(u"/x/y", FPath::kFile);
    // An unknown key answers false and leaves the path as it was.
    EXPECT_FALSE(unknown.getDefaultPath("Test No Such Key"));
    EXPECT_EQ(fullOf(unknown), u"/x/y");

    chosen.setDefaultPath("");
    chosen.setDefaultPath(nullptr);
    EXPECT_EQ(group->getWideString(""), nullptr);
}

// Platform references -----------------------------------------------------------------

using FNPathReferences = NativePathTest;

TEST_F(FNPathReferences, ReferencesNameExistingItemsOnly)
{
    std::string file = makeFile("a/take.wav");
    FNPath path = pathTo("a/take.wav");
    FSRef ref;
    ASSERT_TRUE(path.getFSRef(&ref));
    EXPECT_EQ(std::string(ref.path), file);

    FNPath other(FPath::kFile);
    ASSERT_TRUE(other.setFSRef(&ref));
    // The reference carries nothing but the path's text, and that is enough to get an equal path
    // back.
    EXPECT_TRUE(other == path);

    FNPath missing = pathTo("a/missing.wav");
    EXPECT_FALSE(missing.getFSRef(&ref));
    // Written by hand, since getFSRef() gives no reference to a missing item. setFSRef() must look
    // at the disk itself and leave the path alone when it fails.
    std::strcpy(ref.path, (root + "/a/missing.wav").c_str());
    FNPath unchanged(u"/keep", FPath::kFile);
    EXPECT_FALSE(unchanged.setFSRef(&ref));
    EXPECT_EQ(fullOf(unchanged), u"/keep");
}

TEST_F(FNPathReferences, SpecificationOfAMissingItemNeedsItsFolder)
{
    makeFolder("a");
    FSSpec item;
    std::strcpy(item.path, (root + "/a/new.wav").c_str());
    FNPath path(FPath::kFile);
    // Here a missing item is accepted as long as its folder exists, unlike with setFSRef(); this
    // allows naming a file that is still to be written.
    ASSERT_TRUE(path.setFSSpec(&item));
    EXPECT_EQ(fullOf(path), wide(root + "/a/new.wav"));
    EXPECT_EQ(path.getKind(), FPath::kFile);

    std::strcpy(item.path, (root + "/missing/new.wav").c_str());
    FNPath unchanged(u"/keep", FPath::kFile);
    EXPECT_FALSE(unchanged.setFSSpec(&item));
    EXPECT_EQ(fullOf(unchanged), u"/keep");

    // The other direction is stricter: the item itself must exist, so the same call succeeds once
    // the file is made.
    EXPECT_FALSE(path.getFSSpec(&item));
    makeFile("a/new.wav");
    ASSERT_TRUE(path.getFSSpec(&item));
    EXPECT_EQ(std::string(item.path), root + "/a/new.wav");
}
