/*
 * Builds the smallest model in which MIDI parts can live, so that tests can edit, store and read
 * parts without the program's own project root. PartTree hangs a track node under a PartTestRoot
 * and a lane node under its one track, and insert and eventsOf reach a node's events through
 * accessors that they open and close again. References are counted by hand: a helper that makes an
 * event hands over its first reference, insert passes that on to the node, and eventsOf lends
 * plain pointers. The byte helpers move archive contents between streams and vectors, and
 * patchClassRecord can change them in between.
 */
#pragma once
// Fixtures of the MIDI part tests: a project root with its own lock and an
// active switch, a track that holds a node, and small helpers that fill a
// part's content and read it back.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/threads/frwlock.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/itempotrack.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace MidiPartTesting
{

// Holds the one reference it is given.
template <class T>
class Held
{
public:
    // Takes over the caller's reference without adding one, so an object fresh from new needs no
    // release by the test.
    explicit Held(T* object = nullptr) : object(object) {}
    ~Held()
    {
        if (object) object->releaseRef();
    }
    // A copy would release the same single reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }

private:
    T* object;
};

// One tempo for the whole project.
class FixedTempo : public Veltraxon::ITempoTrack
{
public:
    explicit FixedTempo(double bpm) : bpm(bpm) {}
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }
    // Not counted: the object belongs to the scope that made it, and a release must not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    float getTempo(double) override { return float(bpm); }
    float getTempoAtTime(double) override { return float(bpm); }
    // A quarter note has 480 ticks: at 120 bpm one second is 1 * 120 / 60 * 480 = 960, and
    // ppqToSeconds turns 960 back into 1.
    double secondsToPpq(double seconds) override { return seconds * bpm / 60.0 * 480.0; }
    double ppqToSeconds(double ppq) override { return ppq / 480.0 * 60.0 / bpm; }
    void setRehearsalTempo(float) override {}
    float getRehearsalTempo() override { return float(bpm); }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }

    double bpm;
};

// A musical domain without tempo and signature tracks.
inline TTimeDomain musicalDomain()
{
    return TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(nullptr),
                       static_cast<Veltraxon::ISignatureTrack*>(nullptr));
}

// Replaces a stored class record's name (of the same length) and version in
// archive bytes, so that a test reads what an older program wrote.
inline bool patchClassRecord(std::vector<uint8>& bytes, const char* name, const char* newName, int16 version)
{
    // The terminating zero counts as part of the stored name, both in its length and in the bytes
    // compared.
    const std::size_t length = std::strlen(name) + 1;
    // Starts at 4 to leave room for the length in front of the name; the upper bound keeps the two
    // version bytes behind it inside the buffer.
    for (std::size_t i = 4; i + length + 2 <= bytes.size(); ++i)
    {
        if (std::memcmp(&bytes[i], name, length) != 0) continue;
        const uint32 stored = uint32(bytes[i - 4]) | uint32(bytes[i - 3]) << 8 | uint32(bytes[i - 2]) << 16 |
                              uint32(bytes[i - 1]) << 24;
        // The same text without a matching length in front is not a class record and is passed
        // over.
        if (stored != length) continue;
        // Copies as many bytes as the old name has, so a shorter newName would be read past its
        // end and a longer one would lose its zero.
        std::memcpy(&bytes[i], newName, length);
        bytes[i + length] = uint8(version & 0xFF);
        bytes[i + length + 1] = uint8((version >> 8) & 0xFF);
        return true;
    }
    return false;
}

// Swaps a container's child node, keeping the owner list right.
inline void exchangeNode(MEvent* owner, MDataNode*& held, MDataNode* node)
{
    if (node == held) return;
    if (node)
    {
        // The new node is secured before the old one is let go, since releasing the old one could
        // free what still holds the new.
        node->retain();
        node->addOwner(owner);
    }
    if (held)
    {
        // The owner entry goes while the reference still keeps the node alive.
        held->removeOwner(owner);
        held->releaseRef();
    }
    held = node;
}

class PartTestTrackData : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(PartTestTrackData, MTrack)

    PartTestTrackData() = default;
    PartTestTrackData(const PartTestTrackData& other) = default;
};

class PartTestTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(PartTestTrack, MTrackEvent)

    explicit PartTestTrack(MDataNode* node = nullptr) { setChildNode(node); }
    // The copy shares the other's child node and enters itself as one more owner; its track data
    // is a new object of its own.
    PartTestTrack(const PartTestTrack& other) : MTrackEvent(other) { setChildNode(other.child); }
    ~PartTestTrack() override
    {
        setChildNode(nullptr);
        data->releaseRef();
    }

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    bool setChildNode(MDataNode* node) override
    {
        exchangeNode(this, child, node);
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    MTrack* getTrack() const override { return data; }
    void extendDirtyRange(double, double) override {}
    void clearDirtyRange() override {}

    double start = 0.0;
    double length = 1000.0;
    PartTestTrackData* data = new PartTestTrackData;

private:
    MDataNode* child = nullptr;
};

