#pragma once
// PArrangement, the project document: what the application opens, saves and
// closes for one project, and the "Project" object of the project file. It
// owns the project's data root, its setup and the window arrangement kept
// while another project is on screen, and is the root's audio set-up.
//
// Reading (either form) reads everything first and only then links the root
// to the document and registers it with the project list: a document whose
// content is damaged keeps nothing, registers nothing and stays invalid, so
// the opener can discard it without undoing anything.
//
// While the project is the active one the document applies its setup to the
// transport, the mixer and the audio device, and takes the values in use back
// before the setup is saved or shown (parrangement_setup.cpp). Two messages
// reach the active document from the devices: "CreateAutomation" files a
// device track into its automation folder (parrangement_automation.cpp) and
// "GetFreezeParams" finds the range a freeze renders (parrangement_scans.cpp).

#include "base/strings/fstring.h"
#include "gui/application/gdocument.h"
#include "model/events/mevent.h"
#include "model/project/iaudiosetup.h"

class FAttributes;
class FMessage;
class FNPath;
class MFolderTrack;
class MMacroCommand;
class MRoot;
class PArrangeSetup;
class PDeviceNode;

class PArrangement : public GDocument, public IAudioSetup
{
    CM_DECLARE_CLASS(PArrangement, GDocument)

    // The root's attributes the document keeps.
    static constexpr uint32 kTrackColorsId = fourCharId("sCOL");
    static constexpr uint32 kLayoutId = fourCharId("WLay");
    // Folder track attributes: the automation folder's mark and its height.
    static constexpr uint32 kDeviceFolderId = fourCharId("DevF");
    static constexpr uint32 kFixedHeightId = fourCharId("FixH");
    static constexpr int32 kFolderHeight = 20;
    // The root's flag bit that keeps automation folders from being made.
    static constexpr uint32 kNoAutomationFolders = 0x8;

    // An empty document (also what the class registry makes): no root, no
    // setup, empty texts; reading fills it.
    PArrangement();
    // A new project in the folder (null: none yet): a root, the initial setup
    // with the audio device's rate, an untitled title, registered with the
    // project list. A folder that cannot be made is reported and kept all
    // the same as the working directory.
    explicit PArrangement(FNPath* folder);
    // Texts copied; root, setup and layout shared, each with a reference.
    PArrangement(const PArrangement& other);
    PArrangement& operator=(const PArrangement&) = delete;
    // Unlinks the root it owns (kept on the root: the path, as 'PATH').
    ~PArrangement() override;

    // ----- CmObject -----
    // The root's length changes go into the setup.
    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // "CreateAutomation" and "GetFreezeParams"; nothing else.
    bool notify(FMessage& message) override;

    // ----- GDocument -----
    void setPath(FNPath* newPath) override;
    // The working directory, and inside it the title as file name unless the
    // title is an untitled one. False without a working directory.
    bool getDocumentPath(FNPath& out) const override;
    bool isModified() const override;
    bool canSave() const override { return true; }
    void resetModified() override;
    bool activate() override;
    bool deactivate() override;
    // Makes this project the active one. What the activation sets up in the
    // studio (a new project's effect channels among it) is the project's own
    // state, no change of the user's: a project unmodified before stays so.
    void makeActive();
    bool isValid() const override { return root != nullptr; }
    // Index 0: the project window made for this class under "ProjectWindow".
    UWindow* createWindow(int32 index) override;

    // ----- IAudioSetup -----
    double getSampleRate() override;
    double getNominalSampleRate() override;
    int32 getSampleSize() override;
    bool applySetup() override { return applySetup(false); }

    // ----- Content -----
    MRoot* getRoot() const { return root; }
    PArrangeSetup* getSetup() const { return setup; }
    FAttributes* getWindowLayout() const { return windowLayout; }
    const FString& getAuthor() const { return author; }
    const FString& getCompany() const { return company; }
    const FString& getDefaultTitle() const { return defaultTitle; }
    void setAuthor(const char16* text) { author.assign(text ? text : u""); }
    void setCompany(const char16* text) { company.assign(text ? text : u""); }
    void setDefaultTitle(const char16* text) { defaultTitle.assign(text ? text : u""); }
    // The translated "Untitled" and the first number no other unsaved
    // project of the project list carries.
    void assignUntitledTitle();
    // Whether the root is the project list's active root.
    bool isActiveProject() const;

    // ----- The setup in the running system (parrangement_setup.cpp) -----
    // Takes the frame type, time type, length and sample size in use into
    // the setup; only for the active project.
    void captureSetup();
    // Sends the whole setup to the mixer, the audio device and the
    // transport; with `withStartAndLength` also the project's start and
    // length, and the questions about changed offsets and rates. False
    // without setup or root.
    bool applySetup(bool withStartAndLength);
    void adjustToSampleRate(float oldRate, double oldPullFactor);
    void shiftForOffsets(double timeDelta, int32 barDelta);

    // ----- Automation folders (parrangement_automation.cpp) -----
    // The folder code and the translated name of a device track kind; false
    // for kinds without folder.
    static bool getAutomationFolderInfo(int32 kind, uint32& code, Veltraxon::String& name);
    MFolderTrack* findAutomationFolder(int32 kind);
    MFolderTrack* createAutomationFolder(int32 kind, MMacroCommand* macro);
    static MFolderTrack* findInstrumentFolder(MFolderTrack* kindFolder, PDeviceNode* device,
                                              MMacroCommand* macro, MRoot* root);
    static bool isAutomationFolder(MEvent* track);

    // The two messages as notify takes them: 1 handled, -1 failed, 0 not
    // handled (notify answers true for 1).
    int32 createAutomation(FMessage& message);
    int32 getFreezeParams(FMessage& message);

private:
    // The root takes this document as its document and audio set-up, and
    // joins the project list.
    void adoptContent(MRoot* newRoot, PArrangeSetup* newSetup);
    // Takes the root out of the project list and the document out of the
    // root; releases root, setup and layout.
    void releaseContent();

    FString author;
    FString company;
    FString defaultTitle;
    MRoot* root = nullptr;
    PArrangeSetup* setup = nullptr;
    FAttributes* windowLayout = nullptr;
};
