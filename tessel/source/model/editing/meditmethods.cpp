/*
 * Answers what an editor may do with events on a given kind of track: which objects it accepts,
 * how they are placed, duplicated, split, measured and created. The base class supplies neutral
 * defaults, and the kinds override what differs for them. The MIDI and audio kinds forward to an
 * operations object held in a file-wide pointer and fall back to the base while none is installed,
 * so the same call can answer differently before and after setOperations. User preferences are
 * read through bound pointers, so a change to the bound byte shows at the next query. Separately,
 * a registry of action interpreters is asked in turn until one gives a nonzero answer, and is
 * emptied at shut-down.
 */
#include "model/editing/meditmethods.h"

#include "base/containers/cmcontainer.h"
#include "base/containers/cmtarray.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/vstring.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfertrack.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// Refuses by default, so a kind takes objects only by overriding this.
bool MEditMethods::canAccept(CmObject* /*object*/, MContext* /*context*/)
{
    return false;
}

bool MEditMethods::canInsert(MContext* /*context*/, MEvent* /*event*/)
{
    return true;
}

// The event's own content node decides before the context does, so an event whose content runs in
// another domain than its surroundings reports that of the content. With neither an event content
// node nor a context the answer is seconds.
const TTimeDomain& MEditMethods::getEventDomain(MContext* context, MEvent* event)
{
    if (MDataNode* node = event ? event->getChildNode() : nullptr) return node->getDomain();
    return context ? context->getDomain() : TTimeDomain::secondsDomain;
}

// Works on the object itself: the returned event is the one passed in, moved to the time, not a
// copy. Without a context it comes back unmoved, and anything that is not an MEvent gives null.
MEvent* MEditMethods::placeObject(MContext* context, CmObject* object, double time)
{
    if (!object || !object->isA("MEvent")) return nullptr;
    auto* event = static_cast<MEvent*>(object);
    if (context) context->moveEventTo(event, time, false);
    return event;
}

// All or nothing: either every non-null source entry has a copy in the destination, or the call
// fails and the destination ends up empty. Null entries are skipped, but an object that is not an
// MEvent has no copy and fails the whole call.
bool MEditMethods::duplicateObjects(MRoot* /*root*/, const CmContainer& source, CmContainer& destination,
                                    int32 mode)
{
    std::vector<MEvent*> copies;
    bool complete = true;
    std::unique_ptr<CmIterator> walk(source.newIterator());
    while (walk && !walk->done())
    {
        CmObject* object = walk->next();
        if (!object) continue;
        MEvent* copy = nullptr;
        if (object->isA("MEvent"))
        {
            auto* event = static_cast<MEvent*>(object);
            MDataNode* child = event->getChildNode();
            // Mode 1 always asks for depth 2. Mode 2 asks for it only when the content node has
            // more than one instance: with an instance count of 3 the depth is 2, with a count of
            // 1 or no content node it is 0. Other modes give 0.
            const int32 depth = mode == 1 ? 2 : mode == 2 && child && child->instanceCount() > 1 ? 2 : 0;
            copy = event->duplicate(depth);
        }
        if (!copy || !destination.add(copy))
        {
            // A refused copy is not yet in the list below, so its reference has to be dropped
            // here.
            if (copy) copy->releaseRef();
            complete = false;
            break;
        }
        // One reference each, whatever the destination's mode.
        if (destination.ownership == 2) copy->releaseRef();
        // Recorded only after the destination took it, so the undo loop never removes something
        // that was not added.
        copies.push_back(copy);
    }
    if (complete) return true;
    // The copies made here are released; what the destination held before
    // goes by its own rule.
    const uint16 kept = destination.ownership;
    // Ownership is switched off while the copies are taken out, which leaves the explicit
    // releaseRef as the one release per copy. With the old mode still active, remove could release
    // as well and drop a reference twice.
    destination.ownership = 0;
    for (MEvent* copy : copies)
    {
        destination.remove(copy);
        copy->releaseRef();
    }
    // The old mode has to be back before removeAll, because it decides how entries from before the
    // call are let go. A failed call therefore also discards those entries and leaves the
    // ownership at 1, whatever it was on entry.
    destination.ownership = kept;
    destination.removeAll();
    destination.ownership = 1;
    return false;
}

