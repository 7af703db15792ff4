/*
 * Pins down the behaviour of FPath, which holds a folder text, a name, a kind, a file type and a
 * hidden flag. The first tests cover how texts are split and joined, how extensions and types are
 * found, and how descend and ascend move a path. Value tests follow for equality, hash, copies and
 * the refused binary form. The last group goes through the IPath2 face, whose calls act on the
 * same object and share its reference count, so a change made through the face shows in the path.
 * Results there are codes, with 0 for success.
 */
#include "base/files/fpath.h"

#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::IPath;
using Veltraxon::IPath2;
using Veltraxon::String;

namespace
{

std::u16string pathText(const Veltraxon::ConstString& string)
{
    return string.text16();
}

// For failure messages.
std::string utf8(const char16* wide)
{
    // Works on a copy because the conversion changes the string in place. Null gets a visible
    // text, since one of the split cases passes null; 65001 is the UTF-8 code page.
    String copy(wide ? wide : u"(null)");
    copy.toMultiByte(65001);
    return copy.text8();
}

// Also expects the call to succeed, so a test that uses this helper checks the return value along
// with the text.
std::u16string fullPath(const FPath& path)
{
    String full;
    EXPECT_TRUE(path.getFullPath(full));
    return pathText(full);
}

// A path whose rules ignore case, as a medium other than the base's might.
class CaselessPath : public FPath
{
public:
    using FPath::FPath;
    bool isCaseSensitive() const override { return false; }
};

// A file in /x/; without a type argument the type stays unset, which lets the extension rules be
// tested both ways.
FPath named(const char16* name, const FFileType* type = nullptr)
{
    FPath path(name, u"/x/", FPath::kFile);
    if (type) path.setFileType(*type);
    return path;
}

} // namespace

TEST(FPathTexts, ConstructorsKeepOrBuildTheFolderText)
{
    FPath plain(u"c.wav", u"/a/b", FPath::kFile);
    EXPECT_EQ(pathText(plain.getName()), u"c.wav");
    EXPECT_EQ(pathText(plain.getFolderPath()), u"/a/b"); // stored unchanged
    EXPECT_TRUE(plain.isFile());
    EXPECT_TRUE(plain.isVisible());
    EXPECT_FALSE(plain.peekFileType().isSet());

    // The cast settles which constructor is meant, since the second argument can also be another
    // path. Null texts become empty ones.
    FPath empty(nullptr, static_cast<const char16*>(nullptr), FPath::kFolder);
    EXPECT_TRUE(empty.getName().isEmpty());
    EXPECT_TRUE(empty.getFolderPath().isEmpty());
    EXPECT_TRUE(empty.isFolder());

    // What the second argument adds depends on its kind: a file lends its folder, so d.wav lands
    // next to c.wav, while a folder also adds its own name, so c lands inside /a/b.
    FPath file(u"c.wav", u"/a/b/", FPath::kFile);
    FPath beside(u"d.wav", file, FPath::kFile);
    EXPECT_EQ(fullPath(beside), u"/a/b/d.wav");
    FPath folder(u"b", u"/a/", FPath::kFolder);
    FPath inside(u"c", folder, FPath::kPackage);
    EXPECT_EQ(fullPath(inside), u"/a/b/c");
    EXPECT_TRUE(inside.isPackage());
    // The root folder has no name to add: no doubled separator.
    FPath root(u"/", FPath::kFolder);
    EXPECT_EQ(fullPath(FPath(u"x", root, FPath::kFile)), u"/x");

    FPath fromText(u"/a/b/c.wav", FPath::kFile);
    EXPECT_EQ(pathText(fromText.getFolderPath()), u"/a/b/");
    EXPECT_EQ(pathText(fromText.getName()), u"c.wav");
}

