#pragma once
// "Project" > "Export Project as Audio File..." as a user runs it from the
// program's menu bar: the menu opened by a click on its title, the item that
// opens "Write Project to Audio File", and the Wave file a click on the
// dialog's "Export" button writes.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

// Named: the test programs compile files together.
namespace ProjectExportTesting
{

class ProjectExportMenuOnDisplay : public CrossfadeProjectTesting::CrossfadeProjectOnDisplay
{
protected:
    using CrossfadeProjectOnDisplay::CrossfadeProjectOnDisplay;

    static constexpr const char* kTitle = "Write Project to Audio File";
    // The menu bar's "Project" title and its "Export Project as Audio File..." item.
    static constexpr int kProjectMenuX = 114;
    static constexpr int kExportItemY = 132;
    // The dialog's "Export" button.
    static constexpr int kExportButtonX = 418;
    static constexpr int kExportButtonY = 631;

    // The menu bar's "Project" menu, opened by a click on its title; empty
    // when none came.
    std::string openProjectMenu(const std::string& window)
    {
        if (!clickWith(window, kProjectMenuX, 8, 1)) return "";
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::string found;
            if (QuivraTesting::runWithDisplay(display(), "xdotool search --onlyvisible --name '^Project$'",
                                              &found) == 0 &&
                !found.empty())
                return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    // The dialog the menu item opens; empty when it did not come.
    std::string openExportDialog(const std::string& window)
    {
        const std::string menu = openProjectMenu(window);
        if (menu.empty()) return "";
        // Drawn before it takes the click.
        Platform::Image drawn;
        if (!settledShot(menu, drawn)) return "";
        if (!clickWith(window, kProjectMenuX + 30, kExportItemY, 1)) return "";
        return findWindow(kTitle);
    }

    // A Wave file in the user's music folder, which the dialog offers,
    // once it has stopped growing with the dialog gone; empty after a minute
    // without one.
    std::string waitForExport()
    {
        namespace fs = std::filesystem;
        const std::string music = temp.at("home/Music");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string found;
        std::uintmax_t size = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::error_code ignored;
            for (const auto& entry : fs::recursive_directory_iterator(music, ignored))
                if (entry.is_regular_file(ignored) && entry.path().extension() == ".wav")
                {
                    const std::uintmax_t now = entry.file_size(ignored);
                    if (entry.path().string() == found && now == size && now > 44 && !windowShown(kTitle))
                        return found;
                    found = entry.path().string();
                    size = now;
                }
        }
        return {};
    }
};

} // namespace ProjectExportTesting
