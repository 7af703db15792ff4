/*
 * Matches an action from the menu to a MIDI function by category and name, and supplies the
 * machinery those functions share. interpretCommand searches a fixed table and calls the row's
 * function with the unit, the action and the check-only flag; a false result becomes the answer
 * stored in that row. A check typically ends in hasMidiEventsToProcess, while a real run builds a
 * MMidiFunctionPass, which collects the candidate parts, gathers commands and applies them in
 * commit. The remaining functions stretch a part with its events, build new parts, and make
 * transpose and root key commands.
 */
#include "midi/functions/mmidieditfunctions.h"

#include "base/object/fseam.h"
#include "midi/functions/mmidifunctionpass.h"

#include "base/actions/gaction.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "gui/prompt/ucommondialog.h"
#include "midi/commands/mmidicommands.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/functions/mmidiactioninterpreter.h"
#include "midi/functions/mmidieditorlist.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/quantize/mquantizepatternpart.h"
#include "midi/quantize/mquantizevalues.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mnodecommands.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"
#include "model/quantize/pmidilengthsnap.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/transfer/mtransfertrack.h"

#include "base/values/uvalue.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Nothing else in this file calls install, so this global object is what links the singleton to
// the operations pointer from here.
FPostInitializer gMidiEditFunctionsInstall(&MMidiEditFunctions::install, "MMidiEditMethods");

// Null means that askNumber falls back to the common text dialog.
MMidiEditFunctions::NumberPrompt gMidiFunctionNumberPrompt = nullptr;

// A null event counts as not locked, so a lane without an owner can be passed straight in.
bool midiFunctionIsLocked(const MEvent* event)
{
    return event && (event->getFlags() & MEvent::kLocked) != 0;
}

// Reads no further than the first event, so the cost does not grow with the part. A null part, a
// part without a node and a node without an accessor all count as empty.
bool midiFunctionHasEvents(MEvent* part)
{
    MDataNode* node = part ? part->getChildNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return false;
    const bool any = accessor->next() != nullptr;
    accessor->release();
    return any;
}

// Checked downcast that passes null through, which lets callers nest it around lookups that may
// find nothing.
MMidiPartEvent* midiFunctionAsPart(MEvent* event)
{
    return event && event->isA("MMidiPartEvent") ? static_cast<MMidiPartEvent*>(event) : nullptr;
}

// The part that shows a selected MIDI event: the owner of the unit's context
// for it, else the first owner of the node that holds it.
MMidiPartEvent* midiFunctionPartOf(MEditUnit* unit, MEvent* event)
{
    MContext* context = unit->findContext(event);
    if (MMidiPartEvent* part = midiFunctionAsPart(context ? context->getOwner() : nullptr)) return part;
    MDataNode* node = event->getParentNode();
    return midiFunctionAsPart(node ? node->getFirstOwner() : nullptr);
}

// No filter means that every event passes.
bool midiFunctionPasses(MEventFilter* filter, MEvent* event)
{
    return !filter || filter->accepts(event);
}

bool midiFunctionIsRangeSelection(MEditUnit* unit)
{
    // The two times are required by the call but dropped; what matters here is whether a time
    // range is selected at all.
    TTime start;
    TTime end;
    return unit && unit->getTimeViewRange(start, end);
}