// One trailing separator is dropped before the split. Thus /a/b/ gives /a/ and b, whereas /a/b//
// still ends in a separator after that and gives /a/b/ with an empty name. Where no name part can
// be split off, as with the root, an empty text or a text without separators, the previous name
// survives.
TEST(FPathTexts, SetFullPathSplitsAtTheLastSeparator)
{
    struct Case
    {
        const char16* text;
        int16 kind;
        const char16* folder;
        const char16* name;
        int16 resultKind;
    };
    const Case cases[] = {
        {u"/a/b/c.wav", FPath::kFile, u"/a/b/", u"c.wav", FPath::kFile},
        {u"/a/b/", FPath::kFolder, u"/a/", u"b", FPath::kFolder},
        {u"/", FPath::kFile, u"/", u"old", FPath::kFolder}, // the root keeps the name
        {u"", FPath::kFile, u"", u"old", FPath::kFile},
        {nullptr, FPath::kLink, u"", u"old", FPath::kLink},
        {u"plain", FPath::kFile, u"plain", u"old", FPath::kFile}, // no separator: all folder pathText
        {u"a/b", FPath::kFile, u"a/", u"b", FPath::kFile},
        {u"/a", FPath::kFolder, u"/", u"a", FPath::kFolder},
        {u"/a/b//", FPath::kFolder, u"/a/b/", u"", FPath::kFolder},
    };
    for (const Case& c : cases)
    {
        // Name, folder and kind all start with values that differ from the results wanted, so a
        // part left alone can be told from one that was set. The "old" in the table is this name.
        FPath path(u"old", u"/before/", FPath::kPackage);
        EXPECT_TRUE(path.setFullPath(c.text, c.kind));
        EXPECT_EQ(pathText(path.getFolderPath()), c.folder) << utf8(c.text);
        EXPECT_EQ(pathText(path.getName()), c.name) << utf8(c.text);
        EXPECT_EQ(path.getKind(), c.resultKind) << utf8(c.text);
    }
}

// Without a type the text after the last dot counts, unless it contains a space or the dot is the
// first character. With a type set, the ending must match one of that type's extensions.
TEST(FPathTexts, ExtensionsFollowTheDotAndSpaceRules)
{
    FFileType wave(u"Wave", nullptr, u"wav", u"wave");
    struct Case
    {
        const char16* name;
        const FFileType* type;
        bool found;
        const char16* extension;
    };
    const Case cases[] = {
        {u"Mix 1.5", nullptr, true, u"5"},
        {u"Take 1.final mix", nullptr, false, nullptr},
        {u".profile", nullptr, false, nullptr},
        {u"noextension", nullptr, false, nullptr},
        {u"", nullptr, false, nullptr},
        {u"Song.WAV", nullptr, true, u"WAV"},
        {u"Song.WAV", &wave, true, u"WAV"},   // compared without case, returned as written
        {u"Song.Wave", &wave, true, u"Wave"}, // the Unix extension counts too
        {u"take.2.wav", &wave, true, u"wav"},
        {u"Mix 1.5", &wave, false, nullptr}, // a set type makes only its own count
        {u"a b.wav", &wave, true, u"wav"},
    };
    for (const Case& c : cases)
    {
        FPath path = named(c.name, c.type);
        // A failed search must leave the output string as it was, so callers have to look at the
        // return value before using it.
        String out(u"untouched");
        EXPECT_EQ(path.getExtension(out), c.found) << utf8(c.name);
        EXPECT_EQ(pathText(out), c.found ? c.extension : u"untouched") << utf8(c.name);
    }
    // The result is the index of the first character after the dot: in "Mix 1.5" the dot is at 5
    // and the extension starts at 6. The argument true admits the set type's extensions alone, and
    // -1 means none was found.
    EXPECT_EQ(named(u"Mix 1.5").findExtension(false), 6);
    EXPECT_EQ(named(u"Mix 1.5", &wave).findExtension(false), 6);
    EXPECT_EQ(named(u"Mix 1.5", &wave).findExtension(true), -1);
}

