// What the X11 display reads of the desktop's XSETTINGS: an owner of the
// selection "_XSETTINGS_S0" publishes named integers in its property.

#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using DesktopValues = std::vector<std::pair<std::string, int32_t>>;

// An XSETTINGS block (little-endian) of named integers.
std::vector<uint8_t> xsettingsBlock(const DesktopValues& values)
{
    // The first byte, 0, marks the block as little-endian; the other three are padding.
    std::vector<uint8_t> bytes = {0, 0, 0, 0};
    // Writes the low byte first whatever the host's order, so 250 becomes FA 00 00 00.
    auto card32 = [&bytes](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    card32(1);
    card32(uint32_t(values.size()));
    for (const auto& [name, value] : values)
    {
        // Type 0 is an integer, followed by a pad byte and the name's length in two bytes.
        bytes.insert(bytes.end(), {0, 0, uint8_t(name.size()), uint8_t(name.size() >> 8)});
        bytes.insert(bytes.end(), name.begin(), name.end());
        // Pads the name to a multiple of four: "Net/DoubleClickTime" has 19 characters and gets
        // one zero, "Net/DndDragThreshold" has 20 and gets none.
        while (bytes.size() % 4)
            bytes.push_back(0);
        card32(0);
        // A negative value travels as two's complement, so -3 is sent as FD FF FF FF.
        card32(uint32_t(value));
    }
    return bytes;
}

TEST(X11XSettingsTest, TheDragThresholdAndDoubleClickTimeAreTheDesktopsSettings)
{
    // A server of the test's own, so that no settings owner exists at first.
    QuivraTesting::XvfbServer server;
    ASSERT_EQ(server.start(), "");
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(server.getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // No settings owner: the desktop says nothing.
    EXPECT_EQ(display->getDragThreshold(), 0);
    EXPECT_EQ(display->getDoubleClickTime(), 0);

    ::Display* desktop = XOpenDisplay(server.getDisplayName().c_str());
    ASSERT_NE(desktop, nullptr);
    // Never mapped; it only holds the property and owns the selection.
    const Window owner = XCreateSimpleWindow(desktop, DefaultRootWindow(desktop), 0, 0, 1, 1, 0, 0, 0);
    const Atom settings = XInternAtom(desktop, "_XSETTINGS_SETTINGS", False);
    auto publish = [&](const DesktopValues& values)
    {
        const std::vector<uint8_t> bytes = xsettingsBlock(values);
        // Written before the selection is claimed, so whoever finds the owner finds a block too.
        // Replacing drops the earlier values.
        XChangeProperty(desktop, owner, settings, settings, 8, PropModeReplace, bytes.data(), int(bytes.size()));
        XSetSelectionOwner(desktop, XInternAtom(desktop, "_XSETTINGS_S0", False), owner, CurrentTime);
        // The display reads over another connection, so the server must have handled these
        // requests first.
        XSync(desktop, False);
    };
    struct Case
    {
        DesktopValues published;
        int32_t threshold, doubleClick;
    };
    const Case cases[] = {
        {{{"Net/DoubleClickTime", 250}, {"Net/DndDragThreshold", 5}}, 5, 250},
        // A missing value, and values no one meant, count as unsaid.
        {{{"Net/DndDragThreshold", -3}}, 0, 0},
        {{{"Net/DndDragThreshold", 5000}, {"Net/DoubleClickTime", 400}}, 0, 400},
        {{{"Net/DndDragThreshold", 1}}, 1, 0},
    };
    for (const Case& c : cases)
    {
        publish(c.published);
        // One display object serves all cases, so after 5 and 250 the second case must bring both
        // back to 0.
        EXPECT_EQ(display->getDragThreshold(), c.threshold);
        EXPECT_EQ(display->getDoubleClickTime(), c.doubleClick);
    }
    // The last threshold was 1, so the 0 expected below shows that the loss of the owner was
    // noticed.
    XCloseDisplay(desktop);
    // The owner went with its connection.
    EXPECT_EQ(display->getDragThreshold(), 0);
}

} // namespace
