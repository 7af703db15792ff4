/*
 * Keeps the trail of visited locations linear and proposes names for location presets. A push cuts
 * the trail behind the current entry before it appends, while setCurrent only moves the current
 * entry, so going back loses nothing until the next push. Separately, one shared callback turns a
 * tree controller's path into a proposed name and takes the user's answer.
 */
#include "media/browser/browsehistory.h"

#include "base/strings/utranslator.h"
#include "gui/prompt/ucommondialog.h"

#include <string>

namespace WzMedia
{

void BrowseHistory::push(const FString& location)
{
    // With A, B, C, D and B current, D and then C are unlinked and a new E lands behind B: A, B,
    // E. Without a current entry nothing is dropped.
    if (current)
        while (tail && tail != current)
        {
            CmIDLink* last = tail;
            unlink(last);
        }
    auto* entry = new Entry(location);
    append(entry);
    current = entry;
}

bool BrowseHistory::setCurrent(Entry* entry)
{
    // push unlinks from the tail until it meets the current entry, so a foreign entry accepted
    // here would make it empty the list.
    if (!entry || !contains(static_cast<const CmIDLink*>(entry))) return false;
    current = entry;
    return true;
}

namespace
{
// The base's destructor is protected, so the static instance needs a derived type that can be
// destroyed.
class ProgramLocationPresetNameCallback : public LocationPresetNameCallback
{
};
} // namespace

LocationPresetNameCallback& LocationPresetNameCallback::instance()
{
    static ProgramLocationPresetNameCallback callback;
    return callback;
}

Veltraxon::tresult LocationPresetNameCallback::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetNameCallback::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<Veltraxon::IPresetNameCallback*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

bool LocationPresetNameCallback::getPresetName(CmObject* owner, Veltraxon::String& name)
{
    auto* tree = owner && owner->isA(kTreeControllerClass) ? dynamic_cast<IMediaTreeLocation*>(owner) : nullptr;
    if (!tree) return false;
    const FString path = tree->getLocationPath();
    std::u16string proposal(path.text16() ? path.text16() : u"");
    // Only the last element; a "/" that starts the path stays.
    const size_t slash = proposal.rfind(u'/');
    // "Drums/Kicks" has its last slash at 5 and becomes "Kicks"; "/Kicks" has it at 0 and is kept
    // whole.
    if (slash != std::u16string::npos && slash > 0) proposal.erase(0, slash + 1);
    Veltraxon::String answer;
    UTranslator* texts = UTranslator::global();
    if (!UCommonDialog::askText(texts->translate(u"Type In Preset Name"), texts->translate(u"Name"),
                                proposal.c_str(), answer, false))
        return false;
    if (answer.isEmpty())
        name = path.text16() ? path.text16() : u"";
    else
        name = answer;
    return true;
}

} // namespace WzMedia