// The call succeeds even when there is nothing to cut off, and then returns the whole name. The
// wave type is set in all rows, but it has a say only when knownOnly is true: "Mix 1.5" loses its
// ending in one row and keeps it in the other.
TEST(FPathTexts, BaseNamesDropTheExtensionAndItsDot)
{
    FFileType wave(u"Wave", nullptr, u"wav");
    struct Case
    {
        const char16* name;
        bool knownOnly;
        const char16* base;
    };
    const Case cases[] = {
        {u"a.b.c", false, u"a.b"},
        {u".profile", false, u".profile"},
        {u"Take 1.final mix", false, u"Take 1.final mix"},
        {u"Mix 1.5", false, u"Mix 1"},
        {u"Mix 1.5", true, u"Mix 1.5"}, // with the wave type, 5 is no extension
        {u"take.2.wav", true, u"take.2"},
    };
    for (const Case& c : cases)
    {
        String out(u"old");
        EXPECT_TRUE(named(c.name, &wave).getBaseName(out, c.knownOnly)) << utf8(c.name);
        EXPECT_EQ(pathText(out), c.base) << utf8(c.name);
    }
}

TEST(FPathTexts, FileTypesAreDeterminedFromTheExtension)
{
    FPath noExtension(u"README", u"/x/", FPath::kFile);
    EXPECT_FALSE(noExtension.peekFileType().isSet());
    FFileType& type = noExtension.getFileType();
    EXPECT_EQ(pathText(type.getDosType()), u"???");
    EXPECT_EQ(pathText(type.getUnixType()), u"???");
    EXPECT_TRUE(type.isSet());
    EXPECT_TRUE(noExtension.peekFileType().isSet());

    // The determined extension is in lower case, although the name keeps its capitals.
    FPath song(u"Song.WAV", u"/x/", FPath::kFile);
    song.determineFileType(false);
    EXPECT_EQ(pathText(song.peekFileType().getDosType()), u"wav");
    EXPECT_EQ(pathText(song.peekFileType().getUnixType()), u"wav");
    EXPECT_TRUE(song.peekFileType().getName().isEmpty());

    // A set type is kept as it is.
    FPath typed(u"Song.WAV", u"/x/", FPath::kFile);
    typed.setFileType(FFileType(u"Mine", nullptr, nullptr, nullptr, u"audio/wav"));
    EXPECT_TRUE(typed.getFileType().getDosType().isEmpty());
    EXPECT_EQ(pathText(typed.getFileType().getName()), u"Mine");

    // A folder's type is only named.
    FPath folder(u"Audio", u"/x/", FPath::kFolder);
    EXPECT_EQ(pathText(folder.getFileType().getName()), u"Directory");
    // For a folder nothing is stored: the name "Directory" is answered, yet the path's own type
    // stays unset.
    EXPECT_FALSE(folder.peekFileType().isSet());

    // The base class has no unique names and no extensions to append.
    EXPECT_FALSE(song.makeUnique());
    song.appendExtension(true);
    EXPECT_EQ(pathText(song.getName()), u"Song.WAV");
}

// The current name becomes the last folder component and the new name takes its place: /a/ with b
// turns into /a/b/ with c.wav. A path with no texts starts from the root.
TEST(FPathMoves, DescendMovesIntoTheCurrentItem)
{
    FPath empty;
    empty.descend(u"new", FPath::kFile);
    EXPECT_EQ(pathText(empty.getFolderPath()), u"/");
    EXPECT_EQ(pathText(empty.getName()), u"new");

    FPath path(u"b", u"/a/", FPath::kFolder);
    path.setHidden(true);
    FFileType type(u"Type", nullptr, u"typ");
    path.setFileType(type);
    path.descend(u"c.wav", FPath::kFile);
    EXPECT_EQ(pathText(path.getFolderPath()), u"/a/b/");
    EXPECT_EQ(pathText(path.getName()), u"c.wav");
    EXPECT_TRUE(path.isFile());
    // Type and flags stay as they were.
    EXPECT_FALSE(path.isVisible());
    EXPECT_TRUE(path.peekFileType().matches(type));

    // With no current name to move into the folder, only the missing separator is added; without
    // it the result would read /ab.
    FPath noSeparator(u"", u"/a", FPath::kFolder);
    noSeparator.descend(u"b", FPath::kLink);
    EXPECT_EQ(fullPath(noSeparator), u"/a/b");
    EXPECT_TRUE(noSeparator.isLink());
}

