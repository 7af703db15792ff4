#pragma once
// The media browser's result list, which follows the changes of the media
// database from `startObserving` until it is destroyed.
//
// The database reports its changes on its writer thread while the GUI thread
// reads the list for drawing, so a report only queues the change (under the
// list's lock) and posts the list a message; the GUI thread's idle pass
// delivers it, applies everything queued and then announces 101 to the
// list's dependents when the visible list changed.
//
// The database holds its observers without a reference and may be telling
// one while another thread destroys it, so what is registered is a small
// object of the list's own, which the destructor unregisters and cuts off
// from the list (waiting for a report in progress) before the list goes.

#include "media/lists/medialist.h"

class FMessage;

namespace WzMedia
{
class MediaBase;
}

class ObservedMediaList : public WzMedia::MediaList
{
    CM_DECLARE_CLASS_IDENTITY(ObservedMediaList, WzMedia::MediaList)

public:
    // The change code announced after the list took in database changes.
    static constexpr int32 kDatabaseChanges = 101;
    // The message that brings the queued changes to the GUI thread.
    static constexpr const char* kApplyChangesMessage = "ApplyDatabaseChanges";

    ObservedMediaList();
    // The items, filter and location of the other; not observing.
    ObservedMediaList(const ObservedMediaList& other);
    ObservedMediaList& operator=(const ObservedMediaList&) = delete;
    ~ObservedMediaList() override;
    CmObject* clone() const override { return new ObservedMediaList(*this); }

    // Registers with the media database (null: the process's); a second
    // call does nothing. False when there is no database.
    bool startObserving(WzMedia::MediaBase* database = nullptr);
    bool isObserving() const;

    // Any thread: queues the changes and has the GUI thread apply them.
    void databaseChanged(const CmArray& changes) override;

    // GUI thread: takes in everything queued (update, as long as more is
    // pending) and announces 101 when that changed the list; true then.
    bool applyQueuedChanges();

    bool notify(FMessage& message) override;

private:
    class Observer;
    Observer* observer = nullptr;
};
