#pragma once
// The controller of the projects dialog, in one of two forms: the open form
// ("OpenProject") chooses a project to open, the manage form
// ("ManageProjects") renames, deletes, packs, unpacks and opens projects.
// Both show the project locations that exist in "location" - the open form
// from the demo projects on (remembering the last one as "Project Location
// Index"), the manage form from the user projects folder on - and the
// projects of the chosen one in the "ProjectList" tree (see
// PBrowseProjectsInformer). A command without a selected project says
// "Please select a project first".

#include "base/files/fnpath.h"
#include "gui/values/uvaluecontainer.h"

#include <vector>

class GTree;
class PBrowseProjectsInformer;
class PTesselApplication;
class UStringListValue;

class POpenProjectController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(POpenProjectController, UValueContainer)
    CmObject* clone() const override { return nullptr; }

    enum Tag : int32
    {
        kLocation = 100,
        kRename = 101,
        kDelete = 102,
        kPack = 103,
        kUnpack = 104,
        kOpen = 105,
    };
    // The skin's forms and the tree view's name in them.
    static constexpr const char8* kOpenForm = "OpenProject";
    static constexpr const char8* kManageForm = "ManageProjects";
    static constexpr const char8* kProjectList = "ProjectList";
    // The tree view: scroll style and argument, and its options (the root
    // hidden; in the open form a double click or Return confirms).
    static constexpr uint64 kListScrollStyle = 3;
    static constexpr int32 kListScrollArgument = 16;
    static constexpr uint32 kListOptions = 2;
    static constexpr uint32 kListOpenOptions = 1026;

    // The application outlives the controller.
    POpenProjectController(PTesselApplication& application, bool openForm);
    POpenProjectController(const POpenProjectController&) = delete;
    POpenProjectController& operator=(const POpenProjectController&) = delete;
    // The open form stores its location index.
    ~POpenProjectController() override;

    // The commands of the values, by tag (a command value when pressed).
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "modal apply" (the form confirmed): the selected project is kept for
    // the caller, before the form's views and their selection go.
    int32 dispatchMessage(FMessage& message) override;
    UValue* findValue(const char8* name) override;
    // "ProjectList": the tree view over the informer; nothing else.
    UView* createView(const char8* name, FViewNode* node) override;

    // The selected project: a selected file as it is, a folder as it is
    // with `asIs`, else the project in it named like it; null for none. The
    // path belongs to the caller.
    FNPath* findProjectInFolder(bool asIs) const;
    // The project selected when the form was confirmed; null for none.
    const FNPath* getConfirmedProject() const { return confirmed; }
    // The tree anew from its root.
    void rebuildTree();

    bool isOpenForm() const { return openForm; }
    int32 countLocations() const;
    // The location of the "location" item; null outside.
    const FNPath* getLocation(int32 item) const;
    PBrowseProjectsInformer* getInformer() const { return informer; }
    GTree* getTree() const { return tree; }
    UStringListValue* getLocationValue() const;

    // The open form run modally under "Open Project": the selected project
    // when the user confirmed it (the caller's), else null.
    static FNPath* runOpenForm(PTesselApplication& application);
    // The manage form run modally under "Manage Projects".
    static void runManageForm(PTesselApplication& application);

private:
    void collectLocations();
    void locationChanged();
    void command(int32 tag);
    static void tellNoSelection();

    PTesselApplication& application;
    bool openForm;
    // The locations offered, in "location"'s order.
    std::vector<FNPath> locations;
    GTree* tree = nullptr;
    PBrowseProjectsInformer* informer = nullptr;
    FNPath* confirmed = nullptr;
};
