#pragma once
// The share of one track in a transfer (a copy, cut or drag of a time range):
// copies of the track's events, positioned relative to the start of the range
// in the track's own time domain, the automation of the track as auto tracks,
// and enough of the source track (its class, its name, a content-less copy)
// for a paste to find or make a matching destination. Folder tracks travel as
// MTransferFolder with the transfers of their tracks as children.
//
// The events belong to the transfer and to no data node; they are kept in
// position order, so the first is the earliest and the last the latest, and
// two transfers of one track join by moving one list in front of or behind
// the other.

#include "base/containers/cmdlinkedlist.h"
#include "base/strings/fstring.h"
#include "transport/time/ttime.h"

class MContext;
class MEvent;
class MTrackEvent;
class MTransferTrack;

// One automation track's share of a transfer.
class MTransferAutoTrack : public CmILink
{
    CM_DECLARE_CLASS_IDENTITY(MTransferAutoTrack, CmILink)

    // Takes over the caller's reference on the transfer.
    MTransferAutoTrack(MTransferTrack* transfer, int32 parameterTag, const char8* parameterName);
    // Every field; a reference of its own on the transfer.
    MTransferAutoTrack(const MTransferAutoTrack& other);
    MTransferAutoTrack& operator=(const MTransferAutoTrack&) = delete;
    ~MTransferAutoTrack() override;

    CmObject* clone() const override { return new MTransferAutoTrack(*this); }

    MTransferTrack* getTransfer() const { return transfer; }
    int32 getParameterTag() const { return parameterTag; }
    const FString& getParameterName() const { return parameterName; }

    // Seconds from the start of the transferred range to this copy's start.
    double offset = 0.0;
    // The copied length in the automation track's own time; -1.0 when not known.
    double length = -1.0;

private:
    MTransferTrack* transfer;
    int32 parameterTag;
    FString parameterName;
};

class MTransferTrack : public CmILink
{
    CM_DECLARE_CLASS_IDENTITY(MTransferTrack, CmILink)

    // From the context of a source track: its class, name, domain and, with
    // `makeTemplate`, a content-less copy of the track event for the paste.
    // A null context gives a transfer of no track, in seconds.
    MTransferTrack(MContext* context, int32 row, bool makeTemplate);
    // The clone: template (with a reference of its own), class, name, row,
    // ordinal and domain; no events, no auto tracks, no source.
    MTransferTrack(const MTransferTrack& other);
    MTransferTrack& operator=(const MTransferTrack&) = delete;
    ~MTransferTrack() override;

    CmObject* clone() const override { return new MTransferTrack(*this); }

    // ----- Own virtual operations, in slot order -----
    // Joins the transfer of another range of the same track: other's events
    // go in front of or behind these, and the auto tracks pair by pair. False,
    // and nothing moved, for another domain or overlapping event ranges.
    virtual bool merge(MTransferTrack* other);
    // Adds `musical` ticks to every start of a musical transfer, `seconds`
    // (through the seconds domain) to every start of a linear one.
    virtual void moveBy(double seconds, double musical);
    virtual bool isFolder() const { return false; }

    // ----- Content -----
    // Takes over the caller's reference; appended at the end.
    void addEvent(MEvent* event);
    // Takes over the caller's reference.
    void addAutoTrack(MTransferAutoTrack* autoTrack);
    MEvent* getFirstEvent() const;
    MEvent* getLastEvent() const;
    int32 countEvents() const { return events.count(); }
    CmIDLinkedList& getEvents() { return events; }
    const CmIDLinkedList& getEvents() const { return events; }
    const CmILinkedList& getAutoTracks() const { return autoTracks; }

    // ----- What the source track was -----
    MTrackEvent* getTrackTemplate() const { return trackTemplate; }
    // The class name of the source track event; empty for no track.
    const char* getTrackClass() const { return trackClass; }
    const FString& getName() const { return name; }
    // The source track event, not held: compare it, never dereference it
    // after the source project changed.
    MEvent* getSource() const { return source; }
    int32 getRow() const { return row; }
    void setRow(int32 value) { row = value; }
    int32 getOrdinal() const { return ordinal; }
    void setOrdinal(int32 value) { ordinal = value; }
    const TTimeDomain& getDomain() const { return domain; }
    void setDomain(const TTimeDomain& value) { domain = value; }

    // ----- Ranges copied together -----
    // The transfer of the next range, which keeps its distance from this
    // one; takes over the caller's reference and releases a previous one.
    void setChained(MTransferTrack* next);
    MTransferTrack* getChained() const { return chained; }
    // From the start of the previous range in the chain to this one's, in
    // seconds and in musical ticks.
    double chainSeconds = 0.0;
    double chainMusical = 0.0;

protected:
    static bool sameDomain(const TTimeDomain& a, const TTimeDomain& b);

    CmIDLinkedList events;
    CmILinkedList autoTracks;
    MTrackEvent* trackTemplate = nullptr;
    const char* trackClass = "";
    FString name;
    MEvent* source = nullptr;
    int32 row = 0;
    int32 ordinal = 0;
    TTimeDomain domain;
    MTransferTrack* chained = nullptr;
};

// The transfer of a folder track: the transfers of its tracks, in track
// order, folders among them.
class MTransferFolder : public MTransferTrack
{
    CM_DECLARE_CLASS_IDENTITY(MTransferFolder, MTransferTrack)

    // As a transfer track with a template.
    MTransferFolder(MContext* context, int32 row);
    // The transfer track's clone, without children.
    MTransferFolder(const MTransferFolder& other);

    CmObject* clone() const override { return new MTransferFolder(*this); }

    // Child by child, up to the shorter list; false unless other is a folder.
    bool merge(MTransferTrack* other) override;
    void moveBy(double seconds, double musical) override;
    bool isFolder() const override { return true; }

    // Takes over the caller's reference; never this folder itself.
    bool addChild(MTransferTrack* track);
    const CmILinkedList& getChildren() const { return children; }
    int32 countChildren() const { return children.count(); }

    // Moves every child into a linear and a musical folder, made on first
    // need as clones of this one in the child's domain; nested folders split
    // the same way. The outputs carry the caller's references; this folder
    // is empty afterwards.
    void split(MTransferFolder*& linearOut, MTransferFolder*& musicalOut);

private:
    CmILinkedList children;
};
