/*
 * Runs the "create media" dialog and turns the user's input into the path of the file to create.
 * runCreateMediaDialog prepares the configuration, remembers two attributes, and shows the dialog
 * again and again until the input gives a usable target or the user cancels. Each confirmed round
 * goes through targetOf, the file type's extension and settleExisting, in that order. The
 * inspector edits the same attribute set that the caller passed in, which is why a cancel has to
 * put the remembered values back. install makes this dialog the runner of CreateMediaDialog.
 */
#include "media/browser/createmediadialog.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/ualert.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/skin/uiwizard.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/mediabrowserscheme.h"
#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreenode.h"

#include <string>

namespace WzMedia
{

namespace
{

constexpr uint32 kSaveModeFlag = 0x40;
constexpr uint32 kPresetLocationsFlag = 0x2000;
constexpr uint32 kContentLocationsFlag = 0x4000;
constexpr uint32 kDrivesLocationFlag = 0x40000;

const UTranslatedString kFileExists(u"File Exists !\n%s");
const UTranslatedString kOverwrite(u"Overwrite");
const UTranslatedString kMakeUniqueName(u"Make Unique Name");
const UTranslatedString kCreateMedia(u"Create Media");
const UTranslatedString kCancel(u"Cancel");

// The alert's answers, by button.
constexpr int32 kOverwriteAnswer = 1;
constexpr int32 kUniqueAnswer = 3;

std::u16string leafOf(const FPath& path)
{
    const FString& name = path.getName();
    return name.text16() ? std::u16string(name.text16()) : std::u16string();
}

// What the attribute set holds under the key (a text or a path), to put
// back after a cancel: the inspector writes the typed name into the set as
// the user types.
class KeptAttribute
{
public:
    // Must be constructed before the dialog can write to the set. A missing attribute leaves
    // present false, which restore takes as "remove it again".
    KeptAttribute(IAttributes& attributes, const char* key) : attributes(attributes), key(key)
    {
        Variant value;
        if (attributes.getAttribute(key, value) != Veltraxon::kResultOk) return;
        attributes.getAttributeFlags(key, flags);
        if (value.getKind() == Variant::kString16 && value.string16)
            text16 = value.string16;
        else if (value.getKind() == Variant::kString8 && value.string8)
        {
            Veltraxon::String wide;
            wide.fromUtf8(value.string8);
            text16 = wide.text16();
        }
        else if (value.getKind() == Variant::kObject && value.object)
        {
            // Keeps a clone of its own, so a later change to the path in the set does not alter
            // what is put back.
            if (auto* path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath")))
                kept = static_cast<FPath*>(path->clone());
        }
        else
            return;
        present = true;
    }
    ~KeptAttribute()
    {
        // Still held only if restore was not called or had no path to hand over.
        if (kept) kept->releaseRef();
    }
    // A copy would release the same kept path a second time.
    KeptAttribute(const KeptAttribute&) = delete;
    KeptAttribute& operator=(const KeptAttribute&) = delete;

    void restore()
    {
        if (!present)
            attributes.removeAttribute(key);
        else if (kept)
        {
            // The set takes the path over.
            attributes.setAttribute(key, Variant(static_cast<Veltraxon::FUnknown*>(kept)), flags);
            // Forgotten once handed over; otherwise the destructor would release a reference that
            // now belongs to the set.
            kept = nullptr;
        }
        else
            attributes.setAttribute(key, Variant(text16.c_str()), flags);
    }

private:
    IAttributes& attributes;
    const char* key;
    std::u16string text16;
    uint32 flags = 0;
    bool present = false;
    FPath* kept = nullptr;
};

// The path the dialog's input names: the set's own "FilePath", else the
// tree's folder (the folder the configuration starts in while the tree has
// none chosen) with the inspector's file name. Null while the input is
// incomplete.
FPath* targetOf(MediaBrowserController& browser, IAttributes& attributes, const std::string& startFolder)
{
    // A "FilePath" in the set decides alone: if it holds something other than a path, the result
    // is null and the tree is not consulted.
    Variant value;
    if (attributes.getAttribute("FilePath", value) == Veltraxon::kResultOk)
    {
        if (value.getKind() != Variant::kObject || !value.object) return nullptr;
        auto* path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
        // The clone lets the caller add an extension or rename the target without touching the
        // path in the set. The caller releases it.
        return path ? static_cast<FPath*>(path->clone()) : nullptr;
    }
    auto* inspector = dynamic_cast<InspectorController*>(browser.findSubController("inspector"));
    auto* tree = dynamic_cast<MediaTreeController*>(browser.findSubController("mediaTree"));
    if (!inspector || !tree) return nullptr;
    Node* node = tree->getSelectedNode();
    FPath* folder = node ? node->getPath() : nullptr;
    auto* name = dynamic_cast<UStringValue*>(inspector->findValue("fileName"));
    // Without a selected folder the start folder must be known, and without a name there is
    // nothing to create.
    if ((!folder && startFolder.empty()) || !name) return nullptr;
    if (name->getString().isEmpty()) return nullptr;
    auto* target = folder ? static_cast<FPath*>(folder->clone())
                          : new FNPath(FNPath::fromNative(startFolder, FPath::kFolder));
    // Both branches above give a path of our own, so descending changes neither the tree's node
    // nor the configuration. Folder "Sounds" and name "Bass" give "Sounds/Bass".
    target->descend(name->getString().text16(), FPath::kFile);
    return target;
}

bool fileExists(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    // Without a file system the answer is false, and the target counts as new.
    return files && files->exists(path);
}

// Answers whether to keep the target (overwritten or renamed), false to show
// the dialog again.
bool settleExisting(FPath& target)
{
    if (!fileExists(&target)) return true;
    std::u16string message = kFileExists.getText();
    // The name is put in by replacing the two characters of "%s", so a percent sign in a file name
    // is plain text. A translation without the slot gets the name on a line of its own.
    const std::u16string::size_type slot = message.find(u"%s");
    const std::u16string leaf = leafOf(target);
    if (slot != std::u16string::npos)
        message.replace(slot, 2, leaf);
    else
        message += u"\n" + leaf;
    // The buttons are passed as overwrite, cancel, unique name, while the answers compared below
    // are 1 and 3; another answer counts as a cancel.
    const int32 answer = UAlert::ask(message.c_str(), kOverwrite.getText(), kCancel.getText(), kMakeUniqueName.getText());
    // The target itself is renamed, so the caller sees the new name. If no unique name can be
    // made, the dialog is shown again.
    if (answer == kUniqueAnswer) return target.makeUnique();
    return answer == kOverwriteAnswer;
}

// The template's own window style, with Return confirming from a field.
int32 dialogStyle()
{
    int32 style = 0;
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    if (UIDescription* description = wizard ? wizard->peekDescription() : nullptr)
        if (FTemplateNode* node = description->findTemplate(CreateMediaDialogs::kTemplate))
            style = node->getWindowStyle();
    // The style bit is added to the template's own style, and also stands alone when no template
    // is found.
    return style | static_cast<int32>(UModalDialog::kReturnConfirms);
}

bool runCreateRunner(MediaBrowserConfiguration& configuration, std::string& chosen)
{
    // Bridges to callers that want a native path text. The result is ours to release, after its
    // text has been read; a cancel, or a path that is not an FNPath, answers false.
    FPath* path = runCreateMediaDialog(&configuration);
    auto* native = dynamic_cast<FNPath*>(path);
    const bool named = native && native->toNative(chosen) && !chosen.empty();
    if (path) path->releaseRef();
    return named;
}

// Registers install as an initializer; the runner is in place once that has run.
FInitializer createMediaDialogInitializer(&CreateMediaDialogs::install, "CreateMediaDialog");

} // namespace

FPath* runCreateMediaDialog(MediaBrowserConfiguration* configuration)
{
    if (!configuration || !configuration->editedAttributes) return nullptr;
    IAttributes& attributes = *configuration->editedAttributes;
    // These settings are made before the browser is constructed from the configuration. They
    // change the caller's object and are not undone at the end.
    configuration->setFlags(kSaveModeFlag, true);
    configuration->setFlags(kPresetLocationsFlag | kContentLocationsFlag, false);
    configuration->setFlags(kDrivesLocationFlag, true);
    configuration->filterMethod = 0;

    // Taken before the browser and the inspector exist, so these are the values from before the
    // dialog.
    KeptAttribute keptName(attributes, "FileName");
    KeptAttribute keptPath(attributes, "FilePath");
    auto* browser = new MediaBrowserController(*configuration);
    browser->setConfiguration(*configuration);
    auto* medium = new PMedium(static_cast<Veltraxon::FUnknown*>(&attributes));
    if (InspectorController* inspector = browser->getInspector())
    {
        inspector->setSaveMode(true);
        inspector->setMedia(medium);
    }
    Veltraxon::String title;
    if (!configuration->windowTitle.empty())
        title.assign(configuration->windowTitle.c_str());
    else
        title.assign(kCreateMedia.getText());

    FPath* result = nullptr;
    // Return in the file name field confirms, as OK does.
    while (UStandardDialog::runModal(CreateMediaDialogs::kTemplate, static_cast<IController*>(browser),
                                     dialogStyle(),
                                     title.text16(), nullptr, nullptr, MediaBrowserScheme::instance()))
    {
        FPath* target = targetOf(*browser, attributes, configuration->folder);
        // Incomplete input shows the dialog again with the same browser, so what the user has
        // entered so far is not rebuilt.
        if (!target) continue;
        // The extension goes on before the check for an existing file, so the question is about
        // the name that would really be used.
        if (configuration->fileType)
        {
            target->setFileType(*configuration->fileType);
            target->appendExtension(true);
        }
        if (!settleExisting(*target))
        {
            target->releaseRef();
            continue;
        }
        // The final name can differ from the typed one, by the extension or by the unique name, so
        // the set is given the target's leaf.
        attributes.setAttribute("FileName", Variant(leafOf(*target).c_str()), 0);
        result = target;
        break;
    }
    // The inspector lets go of the medium before our references to the medium and the browser are
    // given up.
    if (InspectorController* inspector = browser->getInspector()) inspector->setMedia(nullptr);
    medium->release();
    browser->release();
    // Only a cancel gets here without a result. Restoring comes after the browser's release, as
    // the last change this function makes to the set.
    if (!result)
    {
        keptName.restore();
        keptPath.restore();
    }
    // The caller owns the returned path and releases it; null means cancelled, or no attribute set
    // to edit.
    return result;
}

void CreateMediaDialogs::install()
{
    CreateMediaDialog::setRunner(&runCreateRunner);
}

} // namespace WzMedia