MEvent* MEditMethods::createEvent(MContext* /*context*/, bool /*flag*/)
{
    return nullptr;
}

int32 MEditMethods::interpretCommand(CmObject* /*editor*/, GAction* /*command*/, bool /*checkOnly*/)
{
    return 0;
}

bool MEditMethods::dropOnEvent(MContext* /*context*/, MEvent* /*event*/, CmObject* /*dropped*/)
{
    return false;
}

bool MEditMethods::sizeStretched(MEvent* /*event*/, MContext* /*context*/, MMacroCommand* /*macro*/,
                                 double /*time*/, bool /*atStart*/)
{
    return false;
}

bool MEditMethods::insertEventsInRange(MCommandPreparer* /*preparer*/, MContext* /*context*/,
                                       double /*start*/, double /*length*/, CmContainer& /*events*/,
                                       int32 /*word1*/, int32 /*word2*/)
{
    return false;
}

MCommand* MEditMethods::createTransposeCommand(MEvent* /*event*/, MDataNode* /*node*/, int32 /*semitones*/,
                                               bool& /*outOfRange*/)
{
    return nullptr;
}

bool MEditMethods::setRootKey(MCommandPreparer* /*preparer*/, MEvent* /*event*/, MContext* /*context*/,
                              int16 /*rootKey*/)
{
    return false;
}

void MEditMethods::applyClipToTrack(MTrackEvent* /*track*/, CmObject* /*clip*/) {}

// Null, locked and point events are refused.
bool MEditMethods::canSplit(MEvent* event)
{
    return event && (event->getFlags() & MEvent::kLocked) == 0 && !event->isPointEvent();
}

bool MEditMethods::reservedQuery()
{
    return false;
}

// Needs all of these: an editable event, a content node and no lock. A null event answers false.
bool MEditMethods::hasEditableContent(MEvent* event)
{
    return event && event->isEditable() && event->getChildNode() &&
           (event->getFlags() & MEvent::kLocked) == 0;
}

bool MEditMethods::deleteOverlaps()
{
    return isDeleteOverlapsPreferred();
}

// The event set is ignored here; a kind whose lengths depend on the other events has to override
// this. Without a context or event the length is 0.0.
double MEditMethods::getLengthInContext(MContext* context, MEvent* event, const CmContainer* /*eventSet*/)
{
    return context && event ? context->getEventLocalLength(event) : 0.0;
}

bool MEditMethods::isSelectedViaFolder(MEvent* /*owner*/, MEvent* /*event*/, MContext* /*context*/)
{
    return false;
}

MEditMethods& MEditMethods::getDefault()
{
    static MEditMethods instance;
    return instance;
}

// ----- Preferences -----

namespace
{
// These pointers refer to bytes owned by whoever binds them, so that storage must outlive the
// binding or be unbound with null first. An unbound preference reads as off.
uint8* deleteOverlapsPreference = nullptr;
uint8* partNameToTrackPreference = nullptr;
// Automation follows its events until the editor preferences are made.
uint8 automationFollowsAtStart = 1;
// Starts on a byte of its own rather than null, so this preference reads as on, and can be set,
// before anything is bound.
uint8* automationFollowsPreference = &automationFollowsAtStart;
} // namespace

// Keeps the address, not the value: later writes to the byte take effect without binding again.
void MEditMethods::bindDeleteOverlaps(uint8* value)
{
    deleteOverlapsPreference = value;
}

bool MEditMethods::isDeleteOverlapsPreferred()
{
    return deleteOverlapsPreference && *deleteOverlapsPreference != 0;
}

void MEditMethods::bindPartNameToTrack(uint8* value)
{
    partNameToTrackPreference = value;
}

