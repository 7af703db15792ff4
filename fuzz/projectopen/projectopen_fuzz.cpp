// A project opened as the program's "Open" does it: the bytes as the project
// file the user chose, read with its pool's cache files, its missing files
// looked for and the project presented in its window (the root becomes the
// active project, so the studio restores the devices it stored); then every
// window is closed, the project with them. Alerts are answered.
#include "app/ptesselapplication.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

int32 projectOpenAlert(const FAlertRequest&)
{
    return 1;
}

void projectOpenPass(bool) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static Fuzzing::ScratchFolder scratch;
    static Platform::HeadlessDisplay display;
    static PTesselApplication* application = []
    {
        UPlatformDisplay::set(&display);
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        if (!UScheme::getDefault()) UScheme::createDefaultSchemes();
        UAlert::setPresenter(&projectOpenAlert);
        UProgressDialog::setGuiPass(&projectOpenPass);
        return new PTesselApplication; // for the life of the process
    }();
    if (scratch.path.empty()) return 0;
    const std::filesystem::path folder = std::filesystem::path(scratch.path) / "Fuzz";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    const std::string file = (folder / "Fuzz.veltraxon-project").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    application->openDocument(FNPath::fromNative(file, FPath::kFile), false);
    UDesktop::closeAll();
    return 0;
}
