/*
 * Holds a project's root, setup and window layout under one document and carries them through
 * creation, activation, saving and loading. Both read forms build a root and setup first and hand
 * them to adoptContent, which drops the old content and links and registers the new;
 * releaseContent undoes those links. The studio devices and the window manager keep modified marks
 * shared by the whole application, so they count for a project only while it is active, and
 * deactivate moves them into the document's own mark. Saving takes the running values into the
 * setup first when the project is active.
 */
#include "app/project/parrangement.h"

#include "app/project/parrangesetup.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/files/fileops.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <string>

// The 3 is the class version that readBinary meets again in the archive. A change to the order or
// number of items in writeBinary needs a new number here and a matching branch there.
CM_IMPLEMENT_CLASS(PArrangement, GDocument, 3);

namespace
{

// Archives write the document under its persistent name; both names read.
FClass gArrangementProjectName(PArrangement::classRecord, "Project");

const UTranslatedString kArrangementUntitled(u"Untitled");
const UTranslatedString kArrangementNoFolder(u"Could not create project directory!");

// Answers the studio's audio device, or null.
PAudioDevice* arrangementAudioDevice()
{
    // Without a studio, or with a studio that has no such device, the answer is null, and the
    // constructor then keeps the setup's initial rate.
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    return device ? static_cast<PAudioDevice*>(device) : nullptr;
}

bool arrangementFolderExists(FNPath* folder)
{
    // The file system object is asked first; the direct platform calls serve only while no
    // instance exists. A path that has no native form counts as missing.
    if (FNFileSystem* files = FNFileSystem::instance()) return files->exists(folder);
    std::string native;
    Platform::ItemInfo info;
    return folder->toNative(native) && Platform::getItemInfo(native.c_str(), true, info, nullptr) &&
           info.kind != Platform::kItemMissing;
}

bool arrangementMakeFolder(FNPath* folder)
{
    if (FNFileSystem* files = FNFileSystem::instance()) return files->createFolder(folder);
    std::string native;
    return folder->toNative(native) && Platform::makeFolder(native.c_str(), nullptr);
}

// The pool's folder is the project's: offline processes write their edit
// files below it ("Edits") and recordings find their "Audio" folder there.
void arrangementGivePoolFolder(MRoot* root, const FNPath* folder)
{
    // A null root, or a root without a pool, is accepted and nothing happens, so callers need not
    // check.
    PPool* pool = root ? PPool::of(root) : nullptr;
    if (!pool) return;
    if (!folder)
    {
        pool->setFolder(nullptr);
        return;
    }
    // The path is copied because setPath passes a local object that is gone when it returns, and
    // because the kind is changed here without touching the caller's path. The reference that came
    // with new is given up once the pool has been handed the copy.
    auto* copy = new FNPath(*folder);
    copy->setKind(FPath::kFolder);
    pool->setFolder(copy);
    copy->releaseRef();
}

bool arrangementStartsUntitled(const Veltraxon::String& title)
{
    // Only the beginning is compared, so "Untitled3" and "Untitled mix" both count as untitled,
    // while a title shorter than the word does not.
    const std::u16string untitled(kArrangementUntitled.getText());
    const std::u16string text(title.text16());
    return text.compare(0, untitled.size(), untitled) == 0;
}

} // namespace

// Root, setup and layout stay null, so isValid answers false until a read method has adopted
// content.
PArrangement::PArrangement() = default;

PArrangement::PArrangement(FNPath* folder)
{
    auto* made = new PArrangeSetup(false);
    if (TGTransport* transport = TGTransport::getGlobal())
        made->timeType = transport->getTimeDomain().getType();
    // With a folder the device's rate is always taken. Without one the setup keeps its own rate as
    // long as the device supports it, and only an unsupported rate is replaced by the device's.
    if (PAudioDevice* device = arrangementAudioDevice())
        if (folder || !device->isRateSupported(static_cast<double>(made->sampleRate)))
        {
            // A stopped device may answer no rate at all; the setup never
            // takes one that nothing can run at.
            made->sampleRate = PArrangeSetup::sanitizedSampleRate(device->getSampleRate());
            made->pullFactor = PArrangeSetup::sanitizedPullFactor(device->getRateFactor());
        }
    if (folder && !arrangementFolderExists(folder) && !arrangementMakeFolder(folder))
        UAlert::showMessage(kArrangementNoFolder.getText());

    // The setup is in place before the root gets this document as its audio set-up, because
    // getSampleRate and its companions answer from the setup and fall back to defaults without it.
    setup = made;
    root = new MRoot(this);
    root->setAudioSetup(this);
    root->setStart(0.0);
    root->setLength(setup->length.seconds());
    root->setWorkingDirectory(folder);
    arrangementGivePoolFolder(root, folder);
    assignUntitledTitle();
    root->MEvent::IDList::setInt(kTrackColorsId, 1);
    // Registration comes last, so the project list receives a root that already has its document,
    // length, folder and title.
    if (MProject* projects = MProject::instance()) projects->addRoot(root);
}