bool MEditMethods::isPartNameToTrack()
{
    return partNameToTrackPreference && *partNameToTrackPreference != 0;
}

// Without a bound byte the value is dropped, and isPartNameToTrack goes on answering false.
void MEditMethods::setPartNameToTrack(bool value)
{
    if (partNameToTrackPreference) *partNameToTrackPreference = value ? 1 : 0;
}

// Returns the pointer it replaces, so a caller can put it back when its own byte goes away. The
// first call returns the address of the built-in byte. The current value is not carried over to
// the new byte, and binding null turns the preference off and makes the setter do nothing.
uint8* MEditMethods::bindAutomationFollowsEvents(uint8* value)
{
    return std::exchange(automationFollowsPreference, value);
}

bool MEditMethods::isAutomationFollowingEvents()
{
    return automationFollowsPreference && *automationFollowsPreference != 0;
}

void MEditMethods::setAutomationFollowsEvents(bool value)
{
    if (automationFollowsPreference) *automationFollowsPreference = value ? 1 : 0;
}

// True only for a part whose content node has further instances and whose domain type differs from
// that of the context's track. A part with an instance count of 1 passes whatever its domain, and
// so does one for which the track or its content node is missing. The MIDI track and audio kinds
// refuse an object when this answers true.
bool MEditMethods::isSharedInOtherDomain(CmObject* object, MContext* context)
{
    if (!object || !context || !object->isA("MEvent")) return false;
    auto* part = static_cast<MEvent*>(object);
    if (!part->isPart()) return false;
    MDataNode* content = part->getChildNode();
    if (!content || content->instanceCount() <= 1) return false;
    MEvent* track = context->getTrack();
    MDataNode* trackContent = track ? track->getChildNode() : nullptr;
    if (!trackContent) return false;
    return trackContent->getDomain().getType() != content->getDomain().getType();
}

// ----- The kinds -----

bool MMidiPartEditMethods::canAccept(CmObject* object, MContext* /*context*/)
{
    return object && (object->isA("MMidiEvent") || object->isA("MSmfEvent") || object->isA("MScoreEvent"));
}

namespace
{
// Shared by the MIDI part and MIDI track kinds. It is never deleted here, so the installer keeps
// responsibility for the object and must install null or another one before destroying it.
MMidiEditOperations* gMidiEditOperations = nullptr;
}

QUIVRA_SEAM(mMidiEditMethodsSetOperationsSeam, "MMidiEditMethods::setOperations", "tessel_midi");

// Returns the operations that were active before, so a caller can restore them. Null uninstalls,
// after which the base behaviour applies again.
MMidiEditOperations* MMidiEditMethods::setOperations(MMidiEditOperations* operations)
{
    // The seam is told on uninstalling too, so its state follows the pointer.
    mMidiEditMethodsSetOperationsSeam.setInstalled(operations != nullptr);
    MMidiEditOperations* previous = gMidiEditOperations;
    gMidiEditOperations = operations;
    return previous;
}

MMidiEditOperations* MMidiEditMethods::getOperations()
{
    return gMidiEditOperations;
}

// Installed operations have the last word: an answer of 0 from them is returned as it is and the
// base is not asked. The same holds for the MIDI overrides below, up to setRootKey.
int32 MMidiEditMethods::interpretCommand(CmObject* editor, GAction* command, bool checkOnly)
{
    if (gMidiEditOperations) return gMidiEditOperations->interpretCommand(editor, command, checkOnly);
    return MEditMethods::interpretCommand(editor, command, checkOnly);
}

bool MMidiEditMethods::sizeStretched(MEvent* event, MContext* context, MMacroCommand* macro, double time,
                                     bool atStart)
{
    if (gMidiEditOperations) return gMidiEditOperations->sizeStretched(event, context, macro, time, atStart);
    return MEditMethods::sizeStretched(event, context, macro, time, atStart);
}

