// Project management knows project files and gives a new project its arranger
// track through the project file's own rules: the start-up installs them.

#include "app/project/pprojectfile.h"
#include "app/project/pprojectmanagement.h"
#include "base/object/finitializer.h"

namespace
{

void installProjectFileHooks()
{
    PProjectManagement::ProjectFiles files;
    files.isProjectFile = [](const FNPath& path) { return PProjectFile::isProjectFile(path); };
    files.ensureArrangerTrack = [](MRoot* root)
    {
        if (root) PProjectFile::ensureArrangerTrack(*root);
    };
    PProjectManagement::setProjectFiles(std::move(files));
}

FInitializer gProjectFileHooks(&installProjectFileHooks, "ProjectFileHooks", nullptr);

} // namespace