// The shared root still names the other document as its own, so a copy that goes away gives back
// its references and leaves the root linked and registered.
PArrangement::PArrangement(const PArrangement& other)
    : GDocument(other), IAudioSetup(other), author(other.author), company(other.company),
      defaultTitle(other.defaultTitle), root(other.root), setup(other.setup), windowLayout(other.windowLayout)
{
    if (root) root->retain();
    if (setup) setup->retain();
    if (windowLayout) windowLayout->retain();
}

PArrangement::~PArrangement()
{
    // A change notice still queued for the document must not reach it gone.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    releaseContent();
}

// Each pointer is cleared after its release, so this may run on an empty document or a second
// time. The destructor and adoptContent both rely on that.
void PArrangement::releaseContent()
{
    if (windowLayout) windowLayout->releaseRef();
    windowLayout = nullptr;
    if (root)
    {
        // A copy shares the root without owning the link: only the document
        // the root names lets it go.
        if (root->getDocument() == this)
        {
            // The root leaves the project list while it still knows its document, and only then
            // are the links cut. They must be cut because copies may keep the root alive longer
            // than this document, and it would otherwise point to a document that is gone.
            if (MProject* projects = MProject::instance()) projects->removeRoot(root);
            if (FNPath* path = getPath()) root->MEvent::IDList::setObject(MRoot::kPathId, path, 2);
            root->setDocument(nullptr);
            root->setAudioSetup(nullptr);
        }
        root->releaseRef();
        root = nullptr;
    }
    if (setup) setup->releaseRef();
    setup = nullptr;
}

// Takes over one reference to each argument without retaining it, so the caller must own what it
// passes and must not release it afterwards. The root must not be null. Clearing the modified
// marks last keeps the linking itself from counting as a change.
void PArrangement::adoptContent(MRoot* newRoot, PArrangeSetup* newSetup)
{
    releaseContent();
    root = newRoot;
    setup = newSetup;
    root->setDocument(this);
    root->setAudioSetup(this);
    if (MProject* projects = MProject::instance()) projects->addRoot(root);
    resetModified();
}

// ---------------------------------------------------------------------------
// Titles and state

void PArrangement::assignUntitledTitle()
{
    // The number follows the word without a space. If unsaved projects hold "Untitled1" and
    // "Untitled2", the loop tries both and settles on "Untitled3". A project with a path does not
    // block a number, nor does this document's own present title. Without a project list the first
    // try is taken.
    const std::u16string untitled(kArrangementUntitled.getText());
    MProject* projects = MProject::instance();
    for (int32 number = 1;; ++number)
    {
        Veltraxon::String digits;
        digits.printInt64(number);
        digits.toWideString();
        const std::u16string candidate = untitled + std::u16string(digits.text16());
        bool taken = false;
        for (int32 i = 0; projects && !taken && i < projects->getRootCount(); ++i)
        {
            MRoot* other = projects->getRootAt(i);
            GDocument* document = other ? other->getDocument() : nullptr;
            taken = document && document != this && !document->getPath() &&
                    candidate == std::u16string(document->getTitle().text16());
        }
        if (!taken)
        {
            setTitle(candidate.c_str());
            return;
        }
    }
}

bool PArrangement::isActiveProject() const
{
    MProject* projects = MProject::instance();
    // The test of root first keeps an empty document from matching a project list that has no
    // active root.
    return root && projects && projects->getActiveRoot() == root;
}

bool PArrangement::isModified() const
{
    if (GDocument::isModified()) return true;
    if (!root) return false;
    // Device and window marks belong to whichever project is on screen, so they are asked only for
    // the active one. An inactive project answers from its own mark, where deactivate has put
    // them, and from its root.
    if (isActiveProject())
    {
        PStudio* studio = PStudio::instance();
        if (studio && studio->isAnyDeviceModified()) return true;
        UWindowManager* windows = UWindowManager::peekInstance();
        if (windows && windows->isModified()) return true;
    }
    return root->isModified();
}

void PArrangement::resetModified()
{
    // Clears each place that isModified asks, since one mark left standing would show the project
    // as changed again.
    if (PStudio* studio = PStudio::instance()) studio->clearDevicesModified();
    if (UWindowManager* windows = UWindowManager::peekInstance()) windows->clearModified();
    if (root) root->clearModified();
    GDocument::resetModified();
}

