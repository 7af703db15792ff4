#pragma once
// Where the host looks for plug-ins, their presets and their remote-
// representation files, and the file types that describe them.
//
// The folders come in three domains. On this system they follow the XDG
// layout: the user domain is the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), the local domain is /usr/local, and there is no network
// domain. A domain's audio plug-ins folder is the domain folder itself (our
// plug-ins lie in its "QEB3" folder, our representation files in its
// "QEB XMLs" folder); its audio presets folder is its "QEB3 Presets" folder.
// Asking for a domain folder makes it when it is missing, as the system's own
// folder lookup does; a folder that cannot be made is not found. A preset or
// representation folder of one plug-in class lies two levels further down, in
// the class's vendor folder and then its name folder.
//
// The file types are those of the preset file module (QebPresetFileTypes),
// which start-up registers once; nothing here makes a second set.
//
// Lists receive new FNPath objects: a list that owns (mode 1) takes them over,
// a list that shares (mode 2) gets its own reference, and a holding list (mode
// 0) leaves the paths to the caller to release. Called on the GUI thread.

#include "base/object/ftypes.h"

class CmContainer;
class FFileType;
class FNPath;

namespace Veltraxon
{
class FUID;
class FUnknown;
} // namespace Veltraxon

class QebPluginLocations
{
public:
    // The platform's domains, by their numbers.
    static constexpr int32 kUserDomain = -32763;
    static constexpr int32 kLocalDomain = -32765;
    static constexpr int32 kNetworkDomain = -32764;

    static constexpr const char16* kPlugInFolderName = u"QEB3";
    static constexpr const char16* kFactoryPresetFolderName = u"QEB3 Presets";
    static constexpr const char16* kRemoteXmlFolderName = u"QEB XMLs";
    static constexpr const char16* kContentsFolderName = u"Contents";
    static constexpr const char16* kResourcesFolderName = u"Resources";

    // The component of the optional second-generation plug-in manager and the
    // interface it is asked for.
    static const Veltraxon::FUID kScannerComponentId;
    static const Veltraxon::FUID kScannerInterfaceId;

    static const FFileType& getPlugInFileType();
    static const FFileType& getPresetFileType();
    static const FFileType& getXmlFileType();

    // The scanner interface of the registered manager component with one
    // reference, or null when the component or the interface is missing. Give
    // it back through FComponentRegistry::releaseInstance.
    static Veltraxon::FUnknown* getScannerComponent();

    // A new folder path (the caller's): the domain's audio presets folder when
    // `presets`, else the domain's audio plug-ins folder with "QEB3" appended.
    // Null for the network domain, an unknown domain, or a domain folder that
    // is missing and cannot be made.
    static FNPath* findAudioFolder(int32 domain, bool presets);

    // Appends "QEB3" inside the application's Contents folder; whether it did.
    static bool addApplicationPlugInFolder(CmContainer& list);
    // Appends the presets folders of the user, local and network domains that
    // are found, then "QEB3 Presets" inside the application's Contents folder;
    // answers how many were appended.
    static int32 addPresetFolders(CmContainer& list);
    // Appends "QEB XMLs" in the audio plug-ins folders of the user and the
    // local domain, then, when the registry knows the class, the folder
    // Contents/Resources/QEB XMLs of its bundle; answers how many.
    static int32 addRemoteXmlFolders(CmContainer& list, const Veltraxon::FUID& classId);

    // Descends into the class's vendor folder, then its name folder, each made
    // a legal file name with every "." turned into "_". False, the folder
    // unchanged, when the class is unknown or either text is empty.
    static bool appendPresetSubfolder(FNPath& folder, const Veltraxon::FUID& classId);
    // The user domain's presets folder of the class (the caller's), or null.
    static FNPath* getUserPresetFolder(const Veltraxon::FUID& classId);

    // Points the local domain at another folder for the rest of the run (null
    // takes it back to /usr/local), so that tests can keep to their own
    // folders; the user domain follows Platform::kUserDataFolder.
    static void setLocalDomainFolder(const char* path);
};