// The reverse of descend: the name is dropped and the last folder component becomes the new name,
// so /a/b/ with c.wav turns into /a/ with b. At the root the answer is false. The kind becomes
// folder in either case, even when there was nowhere to go.
TEST(FPathMoves, AscendClimbsToTheRootAndStops)
{
    FPath path(u"/a/b/c.wav", FPath::kFile);
    const std::pair<std::u16string, std::u16string> steps[] = {
        {u"/a/", u"b"},
        {u"/", u"a"},
        {u"/", u""},
    };
    for (const auto& [folder, name] : steps)
    {
        EXPECT_TRUE(path.ascend());
        EXPECT_EQ(pathText(path.getFolderPath()), folder);
        EXPECT_EQ(pathText(path.getName()), name);
        EXPECT_TRUE(path.isFolder());
    }
    EXPECT_TRUE(path.isRoot());
    EXPECT_FALSE(path.ascend());
    EXPECT_TRUE(path.isFolder());

    FPath atRoot(u"a", u"/", FPath::kFile);
    EXPECT_TRUE(atRoot.ascend());
    EXPECT_TRUE(atRoot.getName().isEmpty());
    EXPECT_EQ(pathText(atRoot.getFolderPath()), u"/");

    // Without a folder pathText, or above a relative top level, there is nowhere to go.
    FPath bare(u"x", static_cast<const char16*>(nullptr), FPath::kFile);
    EXPECT_FALSE(bare.ascend());
    EXPECT_TRUE(bare.isFolder());
    // A false answer does not mean an untouched path: the folder text has lost its trailing
    // separator here.
    FPath relative(u"x", u"top/", FPath::kFile);
    EXPECT_FALSE(relative.ascend());
    EXPECT_EQ(pathText(relative.getFolderPath()), u"top");
    // The whole run of trailing separators goes before the split, leaving a//b, which is cut after
    // its last separator. setFullPath drops just one.
    FPath deeper(u"x", u"a//b//", FPath::kFile);
    EXPECT_TRUE(deeper.ascend());
    EXPECT_EQ(pathText(deeper.getFolderPath()), u"a//");
    EXPECT_EQ(pathText(deeper.getName()), u"b");
}

// Unlike the constructor, which stores the folder text as given, setFolderPath makes it end in a
// separator and turns an empty or null text into the root.
TEST(FPathTexts, FolderTextsRootsAndAbsolutePaths)
{
    FPath path;
    path.setFolderPath(u"");
    EXPECT_EQ(pathText(path.getFolderPath()), u"/");
    path.setFolderPath(nullptr);
    EXPECT_EQ(pathText(path.getFolderPath()), u"/");
    path.setFolderPath(u"/music");
    EXPECT_EQ(pathText(path.getFolderPath()), u"/music/");
    path.setFolderPath(u"/music/");
    EXPECT_EQ(pathText(path.getFolderPath()), u"/music/");
    String out;
    EXPECT_TRUE(path.getFolderPath(out));
    EXPECT_EQ(pathText(out), u"/music/");

    // The root test looks at folder and name joined, so the single separator may sit in either of
    // them. Two empty texts are not the root.
    EXPECT_TRUE(FPath(u"", u"/", FPath::kFolder).isRoot());
    EXPECT_FALSE(FPath(u"a", u"/", FPath::kFolder).isRoot());
    EXPECT_TRUE(FPath(u"/", u"", FPath::kFolder).isRoot());
    EXPECT_FALSE(FPath(u"", u"", FPath::kFolder).isRoot());

    EXPECT_TRUE(path.isRootText(u"/"));
    EXPECT_FALSE(path.isRootText(u"//"));
    EXPECT_FALSE(path.isRootText(u""));
    EXPECT_FALSE(path.isRootText(nullptr));
    EXPECT_TRUE(path.isCaseSensitive());

    // An empty folder text counts as absolute; only a folder text that begins with something other
    // than a separator makes the path relative.
    EXPECT_TRUE(FPath(u"a", u"", FPath::kFile).isAbsolute());
    EXPECT_TRUE(FPath(u"a", u"/x/", FPath::kFile).isAbsolute());
    EXPECT_FALSE(FPath(u"a", u"x/", FPath::kFile).isAbsolute());
}

