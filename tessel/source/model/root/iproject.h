#pragma once
// The plug-in face of a project and of the list of open projects. A root
// answers IProject2 and IProjectPrivate, the project list IProjectInformation;
// listeners implement IProjectNotification (life cycle) and
// IProjectStorageNotification (the root is about to be written). Plug-ins
// rely on the slot order of each interface: functions are only appended in a
// new interface, never reordered.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IPath2;
class ITempoTrack;
class ISignatureTrack;
class IProjectContext;
class IMediaPool2;
class IProjectStorageNotification;
class String;

class IProject : public FUnknown
{
public:
    virtual double getProjectLength() = 0;
    virtual void setProjectLength(double seconds) = 0;
    // Lengthens the project to its last event's end plus 10 s when that end
    // lies after the project's end.
    virtual bool fitLengthToEvents() = 0;
    virtual void setProjectName(const char16* name) = 0;
    virtual float getSampleRateFloat() = 0;
    virtual int32 getSampleFormat() = 0;
    // Interfaces below come without an added reference.
    virtual IPath2* getWorkingDirectoryPath() = 0;
    virtual IPath2* getProjectPath() = 0;
    virtual IMediaPool2* getPoolInterface() = 0;
    // Always null.
    virtual FUnknown* getOptionalTrack() = 0;
    virtual ITempoTrack* getTempoTrack() const = 0;
    virtual ISignatureTrack* getSignatureTrack() const = 0;
    virtual FUnknown* getWindow() = 0;
    // The context of an object (null: the root), with one reference.
    virtual IProjectContext* getContextInterface(FUnknown* object) = 0;
    // A new track of the class registered under that id, with one reference.
    virtual FUnknown* createTrack(const char8* id) = 0;
    virtual bool isClosing() = 0;
    virtual bool addStorageParticipant(IProjectStorageNotification* listener) = 0;
    virtual bool removeStorageParticipant(IProjectStorageNotification* listener) = 0;

    static const FUID iid;

protected:
    ~IProject() = default;
};

class IProject2 : public IProject
{
public:
    virtual bool isModified() = 0;
    virtual void setModified() = 0;
    // The project is saved as it stands.
    virtual void clearModified() = 0;

    static const FUID iid;

protected:
    ~IProject2() = default;
};

class IProjectPrivate : public FUnknown
{
public:
    // The document's name; false without a document.
    virtual bool getDocumentName(String& out) = 0;
    virtual bool isActivating() = 0;

    static const FUID iid;

protected:
    ~IProjectPrivate() = default;
};

// Told before a root writes itself, in both archives, before the tree is locked.
class IProjectStorageNotification : public FUnknown
{
public:
    virtual void projectWillSave(IProject2* project) = 0;

    static const FUID iid;

protected:
    ~IProjectStorageNotification() = default;
};

class IProjectNotification : public FUnknown
{
public:
    virtual void projectActivated(IProject2* project) = 0;
    virtual void projectDeactivated(IProject2* project) = 0;
    virtual void projectAdded(IProject2* project) = 0;
    virtual void projectRemoved(IProject2* project) = 0;
    // The result 1 keeps the project open; the remaining listeners are not asked.
    virtual tresult canCloseProject(IProject2* project) = 0;

    static const FUID iid;

protected:
    ~IProjectNotification() = default;
};

// Listeners that also want to hear of a project about to become active.
class IProjectNotification2 : public IProjectNotification
{
public:
    virtual void projectWillActivate(IProject2* project) = 0;

    static const FUID iid;

protected:
    ~IProjectNotification2() = default;
};

class IProjectInformation : public FUnknown
{
public:
    virtual int32 getProjectCount() = 0;
    // The most recently added or activated project first; no reference added.
    virtual IProject2* getProject(int32 index) = 0;
    virtual IProject2* getActiveProject() = 0;
    // No check for duplicates; no reference taken.
    virtual tresult addNotification(IProjectNotification* listener) = 0;
    virtual tresult removeNotification(IProjectNotification* listener) = 0;

    static const FUID iid;

protected:
    ~IProjectInformation() = default;
};

// A storage participant that offers follow-up edits after a command ran. The
// edit is a project edit transaction; what it records is added to the command.
class IProjectCommandHook : public FUnknown
{
public:
    virtual void offerCommand(IProject2* project, FUnknown* edit) = 0;

    static const FUID iid;

protected:
    ~IProjectCommandHook() = default;
};

} // namespace Veltraxon
