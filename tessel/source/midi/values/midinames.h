#pragma once
// The MIDI vocabulary the values and keyboards show: note names in five
// styles, controller names, General MIDI program names and note lengths.
// The tables are fixed; the note name style is one global setting, kept by
// its preference ("Note Name Style") and read at every conversion.

#include "base/object/ftypes.h"

#include <string>

namespace Veltraxon
{
class String;
}

namespace MidiNames
{

// 0 "MIDI" (C3), 1 "MIDI and Value" (C3/60), 2 "DoRéMi" (Do3), 3 "Classic"
// and 4 "Classic (German)" (Helmholtz: c').
enum NoteNameStyle : int16
{
    kStyleMidi = 0,
    kStyleMidiAndValue = 1,
    kStyleSolfege = 2,
    kStyleClassic = 3,
    kStyleGerman = 4,
    kStyleCount = 5,
};

int16 getNoteNameStyle();
// Values outside 0..4 are ignored.
void setNoteNameStyle(int16 style);

// The name of a pitch class 0..11 in the table set of a style (solfege for 2,
// German for 4, English otherwise); "" outside.
const char16* pitchName(int32 pitchClass, int16 style, bool flat);

// The controller name of a number 0..127: one of the 59 names, else
// "Control N" (translated); "" outside.
std::u16string controllerName(int32 number);
// The 59 named controllers in the order text input compares them.
int32 countNamedControllers();
int32 namedControllerAt(int32 index);

// The General MIDI name of a program 0..127, else "Undefined" (translated).
const char16* gmProgramName(int32 program);

// The name of a note length in ticks at 480 a quarter ("4th", "8T", "2.");
// null for a count without one. 0 is "Source" (translated).
const char16* noteLengthName(int32 ticks);
// The 18 steps of a ticks value, in their fixed (unsorted) order.
constexpr int32 kNoteLengthStepCount = 18;
int32 noteLengthStep(int32 index);

// Registers "Note Name Style" under "Event Display" / "MIDI", stored as
// "Note Values" in the group "MIDI"; false when there is no preference
// manager. Run by the start-up.
bool addNoteNamePreference();

} // namespace MidiNames

// Writes the name of a note 0..127 into `text` (left unchanged outside); a
// style outside 0..4 means the current one.
void formatNoteName(int32 note, int16 style, bool useFlats, Veltraxon::String& text);