// Editor mode: the unit's own contexts; selection mode: the arrangement's
// selection. Answers false when neither applies.
bool midiFunctionSource(MEditUnit* unit, bool& editorMode)
{
    MContext* first = unit ? unit->getFirstContext() : nullptr;
    // editorMode is left unwritten on this path, so callers initialise it themselves.
    if (!first) return false;
    if (unit->hasTimeView())
    {
        // A unit with a time view works on its own contexts unless it is nested in a viewer;
        // nested, it works on the selection. Without a time view it is in editor mode, and the
        // first context must then belong to a MIDI part.
        editorMode = !unit->isNestedInViewer();
        return true;
    }
    editorMode = true;
    return midiFunctionAsPart(first->getOwner()) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Installation

MMidiEditFunctions& MMidiEditFunctions::getInstance()
{
    // Built on the first call, so install can run during static initialization without depending
    // on the order of other globals.
    static MMidiEditFunctions instance;
    return instance;
}

bool MMidiEditFunctions::install()
{
    MMidiEditMethods::setOperations(&getInstance());
    return true;
}

QUIVRA_OPTIONAL_SEAM(mMidiEditFunctionsSetNumberPromptSeam, "MMidiEditFunctions::setNumberPrompt",
                     "tessel_midi");

// Returns the replaced prompt so that a caller can put it back later. Passing null restores the
// text dialog and marks the seam as not installed.
MMidiEditFunctions::NumberPrompt MMidiEditFunctions::setNumberPrompt(NumberPrompt prompt)
{
    mMidiEditFunctionsSetNumberPromptSeam.setInstalled(prompt != nullptr);
    NumberPrompt previous = gMidiFunctionNumberPrompt;
    gMidiFunctionNumberPrompt = prompt;
    return previous;
}

int32 MMidiEditFunctions::askNumber(const char16* title, const char16* label, int32 value, int32 minimum,
                                    int32 maximum)
{
    // The answer of an installed prompt is returned as it is; the clamping below applies to the
    // text dialog alone.
    if (gMidiFunctionNumberPrompt) return gMidiFunctionNumberPrompt(title, label, value, minimum, maximum);
    // The common text prompt: a whole number within the range, else cancelled.
    Veltraxon::String text(std::to_string(value).c_str());
    text.toWideString();
    // Zero is the cancel answer. Empty text and text with anything but digits and spaces, a minus
    // sign included, end the same way.
    if (!UCommonDialog::askText(title, label, text)) return 0;
    text.toWideString();
    int64 number = 0;
    bool digits = false;
    for (const char16* c = text.text16(); c && *c; ++c)
    {
        // Spaces are skipped wherever they stand, so "1 2" reads as 12.
        if (*c == u' ') continue;
        if (*c < u'0' || *c > u'9') return 0;
        digits = true;
        // Stops growing at one above the maximum, so a long row of digits cannot overflow. With a
        // maximum of 127, "500" runs 5, 50, 128, and the clamp below turns that into 127.
        number = std::min<int64>(number * 10 + (*c - u'0'), int64(maximum) + 1);
    }
    if (!digits) return 0;
    // A number outside the range is pulled to the nearer bound and not treated as a cancel: with a
    // range of 1 to 127, an entered 0 gives 1.
    return int32(std::clamp<int64>(number, minimum, maximum));
}

// ---------------------------------------------------------------------------
// Candidates

bool MMidiEditFunctions::hasMidiEventsToProcess(MEditUnit* unit, MEventFilter* partFilter)
{
    // Check-only counterpart of collectMidiParts: it stops at the first part that qualifies and
    // builds no candidate list.
    bool editorMode = false;
    if (!midiFunctionSource(unit, editorMode)) return false;
    if (editorMode)
    {
        std::vector<MContext*> contexts;
        unit->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MEvent* owner = context ? context->getOwner() : nullptr;
            if (!unit->isContextEditable(context) || !midiFunctionAsPart(owner)) continue;
            if (midiFunctionPasses(partFilter, owner) && midiFunctionHasEvents(owner)) return true;
        }
        return false;
    }
    std::vector<MEvent*> selected;
    unit->getSelectedEvents(selected, nullptr);
    for (MEvent* event : selected)
    {
        MMidiPartEvent* part = midiFunctionAsPart(event);
        // A selected MIDI event stands for the part that shows it, so selecting one note is enough
        // to enable a function.
        if (!part && event->isA("MMidiEvent")) part = midiFunctionPartOf(unit, event);
        if (!part || midiFunctionIsLocked(part)) continue;
        // Nor the owner it is seen under (its track).
        MDataNode* lane = part->getParentNode();
        if (lane && midiFunctionIsLocked(lane->getFirstOwner())) continue;
        if (midiFunctionPasses(partFilter, part) && midiFunctionHasEvents(part)) return true;
    }
    return false;
}