class PartTestRoot : public MRoot
{
    CM_DECLARE_CLASS_NO_RECORD(PartTestRoot, MRoot)

    PartTestRoot()
    {
        testHistory->setClock(+[] { return int64(5); });
    }
    PartTestRoot(const PartTestRoot& other) : MRoot(other) {}
    ~PartTestRoot() override
    {
        testHistory->releaseRef();
        if (child)
        {
            MDataNode* node = child;
            // Dropping the child may release its last reference, so one more is held until the
            // root has been cleared. A node that a test still keeps then no longer points to this
            // root.
            node->retain();
            setChildNode(nullptr);
            node->setRoot(nullptr);
            node->releaseRef();
        }
    }

    void setStart(double) override {}
    double getStart() const override { return 0.0; }
    void setLength(double) override {}
    double getLength() const override { return 1000.0; }
    bool setChildNode(MDataNode* node) override
    {
        exchangeNode(this, child, node);
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    FRwLock& getModelLock() override { return lock; }
    bool queueNode(MDataNode*) override { return false; }
    void dequeueNode(MDataNode*) override {}
    bool hasBeenActivated() const override { return false; }
    Veltraxon::ITempoTrack* getTempoTrack() const override { return tempo; }
    Veltraxon::ISignatureTrack* getSignatureTrack() const override { return nullptr; }
    bool isChangedByRecording(MEvent*) override { return false; }

    // A history whose clock stands still: consecutive actions are offered to
    // unite.
    GActionProcessor* getActionHistory() const override { return testHistory; }
    // Hands a message about an action to the action's command, as the project
    // root does.
    bool notify(FMessage& message) override
    {
        // A message without an action, or an action without a command, counts as not handled.
        CmObject* action = message.getObject("Action");
        CmObject* command =
            action ? static_cast<GAction*>(action)->getObject(MCommand::kCommandKey) : nullptr;
        return command && command->notify(message);
    }

    Veltraxon::ITempoTrack* tempo = nullptr;
    GActionProcessor* testHistory = new GActionProcessor;

private:
    FRwLock lock{"PartTestRoot"};
    MDataNode* child = nullptr;
};

inline std::vector<uint8> bytesOf(FMemoryStream& stream)
{
    const auto* data = static_cast<const uint8*>(stream.getData());
    return data ? std::vector<uint8>(data, data + stream.getSize()) : std::vector<uint8>();
}

// A stream that reads the bytes given.
inline void fill(FMemoryStream& stream, const std::vector<uint8>& bytes)
{
    stream.writeRaw(bytes.data(), int64(bytes.size()));
    stream.rewind();
}

// Inserts through a write accessor; the node takes the caller's reference.
inline bool insert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

inline MMidiController* controller(double start, int32 channel, int32 number, int32 value)
{
    auto* event = new MMidiController(static_cast<uint8>(number), static_cast<uint8>(value));
    event->setStart(start);
    event->setChannel(channel);
    return event;
}

inline MMidiNote* note(double start, double length, int32 pitch = 60, int32 velocity = 100)
{
    auto* event = new MMidiNote(static_cast<uint8>(pitch), static_cast<uint8>(velocity));
    event->setStart(start);
    event->setLength(length);
    return event;
}

// The low seven bits come first: low 0 and high 64 make 64 * 128 = 8192, the centre.
inline MMidiPitchBend* bend(double start, int32 channel, int32 low, int32 high)
{
    auto* event = new MMidiPitchBend(static_cast<uint8>(low), static_cast<uint8>(high));
    event->setStart(start);
    event->setChannel(channel);
    return event;
}

// The pointers are borrowed and hold as long as the node keeps its events; they carry no reference
// to release.
inline std::vector<MEvent*> eventsOf(MDataNode* node)
{
    std::vector<MEvent*> events;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    while (MEvent* event = accessor->next())
        events.push_back(event);
    accessor->release();
    return events;
}

// A root with a track node holding one track whose node holds parts.
struct PartTree
{
    PartTree() : root(new PartTestRoot), top(new MListNode(u"Tracks")), lane(new MListNode(u"Lane"))
    {
        root->setChildNode(top);
        top->setRoot(root);
        // The track takes its own reference to lane; insert then hands the track's first reference
        // to top, so the destructor has no release for it.
        track = new PartTestTrack(lane);
        insert(top, track);
    }
    ~PartTree()
    {
        // Gives back the references from new. The track still holds lane and the root still holds
        // top, so the tree comes apart when the root goes.
        lane->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }
    PartTree(const PartTree&) = delete;
    PartTree& operator=(const PartTree&) = delete;

    PartTestRoot* root;
    MListNode* top;
    MListNode* lane;
    PartTestTrack* track;
};

} // namespace MidiPartTesting