// A matching start is not enough. /a/bc/d begins with /a/b, but the next character is c and not a
// separator, so it lies outside.
TEST(FPathTexts, DescendantsMustContinueAtASeparator)
{
    FPath folder(u"/a/b", FPath::kFolder);
    EXPECT_TRUE(FPath(u"/a/b/c", FPath::kFile).isDescendantOf(folder));
    EXPECT_TRUE(FPath(u"/a/b/c/d.wav", FPath::kFile).isDescendantOf(folder));
    EXPECT_FALSE(FPath(u"/a/bc/d", FPath::kFile).isDescendantOf(folder));
    EXPECT_FALSE(FPath(u"/a/bc", FPath::kFile).isDescendantOf(folder));
    EXPECT_FALSE(FPath(u"/a", FPath::kFile).isDescendantOf(folder));
    EXPECT_FALSE(FPath(u"/A/b/c", FPath::kFile).isDescendantOf(folder));
    EXPECT_TRUE(FPath(u"/a/b", FPath::kFolder).isDescendantOf(folder)); // the folder itself

    // A folder pathText that ends with its separator matches as it stands.
    FPath withSeparator(u"", u"/a/b/", FPath::kFolder);
    EXPECT_TRUE(FPath(u"/a/b/c", FPath::kFile).isDescendantOf(withSeparator));
    FPath root(u"/", FPath::kFolder);
    EXPECT_TRUE(FPath(u"/x", FPath::kFile).isDescendantOf(root));

    // Only folders hold anything; an empty folder pathText holds nothing.
    EXPECT_FALSE(FPath(u"/a/b/c", FPath::kFile).isDescendantOf(FPath(u"/a/b", FPath::kFile)));
    EXPECT_FALSE(FPath(u"/a/b/c", FPath::kFile).isDescendantOf(FPath(u"", u"", FPath::kFolder)));

    // Both sides must agree on case; caseless paths compare without it.
    CaselessPath caselessFolder(u"/A/B", FPath::kFolder);
    EXPECT_FALSE(FPath(u"/a/b/c", FPath::kFile).isDescendantOf(caselessFolder));
    EXPECT_TRUE(CaselessPath(u"/a/b/c", FPath::kFile).isDescendantOf(caselessFolder));
    EXPECT_FALSE(CaselessPath(u"/a/bc", FPath::kFile).isDescendantOf(caselessFolder));
}

// Equal paths must give equal hashes, and as the kind is left out of the comparison it has to stay
// out of the hash too.
TEST(FPathValues, EqualityAndHashAreExact)
{
    FPath a(u"Take.wav", u"/x/", FPath::kFile);
    FPath same(u"Take.wav", u"/x/", FPath::kFolder);
    FPath other(u"take.wav", u"/x/", FPath::kFile);
    EXPECT_TRUE(a == same); // the kind takes no part
    EXPECT_TRUE(a.isEqual(&same));
    EXPECT_FALSE(a == other);
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_NE(a.hash(1000003), other.hash(1000003));
    EXPECT_EQ(a.hash(1000003), same.hash(1000003));
    // Folder and name are compared separately, so where the text is split matters even if the
    // joined texts agree.
    FPath split(u"x/Take.wav", u"/", FPath::kFile);
    EXPECT_FALSE(a == split); // same full pathText, other split

    // A path of a derived class can be equal to a plain FPath, while an object that is no path, or
    // null, is unequal and not an error.
    FNPath native(u"/x/Take.wav", false);
    EXPECT_TRUE(a.isEqual(&native));
    CmObject plain;
    EXPECT_FALSE(a.isEqual(&plain));
    EXPECT_FALSE(a.isEqual(nullptr));

    // h = (h * 64 + c) mod size over the folder pathText, then the name.
    EXPECT_EQ(FPath(u"a", u"/", FPath::kFile).hash(1000), 105u);
    // Characters count as signed 16-bit values.
    EXPECT_EQ(FPath(u"\uFFFF", u"", FPath::kFile).hash(7), 3u);
}

