// The media query and the create-media dialog of the media browser stand-in.
#include "audio/plugins/presets/wzmediastandins.h"

#include "audio/media/pattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "gui/files/ufileselector.h"

#include <string>

namespace WzMedia
{

namespace
{

std::string attributeText(IAttributes* attributes, const std::string& id)
{
    Variant value;
    if (!attributes || attributes->getAttribute(id.c_str(), value) != Veltraxon::kResultOk) return {};
    switch (value.getKind())
    {
    case Variant::kString8:
        return value.string8 ? value.string8 : "";
    case Variant::kString16:
    {
        Veltraxon::String text(value.string16);
        return text.text8() ? text.text8() : "";
    }
    case Variant::kInteger:
        return std::to_string(value.intValue);
    default:
        return {};
    }
}

bool conditionHolds(IAttributes* attributes, const MediaQuery::Condition& condition)
{
    const std::string text = attributeText(attributes, condition.attribute);
    return condition.contains ? text.find(condition.value) != std::string::npos : text == condition.value;
}

// Until the media browser exists the program names new media with the
// save-file dialog over the configuration's folder and file type.
bool runSaveFileDialog(MediaBrowserConfiguration& configuration, std::string& chosen)
{
    auto* types = new CmArray;
    types->ownership = 1;
    if (configuration.fileType) types->add(new FFileType(*configuration.fileType));
    FNPath start = FNPath::fromNative(configuration.folder, FPath::kFolder);
    Veltraxon::String title(configuration.windowTitle.c_str());
    UFileSelector selector(UFileSelector::kSaveFile, title.text16(), types, 0,
                           configuration.folder.empty() ? nullptr : &start);
    types->release();
    if (selector.run() < 1) return false;
    FPath* path = selector.getResult(0);
    std::string native;
    if (!path || !path->isA("FNPath") || !static_cast<FNPath*>(path)->toNative(native) || native.empty())
        return false;
    chosen = native;
    return true;
}

CreateMediaDialog::Runner& installedCreateRunner()
{
    static CreateMediaDialog::Runner runner = &runSaveFileDialog;
    return runner;
}

} // namespace

bool MediaQuery::keeps(IAttributes* attributes) const
{
    if (isEmpty()) return true;
    const bool any = kind == kAnyOf;
    for (const Condition& condition : conditions)
        if (conditionHolds(attributes, condition) == any) return any;
    for (const MediaQuery& group : groups)
        if (group.keeps(attributes) == any) return any;
    return !any;
}

bool CreateMediaDialog::run(MediaBrowserConfiguration& configuration, std::string& chosen)
{
    chosen.clear();
    Runner runner = installedCreateRunner();
    return runner && runner(configuration, chosen) && !chosen.empty();
}

QUIVRA_OPTIONAL_SEAM(createMediaDialogSetRunnerSeam, "CreateMediaDialog::setRunner", "orlin_media");

CreateMediaDialog::Runner CreateMediaDialog::setRunner(Runner runner)
{
    createMediaDialogSetRunnerSeam.setInstalled(runner != nullptr);
    Runner before = installedCreateRunner();
    installedCreateRunner() = runner;
    return before;
}

} // namespace WzMedia
