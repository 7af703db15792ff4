#pragma once
// Pictures that tests compare with reviewed reference pictures, PNG files
// under a test area's data folder. The comparison is of pixels, byte for
// byte. With QUIVRA_UPDATE_REFERENCES=1 in the environment a comparison
// writes the actual picture as the new reference instead (to be reviewed
// before it is committed). A mismatch leaves "<name>.actual.png" and
// "<name>.diff.png" (differing pixels red on grey) in the test program's
// picture folder (testPicturePath).

#include "platform/imageio/image.h"

#include <string>

namespace QuivraTesting
{

// Where a test leaves a picture to look at after a failure: the folder
// "test-pictures" beside the running test program, in the build tree (made
// when missing). Never the working folder: a test program started from the
// top of the tree would leave its pictures among the sources.
std::string testPicturePath(const std::string& name);

bool readPng(const std::string& path, Platform::Image& image);
bool writePng(const std::string& path, const Platform::Image& image);

// The number of pixels that differ; -1 when the sizes differ.
long countDifferences(const Platform::Image& a, const Platform::Image& b);
// Whether the pictures are of one size and every pixel the same.
bool samePixels(const Platform::Image& a, const Platform::Image& b);

// Compares `actual` with the reference "<folder>/<name>.png". The answer
// is empty on a match, else what went wrong.
std::string compareWithReference(const Platform::Image& actual, const std::string& folder,
                                 const std::string& name);
// As above, allowing up to `tolerated` pixels whose channels differ by more
// than `channelSlack` (a caret's blink, a glyph's antialiasing on another
// machine); a different size never matches.
std::string compareWithReference(const Platform::Image& actual, const std::string& folder,
                                 const std::string& name, long tolerated, int channelSlack);

} // namespace QuivraTesting
