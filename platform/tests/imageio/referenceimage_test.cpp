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