// Fills the candidate list and, index for index, a bit that tells whether only the selected events
// of that part count. The answer is false when neither mode applies or no part was taken.
bool MMidiEditFunctions::collectMidiParts(MEditUnit* unit, MEditCandidateList& candidates,
                                          CmBitSet& selectedOnly, bool* fromContexts,
                                          MEventFilter* partFilter)
{
    bool editorMode = false;
    if (!midiFunctionSource(unit, editorMode)) return false;
    if (fromContexts) *fromContexts = editorMode;
    std::vector<bool> flags;
    auto enter = [&](MMidiPartEvent* part, bool flag)
    {
        // Parts are told apart by their node. Two parts sharing one node enter once, otherwise
        // their common events would be processed twice. The first entry also settles the flag: a
        // part selected as a whole keeps it false even if one of its notes comes later in the
        // selection.
        if (!part || candidates.indexOfContent(part->getChildNode()) >= 0) return;
        MContext* parent = MContext::createContext(part->getParentNode());
        if (!parent) return;
        candidates.add(part, parent);
        if (!(candidates.getOptions() & MEditCandidateList::kHoldContexts)) return; // the list keeps ours
        parent->releaseRef();
        // Pushed right after the add, so the flag's position equals the candidate's index.
        flags.push_back(flag);
    };
    std::vector<MEvent*> selected;
    unit->getSelectedEvents(selected, nullptr);
    if (editorMode)
    {
        std::vector<MContext*> contexts;
        unit->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MMidiPartEvent* part = midiFunctionAsPart(context ? context->getOwner() : nullptr);
            if (!part || !unit->isContextEditable(context) || midiFunctionIsLocked(part)) continue;
            if (midiFunctionPasses(partFilter, part)) enter(part, false);
        }
        // One selected event anywhere in the editor narrows all its parts to their selected
        // events. With three parts open and one note selected, all three flags are set and the two
        // parts without a selection contribute nothing. With no selection, whole parts are
        // processed.
        if (!selected.empty())
            for (size_t i = 0; i < flags.size(); ++i)
                flags[i] = true;
    }
    else
    {
        const bool range = midiFunctionIsRangeSelection(unit);
        for (MEvent* event : selected)
        {
            MMidiPartEvent* part = midiFunctionAsPart(event);
            bool flag = false;
            if (!part && event->isA("MMidiEvent"))
            {
                part = midiFunctionPartOf(unit, event);
                // With a time range the flag stays false, because MMidiFunctionPart::takes applies
                // the range through its own filter.
                flag = !range;
            }
            if (!part || !midiFunctionHasEvents(part) || midiFunctionIsLocked(part)) continue;
            if (midiFunctionPasses(partFilter, part)) enter(part, flag);
        }
    }
    // The bit set is sized once the number of entries is known, and cleared before the single bits
    // are set.
    selectedOnly.setSize(int32(flags.size()));
    selectedOnly.clearAll();
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) selectedOnly.setBit(int32(i));
    return candidates.count() > 0;
}

// An action that carries its own snap object overrides the setup. fixedLengths releases what it
// gets, so this path returns a clone and leaves the action's object alone. Null means that no
// length can be determined, and the caller has to give up.
PMidiLengthSnap* MMidiEditFunctions::getLengthSnap(MEditUnit* /*unit*/, GAction* action)
{
    CmObject* object = action ? action->getObject("Length Snap") : nullptr;
    if (object && object->isA("PMidiLengthSnap")) return static_cast<PMidiLengthSnap*>(object->clone());
    PMidiSetup* setup = PMidiSetup::instance();
    UValue* value = setup ? setup->findValue("lengthSnap") : nullptr;
    if (!value) return nullptr;
    CmObject* quantize = setup->getQuantize();
    // A quantize of another class is replaced by null, since the static cast would be invalid for
    // it.
    return PMidiLengthSnap::createForIndex(value->getValue(), quantize && quantize->isA("MMidiQuantize")
                                                                  ? static_cast<MMidiQuantize*>(quantize)
                                                                  : nullptr);
}

// ---------------------------------------------------------------------------
// One pass

MMidiFunctionPart::MMidiFunctionPart(MEditUnit* unit, MMidiPartEvent* part, MContext* parent,
                                     bool selectedOnly)
    : part(part), node(part->getChildNode()), parent(parent), selectedOnly(selectedOnly),
      range(new RangeSelectionEventFilter(unit, part, part->getChildNode()))
{
    if (parent) context = new MContext(*parent, part);
}

MMidiFunctionPart::~MMidiFunctionPart()
{
    // Gives back the reference from the constructor's new. The parent is not released here because
    // the candidate list holds it.
    if (context) context->releaseRef();
}

