#include "audio/media/pmedium.h"

#include "audio/media/pattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uicondict.h"

#include <cstring>

namespace WzMedia
{

namespace
{

// Answers the medium interface with the medium itself.
tresult queryMedium(IMedium* medium, const Veltraxon::TUID iid, void** obj)
{
    if (!obj || !Veltraxon::iidEqual(iid, IMedium::iid)) return Veltraxon::kNoInterface;
    medium->addRef();
    *obj = medium;
    return Veltraxon::kResultOk;
}

IAttributes* attributesOf(Veltraxon::FUnknown* source)
{
    void* found = nullptr;
    if (!source || source->queryInterface(IAttributes::iid, &found) != Veltraxon::kResultOk) return nullptr;
    return static_cast<IAttributes*>(found);
}

} // namespace

// ----- PMedium -----

PMedium::PMedium(Veltraxon::FUnknown* source) : attributes(attributesOf(source)) {}

PMedium::PMedium(const PMedium& other) : IMedium(), CmObject(other), attributes(other.attributes)
{
    if (attributes) attributes->addRef();
}

PMedium::~PMedium()
{
    if (attributes) attributes->release();
}

tresult PMedium::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (queryMedium(this, iid, obj) == Veltraxon::kResultOk) return Veltraxon::kResultOk;
    return CmObject::queryInterface(iid, obj);
}

// ----- StdMedium -----

StdMedium::StdMedium(const StdMedium& other) : IMedium(), CmObject(other), attributes(other.attributes)
{
    if (attributes) attributes->addRef();
}

StdMedium::~StdMedium()
{
    if (attributes) attributes->release();
}

tresult StdMedium::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (queryMedium(this, iid, obj) == Veltraxon::kResultOk) return Veltraxon::kResultOk;
    return CmObject::queryInterface(iid, obj);
}

IAttributes* StdMedium::getInfo()
{
    if (!attributes)
    {
        attributes = new PAttributes;
        fillAttributes(*attributes);
    }
    return attributes;
}

// ----- Icons -----

StateIcon::StateIcon(const std::string& bitmapName, const std::string& fallbackName,
                     const std::string& dictionaryName)
    : bitmap(new USkinBitmap(bitmapName.c_str())), fallback(new USkinBitmap(fallbackName.c_str())),
      dictionaryName(dictionaryName)
{
}

StateIcon::~StateIcon()
{
    bitmap->release();
    fallback->release();
}

CmObject* StateIcon::getIcon() const
{
    if (bitmap->isValid()) return bitmap;
    if (fallback->isValid()) return fallback;
    UIconDict* dictionary = UIconDict::getCurrent();
    if (!dictionary) return nullptr;
    if (dictionaryName.empty()) return dictionary->getDefaultDocumentIcon();
    return dictionary->getIconByName(dictionaryName.c_str(), 0);
}

StateIconSet::StateIconSet(const std::string& baseName, const std::string& dictionaryName)
    : plain(baseName, baseName, dictionaryName), complete(baseName + "Complete", baseName, dictionaryName),
      partial(baseName + "Partial", baseName, dictionaryName),
      scanning(baseName + "Scanning", baseName, dictionaryName),
      excluded(baseName + "Excluded", baseName, dictionaryName)
{
}

CmObject* StateIconSet::select(int32 scanState) const
{
    switch (scanState)
    {
    case kScanRunning:
        return scanning.getIcon();
    case kScanComplete:
        return complete.getIcon();
    case kScanPartial:
        return partial.getIcon();
    case kScanExcluded:
        return excluded.getIcon();
    default:
        return plain.getIcon();
    }
}

namespace
{

struct MediaIcons
{
    USkinBitmap* audio = new USkinBitmap("bmMBAudioIcon");
    USkinBitmap* video = new USkinBitmap("bmMBVideoIcon");
    USkinBitmap* midi = new USkinBitmap("bmMBMidiIcon");
    USkinBitmap* midiLoop = new USkinBitmap("bmMBMidiLoopIcon");
    USkinBitmap* project = new USkinBitmap("bmMBProjectIcon");
    USkinBitmap* qebPreset = new USkinBitmap("bmMBQebPresetIcon");
    USkinBitmap* trackPreset = new USkinBitmap("bmMBTrackPresetIcon");
    StateIconSet folder{"bmFolder", ""};
    StateIconSet harddisk{"bmHarddisk", "Harddisk"};
    StateIconSet floppy{"bmFloppy", "Floppy"};
    StateIconSet compactDisc{"bmCDRom", "CD-ROM"};
    StateIconSet networkDrive{"bmNetworkDrive", "Network Drive"};