MEvent* MMidiEditMethods::createEvent(MContext* context, bool flag)
{
    if (gMidiEditOperations) return gMidiEditOperations->createEvent(context, flag);
    return MEditMethods::createEvent(context, flag);
}

MCommand* MMidiEditMethods::createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                                   bool& outOfRange)
{
    if (gMidiEditOperations) return gMidiEditOperations->createTransposeCommand(event, node, semitones, outOfRange);
    return MEditMethods::createTransposeCommand(event, node, semitones, outOfRange);
}

bool MMidiEditMethods::setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey)
{
    if (gMidiEditOperations) return gMidiEditOperations->setRootKey(preparer, event, context, rootKey);
    return MEditMethods::setRootKey(preparer, event, context, rootKey);
}

// Inside a part nothing is placed this way, so the call answers null before the operations are
// asked. Elsewhere a null from the operations is not final, unlike in the other overrides: the
// base then still places the object if it is an MEvent.
MEvent* MMidiTrackEditMethods::placeObject(MContext* context, CmObject* object, double time)
{
    MEvent* owner = context ? context->getOwner() : nullptr;
    if (owner && owner->isPart()) return nullptr;
    if (gMidiEditOperations)
        if (MEvent* made = gMidiEditOperations->placeObject(context, object, time)) return made;
    return MEditMethods::placeObject(context, object, time);
}

MMidiPartEditMethods& MMidiPartEditMethods::getInstance()
{
    static MMidiPartEditMethods instance;
    return instance;
}

// The test for shared content comes first, so a MIDI part shared in another domain is refused even
// though its class would be accepted.
bool MMidiTrackEditMethods::canAccept(CmObject* object, MContext* context)
{
    if (!object || isSharedInOtherDomain(object, context)) return false;
    if (object->isA("MMidiPartEvent") || object->isA("PMidiLoopFile")) return true;
    // A range copied from a MIDI track that holds MIDI events itself.
    if (!object->isA("MTransferTrack")) return false;
    auto* transfer = static_cast<MTransferTrack*>(object);
    MEvent* first = transfer->getFirstEvent();
    // The source track's class is compared by exact name, so a track class derived from one of
    // these two does not match and would need its own entry.
    const char* source = transfer->getTrackClass();
    const bool fromMidiTrack = source && (std::strcmp(source, "MMidiTrackEvent") == 0 ||
                                          std::strcmp(source, "MInstrumentTrackEvent") == 0);
    // Only the first event is looked at: an empty transfer, or one that starts with a part, is
    // refused whatever follows.
    return fromMidiTrack && first && first->isA("MMidiEvent");
}

MMidiTrackEditMethods& MMidiTrackEditMethods::getInstance()
{
    static MMidiTrackEditMethods instance;
    return instance;
}

namespace
{
// Not owned and never deleted here, under the same rule as its MIDI counterpart.
MAudioEditOperations* gAudioEditOperations = nullptr;
}

// Shared content in another domain is refused before the operations are asked, so they cannot
// allow it. The class list at the end applies only while none are installed.
bool MAudioEditMethods::canAccept(CmObject* object, MContext* context)
{
    if (!object || isSharedInOtherDomain(object, context)) return false;
    if (gAudioEditOperations) return gAudioEditOperations->canAccept(object, context);
    return object->isA("MAudioEvent") || object->isA("MAudioPartEvent") || object->isA("PAudioClip");
}

MAudioEditMethods& MAudioEditMethods::getInstance()
{
    static MAudioEditMethods instance;
    return instance;
}

QUIVRA_SEAM(mAudioEditMethodsSetOperationsSeam, "MAudioEditMethods::setOperations", "tessel_audio");

MAudioEditOperations* MAudioEditMethods::setOperations(MAudioEditOperations* operations)
{
    mAudioEditMethodsSetOperationsSeam.setInstalled(operations != nullptr);
    MAudioEditOperations* previous = gAudioEditOperations;
    gAudioEditOperations = operations;
    return previous;
}

