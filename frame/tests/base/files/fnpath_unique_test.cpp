/*
 * Checks how an FNPath finds a free name in its folder and how it is turned into a path relative
 * to a base and back. The naming tests put real files and folders below a fresh temporary root,
 * call makeUnique and read the new name from the path, so what lies on disk beforehand decides the
 * result. The relative tests need no disk: they work on path texts alone, in plain TEST cases.
 * There makeRelative and makeRelativeTo go one way, and resolveRelative and makeAbsolute lead
 * back.
 */
#include "base/files/fnpath.h"

#include "files/fnpathtesting.h"

using namespace NPathTesting;

// Unique names --------------------------------------------------------------------------

using FNPathUnique = NativePathTest;

TEST_F(FNPathUnique, AFreeNameIsKept)
{
    FNPath path = pathTo("Song.wav");
    EXPECT_TRUE(path.makeUnique());
    EXPECT_EQ(nameOf(path), u"Song.wav");
}

// The number comes from the highest one present, not from the first gap: with 01 and 07 taken the
// result is 08, although 02 is free.
TEST_F(FNPathUnique, ContinuesAboveTheHighestNumberInTheFolder)
{
    makeFile("Song.wav");
    makeFile("Song-01.wav");
    makeFile("Song-07.wav");
    FNPath path = pathTo("Song.wav");
    EXPECT_TRUE(path.makeUnique());
    EXPECT_EQ(nameOf(path), u"Song-08.wav");
    EXPECT_EQ(folderOf(path), wide(root + "/"));
}

// The number already in the name is taken up as part of the series, so the result is Song-04 and
// not Song-03-01.
TEST_F(FNPathUnique, ANumberedNameContinuesItsSeries)
{
    makeFile("Song-03.wav");
    FNPath path = pathTo("Song-03.wav");
    path.makeUnique();
    EXPECT_EQ(nameOf(path), u"Song-04.wav");
}

TEST_F(FNPathUnique, NamesWithoutExtensionGetNoDot)
{
    makeFile("Song");
    FNPath path = pathTo("Song");
    path.makeUnique();
    EXPECT_EQ(nameOf(path), u"Song-01");
}

// The folder is kept and only the name is filled in. The file is made after the first half,
// because that half needs "Untitled" to be free; the second then gets the usual -01.
TEST_F(FNPathUnique, AnEmptyNameStartsFromUntitled)
{
    FNPath path(u"", pathTo(""), FPath::kFile);
    path.makeUnique();
    EXPECT_EQ(nameOf(path), u"Untitled");
    EXPECT_EQ(folderOf(path), wide(root + "/"));

    makeFile("Untitled");
    FNPath taken(u"", pathTo(""), FPath::kFile);
    taken.makeUnique();
    EXPECT_EQ(nameOf(taken), u"Untitled-01");
}

// Two digits are a minimum width, not a limit: 99 is followed by 100, and a three-digit number is
// read back whole to give 101.
TEST_F(FNPathUnique, NumbersGrowPastTwoDigits)
{
    makeFile("Take-99.wav");
    FNPath path = pathTo("Take-99.wav");
    path.makeUnique();
    EXPECT_EQ(nameOf(path), u"Take-100.wav");

    makeFile("Take-100.wav");
    FNPath next = pathTo("Take-100.wav");
    next.makeUnique();
    EXPECT_EQ(nameOf(next), u"Take-101.wav");
}

// The highest number that counts is 5, from "Son-05", hence 06. If "Tong-20" counted as well, the
// result would be 21.
TEST_F(FNPathUnique, NearNamesCountWhenTheFolderIsRead)
{
    makeFile("Song.wav");
    makeFile("Song-01.wav");
    // Differs from "Song" within its last three characters: counts.
    makeFile("Son-05.wav");
    // Differs at the first character: does not count.
    makeFile("Tong-20.wav");
    FNPath path = pathTo("Song.wav");
    path.makeUnique();
    EXPECT_EQ(nameOf(path), u"Song-06.wav");
}

// The 11 of the upper-case name counts, which gives 12; a comparison with case would stop at 01
// and give 02.
TEST_F(FNPathUnique, SeriesIgnoresCase)
{
    makeFile("Song.wav");
    makeFile("Song-01.wav");
    makeFile("SONG-11.wav");
    FNPath path = pathTo("Song.wav");
    path.makeUnique();
    EXPECT_EQ(nameOf(path), u"Song-12.wav");
}