// Copy constructor, assignment and clone must each carry over texts, kind, hidden flag and type,
// but not the reference count, which starts at 1 for a new object. Changing the original
// afterwards shows that no text is shared.
TEST(FPathValues, CopiesOwnEverything)
{
    FPath original(u"c.wav", u"/a/b/", FPath::kLink);
    original.setHidden(true);
    original.setFileType(FFileType(u"Wave", nullptr, u"wav"));

    FPath copy(original);
    FPath assigned;
    assigned = original;
    CmObject* cloned = original.clone();
    ASSERT_TRUE(cloned->isTypeOf("FPath"));
    const FPath* copies[] = {&copy, &assigned, static_cast<const FPath*>(cloned)};
    for (const FPath* path : copies)
    {
        EXPECT_EQ(fullPath(*path), u"/a/b/c.wav");
        EXPECT_TRUE(path->isLink());
        EXPECT_FALSE(path->isVisible());
        EXPECT_EQ(pathText(path->peekFileType().getDosType()), u"wav");
        EXPECT_EQ(path->getRefCount(), 1);
    }
    cloned->release();

    original.setName(u"other");
    original.setFolderPath(u"/z");
    EXPECT_EQ(fullPath(copy), u"/a/b/c.wav");
    EXPECT_EQ(fullPath(assigned), u"/a/b/c.wav");

    // The registry builds the object by class name, and the caller owns the one reference it comes
    // with.
    CmObject* made = FClassRegistry::instance()->createInstance("FPath");
    ASSERT_NE(made, nullptr);
    auto* empty = static_cast<FPath*>(made);
    EXPECT_TRUE(empty->isFile());
    EXPECT_EQ(fullPath(*empty), u"");
    EXPECT_TRUE(made->isA("CmObject"));
    made->release();
}

// Both directions answer false. Writing leaves the stream empty, and a refused read leaves the
// path's texts in place.
TEST(FPathValues, HasNoBinaryForm)
{
    FPath path(u"/a/b", FPath::kFile);
    FMemoryStream stream;
    FNewArchive writer(&stream, true);
    EXPECT_FALSE(path.writeBinary(writer));
    EXPECT_EQ(stream.getSize(), 0);
    FNewArchive reader(&stream, false);
    EXPECT_FALSE(path.readBinary(reader));
    EXPECT_EQ(fullPath(path), u"/a/b");
}

// Both interface ids lead to the same face, and each successful query adds one reference to the
// path itself. getInterface and castFromUnknown add none, which is why the count is 3 after two
// queries.
TEST(FPathInterface, QueriesAnswerTheFaceAndLeadBackToThePath)
{
    // Made with new because the last release destroys it.
    auto* path = new FPath(u"/a/b/c.wav", FPath::kFile);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(path->queryInterface(IPath2::iid, &first), Veltraxon::kResultOk);
    ASSERT_EQ(path->queryInterface(IPath::iid, &second), Veltraxon::kResultOk);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, path->getInterface());
    EXPECT_EQ(path->getRefCount(), 3);

    auto* face = static_cast<IPath2*>(first);
    EXPECT_EQ(CmObject::castFromUnknown(face, "FPath"), path);
    void* viaFace = nullptr;
    EXPECT_EQ(face->queryInterface(IPath::iid, &viaFace), Veltraxon::kResultOk);
    EXPECT_EQ(viaFace, first);
    EXPECT_EQ(path->getRefCount(), 4);
    void* unknown = nullptr;
    // Asking the face for FUnknown yields the path's own pointer and not the face, so the identity
    // is the same from whichever side it is asked.
    EXPECT_EQ(face->queryInterface(Veltraxon::FUnknown::iid, &unknown), Veltraxon::kResultOk);
    EXPECT_EQ(unknown, static_cast<Veltraxon::FUnknown*>(path));
    EXPECT_EQ(path->getRefCount(), 5);

    // Four queries succeeded, so four releases through the face bring the count back to the one
    // reference from new.
    for (int i = 0; i < 4; ++i)
        face->release();
    EXPECT_EQ(path->getRefCount(), 1);
    path->release();
}

