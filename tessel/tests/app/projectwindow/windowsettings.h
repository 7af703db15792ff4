#pragma once

// The project window's stored settings that open it at the skin's own size
// rather than maximized: program tests that click and read at fixed places of
// the window see the same layout whatever the size of the test's display.
// An entry of the list in "Defaults.xml".
namespace ProjectWindowTesting
{
inline constexpr const char* kUnmaximizedDefaults =
    "<obj class=\"FDefaults\" ID=\"90\"><string name=\"Group\" value=\"ArrangeControllerDef\"/>"
    "<member name=\"Values\"><int name=\"Maximized\" value=\"0\"/></member></obj>";
} // namespace ProjectWindowTesting
