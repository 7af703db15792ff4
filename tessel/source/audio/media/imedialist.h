#pragma once
// The media behind one attribute set. The set a selection of several media
// is edited through answers this interface beside its attributes, so that an
// edit which also changes other attributes of each medium (a new tempo
// recounts the beats of every selected file) reaches each of them. A single
// medium's set does not answer it.

#include "audio/files/audiofile.h"

namespace WzMedia
{

class IMediaList : public Veltraxon::FUnknown
{
public:
    // No reference added; null outside 0 .. count - 1.
    virtual IMedium* getMedium(int32 index) = 0;
    // The position of the medium (by its file); -1 when it is not there.
    virtual int32 indexOf(IMedium* medium) = 0;
    virtual int32 count() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaList() = default;
};

// Told by a result list when what it shows changed; the list asks whether
// its statistics are to keep the values of an attribute.
class IMediaListObserver : public Veltraxon::FUnknown
{
public:
    virtual void listChanged(IMediaList* list) = 0;
    virtual bool wantsValueStatistics(const char* attributeID) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaListObserver() = default;
};

// A result list as the layers below the media layer hold one (a plug-in's
// preset menu): they take media in one at a time and adopt the list a browser
// leaves them. The media layer's result list answers it beside IMediaList and
// registers its maker with the host classes at start-up.
class IMediaResultList : public Veltraxon::FUnknown
{
public:
    // The position of the new item; -1 for no medium and at the result limit.
    virtual int32 addMedium(IMedium* medium) = 0;
    // Stops this list's query and empties the list, takes the other list's
    // query and a copy of its media, then announces 101 on the list (deferred).
    // False when the other is no result list of the media layer, or this one.
    virtual bool adoptResults(Veltraxon::FUnknown* other) = 0;

    // The code the list announces once it adopted another's results.
    static constexpr int32 kResultsAdopted = 101;
    static const Veltraxon::FUID iid;

protected:
    ~IMediaResultList() = default;
};

// A new, empty result list of the media layer as its IMediaList (one
// reference for the caller); null while no maker is registered (tests of the
// lower layers).
IMediaList* createMediaResultList();

// The list an attribute set stands for, one reference for the caller; null
// for a single medium's set (and for null).
IMediaList* mediaListOf(Veltraxon::FUnknown* attributes);

} // namespace WzMedia
