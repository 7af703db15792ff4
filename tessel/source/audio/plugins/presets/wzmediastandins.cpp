#include "audio/plugins/presets/wzmediastandins.h"

#include "audio/media/icontentlocations.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"

#include "audio/plugins/interface/qebpresetfile.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/description/fviewnode.h"
#include "gui/files/ufileselector.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uview.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{


Veltraxon::String fromUtf8(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    return wide;
}

// The open-file dialog's added view (no area of its own): every file the
// user selects in the list goes to the client at once, as the browser's
// selection does.
class SelectMediaBrowseView : public UView
{
public:
    explicit SelectMediaBrowseView(ISelectMediaClient& client) : UView(URect(0, 0, 0, 0)), client(client) {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("FileSelector")) return UView::notify(message);
        const char8* type = message.getString8("Type");
        auto* path = dynamic_cast<FNPath*>(message.getObject("SelectedPath"));
        std::string native;
        if (type && std::string(type) == "NewSelectedPath" && path && !path->isFolder() &&
            path->toNative(native) && !native.empty() && native != selected)
        {
            selected = native;
            client.select(native);
        }
        return true;
    }
    // The file handed to the client last.
    std::string selected;

private:
    ISelectMediaClient& client;
};

// Until the media browser exists the program browses with the open-file
// dialog over the configuration's folder and file type.
bool runOpenFileDialog(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                       const SelectMediaDialog::Position*, std::string& chosen)
{
    auto* types = new CmArray;
    types->ownership = 1;
    if (configuration.fileType) types->add(new FFileType(*configuration.fileType));
    FNPath start = FNPath::fromNative(configuration.folder, FPath::kFolder);
    const Veltraxon::String title = fromUtf8(configuration.title);
    UFileSelector selector(UFileSelector::kOpenFile, title.text16(), types, 0,
                           configuration.folder.empty() ? nullptr : &start);
    types->release();
    auto* browse = new SelectMediaBrowseView(client);
    selector.setAddedView(browse);
    const bool chose = selector.run() >= 1;
    const std::string selected = browse->selected;
    browse->release();
    if (!chose) return false;
    FPath* path = selector.getResult(0);
    std::string native;
    if (!path || !path->isA("FNPath") || !static_cast<FNPath*>(path)->toNative(native) || native.empty())
        return false;
    // What was browsed last is applied already.
    if (native != selected) client.select(native);
    chosen = native;
    return true;
}

SelectMediaDialog::Runner& installedRunner()
{
    static SelectMediaDialog::Runner runner = &runOpenFileDialog;
    return runner;
}

} // namespace

bool SelectMediaDialog::run(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                            const Position* position, std::string& chosen)
{
    chosen.clear();
    Runner runner = installedRunner();
    return runner && runner(configuration, client, position, chosen) && !chosen.empty();
}

QUIVRA_OPTIONAL_SEAM(selectMediaDialogSetRunnerSeam, "SelectMediaDialog::setRunner", "orlin_media");

SelectMediaDialog::Runner SelectMediaDialog::setRunner(Runner runner)
{
    selectMediaDialogSetRunnerSeam.setInstalled(runner != nullptr);
    Runner before = installedRunner();
    installedRunner() = runner;
    return before;
}

bool readPresetClassId(const std::string& path, Veltraxon::FUID& classId)
{
    // The preset file's own directory reader: a file that does not read as a
    // preset is not listed.
    Veltraxon::IBStream* stream = Veltraxon::Qeb::FileStream::open(path.c_str(), "rb");
    if (!stream) return false;
    bool read = false;
    {
        Veltraxon::Qeb::PresetFile file(stream);
        read = file.readChunkDirectory();
        if (read) classId = file.getClassID();
    }
    stream->release();
    return read;
}

} // namespace WzMedia

namespace WzMedia
{

// ---------------------------------------------------------------------------
// Media, filters and display types

std::string Medium::attribute(const std::string& key) const
{
    if (key == "FilePath") return filePath;
    if (key == "FileName") return fileName;
    if (key == "MediaType") return mediaType;
    return {};
}

} // namespace WzMedia
