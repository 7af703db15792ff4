// A packed project unpacked as the program's "Unpack Project" does it: the
// bytes as the pack the user chose, unpacked into a new folder of a project
// location, alerts and progress answered. Whatever the pack holds, nothing is
// written outside that new folder, and a refused pack leaves no folder.
#include "app/ptesselapplication.h"
#include "base/files/ffileselectorhost.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/windows/udesktop.h"
#include "gui/schemes/uscheme.h"
#include "platform/display/display.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

std::string gProjectUnpackPack;

void projectUnpackChooser(const FFileSelectorHost::Request&, FFileSelectorHost::Answer& answer)
{
    answer.paths.add(new FNPath(FNPath::fromNative(gProjectUnpackPack, FPath::kFile)));
}

int32 projectUnpackAlert(const FAlertRequest&)
{
    return 1;
}

void projectUnpackPass(bool) {}

void projectUnpackCheck(bool holds)
{
    if (!holds) std::abort();
}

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
        FFileSelectorHost::setPresenter(&projectUnpackChooser);
        UAlert::setPresenter(&projectUnpackAlert);
        UProgressDialog::setGuiPass(&projectUnpackPass);
        return new PTesselApplication; // for the life of the process
    }();
    if (scratch.path.empty()) return 0;
    const fs::path top(scratch.path);
    const fs::path location = top / "projects";
    const fs::path target = location / "Fuzz";
    gProjectUnpackPack = (top / "Fuzz.veltraxon-project-pack").string();
    std::error_code ignored;
    fs::remove_all(location, ignored);
    fs::create_directories(location, ignored);
    {
        std::ofstream out(gProjectUnpackPack, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    FNPath folder = FNPath::fromNative(location.string(), FPath::kFolder);
    const bool unpacked = application->unpackProject(&folder);
    UDesktop::closeAll();

    // Only the new folder, and only when the unpack answered yes.
    for (const fs::directory_entry& entry : fs::directory_iterator(top, ignored))
        projectUnpackCheck(entry.path() == location || entry.path() == gProjectUnpackPack);
    for (const fs::directory_entry& entry : fs::directory_iterator(location, ignored))
        projectUnpackCheck(unpacked && entry.path() == target);
    if (unpacked)
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(target, ignored))
            projectUnpackCheck(!entry.is_symlink());
    return 0;
}
