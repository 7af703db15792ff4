// The reference picture comparison of the test support: what a mismatch
// leaves goes beside the test program in the build tree, whatever folder the
// program was started in, so that no run leaves pictures among the sources.

#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{

Platform::Image referenceImageFilled(uint32_t argb)
{
    Platform::Image image;
    image.allocate(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            image.setPixel(x, y, argb);
    return image;
}

} // namespace

TEST(ReferenceImage, AMismatchLeavesItsPicturesBesideTheProgramNotInTheWorkingFolder)
{
    QuivraTesting::TempFolder temp("referenceimage");
    const std::filesystem::path working = temp.get() / "working";
    const std::filesystem::path references = temp.get() / "references";
    std::filesystem::create_directories(working);
    std::filesystem::create_directories(references);
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(working);
    QuivraTesting::ScopeExit back([&] { std::filesystem::current_path(started); });

    const std::filesystem::path pictures =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test-pictures";
    const std::string name = "referenceimage-" + std::to_string(getpid());
    const std::filesystem::path actual = pictures / (name + ".actual.png");
    const std::filesystem::path diff = pictures / (name + ".diff.png");
    QuivraTesting::ScopeExit tidy(
        [&]
        {
            std::filesystem::remove(actual);
            std::filesystem::remove(diff);
        });
    EXPECT_EQ(QuivraTesting::testPicturePath(name + ".actual.png"), actual.string());

    Platform::Image shot = referenceImageFilled(0xFFFF0000);
    shot.setPixel(1, 1, 0xFF0000FF);

    // No reference yet.
    std::string answer = QuivraTesting::compareWithReference(shot, references.string(), name);
    EXPECT_EQ(answer.rfind("no reference ", 0), 0u) << answer;
    EXPECT_NE(answer.find(actual.string()), std::string::npos) << answer;
    EXPECT_TRUE(std::filesystem::exists(actual));
    std::filesystem::remove(actual);

    // One pixel off the reference.
    ASSERT_TRUE(
        QuivraTesting::writePng((references / (name + ".png")).string(), referenceImageFilled(0xFFFF0000)));
    answer = QuivraTesting::compareWithReference(shot, references.string(), name);
    EXPECT_NE(answer.find("1 pixels differ"), std::string::npos) << answer;
    EXPECT_NE(answer.find(diff.string()), std::string::npos) << answer;
    Platform::Image left;
    ASSERT_TRUE(QuivraTesting::readPng(actual.string(), left));
    EXPECT_EQ(QuivraTesting::countDifferences(left, shot), 0);
    EXPECT_TRUE(std::filesystem::exists(diff));

    EXPECT_TRUE(std::filesystem::is_empty(working)) << "nothing in the folder the program was started in";
}

// The counts read whole rows first: a table of pictures off the diagonal (a
// difference in the last pixel of a row, in one channel only, within and
// beyond the slack), so that a row wrongly taken as equal or a channel
// wrongly compared shows.
TEST(ReferenceImage, DifferencesAreCountedInEveryRowAndChannel)
{
    struct Case
    {
        const char* what;
        int x, y;
        uint32_t pixel;
        int slack;
        long expected;
    };
    const Case cases[] = {
        {"the same picture", 0, 0, 0xFF102030, 0, 0},
        {"the first pixel of the first row", 0, 0, 0xFF102031, 0, 1},
        {"the last pixel of the last row", 4, 2, 0xFF112030, 0, 1},
        {"blue within the slack", 4, 1, 0xFF102034, 4, 0},
        {"blue beyond the slack", 4, 1, 0xFF102035, 4, 1},
        {"alpha beyond the slack", 2, 1, 0xF0102030, 4, 1},
        {"red below by more than the slack", 1, 2, 0xFF0B2030, 4, 1},
    };
    Platform::Image base;
    ASSERT_TRUE(base.allocate(5, 3));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            base.setPixel(x, y, 0xFF102030);
    QuivraTesting::TempFolder temp("referenceimage-counts");
    const std::string name = "referenceimage-counts-" + std::to_string(getpid());
    QuivraTesting::ScopeExit tidy(
        [&]
        {
            std::filesystem::remove(QuivraTesting::testPicturePath(name + ".actual.png"));
            std::filesystem::remove(QuivraTesting::testPicturePath(name + ".diff.png"));
        });
    ASSERT_TRUE(QuivraTesting::writePng((temp.get() / (name + ".png")).string(), base));
    for (const Case& c : cases)
    {
        Platform::Image changed = base;
        changed.setPixel(c.x, c.y, c.pixel);
        if (c.slack == 0)
        {
            EXPECT_EQ(QuivraTesting::countDifferences(changed, base), c.expected) << c.what;
            EXPECT_EQ(QuivraTesting::samePixels(changed, base), c.expected == 0) << c.what;
        }
        const std::string answer =
            QuivraTesting::compareWithReference(changed, temp.get().string(), name, 0, c.slack);
        EXPECT_EQ(answer.empty(), c.expected == 0) << c.what << ": " << answer;
        if (c.expected > 0)
            EXPECT_NE(answer.find(" 1 pixels differ"), std::string::npos) << c.what << ": " << answer;
    }
    Platform::Image wider;
    ASSERT_TRUE(wider.allocate(6, 3));
    EXPECT_EQ(QuivraTesting::countDifferences(wider, base), -1);
    EXPECT_FALSE(QuivraTesting::samePixels(wider, base));
    EXPECT_TRUE(QuivraTesting::samePixels(Platform::Image(), Platform::Image()));
}