// Folders differ from files here: 01 is taken and 02 is free, so the search ends there. Continuing
// above the highest number, as files do, would give 08.
TEST_F(FNPathUnique, FoldersTryNumbersInOrderWithoutReading)
{
    makeFolder("Set");
    makeFolder("Set-01");
    makeFolder("Set-07");
    FNPath folder = pathTo("Set", FPath::kFolder);
    folder.makeUnique();
    EXPECT_EQ(nameOf(folder), u"Set-02");
}

TEST_F(FNPathUnique, ExtensionOfASetTypeOnly)
{
    // With a set type only its own extensions are kept behind the number;
    // the base name follows the general rule, so a caller appending the
    // type's extension afterwards gets "Mix 1-01.wav".
    makeFile("Mix 1.5");
    FNPath path = pathTo("Mix 1.5");
    path.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    path.makeUnique();
    EXPECT_EQ(nameOf(path), u"Mix 1-01");

    makeFile("take.2.wav");
    FNPath typed = pathTo("take.2.wav");
    typed.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    typed.makeUnique();
    EXPECT_EQ(nameOf(typed), u"take.2-01.wav");
}

// Relative paths ------------------------------------------------------------------------

namespace
{

FNPath folder(const char16* text)
{
    return FNPath(text, FPath::kFolder);
}

FNPath file(const char16* text)
{
    return FNPath(text, FPath::kFile);
}

// One row: base and target go in, folder and name are the two parts expected of the relative path.
struct RelativeCase
{
    const char16* base;
    const char16* target;
    const char16* folder;
    const char16* name;
};

} // namespace

// Each component of the base left behind becomes one "../". From /a/x to /a/b/c/ one step up
// reaches /a, then b/c/ follows. A target equal to the base has nothing left to name and becomes
// ".".
TEST(FNPathRelative, RelativePathsFromABaseFolder)
{
    const RelativeCase cases[] = {
        {u"/a/x", u"/a/b/c/take.wav", u"../b/c/", u"take.wav"},
        {u"/a/x", u"/a/x/take.wav", u"", u"take.wav"},
        {u"/a/x", u"/take.wav", u"../../", u"take.wav"},
        {u"/a/x", u"/a/x/sub/take.wav", u"sub/", u"take.wav"},
        // The holder of the target is left before it is compared, so a
        // target beside the base goes up past their common folder.
        {u"/a/x", u"/a/take.wav", u"../../a/", u"take.wav"},
        // Names compare without case.
        {u"/A/X", u"/a/x/y/take.wav", u"y/", u"take.wav"},
        {u"/a/x", u"/a/x", u"", u"."},
    };
    for (const RelativeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        FNPath base = folder(c.base);
        FNPath target = file(c.target);
        // Starts as a folder so that the kFile expected below can only have come from the target.
        FNPath path(FPath::kFolder);
        ASSERT_TRUE(path.makeRelative(&base, &target));
        EXPECT_EQ(folderOf(path), c.folder);
        EXPECT_EQ(nameOf(path), c.name);
        EXPECT_EQ(path.getKind(), FPath::kFile);

        FNPath viaConstructor(base, target);
        EXPECT_EQ(fullOf(viaConstructor), fullOf(path));

        // Resolving against the same base must undo the step above. The result is a separate
        // object that the caller has to release.
        FNPath* back = path.resolveRelative(&base);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(*back == target);
        back->release();
    }
}

TEST(FNPathRelative, ResultCarriesTheTargetsKindAndType)
{
    FNPath base = folder(u"/a/x");
    FNPath target = folder(u"/a/b/Loops");
    FNPath path(base, target);
    EXPECT_EQ(fullOf(path), u"../b/Loops");
    EXPECT_EQ(path.getKind(), FPath::kFolder);
    EXPECT_EQ(text(path.peekFileType().getName()), u"Directory");

    FNPath same(base, base);
    EXPECT_EQ(nameOf(same), u".");
    EXPECT_EQ(same.getKind(), FPath::kFolder);
}

// Four refusals: a base that is a file, a target that is already relative, and a null on either
// side. A refusal must leave the path's old text alone.
TEST(FNPathRelative, RefusesWhatCannotBeMadeRelative)
{
    FNPath path(u"/keep/me.wav", FPath::kFile);
    FNPath fileBase = file(u"/a/x");
    FNPath folderBase = folder(u"/a/x");
    FNPath relativeTarget = file(u"b/take.wav");
    FNPath target = file(u"/a/b/take.wav");
    EXPECT_FALSE(path.makeRelative(&fileBase, &target));
    EXPECT_FALSE(path.makeRelative(&folderBase, &relativeTarget));
    EXPECT_FALSE(path.makeRelative(nullptr, &target));
    EXPECT_FALSE(path.makeRelative(&folderBase, nullptr));
    EXPECT_EQ(fullOf(path), u"/keep/me.wav");

    FNPath relative = file(u"b/take.wav");
    EXPECT_FALSE(relative.makeRelativeTo(&folderBase));
    EXPECT_EQ(fullOf(relative), u"b/take.wav");
}