bool MMidiFunctionPart::takes(MEvent* event) const
{
    if (!event) return false;
    if (selectedOnly && !event->isSelected()) return false;
    // The sense is inverted: an event that the range filter accepts is one the function leaves
    // out.
    return !range->accepts(event);
}

// Returns a snapshot, so callers can look ahead in the list and create commands with no accessor
// open. The pointers are borrowed from the node and are not held.
std::vector<MEvent*> MMidiFunctionPart::events(MEventFilter* filter, bool limited) const
{
    std::vector<MEvent*> list;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return list;
    accessor->setFilter(filter);
    while (MEvent* event = accessor->next())
        if (!limited || takes(event)) list.push_back(event);
    // The filter belongs to the caller, often on its stack, so it is detached before the accessor
    // is let go.
    accessor->setFilter(nullptr);
    accessor->release();
    return list;
}

// True when the content's domain is not musical. Tick amounts must then go through toTicks and
// toLocal before they are added to event times.
bool MMidiFunctionPart::isLinear() const
{
    return context && !context->getDomain().isMusical();
}

double MMidiFunctionPart::toTicks(double local) const
{
    return context ? context->localToMusical(local) : local;
}

double MMidiFunctionPart::toLocal(double ticks) const
{
    return context ? context->musicalToLocal(ticks) : ticks;
}

double MMidiFunctionPart::toGlobal(double local) const
{
    return context ? context->toGlobalTime(local) : local;
}

double MMidiFunctionPart::fromGlobal(double seconds) const
{
    return context ? context->toLocalTime(seconds) : seconds;
}

// The parent answers in global time, which is then converted into the content's local time.
// Without a parent the content is taken to run from 0 to the part's length.
double MMidiFunctionPart::localStart() const
{
    return parent ? fromGlobal(parent->getEventStart(part)) : 0.0;
}

double MMidiFunctionPart::localEnd() const
{
    return parent ? fromGlobal(parent->getEventEnd(part)) : part->getLength();
}

MMidiFunctionPass::MMidiFunctionPass(MEditUnit* unit, MEventFilter* partFilter) : unit(unit)
{
    root = unit ? unit->getFirstRoot() : nullptr;
    MMidiEditFunctions::collectMidiParts(unit, candidates, flags, &fromContexts, partFilter);
    // Creates empty slots only; at() fills each one when it is first asked for.
    parts.resize(size_t(candidates.count()));
    // Covers a unit that names no root: the root is then taken from the node holding the first
    // candidate.
    if (!root && candidates.count() > 0) root = candidates.eventAt(0)->getParentNode()->getRoot();
}

// Defined here because the header only forward-declares MCommandPreparer and
// RangeSelectionEventFilter, and unique_ptr needs the complete types to delete them.
MMidiFunctionPass::~MMidiFunctionPass() = default;

// The index must lie between 0 and count() - 1; it is not checked. The view sits behind a pointer
// in its slot, so the reference stays valid as long as the pass does.
MMidiFunctionPart& MMidiFunctionPass::at(int32 index)
{
    auto& slot = parts[size_t(index)];
    if (!slot)
        slot.reset(new MMidiFunctionPart(unit, static_cast<MMidiPartEvent*>(candidates.eventAt(index)),
                                         candidates.contextAt(index), flags.getBit(index)));
    return *slot;
}

MCommandPreparer& MMidiFunctionPass::getPreparer()
{
    // Created on demand, so a run that finds nothing to change never opens a preparer.
    if (!preparer) preparer.reset(new MCommandPreparer(root, nullptr, false));
    return *preparer;
}

void MMidiFunctionPass::addCommand(MCommand* command)
{
    getPreparer().addCommand(command);
}