void PArrangement::update(CmObject* sender, int32 /*code*/)
{
    // Notices from other senders are ignored. The root's length is taken as seconds, and the
    // document's own notice is queued, which is why the destructor cancels queued notices.
    if (!root || sender != root) return;
    if (setup) setup->length = TTime(TTimeDomain::secondsDomain, root->getLength());
    deferChanged(1);
}

// ---------------------------------------------------------------------------
// Paths and windows

void PArrangement::setPath(FNPath* newPath)
{
    GDocument::setPath(newPath);
    if (root)
    {
        if (MDataNode* tracks = root->getChildNode())
        {
            tracks->setFlags(4);
            tracks->changed(1);
        }
        if (PPool* pool = PPool::of(root)) pool->setProjectPath(newPath);
        // Opened or saved under a path: the folder that holds the file.
        if (newPath)
        {
            // Works on a copy, since ascend changes the path it is called on. A file "Songs/Mix"
            // gives the pool the folder "Songs". With a null path the pool's folder stays as it
            // was.
            FNPath folder(*newPath);
            if (folder.ascend()) arrangementGivePoolFolder(root, &folder);
        }
    }
    if (UWindow* window = UDesktop::findWindowForModel("UWindow", this))
    {
        // Without a path the text stays empty, which empties the window's path as well.
        Veltraxon::String text;
        if (newPath) newPath->getFullPath(text);
        window->setProxyPath(text.text16());
    }
}

bool PArrangement::getDocumentPath(FNPath& out) const
{
    FNPath* folder = root ? root->getWorkingDirectory() : nullptr;
    if (!folder) return false;
    out = *folder;
    if (!getTitle().isEmpty() && !arrangementStartsUntitled(getTitle()))
    {
        // The kind is set to folder before descending, so that the title is added below the
        // directory. Directory "Songs" with title "Ballad" gives "Songs/Ballad"; with "Untitled2"
        // it gives just "Songs".
        out.setKind(FPath::kFolder);
        out.descend(getTitle().text16(), FPath::kFile);
    }
    return true;
}

bool PArrangement::activate()
{
    if (PStudio* studio = PStudio::instance()) studio->clearDevicesModified();
    if (UWindowManager* windows = UWindowManager::instance())
    {
        // A layout exists once the project has been deactivated before; otherwise the workspaces
        // start fresh. The window marks are cleared after restoring, so that setting up the
        // windows does not count as a change.
        if (windowLayout)
            windows->restoreWorkspaces(*windowLayout);
        else
            windows->resetWorkspaces(nullptr);
        windows->setContext(root);
        windows->clearModified();
    }
    return true;
}

void PArrangement::makeActive()
{
    MProject* projects = MProject::instance();
    if (!projects || !root) return;
    // Asked before the switch, because afterwards the answer would include the marks that the
    // activation itself leaves on devices and windows.
    const bool modified = isModified();
    projects->activateRoot(root);
    if (!modified) resetModified();
}

bool PArrangement::deactivate()
{
    PStudio* studio = PStudio::instance();
    // The next activation clears the shared marks, so they are saved here as the document's own
    // mark; otherwise changes to devices or windows would be forgotten on a switch of projects.
    if (studio && studio->isAnyDeviceModified()) setModified();
    if (UWindowManager* windows = UWindowManager::instance())
    {
        // The layout is stored before the context is taken away, while the windows still show this
        // project. The new list's first reference belongs to windowLayout, so only the previous
        // one is released.
        auto* layout = new FAttributes;
        windows->storeWorkspaces(*layout);
        if (windowLayout) windowLayout->releaseRef();
        windowLayout = layout;
        windows->setContext(nullptr);
        if (windows->isModified()) setModified();
    }
    return true;
}

UWindow* PArrangement::createWindow(int32 index)
{
    if (index != 0) return nullptr;
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* made = registry ? registry->createView(this, nullptr, "ProjectWindow") : nullptr;
    // The registry answers a general object, so its class is checked before the cast; something
    // other than a window is released and null returned.
    if (made && !made->isA("UWindow"))
    {
        made->releaseRef();
        made = nullptr;
    }
    return static_cast<UWindow*>(made);
}

// ---------------------------------------------------------------------------
// The audio set-up

double PArrangement::getSampleRate()
{
    // The rate with the pull factor applied: 48000 with a factor of 1.001 gives 48048, while
    // getNominalSampleRate still answers 48000.
    return setup ? static_cast<double>(setup->sampleRate) * setup->pullFactor : MRoot::kDefaultSampleRate;
}