// With nothing in common the call still succeeds, so a true result does not promise a relative
// path. The target's file type is carried over too.
TEST(FNPathRelative, WithoutACommonFolderTheTargetStaysAbsolute)
{
    // A base on another volume: its folders never meet the target's.
    FNPath base = folder(u"C:\\Music\\x");
    FNPath target = file(u"/a/b/take.wav");
    target.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    FNPath path(FPath::kFile);
    ASSERT_TRUE(path.makeRelative(&base, &target));
    EXPECT_EQ(fullOf(path), u"/a/b/take.wav");
    EXPECT_EQ(text(path.peekFileType().getDosType()), u"wav");
}

TEST(FNPathRelative, ResolvingAgainstABase)
{
    FNPath base = folder(u"/a/x");
    FNPath relative(FPath::kFile);
    relative.setPOSIXPath("../b/c/take.wav");
    EXPECT_EQ(relative.countParentReferences(), 1);
    FNPath* resolved = relative.resolveRelative(&base);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(fullOf(*resolved), u"/a/b/c/take.wav");
    EXPECT_EQ(resolved->getKind(), FPath::kFile);
    resolved->release();

    // A bare ".." leaves the base itself, /a/x to /a, and "." stands for the base.
    FNPath parent(FPath::kFolder);
    parent.setName(u"..");
    resolved = parent.resolveRelative(&base);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(fullOf(*resolved), u"/a");
    resolved->release();

    FNPath self(FPath::kFolder);
    self.setName(u".");
    resolved = self.resolveRelative(&base);
    ASSERT_NE(resolved, nullptr);
    EXPECT_TRUE(*resolved == base);
    resolved->release();

    // An absolute path has nothing to resolve, and the answer is null instead of a copy.
    FNPath absolute = file(u"/a/b.wav");
    EXPECT_EQ(absolute.resolveRelative(&base), nullptr);
}

// Counting stops at the first component that is not "..", so x/../y.wav gives 0. In the second
// half two steps up from /a/b/c reach /a, where x/y.wav is added.
TEST(FNPathRelative, ParentReferencesAreCountedFromTheStart)
{
    EXPECT_EQ(file(u"../../x/y.wav").countParentReferences(), 2);
    EXPECT_EQ(file(u"x/../y.wav").countParentReferences(), 0);
    EXPECT_EQ(file(u"y.wav").countParentReferences(), 0);

    FNPath base = folder(u"/a/b/c");
    FNPath path = file(u"../../x/y.wav");
    ASSERT_TRUE(path.makeAbsolute(&base));
    EXPECT_EQ(fullOf(path), u"/a/x/y.wav");
}

// The ".." cancels the b before it: /a/x/b/.. is /a/x, not /a.
TEST(FNPathRelative, DotNamesAfterFolderComponentsStayInside)
{
    FNPath base = folder(u"/a/x");
    FNPath path(FPath::kFolder);
    path.setFolderPath(u"b/");
    path.setName(u"..");
    FNPath* resolved = path.resolveRelative(&base);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(fullOf(*resolved), u"/a/x");
    resolved->release();
}

// Leaving Song and Projects takes two steps up to /home/user. The last call returns false because
// the path is absolute again by then.
TEST(FNPathRelative, RoundTripThroughABase)
{
    FNPath base = folder(u"/home/user/Projects/Song");
    FNPath original = file(u"/home/user/Samples/Drums/kick.wav");
    original.setFileType(FFileType(u"Wave", nullptr, u"wav"));
    FNPath path(original);
    ASSERT_TRUE(path.makeRelativeTo(&base));
    EXPECT_EQ(fullOf(path), u"../../Samples/Drums/kick.wav");
    EXPECT_FALSE(path.isAbsolute());
    ASSERT_TRUE(path.makeAbsolute(&base));
    EXPECT_TRUE(path == original);
    EXPECT_EQ(path.getKind(), FPath::kFile);
    EXPECT_FALSE(path.makeAbsolute(&base));
}
