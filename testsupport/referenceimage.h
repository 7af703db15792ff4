#pragma once
// Pictures that tests compare with reviewed reference pictures, PNG files
// under a test area's data folder. The comparison is of pixels, byte for
// byte. With QUIVRA_UPDATE_REFERENCES=1 in the environment a comparison
// writes the actual picture as the new reference instead (to be reviewed
// before it is committed). A mismatch leaves "<name>.actual.png" and
// "<name>.diff.png" (differing pixels red on grey) in the test program's
// picture folder (testPicturePath).

#include "platform/imageio/image.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The rectangles (left, top, width, height) that pulse of the default
// buttons a picture shows: inside the frame, and inside the focus ring of
// the one that has the keys. A dialog's default button pulses with
// time: its face, and the title's edges over it, go between the theme's
// face and its lit blue inside a frame of the theme's default blue, so a
// picture of it depends on the moment it was taken.
struct PixelBox
{
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PixelBox&) const = default;
};
std::vector<PixelBox> findDefaultButtons(const Platform::Image& image);
// As samePixels, the inside of a default button both show in one place left
// out: for shots of a window taken apart in time.
bool samePixelsButThePulse(const Platform::Image& a, const Platform::Image& b);

// Compares `actual` with the reference "<folder>/<name>.png". The answer
// is empty on a match, else what went wrong. Where both show a default
// button in one place and of one size, its inside is left out: the frame and
// all around it still count.
std::string compareWithReference(const Platform::Image& actual, const std::string& folder,
                                 const std::string& name);
// As above, allowing up to `tolerated` pixels whose channels differ by more
// than `channelSlack` (a caret's blink, a glyph's antialiasing on another
// machine); a different size never matches.
std::string compareWithReference(const Platform::Image& actual, const std::string& folder,
                                 const std::string& name, long tolerated, int channelSlack);

} // namespace QuivraTesting
