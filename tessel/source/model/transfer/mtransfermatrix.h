#pragma once
// MTransferMatrix, the package in which material travels from one place of a
// project to another (copy, cut and paste, drags between views, media put into
// the project). It does not depend on the project it came from: per source
// track a transfer track with copies of the events, positions relative to the
// start of the range; the range itself in musical and in linear time; copies
// of the virtual groups of the copied events; and plain objects that are no
// events (media descriptors, clips) as transfer event records.
//
// MTransferGroupMap is the working record of one copy or paste over all
// containers: it maps each virtual group met to the group made for it, so that
// members of one group copied from several tracks stay in one group.

#include "base/containers/cmtarray.h"
#include "model/editing/mrange.h"
#include "model/transfer/mtransfertrack.h"

class CmContainer;
class MVirtualGroupEvent;

// A plain object carried by a matrix; owned by the matrix that holds it.
class MTransferEvent
{
public:
    MTransferEvent() = default;
    // Retains the object.
    explicit MTransferEvent(CmObject* object, double seconds = 0.0) : time(seconds) { setObject(object); }
    MTransferEvent(const MTransferEvent&) = delete;
    MTransferEvent& operator=(const MTransferEvent&) = delete;
    ~MTransferEvent() { setObject(nullptr); }

    // Retains the new object, releases the old one.
    void setObject(CmObject* value);
    CmObject* getObject() const { return object; }
    // Where the object goes, in seconds from the insertion's time.
    double getTime() const { return time; }
    void setTime(double seconds) { time = seconds; }

private:
    CmObject* object = nullptr;
    double time = 0.0;
};

class MTransferMatrix : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MTransferMatrix, CmObject)

    // Bit of the flag word: the matrix holds a copy of the whole project's tracks.
    static constexpr uint32 kProjectCopy = 0x1;

    MTransferMatrix();
    // Both ranges, the source event and a new record for every transfer
    // object (each with its own reference); no tracks, no virtual groups.
    MTransferMatrix(const MTransferMatrix& other);
    MTransferMatrix& operator=(const MTransferMatrix&) = delete;
    ~MTransferMatrix() override;

    CmObject* clone() const override { return new MTransferMatrix(*this); }

    // ----- The range -----
    // Seconds; the musical range follows through the context (0 to 0 without).
    void setLinearRange(double start, double end, const MContext* context);
    // Ticks; the linear range follows through the context (0 to 0 without).
    void setMusicalRange(double start, double end, const MContext* context);
    // Keep the length; with a context the other range moves to the converted start.
    void moveLinearTo(double start, const MContext* context);
    void moveMusicalTo(double start, const MContext* context);
    const MRange& getMusicalRange() const { return musicalRange; }
    const MRange& getLinearRange() const { return linearRange; }

    // ----- Tracks -----
    // Takes over the caller's reference.
    void addTrack(MTransferTrack* track);
    // Hands the track over to the other matrix; false when it is not in this one.
    bool moveTrackTo(MTransferTrack* track, MTransferMatrix& other);
    // The first track of the class (exact name), or the first track for null.
    MTransferTrack* findTrackByClass(const char* className) const;
    // The row of the first track; -1 without tracks.
    int32 getFirstTrackRow() const;
    // Every leaf track, folders descended depth first in order (no references
    // added); true when the container then holds anything.
    bool collectTracks(CmContainer& container) const;
    const CmILinkedList& getTracks() const { return tracks; }
    int32 countTracks() const { return tracks.count(); }

    // ----- Virtual groups -----
    // A new group event of that name, kept by the matrix; no reference for the caller.
    MVirtualGroupEvent* addVirtualGroup(const char16* name);
    // The first group whose members include the event itself, or null.
    MVirtualGroupEvent* findVirtualGroupOf(MEvent* event) const;
    const CmIDLinkedList& getVirtualGroups() const { return virtualGroups; }

    // ----- Plain objects -----
    // The matrix takes over the record.
    void addTransferEvent(MTransferEvent* record);
    // Directly after the first occurrence of `after`; appended when absent.
    void insertTransferEventAfter(MTransferEvent* record, MTransferEvent* after);
    // Removes the first occurrence and destroys the record; one not here is left alone.
    void removeTransferEvent(MTransferEvent* record);
    const CmTArray<MTransferEvent*>& getTransferEvents() const { return transferEvents; }

    // ----- Placing and splitting -----
    // Moves `musical` and `linear` so that an insertion honours the snap
    // offset of the first transferred event that has one.
    void applySnapOffset(MRange& musical, MRange& linear, const MContext* context) const;
    // Moves every track into one of two matrices by its domain (folders split
    // into both); both get the ranges and copies sharing the virtual groups.
    bool splitByDomain(MTransferMatrix& linearMatrix, MTransferMatrix& musicalMatrix);

    // The event whose content an event editor copied; not held.
    MEvent* sourceEvent = nullptr;
    uint32 flags = 0;

private:
    CmTArray<MTransferEvent*> transferEvents{0, 10};
    CmILinkedList tracks;
    CmIDLinkedList virtualGroups;
    MRange musicalRange;
    MRange linearRange;
};

// The record one copy or paste hands to every container's edit methods.
class MTransferGroupMap
{
public:
    // The matrix is not held: it outlives the copy or paste.
    explicit MTransferGroupMap(MTransferMatrix* matrix = nullptr) : matrix(matrix) {}
    MTransferGroupMap(const MTransferGroupMap&) = delete;
    MTransferGroupMap& operator=(const MTransferGroupMap&) = delete;

    MTransferMatrix* getMatrix() const { return matrix; }
    // The group made for `group`, or null.
    MEvent* counterpartOf(MEvent* group) const;
    void enter(MEvent* group, MEvent* counterpart);
    int32 count() const { return groups.count(); }

private:
    MTransferMatrix* matrix;
    CmAssociationArray<MEvent*, MEvent*> groups{0, 10};
};
