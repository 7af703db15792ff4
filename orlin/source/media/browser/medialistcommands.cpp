/*
 * Turns a command, given as a category and a name, into work on the media selected in a host's
 * list: showing a file, families, clipboard, Trash, selection steps and tempo correction. A
 * message is unpacked into an action, the action into two texts, and the last interpret() picks
 * the branch. The same path serves the question whether a command is available and its execution;
 * while asking, no branch changes anything. An answer of 0 means the command is not taken. Long
 * loops report through a progress object made by one replaceable opener, which is shared by all
 * hosts.
 */
#include "media/browser/medialistcommands.h"

#include "media/browser/mediafileoperations.h"
#include "media/database/databasemedium.h"
#include "media/lists/medialistimp.h"

#include "audio/files/audiofile.h"
#include "audio/media/mediacommit.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/pmedium.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/object/fuid.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/windows/uclipboard.h"
#include "storage/archives/farchivemanager.h"

#include <cmath>
#include <memory>
#include <string>

namespace WzMedia
{

// Gives the medium that stands for the file: the real medium behind a database entry, or the
// argument itself when it is no database entry or has no real medium. Null comes back as null,
// since the cast of a null pointer fails quietly.
IMedium* listCommandsFileMedium(IMedium* medium)
{
    if (auto* stored = dynamic_cast<DatabaseMedium*>(medium))
        if (IMedium* real = stored->getRealMedium(true)) return real;
    return medium;
}

namespace
{

const UTranslatedString listCommandsFamilyTitle(u"Family Name");
const UTranslatedString listCommandsFamilyPrompt(u"Type in family name");
const UTranslatedString listCommandsCopying(u"Copying files to clipboard");
const UTranslatedString listCommandsUpdating(u"Updating Files");
// The three placeholders are filled by position with the old tempo, the new tempo and the full
// path, so a translation must keep their order and kinds. A loop going from 120 to 124.5 reads
// "from 120.00 to 124.50".
const UTranslatedString
    listCommandsTempoQuestion(u"Do you want to change the tempo from %.2f to %.2f in %s?\n");
const UTranslatedString listCommandsYes(u"Yes");
const UTranslatedString listCommandsNo(u"No");
const UTranslatedString listCommandsCancel(u"Cancel");
// The titles of the list's context menu entries, which the browser builds.
const UTranslatedString listCommandsRevealTitle(u"Reveal in Finder");
const UTranslatedString listCommandsAllowEditingTitle(u"Allow Editing in Viewer");
const UTranslatedString listCommandsCreateFamilyTitle(u"Create New Family");
const UTranslatedString listCommandsShowFamilyTitle(u"Show Family");
const UTranslatedString listCommandsDatabaseTitle(u"Karnbox");

constexpr const char8* kListCommandsFamily = "MediaFamily";

// The program's progress: a dialog with a cancel button.
class ListCommandsDialogProgress : public MediaListCommands::Progress
{
public:
    // The dialog is handed the address of the cancelled flag, so the flag must be declared before
    // the dialog pointer: members are initialized in that order, and the flag is already false
    // when the dialog gets it.
    ListCommandsDialogProgress(const char16* title, int32 count)
        : dialog(new UProgressDialog(title, &cancelled))
    {
        dialog->setMinimum(0);
        // Callers pass indexes counted from zero, so the last one is count - 1: five media run
        // from 0 to 4. An empty run gets 0 rather than -1.
        dialog->setMaximum(count > 0 ? count - 1 : 0);
        dialog->show();
    }
    // Closing is tied to the object's lifetime, so a loop left early by a break still takes its
    // dialog down.
    ~ListCommandsDialogProgress() override { dialog->close(); }
    ListCommandsDialogProgress(const ListCommandsDialogProgress&) = delete;
    ListCommandsDialogProgress& operator=(const ListCommandsDialogProgress&) = delete;

