// The drop zone's import of dropped files that share a name: each gets a
// file of its own in "Audio Files", none is overwritten.

#include "browser/dropzonetesting.h"

namespace
{

using namespace DropZoneTesting;

TEST_F(DropZoneTest, TwoDroppedFilesOfOneNameAreBothKeptUnderNamesOfTheirOwn)
{
    writeWave(dropped + "/first/hit.wav", 100);
    writeWave(dropped + "/second/hit.wav", 300);
    ASSERT_EQ(drop({dropped + "/first/hit.wav", dropped + "/second/hit.wav"}), 2);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(filesBelow(audioFiles()), (std::vector<std::string>{"hit-01.wav", "hit.wav"}));
    std::vector<uintmax_t> sizes{fs::file_size(audioFiles("hit.wav")), fs::file_size(audioFiles("hit-01.wav"))};
    std::sort(sizes.begin(), sizes.end());
    EXPECT_GE(sizes[0], fs::file_size(dropped + "/first/hit.wav"));
    EXPECT_LT(sizes[0], fs::file_size(dropped + "/second/hit.wav")) << "the first file's own copy";
    EXPECT_GE(sizes[1], fs::file_size(dropped + "/second/hit.wav")) << "the second one's, not the first's again";
    ASSERT_TRUE(waitForImportSearch());
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"});
}

} // namespace