MAudioEditOperations* MAudioEditMethods::getOperations()
{
    return gAudioEditOperations;
}

int32 MAudioEditMethods::interpretCommand(CmObject* editor, GAction* command, bool checkOnly)
{
    if (gAudioEditOperations) return gAudioEditOperations->interpretCommand(editor, command, checkOnly);
    return MEditMethods::interpretCommand(editor, command, checkOnly);
}

MCommand* MAudioEditMethods::createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                                    bool& outOfRange)
{
    if (gAudioEditOperations) return gAudioEditOperations->createTransposeCommand(event, node, semitones, outOfRange);
    return MEditMethods::createTransposeCommand(event, node, semitones, outOfRange);
}

bool MAudioEditMethods::setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey)
{
    if (gAudioEditOperations) return gAudioEditOperations->setRootKey(preparer, event, context, rootKey);
    return MEditMethods::setRootKey(preparer, event, context, rootKey);
}

bool MAutomationTrackEditMethods::canAccept(CmObject* object, MContext* /*context*/)
{
    return object && object->isA("MParamEvent");
}

MAutomationTrackEditMethods& MAutomationTrackEditMethods::getInstance()
{
    static MAutomationTrackEditMethods instance;
    return instance;
}

bool MTempoTrackEditMethods::canAccept(CmObject* object, MContext* /*context*/)
{
    return object && object->isA("MTempoEvent");
}

MTempoTrackEditMethods& MTempoTrackEditMethods::getInstance()
{
    static MTempoTrackEditMethods instance;
    return instance;
}

bool MSignatureTrackEditMethods::canAccept(CmObject* object, MContext* /*context*/)
{
    return object && object->isA("MTimeSignatureEvent");
}

MSignatureTrackEditMethods& MSignatureTrackEditMethods::getInstance()
{
    static MSignatureTrackEditMethods instance;
    return instance;
}

bool MTransposeTrackEditMethods::canAccept(CmObject* object, MContext* /*context*/)
{
    return object && object->isA("MTransposeEvent");
}

MTransposeTrackEditMethods& MTransposeTrackEditMethods::getInstance()
{
    static MTransposeTrackEditMethods instance;
    return instance;
}

bool MPlayRangeTrackEditMethods::canAccept(CmObject* object, MContext* /*context*/)
{
    return object && object->isA("MPlayRangeEvent");
}

// Overrides the base test, so even an unlocked range that is no point event cannot be split.
bool MPlayRangeTrackEditMethods::canSplit(MEvent* /*event*/)
{
    return false;
}

namespace
{
// Atomic, unlike the operations pointers, so a reader on another thread sees either the old or the
// new function.
std::atomic<MPlayRangeTrackEditMethods::ColorCountLookup> gPlayRangeColorCount{nullptr};
} // namespace

QUIVRA_SEAM(mPlayRangeTrackEditMethodsSetColorCountLookupSeam,
            "MPlayRangeTrackEditMethods::setColorCountLookup", "tessel_editors");

void MPlayRangeTrackEditMethods::setColorCountLookup(ColorCountLookup lookup)
{
    mPlayRangeTrackEditMethodsSetColorCountLookupSeam.setInstalled(lookup != nullptr);
    gPlayRangeColorCount.store(lookup);
}

// The remainder keeps the index below the number of colors and makes it wrap around. With 16
// colors, 0 ranges give 9, 6 give 15 and 7 give 0. Without colors the answer is -1, which
// createEvent takes as leaving the color alone.
int32 MPlayRangeTrackEditMethods::nextColorIndex(int32 ranges, int32 colors)
{
    return colors > 0 ? (ranges + 9) % colors : -1;
}