// A test that waits for a window compares shot after shot with one
// reference: the reference is read again once its file is rewritten (for
// review, or by another test), and a failed comparison leaves the pictures
// of its own shot, also when an earlier one left them for another shot or a
// test removed them.
TEST(ReferenceImage, ARewrittenReferenceAndANewShotAreComparedAnew)
{
    QuivraTesting::TempFolder temp("referenceimage-again");
    const std::string folder = temp.get().string();
    const std::string name = "referenceimage-again-" + std::to_string(getpid());
    const std::filesystem::path actual = QuivraTesting::testPicturePath(name + ".actual.png");
    const std::filesystem::path diff = QuivraTesting::testPicturePath(name + ".diff.png");
    QuivraTesting::ScopeExit tidy(
        [&]
        {
            std::filesystem::remove(actual);
            std::filesystem::remove(diff);
        });
    const std::string reference = (temp.get() / (name + ".png")).string();
    const Platform::Image red = referenceImageFilled(0xFFFF0000), blue = referenceImageFilled(0xFF0000FF);
    ASSERT_TRUE(QuivraTesting::writePng(reference, red));
    EXPECT_EQ(QuivraTesting::compareWithReference(red, folder, name), "");

    // Rewritten as a new file with a picture of the same size: read again.
    ASSERT_TRUE(QuivraTesting::writePng(reference, blue));
    EXPECT_EQ(QuivraTesting::compareWithReference(blue, folder, name), "");
    EXPECT_NE(QuivraTesting::compareWithReference(red, folder, name), "");

    Platform::Image left;
    ASSERT_TRUE(QuivraTesting::readPng(actual.string(), left));
    EXPECT_TRUE(QuivraTesting::samePixels(left, red));

    // Another failing shot replaces the pictures of the first.
    Platform::Image green = referenceImageFilled(0xFF00FF00);
    green.setPixel(0, 0, 0xFF0000FF);
    EXPECT_NE(QuivraTesting::compareWithReference(green, folder, name).find("5 pixels differ"),
              std::string::npos);
    ASSERT_TRUE(QuivraTesting::readPng(actual.string(), left));
    EXPECT_TRUE(QuivraTesting::samePixels(left, green));
    Platform::Image marked;
    ASSERT_TRUE(QuivraTesting::readPng(diff.string(), marked));
    EXPECT_EQ(marked.getPixel(0, 0), 0xFF808080u);
    EXPECT_EQ(marked.getPixel(2, 1), 0xFFFF0000u);

    // The same shot again after the pictures were removed leaves them again.
    std::filesystem::remove(actual);
    std::filesystem::remove(diff);
    EXPECT_NE(QuivraTesting::compareWithReference(green, folder, name), "");
    EXPECT_TRUE(std::filesystem::exists(actual));
    EXPECT_TRUE(std::filesystem::exists(diff));
}
