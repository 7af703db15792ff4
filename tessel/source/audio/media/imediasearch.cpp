/*
 * Finds the two registered query services, the search by file or folder and the query by tree
 * location. Both lookups work alike: the host classes answer the object, queryInterface gives the
 * typed pointer, and the reference this added is released again. Callers borrow the result, must
 * not release it, and have to expect null.
 */
#include "audio/media/imediasearch.h"

#include "base/notify/fhostclasses.h"

constinit const Veltraxon::FUID WzMedia::IMediaSearch::iid =
    Veltraxon::FUID::fromHex("854F48C90D5B4188BD48BEDC381046F0");

constinit const Veltraxon::FUID WzMedia::IMediaLocationQuery::iid =
    Veltraxon::FUID::fromHex("1179389EF83A49C893D73EAEB0BCB055");

namespace WzMedia
{

IMediaSearch* IMediaSearch::find()
{
    Veltraxon::FUnknown* registered = FHostClasses::getInstance(iid);
    void* face = nullptr;
    if (!registered || registered->queryInterface(iid, &face) != Veltraxon::kResultOk || !face) return nullptr;
    auto* search = static_cast<IMediaSearch*>(face);
    // The search lives as long as the process's database registration.
    search->release();
    return search;
}

IMediaLocationQuery* IMediaLocationQuery::find()
{
    Veltraxon::FUnknown* registered = FHostClasses::getInstance(iid);
    void* face = nullptr;
    if (!registered || registered->queryInterface(iid, &face) != Veltraxon::kResultOk || !face) return nullptr;
    auto* query = static_cast<IMediaLocationQuery*>(face);
    // The query lives as long as the process.
    query->release();
    return query;
}

} // namespace WzMedia
