// The bars of a controller lane against pictures another program paints from
// the drawing rules: a Python script for python3-pil gets the lane's height,
// its kind (steps from the bottom, steps hanging from the middle, velocity
// bars), the events' columns and values and the part's end column, and fills
// the selected events' rectangles black on white. ImageMagick's compare
// counts the pixels that differ.

#include "controllerlanetesting.h"

#include "tessel/tests/midi/views/keyboardpictures.h"
#include "testsupport/testsupport.h"

#include "gui/graphics/udrawport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ControllerLaneTesting;

namespace
{

// Arguments arrive as width, height, shape, part end, "column:value" pairs and output path. Two
// rows stay free at top and bottom: at height 104, h is 100, so 127 lands on row 2 and 0 on row
// 102. Pillow's rectangle includes both corners, hence the right - 1 and bottom - 1.
constexpr const char* kControllerLanePainter = R"py(
from PIL import Image, ImageDraw
import sys

W, H = int(sys.argv[1]), int(sys.argv[2])
shape, part_end = sys.argv[3], int(sys.argv[4])
events = [tuple(int(v) for v in e.split(":")) for e in sys.argv[5].split(",")]
out = sys.argv[6]
top_value = 16383 if shape == "centred" else 127
h = H - 4

def row(v):
    return int(h - (v / top_value) * h + 2)

img = Image.new("RGB", (W, H), (255, 255, 255))
d = ImageDraw.Draw(img)
for i, (x, v) in enumerate(events):
    if shape == "bars":
        right = x + 4
    elif i + 1 < len(events):
        right = events[i + 1][0]
    else:
        right = part_end if part_end > x else x + 4
    if shape == "centred":
        centre = 8192
        if v <= centre:
            top, bottom = int(H - 0.5) // 2, row(v) + 1
        else:
            top, bottom = row(v), int(H + 0.5) // 2 + 1
    else:
        top, bottom = row(v), H + 1
    bottom = min(bottom, H)
    if right > x and bottom > top:
        d.rectangle([x, top, right - 1, bottom - 1], fill=(0, 0, 0))
img.save(out)
)py";

class ControllerLanePictureTest : public ControllerLaneTest
{
protected:
    // The lane's events drawn on white, written as a PPM.
    std::string drawLane(const std::string& file, int32 width)
    {
        // Opaque white everywhere first, so pixels that drawEvents leaves alone equal the
        // painter's blank page.
        window->getBackBuffer()->fill(0xFFFFFFFFu);
        {
            // The port gets a block of its own so that it is gone before the pixels are read back.
            UDrawPort port(lane());
            lane()->drawEvents(port, Veltraxon::Rect(0, 0, width, lane()->getHeight()));
        }
        const int32 height = lane()->getHeight();
        // Binary PPM: a text header with width, height and the largest channel value, then three
        // raw bytes a pixel in red, green, blue order.
        std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (int32 y = 0; y < height; ++y)
            for (int32 x = 0; x < width; ++x)
            {
                // The back buffer belongs to the window, so a lane position has to be converted
                // before its pixel is fetched.
                Veltraxon::Point p(x, y);
                lane()->toWindowCoords(p);
                const uint32 pixel = window->getBackBuffer()->getPixel(p.x, p.y);
                bytes += char((pixel >> 16) & 0xFF);
                bytes += char((pixel >> 8) & 0xFF);
                bytes += char(pixel & 0xFF);
            }
        // An empty string means success, which the test asserts before it compares anything.
        return QuivraTesting::writeFile(file, bytes) ? "" : "not written";
    }
};

TEST_F(ControllerLanePictureTest, SelectedStepsBarsAndCentredStepsMatchThePaintedPictures)
{
    struct Case
    {
        const char* name;
        int32 kind;
        int32 number;
        const char* shape;
    };
    const Case cases[] = {
        {"steps", PMidiControllerView::kControllerLane, 7, "steps"},
        {"bars", PMidiControllerView::kVelocityLane, 0, "bars"},
        {"centred", PMidiControllerView::kPitchBendLane, 0, "centred"},
    };
    // Tenths of seconds: whole columns at 10 pixels a second.
    const double starts[] = {1.0, 3.5, 6.0, 9.0, 14.2};
    const int32 values[] = {127, 40, 0, 90, 64};
    // Both ends, the exact centre 8192 and a value on either side of it, so both branches of the
    // centred shape are painted.
    const int32 bends[] = {16383, 2000, 0, 12000, 8192};
    std::vector<MEvent*> made;
    for (size_t i = 0; i < std::size(starts); ++i)
    {
        // A controller, a note and a bend share each start, so all three lanes have events in the
        // same columns.
        made.push_back(add(MidiPartTesting::controller(starts[i], 0, 7, values[i])));
        made.push_back(add(MidiPartTesting::note(starts[i], 0.2, 60, values[i])));
        // A bend is passed as its low and high seven bits: 2000 becomes 80 and 15, since 15 * 128
        // + 80 = 2000.
        made.push_back(add(MidiPartTesting::bend(starts[i], 0, bends[i] & 127, bends[i] >> 7)));
    }
    openLane();
    QuivraTesting::TempFolder temp("lanepictures");
    ASSERT_FALSE(temp.path.empty());
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("lanepainter.py"), kControllerLanePainter));
    const int32 width = 240;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lane()->setLaneType(c.kind, c.number);
        // Leaving a controller kind empties the selection.
        for (MEvent* event : made)
            lane()->getSelection()->add(event);
        const std::string ours = temp.at(std::string(c.name) + "-ours.ppm");
        const std::string theirs = temp.at(std::string(c.name) + "-theirs.png");
        ASSERT_EQ(drawLane(ours, width), "");
        // At 10 pixels a second the steps case gives "10:127,35:40,60:0,90:90,142:64".
        std::string events;
        for (size_t i = 0; i < std::size(starts); ++i)
        {
            if (!events.empty()) events += ",";
            const int32 value = c.kind == PMidiControllerView::kPitchBendLane ? bends[i] : values[i];
            events += std::to_string(pixelOf(starts[i])) + ":" + std::to_string(value);
        }
        std::string output;
        // The part ends at 20 seconds, column 200, inside the 240 columns, so a last step running
        // on to the picture's edge would show as a difference. Errors of the script join its
        // output for the message below.
        const int status = QuivraTesting::runCommand(
            "/usr/bin/python3 '" + temp.at("lanepainter.py") + "' " + std::to_string(width) + " " +
                std::to_string(lane()->getHeight()) + " " + c.shape + " " + std::to_string(pixelOf(20.0)) + " " +
                events + " '" + theirs + "' 2>&1",
            output);
        ASSERT_EQ(status, 0) << "python3 with python3-pil must be installed:\n" << output;
        std::string why;
        EXPECT_EQ(KeyboardPictures::differingPixels(ours, theirs, why), 0) << why;
        // With this variable set to a folder, both pictures are copied there, since the temporary
        // ones are not meant to stay.
        if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
            QuivraTesting::runCommand("cp '" + ours + "' '" + theirs + "' '" + keep + "/' 2>&1", output);
    }
}

} // namespace