bool MMidiFunctionPass::commit(GAction* action, const char16* title)
{
    // Without commands there is nothing to commit, and the run still counts as successful. A
    // function's true therefore does not prove that any event changed.
    if (preparer && !preparer->isEmpty())
    {
        if (action)
            preparer->commitWithAction(action, title);
        else
            preparer->commit(title);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Dispatch

namespace
{

using MidiFunction = bool (*)(MEditUnit*, GAction*, bool);

// The answer for false is kept per row because interpretCommand has two of them: a failed
// "Transpose" is reported as kRefused, a failed "Legato" as kDidNothing.
struct MidiFunctionRow
{
    const char8* category;
    const char8* name;
    MidiFunction function;
    int32 falseAnswer;
};

// The table holds pointers to functions with three parameters. This wrapper and those like it
// below fix the fourth argument, so one function can serve two menu names.
bool midiQuantizeRow(MEditUnit* u, GAction* a, bool c)
{
    return MMidiEditFunctions::quantize(u, a, c, false);
}
bool midiIterativeRow(MEditUnit* u, GAction* a, bool c)
{
    return MMidiEditFunctions::quantize(u, a, c, true);
}
bool midiDeleteControllersRow(MEditUnit* u, GAction* a, bool c)
{
    return MMidiEditFunctions::deleteControllers(u, a, c, false);
}
bool midiDeleteContinuousRow(MEditUnit* u, GAction* a, bool c)
{
    return MMidiEditFunctions::deleteControllers(u, a, c, true);
}
bool midiOverlapsMonoRow(MEditUnit* u, GAction* a, bool c)
{
    return MMidiEditFunctions::deleteOverlaps(u, a, c, true);
}
bool midiOverlapsPolyRow(MEditUnit* u, GAction* a, bool c)
{
    return MMidiEditFunctions::deleteOverlaps(u, a, c, false);
}
bool midiONoteRow(MEditUnit*, GAction*, bool)
{
    return true;
}
// "Part To Groove": the first part taken becomes the temporary groove of the
// quantize presets and the current quantize.
bool midiPartToGrooveRow(MEditUnit* u, GAction*, bool c)
{
    if (c) return MMidiEditFunctions::hasMidiEventsToProcess(u, nullptr);
    MMidiFunctionPass pass(u);
    // Without a parent context the pattern cannot be built, since createFromPart needs both the
    // context and the part.
    if (pass.isEmpty() || !pass.at(0).parent) return false;
    auto* pattern = new MQuantizePattern;
    // The pattern is registered only if it could be built from the part; a negative index from the
    // registration counts as failure. Our own reference is given back in either case.
    const bool made = createFromPart(*pattern, *pass.at(0).parent, pass.at(0).part) &&
                      addTemporaryQuantizePattern(pattern) >= 0;
    pattern->releaseRef();
    return made;
}

constexpr int32 kMidiRowFive = MMidiEditFunctions::kDidNothing;
constexpr int32 kMidiRowRefused = MMidiEditFunctions::kRefused;

// Both strings are lookup keys and are compared exactly. The spelling "Continous" must stay the
// same here, in the menu table and in the actions sent, or the entry stops being found.
const MidiFunctionRow kMidiFunctionRows[] = {
    {"File", "Export MIDI Loop", &MMidiEditFunctions::exportMidiLoop, kMidiRowRefused},
    {"MIDI", "Quantize", &midiQuantizeRow, kMidiRowFive},
    {"MIDI", "Iterative Quantize", &midiIterativeRow, kMidiRowFive},
    {"MIDI", "Auto Quantize", &MMidiEditFunctions::autoQuantize, kMidiRowFive},
    {"MIDI", "Quantize Lengths", &MMidiEditFunctions::quantizeLengths, kMidiRowFive},
    {"MIDI", "Quantize Ends", &MMidiEditFunctions::quantizeEnds, kMidiRowFive},
    {"MIDI", "Undo Quantize", &MMidiEditFunctions::undoQuantize, kMidiRowFive},
    {"MIDI", "Freeze Quantize", &MMidiEditFunctions::freezeQuantize, kMidiRowFive},
    {"MIDI", "Part To Groove", &midiPartToGrooveRow, kMidiRowFive},
    // Refused, not "did nothing": the menu greys the entry while there are
    // no MIDI events for the editor to work on.
    {"MIDI", "Logical Editor", &MMidiEditFunctions::openLogicalEditor, kMidiRowRefused},
    {"MIDI", "Logical Preset", &MMidiEditFunctions::applyLogicalPreset, kMidiRowFive},
    {"MIDI", "Legato", &MMidiEditFunctions::legato, kMidiRowFive},
    {"MIDI", "LegatoSliding", &MMidiEditFunctions::legatoSliding, kMidiRowFive},
    {"MIDI", "Fixed Lengths", &MMidiEditFunctions::fixedLengths, kMidiRowFive},
    {"MIDI", "Delete Doubles", &MMidiEditFunctions::deleteDoubles, kMidiRowFive},
    {"MIDI", "Delete Controllers", &midiDeleteControllersRow, kMidiRowFive},
    {"MIDI", "Delete Continous Controllers", &midiDeleteContinuousRow, kMidiRowFive},
    {"MIDI", "Transpose", &MMidiEditFunctions::transpose, kMidiRowRefused},
    {"MIDI", "Velocity", &MMidiEditFunctions::velocity, kMidiRowRefused},
    {"MIDI", "Fixed Velocity", &MMidiEditFunctions::fixedVelocity, kMidiRowFive},
    {"MIDI", "Delete Notes", &MMidiEditFunctions::deleteNotes, kMidiRowRefused},
    {"MIDI", "Restrict Polyphony", &MMidiEditFunctions::restrictPolyphony, kMidiRowRefused},
    {"MIDI", "Pedals to Note Length", &MMidiEditFunctions::pedalsToNoteLength, kMidiRowFive},
    {"MIDI", "Reverse", &MMidiEditFunctions::reverse, kMidiRowFive},
    {"MIDI", "Thin Out", &MMidiEditFunctions::thinOut, kMidiRowFive},
    {"MIDI", "Extract MIDI", &MMidiEditFunctions::extractMidiAutomation, kMidiRowFive},
    {"MIDI", "Repeat Loop", &MMidiEditFunctions::repeatLoop, kMidiRowFive},
    {"MIDI", "Delete Overlaps (mono)", &midiOverlapsMonoRow, kMidiRowFive},
    {"MIDI", "Delete Overlaps (poly)", &midiOverlapsPolyRow, kMidiRowFive},
    {"MIDI", "ONote Conversion", &midiONoteRow, kMidiRowFive},
    {"MIDI", "Dissolve Part", &MMidiEditFunctions::dissolvePart, kMidiRowFive},
};

// Separate from the dispatch table, and the two do not match one to one. "Merge Midi" and "Freeze
// Track Params" have no row above, so interpretCommand answers kNotHandled for them, while
// "Logical Editor" has a row but no entry here.
const MMidiEditFunctions::MenuEntry kMidiMenuEntries[] = {
    {"MIDI", "Quantize"},
    {"MIDI", "Iterative Quantize"},
    {"MIDI", "Auto Quantize"},
    {"MIDI", "Quantize Lengths"},
    {"MIDI", "Quantize Ends"},
    {"MIDI", "Undo Quantize"},
    {"MIDI", "Freeze Quantize"},
    {"MIDI", "Part To Groove"},
    {"MIDI", "Legato"},
    {"MIDI", "LegatoSliding"},
    {"MIDI", "Fixed Lengths"},
    {"MIDI", "Delete Doubles"},
    {"MIDI", "Delete Controllers"},
    {"MIDI", "Delete Continous Controllers"},
    {"MIDI", "Delete Overlaps (mono)"},
    {"MIDI", "Delete Overlaps (poly)"},
    {"MIDI", "Delete Notes"},
    {"MIDI", "Restrict Polyphony"},
    {"MIDI", "Pedals to Note Length"},
    {"MIDI", "Reverse"},
    {"MIDI", "Extract MIDI"},
    {"MIDI", "Repeat Loop"},
    {"MIDI", "Fixed Velocity"},
    {"MIDI", "Transpose"},
    {"MIDI", "Velocity"},
    {"MIDI", "Dissolve Part"},
    {"MIDI", "Merge Midi"},
    {"MIDI", "Freeze Track Params"},
    {"MIDI", "Thin Out"},
};

} // namespace

// The entries are static storage that the caller must not free; count is derived from the array,
// so adding an entry needs no other change.
const MMidiEditFunctions::MenuEntry* MMidiEditFunctions::getMenuEntries(int32& count)
{
    count = int32(sizeof(kMidiMenuEntries) / sizeof(kMidiMenuEntries[0]));
    return kMidiMenuEntries;
}

int32 MMidiEditFunctions::interpretCommand(CmObject* editor, GAction* action, bool checkOnly)
{
    if (!action) return kNotHandled;
    // May be null. The table functions are still called then, and midiFunctionSource turns a null
    // unit into a false answer for those that collect parts.
    MEditUnit* unit = MEditUnit::fromObject(editor);
    const FString& category = action->getCategory();
    const FString& name = action->getName();
    // A stored logical preset by name: the answer as it is (1 or 0).
    if (category == "Process Logical Preset")
        return processLogicalPreset(unit, action, checkOnly) ? kDone : kNotHandled;
    for (const MidiFunctionRow& row : kMidiFunctionRows)
    {
        // Category and name must both match; the first such row decides and the search ends there.
        if (!(category == row.category) || !(name == row.name)) continue;
        return row.function(unit, action, checkOnly) ? kDone : row.falseAnswer;
    }
    if (category == "Edit")
    {
        // For "Edit" the action's name is the key of a registered editor. The answer of openEditor
        // is returned untranslated, unlike the results of the table functions.
        CmObject* constructor = MMidiEditorContructor::findRegistered(name);
        if (!constructor || !constructor->isA("MMidiEventEditorOpener") || !unit) return kNotHandled;
        return unit->openEditor(action, checkOnly, constructor);
    }
    return kNotHandled;
}

// ---------------------------------------------------------------------------
// Stretching a part

bool MMidiEditFunctions::sizeStretched(MEvent* event, MContext* context, MMacroCommand* macro, double time,
                                       bool fromStart)
{
    MMidiPartEvent* part = midiFunctionAsPart(event);
    if (!part || !context || !macro) return false;
    MDataNode* node = part->getChildNode();
    if (!node) return false;
    // A shared node gets a copy of its own first, so the other parts keep
    // the old events.
    MDataNode* target = node;
    if (node->getOwners().count() > 1)
    {
        CmObject* copy = node->clone();
        if (copy && copy->isA("MDataNode"))
        {
            target = static_cast<MDataNode*>(copy);
            macro->add(new MSetNodeCommand(part, part->getParentNode(), target));
        }
        // The target is still used after this release, so it relies on the command just added to
        // the macro keeping the copy alive.
        if (copy) copy->releaseRef();
        // No usable copy was made. Scaling the shared node would change the other parts too, so
        // only the part itself is resized.
        if (target == node) target = nullptr;
    }
    // Edges in the track's local time, lengths in the part's own domain
    // (that of its content).
    MContext content(*context, part);
    const double a = part->getStart();
    const double t = time;
    // Global time is the link between the two domains: each edge goes from the track's local time
    // to global and then into the content's time.
    const double la = content.toLocalTime(context->getEventStart(part));
    const double lb = content.toLocalTime(context->getEventEnd(part));
    const double lt = content.toLocalTime(context->toGlobalTime(t));
    const double oldLength = lb - la;
    const double newLength = fromStart ? lb - lt : lt - la;
    if (fromStart)
        macro->add(new MSizeCommand(part, part->getParentNode(), t, newLength, part->getOffset(), false));
    else
        macro->add(new MSizeCommand(part, part->getParentNode(), a, newLength, part->getOffset(), false));
    if (!target) return true;
    // An empty part offers no ratio to scale by, so its events stay where they are.
    if (!(oldLength > 0.0)) return true;
    const double ratio = newLength / oldLength;
    MAccessor* accessor = target->createAccessor(MAccessor::kRead);
    if (!accessor) return true;
    while (MEvent* child = accessor->next())
    {
        const double start = child->getStart();
        const bool isNote = child->isA("MMidiNote");
        const double length = child->getLength();
        // Leaves alone what lies before the part's visible start. A note is judged by its end, so
        // one that begins earlier but sounds past the edge is still scaled.
        if (isNote ? start + length <= la : start < la) continue;
        // Events behind the old end shift by the change in length and keep their own length. If
        // the part grows by 1920, an event at 4000 with the old end at 3840 goes to 5920.
        if (start > lb)
        {
            macro->add(new MSizeCommand(child, target, start + newLength - oldLength, isNote ? length : 0.0,
                                        child->getOffset(), false));
            continue;
        }
        // The content's start is the fixed point, whichever edge was moved. With a start of 1920
        // and a length going from 1920 to 3840 the ratio is 2: a note at 2400 with length 240
        // moves to 2880 and gets length 480. An event exactly on the old end lands on the new one.
        macro->add(new MSizeCommand(child, target, la + ratio * (start - la), isNote ? length * ratio : 0.0,
                                    child->getOffset(), false));
    }
    accessor->release();
    return true;
}

// ---------------------------------------------------------------------------
// Parts, transposition and root keys

MEvent* MMidiEditFunctions::createEvent(MContext* context, bool /*flag*/)
{
    MEvent* track = context ? context->getOwner() : nullptr;
    // New parts are made for tracks only; another owner gets null.
    if (!track || !track->isTrack()) return nullptr;
    auto* part = new MMidiPartEvent(track->getName(), context->getDomain());
    // The root key is optional: without a transpose context from the host the part keeps the one
    // it was constructed with.
    if (Veltraxon::FUnknown* unknown = FHostClasses::getInstance(ITransposeContext::iid))
    {
        void* found = nullptr;
        if (unknown->queryInterface(ITransposeContext::iid, &found) == Veltraxon::kResultOk && found)
        {
            auto* transpose = static_cast<ITransposeContext*>(found);
            part->setRootKey(transpose->getRootKey());
            transpose->release();
        }
    }
    return part;
}

MCommand* MMidiEditFunctions::createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                                     bool& outOfRange)
{
    MMidiPartEvent* part = midiFunctionAsPart(event);
    if (!part) return nullptr;
    const int32 value = part->getTranspose() + semitones;
    // Reports the overrun but still builds a command with the nearest limit. A part at 120 raised
    // by 12 would reach 132, so the flag is set and the command carries 127. For an event that is
    // not a MIDI part the flag is left unwritten.
    outOfRange = value < -127 || value > 127;
    return new MMidiPartTransposeCommand(part, node ? node : part->getParentNode(),
                                         int16(std::clamp(value, -127, 127)));
}

bool MMidiEditFunctions::setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context,
                                    int16 rootKey)
{
    MMidiPartEvent* part = midiFunctionAsPart(event);
    // Nothing to do counts as success, and an unchanged key adds no command.
    if (!preparer || !part || part->getRootKey() == rootKey) return true;
    MDataNode* node = context ? context->getContentNode() : part->getParentNode();
    preparer->addCommand(new MMidiPartRootKeyCommand(part, node ? node : part->getParentNode(), rootKey));
    return true;
}