    MediaIcons() = default;
    MediaIcons(const MediaIcons&) = delete;
    MediaIcons& operator=(const MediaIcons&) = delete;
    ~MediaIcons()
    {
        // Icons kept in attribute sets hold references of their own.
        for (USkinBitmap* icon : {trackPreset, qebPreset, project, midiLoop, midi, video, audio})
            icon->release();
    }
};

MediaIcons* gMediaIcons = nullptr;
// The icon of last resort: one transparent pixel.
UBitmap* gMediaIconBlank = nullptr;

MediaIcons& mediaIcons()
{
    if (!gMediaIcons) gMediaIcons = new MediaIcons;
    return *gMediaIcons;
}

UBitmap* mediaIconBlank()
{
    // Media are drawn on the GUI thread only.
    if (!gMediaIconBlank) gMediaIconBlank = new UDIBitmap(UPoint(1, 1), 32);
    return gMediaIconBlank;
}

// The "MediaType" text; empty when it is missing or no text.
std::string mediaTypeOf(IAttributes& attributes)
{
    Variant value;
    if (attributes.getAttribute("MediaType", value) != 0) return {};
    if (value.getKind() == Variant::kString8) return value.string8 ? value.string8 : "";
    if (value.getKind() != Variant::kString16) return {};
    Veltraxon::String text;
    if (!text.fromVariant(value)) return {};
    text.toMultiByte(65001);
    return text.text8() ? text.text8() : "";
}

FPath* pathOf(IAttributes& attributes)
{
    Variant value;
    if (attributes.getAttribute("FilePath", value) != 0 || value.getKind() != Variant::kObject || !value.object)
        return nullptr;
    CmObject* object = CmObject::castFromUnknown(value.object, "FPath");
    return object ? static_cast<FPath*>(object) : nullptr;
}

// The folder's icon: its volume's for a volume root, else the folder set's,
// else the dictionary's.
CmObject* folderMediumIcon(IAttributes& attributes)
{
    FPath* path = pathOf(attributes);
    CmObject* icon =
        path && path->isRoot() ? getVolumeIcon(path, kScanComplete) : getFolderIcon(kScanComplete);
    if (icon) return icon;
    UIconDict* dictionary = UIconDict::getCurrent();
    if (!dictionary) return nullptr;
    if (path) icon = dictionary->getIconFor(path, false, 0);
    return icon ? icon : dictionary->getDefaultDocumentIcon();
}

// The icon of the media type; null for a type without one.
CmObject* typeIcon(IAttributes& attributes)
{
    const std::string type = mediaTypeOf(attributes);
    if (type.empty()) return nullptr;
    MediaIcons& icons = mediaIcons();
    if (type == "Audio") return icons.audio;
    if (type == "Video") return icons.video;
    if (type == "Midi") return icons.midi;
    if (type == "MidiLoop") return icons.midiLoop;
    if (type == "Folder") return folderMediumIcon(attributes);
    if (type == "Prj") return icons.project;
    if (type == "QebPreset") return icons.qebPreset;
    if (type.compare(0, 11, "TrackPreset") == 0) return icons.trackPreset;
    return nullptr;
}

} // namespace

void createMediaIcons()
{
    mediaIcons();
}

void releaseMediaIcons()
{
    delete gMediaIcons;
    gMediaIcons = nullptr;
    if (gMediaIconBlank) gMediaIconBlank->release();
    gMediaIconBlank = nullptr;
}

CmObject* getObjectAttribute(IAttributes* attributes, const char* key)
{
    Variant value;
    if (!attributes || !key || attributes->getAttribute(key, value) != 0) return nullptr;
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    return CmObject::castFromUnknown(value.object, "CmObject");
}

CmObject* getMediaIcon(IAttributes* attributes)
{
    if (!attributes) return nullptr;
    if (CmObject* kept = getObjectAttribute(attributes, "MediaIcon")) return kept;
    CmObject* icon = typeIcon(*attributes);
    if (!icon)
    {
        UIconDict* dictionary = UIconDict::getCurrent();
        FPath* path = pathOf(*attributes);
        if (dictionary && path) icon = dictionary->getIconFor(path, false, 0);
    }
    if (!icon) icon = mediaIconBlank();
    if (!icon) return nullptr;
    // The set takes over a reference: every icon is shared with the tables,
    // the dictionary or other sets.
    icon->addRef();
    attributes->setAttribute("MediaIcon", Variant(static_cast<Veltraxon::FUnknown*>(icon)), kHidden | kFileAttribute);
    return icon;
}

CmObject* getVolumeIcon(FPath* path, int32 scanState)
{
    FNFileSystem* files = FNFileSystem::instance();
    const int32 kind = files && path ? files->getVolumeKind(path) : 0;
    MediaIcons& icons = mediaIcons();
    switch (kind)
    {
    case UIconDict::kCompactDisc:
        return icons.compactDisc.select(scanState);
    case UIconDict::kNetwork:
        return icons.networkDrive.select(scanState);
    case UIconDict::kFloppy:
        return icons.floppy.select(scanState);
    default:
        return icons.harddisk.select(scanState);
    }
}

CmObject* getFolderIcon(int32 scanState)
{
    return mediaIcons().folder.select(scanState);
}

FPath* getMediumFilePath(IMedium* medium)
{
    IAttributes* attributes = medium ? medium->getInfo() : nullptr;
    return attributes ? pathOf(*attributes) : nullptr;
}

bool setMediumFilePath(IMedium* medium, Veltraxon::FUnknown* path)
{
    IAttributes* attributes = medium ? medium->getInfo() : nullptr;
    if (!attributes || !path) return false;
    path->addRef();
    return attributes->setAttribute("FilePath", Variant(path), kWriteProtected | kFileAttribute) == 0;
}

IMedium* resolveMedium(IMedium* medium)
{
    return medium;
}

namespace
{
FInitializer mediaIconsInitializer(&createMediaIcons, "MediaIcons");
FTerminator mediaIconsTerminator(&releaseMediaIcons, "MediaIcons");
} // namespace

} // namespace WzMedia