double PArrangement::getNominalSampleRate()
{
    return setup ? static_cast<double>(setup->sampleRate) : MRoot::kDefaultSampleRate;
}

int32 PArrangement::getSampleSize()
{
    return setup ? setup->sampleSize : MRoot::kDefaultSampleFormat;
}

// ---------------------------------------------------------------------------
// The "Project" object

bool PArrangement::storeAttributes(FAttributes& attributes)
{
    // The values in use belong to the active project, so another project must keep the setup it
    // already holds.
    if (isActiveProject()) captureSetup();
    if (root) attributes.setObject("Data Root", root, 2);
    PArrangeSetup none(false);
    attributes.storeObject("Setup", setup ? setup : &none);
    if (!author.isEmpty()) attributes.setStringObject("Author", author);
    if (!company.isEmpty()) attributes.setStringObject("Company", company);
    if (!defaultTitle.isEmpty()) attributes.setStringObject("Def-Title", defaultTitle);
    resetModified();
    return true;
}

bool PArrangement::restoreAttributes(FAttributes& attributes)
{
    CmObject* read = attributes.getXmlObject("Data Root", "MRoot");
    if (!read) return false;
    // The attribute list keeps its own reference, and adoptContent takes over this added one. The
    // test before it leaves the document unchanged when there is no root; a missing "Setup" just
    // leaves the initial values.
    read->retain();
    auto* readSetup = new PArrangeSetup(false);
    if (FAttributes* list = attributes.getSubAttributes("Setup")) readSetup->restoreAttributes(*list);
    adoptContent(static_cast<MRoot*>(read), readSetup);
    attributes.getString("Author", author);
    attributes.getString("Company", company);
    attributes.getString("Def-Title", defaultTitle);
    return true;
}

// ---------------------------------------------------------------------------
// The binary form

bool PArrangement::writeBinary(FArchive& archive)
{
    if (isActiveProject()) captureSetup();
    FArchive::runResetHooks();
    PArrangeSetup none(false);
    // The order is root, setup, author, company, default title, and readBinary depends on it. A
    // setup is written even when there is none, because reading fails without one. The modified
    // marks are cleared only after the archive reports no error.
    if (!root || !archive.writeObject(root)) return false;
    if (!archive.writeObject(setup ? setup : &none)) return false;
    if (!author.writeBinary(archive) || !company.writeBinary(archive) || !defaultTitle.writeBinary(archive))
        return false;
    if (archive.getError() != 0) return false;
    resetModified();
    return true;
}

bool PArrangement::readBinary(FArchive& archive)
{
    CmObject* read = archive.readObject("MRoot");
    if (!read) return false;
    auto* readRoot = static_cast<MRoot*>(read);
    readRoot->MEvent::IDList::setInt(kTrackColorsId, 1);
    CmObject* readSetup = archive.readObject("PArrangeSetup");
    // Nothing half-read is kept: the document stays empty and registers
    // nothing.
    auto fail = [&]()
    {
        if (readSetup) readSetup->releaseRef();
        readRoot->releaseRef();
        return false;
    };
    if (!readSetup) return fail();
    // The archive may name the class by either of its names.
    const int32 version = std::max(archive.getClassVersion("PArrangement"),
                                   archive.getClassVersion(classRecord.getPersistentName()));
    FString texts[3];
    // Version 0 has no texts, 1 and 3 have the three texts, and 2 has a window layout after them.
    // The texts go into locals first, so a failure halfway leaves the document's own texts alone.
    if (version > 0)
        for (FString& text : texts)
            if (!text.readBinary(archive)) return fail();
    if (version == 2)
        if (UWindowLayout* layout = UWindowManager::readLayout(archive))
            readRoot->MEvent::IDList::setObject(kLayoutId, layout, 1);
    // The last point at which reading can fail. From here adoptContent releases the old content
    // and registers the new root, which fail could not take back.
    if (archive.getError() != 0) return fail();
    adoptContent(readRoot, static_cast<PArrangeSetup*>(readSetup));
    author = texts[0];
    company = texts[1];
    defaultTitle = texts[2];
    return true;
}

// ---------------------------------------------------------------------------
// Messages

bool PArrangement::notify(FMessage& message)
{
    // Both 0 and -1 become false here, so the sender cannot tell a failed request from one that
    // was not handled.
    if (message.isMessage("CreateAutomation")) return createAutomation(message) > 0;
    if (message.isMessage("GetFreezeParams")) return getFreezeParams(message) > 0;
    return false;
}