// Builds a part from a loop file or a transferred track and returns it without inserting it
// anywhere. The time is global and is converted to the context's local time; null means that the
// object cannot be used here.
MEvent* MMidiEditFunctions::placeObject(MContext* context, CmObject* object, double time)
{
    if (context && object && object->isA("PMidiLoopFile"))
    {
        // The loop's part, named after the track it goes to as new parts are.
        MMidiPartEvent* part = static_cast<PMidiLoopFile*>(object)->readPart();
        if (!part) return nullptr;
        if (MEvent* track = context->getTrack()) part->setName(track->getName());
        part->setStart(context->toLocalTime(time));
        return part;
    }
    if (!context || !object || !object->isA("MTransferTrack")) return nullptr;
    if (!MMidiTrackEditMethods::getInstance().canAccept(object, context)) return nullptr;
    auto* transfer = static_cast<MTransferTrack*>(object);
    MEvent* track = context->getTrack();
    auto* part = new MMidiPartEvent(track ? track->getName() : u"", context->getDomain());
    part->setStart(context->toLocalTime(time));
    MDataNode* node = part->getChildNode();
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    double end = 0.0;
    for (int32 i = 0; i < transfer->countEvents(); ++i)
    {
        auto* event = static_cast<MEvent*>(transfer->getEvents().at(i));
        if (!event || !event->isA("MMidiEvent")) continue;
        // Cloned so that the transfer object keeps its own events and can be placed again.
        CmObject* copy = event->clone();
        if (!copy) continue;
        auto* copied = static_cast<MEvent*>(copy);
        // Events other than notes count as half a unit long, so a part holding just one controller
        // at 0 gets length 0.5 and not 0.
        end = std::max(end, copied->isA("MMidiNote") ? copied->getStart() + copied->getLength()
                                                     : copied->getStart() + 0.5);
        // A successful insert takes over the clone's reference; otherwise it has to be released
        // here.
        if (!accessor || !accessor->insert(copied)) copied->releaseRef();
    }
    if (accessor) accessor->release();
    part->setLength(end);
    return part;
}
