/*
 * Tells where the program lives and what it is called: the installed application is asked first,
 * and the running program's own path fills in when it gives no answer.
 */
#include "base/components/fapplicationhooks.h"

#include "base/strings/vstring.h"
#include "platform/modules/modulefiles.h"
#include "base/object/fseam.h"

#include <string>

using Veltraxon::String;

void FApplicationHooks::getContentsFolder(String& folder)
{
    // An answer of true with an empty text still falls through to the program's folder.
    if (installed && installed->getApplicationPath(folder) && !folder.isEmpty())
    {
        if (folder.getChar16(folder.length() - 1) != u'/') folder.append(u'/');
        return;
    }
    std::string path;
    if (!Platform::programFolder(path)) path.assign(1, '.');
    if (path.empty() || path.back() != '/') path.push_back('/');
    folder = String();
    folder.fromUtf8(path.c_str());
}

void FApplicationHooks::getFileName(String& name)
{
    if (installed && installed->getApplicationName(name)) return;
    std::string path;
    name = String();
    if (!Platform::programFilePath(path)) return;
    // "/opt/app/run" gives "run"; a path without a slash is taken whole.
    size_t slash = path.rfind('/');
    name.fromUtf8(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

QUIVRA_SEAM(fApplicationHooksInstallSeam, "FApplicationHooks::install", "frame_gui");

void FApplicationHooks::install(FApplicationHooks* hooks)
{
    fApplicationHooksInstallSeam.setInstalled(hooks != nullptr);
    installed = hooks;
}