TEST(FPathInterface, OperationsForwardToThePath)
{
    FPath path(u"/a/b/c.wav", FPath::kFile);
    IPath2* face = path.getInterface();
    char16 buffer[256];

    EXPECT_EQ(face->getPath(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"/a/b/c.wav");
    EXPECT_EQ(face->getName(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"c.wav");
    EXPECT_EQ(face->getFolder(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"/a/b/");
    EXPECT_EQ(face->getBaseName(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"c");
    EXPECT_EQ(face->getExtension(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"wav");

    struct KindCase
    {
        int32 given;
        int32 stored;
    };
    // Kinds 0 to 3 are stored as given; numbers outside that range, such as 7 and -1, become 0, a
    // plain file. descend treats its 5 below in the same way.
    for (KindCase c :
         {KindCase{0, 0}, KindCase{1, 1}, KindCase{2, 2}, KindCase{3, 3}, KindCase{7, 0}, KindCase{-1, 0}})
    {
        EXPECT_EQ(face->setPath(u"/p/q", c.given), 0);
        int32 kind = 99;
        EXPECT_EQ(face->getKind(&kind), 0);
        EXPECT_EQ(kind, c.stored) << c.given;
    }
    EXPECT_EQ(fullPath(path), u"/p/q");

    EXPECT_EQ(face->setName(u"r.aif"), 0);
    EXPECT_EQ(fullPath(path), u"/p/r.aif");
    EXPECT_EQ(face->descend(u"s", 5), 0);
    EXPECT_EQ(fullPath(path), u"/p/r.aif/s");
    EXPECT_TRUE(path.isFile());
    EXPECT_EQ(face->ascend(), 0);
    EXPECT_EQ(fullPath(path), u"/p/r.aif");
    // At the root ascend has nowhere to go, and the base class has no unique names, yet the face
    // still reports 0. A caller cannot learn from the code whether anything changed.
    path.setFullPath(u"/", FPath::kFolder);
    EXPECT_EQ(face->ascend(), 0); // the false answer is dropped
    EXPECT_EQ(face->makeUnique(), 0);
    EXPECT_EQ(face->appendExtension(true), 0);

    EXPECT_EQ(face->getKind(nullptr), Veltraxon::kInvalidArgument);
    EXPECT_EQ(face->getPath(nullptr), Veltraxon::kInvalidArgument);
}

// The name must have at least kMaxPathUnits - 1 characters, and the buffer more than kMaxPathUnits
// units, or the checks below would prove nothing. The name has no dot, so its base name is just as
// long.
TEST(FPathInterface, TextsLongerThanTheBufferRoomAreCut)
{
    // The interface passes no buffer size: no text reaches past the room every
    // caller gives, whichever operation hands it out.
    const std::u16string name(3000, u'n');
    const std::u16string folder = u"/" + std::u16string(3000, u'f') + u"/";
    FPath path(name.c_str(), folder.c_str(), FPath::kFile);
    IPath2* face = path.getInterface();
    std::vector<char16> buffer(4096, u'#');
    using Read = Veltraxon::tresult (IPath2::*)(char16*);
    // Member function pointers let one loop run the same checks on four operations of equal
    // signature.
    const struct
    {
        const char* what;
        Read read;
        char16 first;
    } cases[] = {{"path", &IPath2::getPath, u'/'},
                 {"name", &IPath2::getName, u'n'},
                 {"folder", &IPath2::getFolder, u'/'},
                 {"base name", &IPath2::getBaseName, u'n'}};
    for (const auto& c : cases)
    {
        // The buffer is refilled for each operation so that the # after the allowed room proves
        // that this call stopped in time. The text takes kMaxPathUnits - 1 units and its
        // terminator the last one.
        std::fill(buffer.begin(), buffer.end(), u'#');
        EXPECT_EQ((face->*c.read)(buffer.data()), 0) << c.what;
        EXPECT_EQ(buffer[0], c.first) << c.what;
        EXPECT_EQ(std::u16string(buffer.data()).size(), size_t(FPath::kMaxPathUnits - 1)) << c.what;
        EXPECT_EQ(buffer[FPath::kMaxPathUnits], u'#') << c.what;
    }
}

// 31 characters and a terminator fill 32 units. An extension of 32 is refused with 1 instead of
// being cut, and a name without any gives the same 1, so the two cases look alike to the caller.
// The k set beforehand shows that the buffer is not written on refusal.
TEST(FPathInterface, ExtensionsOfThirtyTwoCharactersAreNotHandedOut)
{
    const std::u16string long31(31, u'e');
    const std::u16string long32(32, u'e');
    FPath path((u"x." + long31).c_str(), u"/", FPath::kFile);
    char16 buffer[64] = {u'k', 0};
    EXPECT_EQ(path.getInterface()->getExtension(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), long31);

    path.setName((u"x." + long32).c_str());
    buffer[0] = u'k';
    buffer[1] = 0;
    EXPECT_EQ(path.getInterface()->getExtension(buffer), 1);
    EXPECT_EQ(std::u16string(buffer), u"k");

    path.setName(u"none");
    EXPECT_EQ(path.getInterface()->getExtension(buffer), 1);
    EXPECT_EQ(std::u16string(buffer), u"k");
}

// The record holds narrow texts. On the way out the path determines its type first, so WAV arrives
// as wav; on the way in the extension is put into lower case as well, while the type's name keeps
// its capitals.
TEST(FPathInterface, FileTypesCrossAsRecords)
{
    FPath path(u"/a/take.WAV", FPath::kFile);
    FileTypeRecord record = {};
    EXPECT_EQ(path.getInterface()->getFileType(&record), 0);
    EXPECT_STREQ(record.extension, "wav"); // determined on the way
    EXPECT_EQ(record.macType, 0u);

    FileTypeRecord incoming = {0x41494646u, "AIF", "Audio IFF"};
    EXPECT_EQ(path.getInterface()->setFileType(&incoming), 0);
    EXPECT_EQ(path.peekFileType().getMacType(), 0x41494646u);
    EXPECT_EQ(pathText(path.peekFileType().getDosType()), u"aif");
    EXPECT_EQ(pathText(path.peekFileType().getName()), u"Audio IFF");
    EXPECT_EQ(path.getInterface()->setFileType(nullptr), Veltraxon::kInvalidArgument);
}

// The clone keeps the class of its source, as the cast to FNPath shows, and is a separate object
// with its own texts. The caller gets it with one reference, and since the cast adds none, a
// single release through the face ends it.
TEST(FPathInterface, CloneHandsOutTheCopysFace)
{
    FNPath native(u"/a/b/c.wav", false);
    IPath2* copy = nullptr;
    ASSERT_EQ(native.getInterface()->clone(&copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, native.getInterface());
    CmObject* object = CmObject::castFromUnknown(copy, "FNPath");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getRefCount(), 1);
    char16 buffer[64];
    copy->setName(u"d.wav");
    copy->getPath(buffer);
    EXPECT_EQ(std::u16string(buffer), u"/a/b/d.wav");
    EXPECT_EQ(fullPath(native), u"/a/b/c.wav");
    copy->release();
    EXPECT_EQ(native.getInterface()->clone(nullptr), Veltraxon::kInvalidArgument);
}