// Picks the first letter from A to Z that no play range in the node uses as its whole name. With
// ranges named "A", "b" and "Intro" the result is "C". A null node gives "A".
void MPlayRangeTrackEditMethods::nextFreeName(const MDataNode* node, Veltraxon::String& name)
{
    bool used[26] = {};
    for (int32 i = 0; node && i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        const char16* text = event && event->isA("MPlayRangeEvent") ? event->getName() : nullptr;
        // Only names of exactly one character reserve a letter; empty and longer ones are passed
        // over.
        if (!text || !text[0] || text[1]) continue;
        char16 letter = text[0];
        if (letter >= u'a' && letter <= u'z') letter = static_cast<char16>(letter - u'a' + u'A');
        // The clamp keeps the index within the 26 entries for any character. One below A, such as
        // a digit, counts as A and one above Z counts as Z, so a single range named "1" makes the
        // next name "B".
        used[letter < u'A' ? 0 : (letter > u'Z' ? 25 : letter - u'A')] = true;
    }
    // Stays at 25 when all letters are taken, so from then on "Z" is handed out repeatedly.
    int32 free = 25;
    for (int32 i = 0; i < 26; ++i)
        if (!used[i])
        {
            free = i;
            break;
        }
    const char16 text[2] = {static_cast<char16>(u'A' + free), 0};
    name.assign(text);
}

// The new range is not inserted here, and the caller receives the reference from its creation.
// Name and color are worked out from what the node holds at this moment, so a second call before
// the first range is inserted yields the same name and color. Null is returned when the class
// registry is absent or does not supply an MPlayRangeEvent.
MEvent* MPlayRangeTrackEditMethods::createEvent(MContext* context, bool /*flag*/)
{
    // By name: the play-order classes live above the model.
    CmObject* made =
        FClassRegistry::instance() ? FClassRegistry::instance()->createInstance("MPlayRangeEvent") : nullptr;
    if (!made) return nullptr;
    if (!made->isA("MPlayRangeEvent"))
    {
        // The unexpected object is already ours, so it has to be released before giving up.
        made->releaseRef();
        return nullptr;
    }
    auto* range = static_cast<MEvent*>(made);
    MDataNode* node = context ? context->getContentNode() : nullptr;
    Veltraxon::String name;
    nextFreeName(node, name);
    range->setName(name.text16());
    // Loaded once into a local, so the null test and the call use the same function even if the
    // lookup is replaced in between.
    ColorCountLookup lookup = gPlayRangeColorCount.load();
    const int32 colors = lookup && context ? lookup(context->getRoot()) : 0;
    // Counts all entries of the node, whereas the naming above looks at play ranges only.
    const int32 color = nextColorIndex(node ? node->count() : 0, colors);
    if (color != -1) range->setInt(MEvent::kColorIndexId, color);
    return range;
}

MPlayRangeTrackEditMethods& MPlayRangeTrackEditMethods::getInstance()
{
    static MPlayRangeTrackEditMethods instance;
    return instance;
}

// ----- Project action interpreters -----

namespace
{
// Built on first use, so interpreters can register during static initialization without depending
// on the order in which source files are initialized.
CmTArray<MProjectActionInterpreter*>& interpreterRegistry()
{
    static CmTArray<MProjectActionInterpreter*> registry(0, 10);
    return registry;
}
} // namespace

// The registry takes over the interpreter and later deletes it, so it must come from new and must
// not be deleted elsewhere while registered. Duplicates are not detected: register an interpreter
// once, as deleteAll deletes entry by entry. Null is ignored.
void MProjectActionInterpreter::registerInterpreter(MProjectActionInterpreter* interpreter)
{
    if (interpreter) interpreterRegistry().add(interpreter);
}

// The first nonzero answer ends the walk, so an earlier entry hides later ones that would handle
// the same command. 0 means that none of them answered.
int32 MProjectActionInterpreter::interpretAll(CmObject* editUnit, GAction* command, bool checkOnly)
{
    CmTArray<MProjectActionInterpreter*>& registry = interpreterRegistry();
    for (int32 index = 0; index < registry.count(); ++index)
    {
        MProjectActionInterpreter** interpreter = registry.at(index);
        if (!interpreter || !*interpreter) continue;
        if (const int32 answer = (*interpreter)->interpret(editUnit, command, checkOnly)) return answer;
    }
    return 0;
}