    // False tells the calling loop to stop. Either sign of cancelling is enough, the shared flag
    // or the dialog's own state.
    bool show(int32 index, const char16* text) override
    {
        dialog->setText(text);
        dialog->setProgress(index);
        return !cancelled && !dialog->isCanceled();
    }

private:
    bool cancelled = false;
    UProgressDialog* dialog;
};

MediaListCommands::Progress* listCommandsOpenDialog(const char16* title, int32 count)
{
    return new ListCommandsDialogProgress(title, count);
}

// Never null: it starts with the built-in dialog, and setProgressOpener() puts that back when
// given null.
MediaListCommands::ProgressOpener listCommandsOpener = &listCommandsOpenDialog;

// Takes ownership of what the opener returns. An opener may return null, which is why the loops
// test the pointer and then run on without progress.
std::unique_ptr<MediaListCommands::Progress> listCommandsOpenProgress(const UTranslatedString& title,
                                                                      int32 count)
{
    return std::unique_ptr<MediaListCommands::Progress>(listCommandsOpener(title.getText(), count));
}

// True only for a string of either width with at least one character; a null pointer, an empty
// string and a number all count as no text.
bool listCommandsHasText(const Variant& value)
{
    if (value.getKind() == Variant::kString8) return value.string8 && *value.string8;
    if (value.getKind() == Variant::kString16) return value.string16 && *value.string16;
    return false;
}

// A medium that is null or has no file path counts as outside an archive.
bool listCommandsInArchive(IMedium* medium)
{
    FPath* path = medium ? getMediumFilePath(medium) : nullptr;
    return path && FArchiveManager::isContentArchiveUrl(path);
}

// The text of the path's name, or its full text.
Veltraxon::String listCommandsFileName(FPath* path)
{
    Veltraxon::String text;
    if (path) text = Veltraxon::String(path->getName());
    return text;
}

// Works on exactly one selected medium. Failure is -1 and not 0, because interpret() passes the
// result on and 0 there means the command was not taken.
int32 listCommandsReveal(IMediaListCommandHost& host)
{
    ListMedium* selection = host.getSelection();
    if (selection->count() != 1) return -1;
    FPath* path = getMediumFilePath(selection->getMedium(0));
    if (!path) return -1;
    return FNFileSystem::revealInFinder(path) ? 1 : -1;
}

void listCommandsCreateFamily(IMediaListCommandHost& host)
{
    ListMedium* selection = host.getSelection();
    if (selection->count() == 0) return;
    Veltraxon::String name;
    if (!UCommonDialog::askText(listCommandsFamilyTitle.getText(), listCommandsFamilyPrompt.getText(), u"",
                                name, false) ||
        name.isEmpty())
        return;
    Veltraxon::FUID identifier;
    // Without a new identifier the family would join any other of its name.
    if (!identifier.generate()) return;
    // Room for 32 characters of the identifier and the terminator.
    char digits[33] = {};
    identifier.toString(digits);
    Veltraxon::String family(name);
    family.toWideString();
    // The bar separates the name from the identifier, so bars the user typed are replaced first.
    // "Kick|Low" becomes "Kick_Low|" followed by the identifier, leaving a single bar in the text.
    family.replaceChars(u"|", u'_');
    family.append(u'|');
    family.append(digits);
    // Every selected medium gets the same text, which is what makes them one family; a medium
    // without attributes is passed over.
    for (int32 i = 0; i < selection->count(); ++i)
        if (IAttributes* attributes = selection->getMedium(i)->getInfo())
            attributes->setAttribute(kListCommandsFamily, Variant(family.text16()), 0);
    // The selection is itself a medium, so one call schedules the commit for the whole group.
    MediaCommit::schedule(static_cast<IMedium*>(selection));
}

// Needs a single selected medium whose family attribute can be read and holds text. It decides
// both whether the command is offered and whether it runs.
bool listCommandsHasFamily(ListMedium* selection)
{
    if (selection->count() != 1) return false;
    IAttributes* attributes = selection->getMedium(0)->getInfo();
    Variant value;
    return attributes && attributes->getAttribute(kListCommandsFamily, value) == 0 &&
           listCommandsHasText(value);
}

void listCommandsCopy(IMediaListCommandHost& host)
{
    ListMedium* selection = host.getSelection();
    const int32 count = selection->count();
    // Nothing to copy must not throw away what the clipboard holds.
    if (count == 0) return;
    // Opened before the clipboard is emptied. Cancelling later only ends the loop, so the media
    // added up to then stay on the clipboard.
    std::unique_ptr<MediaListCommands::Progress> progress =
        listCommandsOpenProgress(listCommandsCopying, count);
    UClipboard* clipboard = UClipboard::getInstance();
    clipboard->removeAll();
    for (int32 i = 0; i < count; ++i)
    {
        IMedium* medium = selection->getMedium(i);
        // Both the list's medium and the real one behind it are tested, since a database entry and
        // its file medium may answer differently. Skipped media do not advance the progress.
        if (listCommandsInArchive(medium) || listCommandsInArchive(listCommandsFileMedium(medium))) continue;
        // The temporary string lives until the end of this condition, so its text is valid during
        // show() but must not be kept by a progress object.
        if (progress && !progress->show(i, listCommandsFileName(getMediumFilePath(medium)).text16())) break;
        if (auto* object = dynamic_cast<CmObject*>(medium)) clipboard->add(object);
    }
}

void listCommandsDelete(IMediaListCommandHost& host)
{
    ListMedium* selection = host.getSelection();
    CmLinkedList paths;
    paths.ownership = 2;
    for (int32 i = 0; i < selection->count(); ++i)
        if (FPath* path = getMediumFilePath(selection->getMedium(i))) paths.add(path);
    // Asking the user and reporting failures happen inside deletePaths(). Media without a path
    // were left out above, and with none remaining no question appears.
    if (!paths.isEmpty()) deletePaths(paths, nullptr);
    // Runs whatever the user answered, so a declined question also clears the selection.
    host.dropSelection();
}

// Accepts integer and floating point attributes alike, as a double. On false the output keeps its
// former value, so callers must look at the result before using it.
bool listCommandsNumber(IAttributes* attributes, const char8* id, double& number)
{
    Variant value;
    if (attributes->getAttribute(id, value) != 0) return false;
    if (value.getKind() == Variant::kInteger)
        number = double(value.intValue);
    else if (value.getKind() == Variant::kFloat)
        number = value.floatValue;
    else
        return false;
    return true;
}

// Stricter than the reader above: a floating point value is refused, not rounded, and the output
// then stays as it was.
bool listCommandsInteger(IAttributes* attributes, const char8* id, int64& number)
{
    Variant value;
    if (attributes->getAttribute(id, value) != 0 || value.getKind() != Variant::kInteger) return false;
    number = value.intValue;
    return true;
}

// Compares each medium's stored tempo with the one its length implies and offers to correct it.
// Media lacking beats, sample rate, frames or a path are skipped without a question. Corrections
// already made remain when the user cancels later.
void listCommandsCheckTempo(IMediaListCommandHost& host)
{
    ListMedium* selection = host.getSelection();
    const int32 count = selection->count();
    if (count == 0) return;
    bool applyToAll = false;
    bool changed = false;
    std::unique_ptr<MediaListCommands::Progress> progress;
    for (int32 i = 0; i < count; ++i)
    {
        IMedium* medium = selection->getMedium(i);
        IAttributes* attributes = medium ? medium->getInfo() : nullptr;
        if (!attributes) continue;
        int64 beats = 0;
        if (!listCommandsInteger(attributes, "MusicalBeats", beats) || beats == 0) continue;
        double number = 0;
        const float sampleRate =
            listCommandsNumber(attributes, "AudioSampleRate", number) ? float(number) : 0.0f;
        int64 frames = 0;
        listCommandsInteger(attributes, "MediaFrameCount", frames);
        if (!(sampleRate > 0) || frames <= 0) continue;
        // The variable still holds the sample rate here, so a missing tempo must be turned into 0
        // explicitly. Such a medium then differs from its computed tempo and is asked about.
        const float oldTempo = listCommandsNumber(attributes, "MusicalTempo", number) ? float(number) : 0.0f;
        const float newTempo = MediaListCommands::loopTempo(beats, sampleRate, frames);
        // Differences below a tenth are treated as rounding: 120 against 120.05 is left alone, 120
        // against 120.5 is asked about.
        if (std::fabs(double(oldTempo) - double(newTempo)) < 0.1) continue;
        FPath* path = getMediumFilePath(medium);
        if (!path) continue;

        // From here on the user has agreed for all remaining media, so the progress dialog takes
        // the place of the questions. It is opened once, at the first medium that needs a change,
        // and only on the main thread; elsewhere the loop goes on without one.
        if (applyToAll)
        {
            if (UController::isMainThread() && !progress)
                progress = listCommandsOpenProgress(listCommandsUpdating, count);
            if (progress && !progress->show(i, listCommandsFileName(path).text16())) break;
        }
        else
        {
            Veltraxon::String where;
            path->getFullPath(where);
            Veltraxon::String question;
            question.printf(listCommandsTempoQuestion.getText(), double(oldTempo), double(newTempo),
                            where.text16());
            const int32 answer = UAlert::ask(question.text16(), listCommandsYes.getText(),
                                             listCommandsNo.getText(), listCommandsCancel.getText());
            // Read after the alert returns, so what counts is whether Shift is down at that
            // moment. With "Yes" it extends the answer to all remaining media, with "No" it ends
            // the check.
            const bool shift = (UController::instance().getModifiers() & UController::kShift) != 0;
            if (answer != 1 && answer != 2) break; // "Cancel", or the alert closed otherwise
            if (answer == 2)
            {
                if (shift) break;
                continue;
            }
            applyToAll = shift;
        }

        attributes->setAttribute("MusicalTempo", Variant(double(newTempo)), 0);
        MediaCommit::schedule(medium);
        changed = true;
    }
    // Closes the progress dialog before the host is told about the change and the selection is
    // dropped.
    progress.reset();
    if (!changed) return;
    host.setListChanged();
    host.dropSelection();
}

// Whether a media handler of the first selected medium takes the command.
bool listCommandsHandlerTakes(ListMedium* selection, const char8* category, const char8* name)
{
    if (selection->count() == 0) return false;
    IMedium* first = listCommandsFileMedium(selection->getMedium(0));
    // Bundles every selected medium with its attributes for the handler, while the first one's
    // file medium goes along separately. The reference from new is given back below, once the
    // result has been stored.
    auto* target = new PMediaSelection;
    for (int32 i = 0; i < selection->count(); ++i)
    {
        IMedium* medium = selection->getMedium(i);
        target->addItem(dynamic_cast<CmObject*>(medium), dynamic_cast<PAttributes*>(medium->getInfo()));
    }
    const bool taken = getMediaRegistry()->executeCommand(first, target, category, name, true) == 0;
    target->releaseRef();
    return taken;
}

} // namespace

int32 MediaListCommands::notify(IMediaListCommandHost& host, FMessage& message)
{
    // Two messages share this path: one asks whether the action can be carried out, the other does
    // it. Any other message, or one without a GAction, is answered with 0.
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return 0;
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return 0;
    return interpret(host, *static_cast<GAction*>(object), asking);
}

int32 MediaListCommands::interpret(IMediaListCommandHost& host, const GAction& action, bool asking)
{
    // The strings must be held in locals, because the next call receives pointers into them.
    const std::string category = utf8Of(Veltraxon::String(action.getCategory()));
    const std::string name = utf8Of(Veltraxon::String(action.getName()));
    return interpret(host, category.c_str(), name.c_str(), asking);
}

int32 MediaListCommands::interpret(IMediaListCommandHost& host, const char8* categoryText,
                                   const char8* nameText, bool asking)
{
    // Must come before the strings are built, since constructing a std::string from a null pointer
    // is undefined.
    if (!categoryText || !nameText) return 0;
    const std::string category(categoryText);
    const std::string name(nameText);
    ListMedium* selection = host.getSelection();
    if (category == "MediaList")
    {
        if (name == "OpenInExplorer")
        {
            if (asking) return selection->count() == 1 ? 1 : 0;
            return listCommandsReveal(host);
        }
        if (name == "CreateFamily")
        {
            if (asking) return selection->count() > 0 ? 1 : 0;
            listCommandsCreateFamily(host);
            return 1;
        }
        if (name == "ShowFamily")
        {
            // Tested in both modes, so a run without a prior question cannot announce a family
            // that is not there.
            if (!listCommandsHasFamily(selection)) return 0;
            if (!asking) host.announce(kShowFamily);
            return 1;
        }
        return 0;
    }
    if (category == "Preset")
    {
        // "Previous" goes down the list and "Next" up: the preset keys
        // step through the list as it reads from the bottom.
        const int32 step = name == "Previous" ? 1 : name == "Next" ? -1 : 0;
        if (step == 0) return 0;
        // Without a row height there is no row to move to.
        if (!asking && host.getRowHeight() > 0) host.moveSelection(step);
        return 1;
    }
    if (category == "Edit")
    {
        if (name == "Select All")
        {
            if (!asking) host.selectAllRows();
            return 1;
        }
        if (name == "Select None")
        {
            if (!asking) host.dropSelection();
            return 1;
        }
        if (name == "Copy")
        {
            if (!asking) listCommandsCopy(host);
            return 1;
        }
        if (name == "Delete")
        {
            // Unlike "Copy", which is taken even with nothing selected, this one is refused for an
            // empty selection.
            if (selection->count() == 0) return 0;
            if (!asking) listCommandsDelete(host);
            return 1;
        }
        return 0;
    }
    if (category == "Media")
    {
        // Handled before the media handlers are consulted, so none of them gets to see this name.
        if (name == "Check Tempo")
        {
            if (!asking) listCommandsCheckTempo(host);
            return 1;
        }
        // The handler is consulted in both modes. Running the command is then left to the host,
        // which receives the category and name unchanged.
        if (!listCommandsHandlerTakes(selection, categoryText, nameText)) return 0;
        if (!asking) host.announceCommand(categoryText, nameText);
        return 1;
    }
    return 0;
}

// Beats per minute from the length in frames. With 8 beats, a rate of 44100 and 176400 frames the
// loop lasts 4 seconds, and 8 * 60 * 44100 / 176400 gives 120. A rate or length that is not
// positive gives 0; written as a negation, the test also catches a rate that is not a number.
float MediaListCommands::loopTempo(int64 beats, float sampleRate, int64 frames)
{
    if (!(sampleRate > 0) || frames <= 0) return 0;
    return float(double(beats) * 60.0 * double(sampleRate) / double(frames));
}

QUIVRA_OPTIONAL_SEAM(mediaListCommandsSetProgressOpenerSeam, "MediaListCommands::setProgressOpener",
                     "orlin_media");

// Returns the opener that was active, so a caller can put it back afterwards. The seam is marked
// as installed only while something other than the built-in dialog is in use.
MediaListCommands::ProgressOpener MediaListCommands::setProgressOpener(ProgressOpener opener)
{
    ProgressOpener before = listCommandsOpener;
    listCommandsOpener = opener ? opener : &listCommandsOpenDialog;
    mediaListCommandsSetProgressOpenerSeam.setInstalled(listCommandsOpener != &listCommandsOpenDialog);
    return before;
}

} // namespace WzMedia