// The entries keep their old addresses until removeAll, so an interpreter's destructor must not
// call interpretAll. A second call finds an empty registry and does nothing.
bool MProjectActionInterpreter::deleteAll()
{
    CmTArray<MProjectActionInterpreter*>& registry = interpreterRegistry();
    for (int32 index = 0; index < registry.count(); ++index)
        if (MProjectActionInterpreter** interpreter = registry.at(index)) delete *interpreter;
    registry.removeAll();
    return true;
}

// Compares addresses without touching the object, so it may also be asked about an interpreter
// that has already been deleted.
bool MProjectActionInterpreter::isRegistered(const MProjectActionInterpreter* interpreter)
{
    CmTArray<MProjectActionInterpreter*>& registry = interpreterRegistry();
    for (int32 index = 0; index < registry.count(); ++index)
        if (MProjectActionInterpreter** entry = registry.at(index); entry && *entry == interpreter) return true;
    return false;
}

int32 MProjectActionInterpreter::countInterpreters()
{
    return interpreterRegistry().count();
}

namespace
{
// Registered interpreters go at shut-down.
void deleteActionInterpreters()
{
    // Drops the bool answer, which the terminator's callback has no use for.
    MProjectActionInterpreter::deleteAll();
}
FTerminator gActionInterpretersTerminator(deleteActionInterpreters, "MProjectActionInterpreter");
} // namespace

// A null from the operations is final here; the MIDI track kind, in contrast, goes on to the base.
MEvent* MAudioEditMethods::placeObject(MContext* context, CmObject* object, double time)
{
    if (gAudioEditOperations) return gAudioEditOperations->placeObject(context, object, time);
    return MEditMethods::placeObject(context, object, time);
}

bool MAudioEditMethods::duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination,
                                         int32 mode)
{
    if (gAudioEditOperations) return gAudioEditOperations->duplicateObjects(root, source, destination, mode);
    return MEditMethods::duplicateObjects(root, source, destination, mode);
}

bool MAudioEditMethods::dropOnEvent(MContext* context, MEvent* event, CmObject* dropped)
{
    if (gAudioEditOperations) return gAudioEditOperations->dropOnEvent(context, event, dropped);
    return MEditMethods::dropOnEvent(context, event, dropped);
}

bool MAudioEditMethods::replaceChildNode(MCommandPreparer* preparer, MContext* context, MEvent* event)
{
    if (gAudioEditOperations) return gAudioEditOperations->replaceChildNode(preparer, context, event);
    return MEditMethods::replaceChildNode(preparer, context, event);
}

// A null pointer from the operations means they have no answer for this event. The base then
// decides, and it always has a domain to return.
const TTimeDomain& MAudioEditMethods::getEventDomain(MContext* context, MEvent* event)
{
    if (gAudioEditOperations)
        if (const TTimeDomain* domain = gAudioEditOperations->getEventDomain(context, event)) return *domain;
    return MEditMethods::getEventDomain(context, event);
}

bool MAudioEditMethods::hasEditableContent(MEvent* event)
{
    if (gAudioEditOperations) return gAudioEditOperations->hasEditableContent(event);
    return MEditMethods::hasEditableContent(event);
}

// Does nothing without operations, which matches the empty base method.
void MAudioEditMethods::applyClipToTrack(MTrackEvent* track, CmObject* clip)
{
    if (gAudioEditOperations) gAudioEditOperations->applyClipToTrack(track, clip);
}

double MAudioEditMethods::getLengthInContext(MContext* context, MEvent* event, const CmContainer* eventSet)
{
    double length = 0.0;
    if (gAudioEditOperations && gAudioEditOperations->getLengthInContext(context, event, eventSet, length))
        return length;
    return MEditMethods::getLengthInContext(context, event, eventSet);
}
