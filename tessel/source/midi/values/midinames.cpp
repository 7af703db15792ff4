/*
 * Answers name lookups for notes, controllers, programs and note lengths from constant tables, and
 * formats a note number as text. The tables are never changed; the one piece of shared state is
 * the global note name style, an atomic number. At start-up an initializer adds a preference whose
 * callback copies between that style and the preference's value. formatNoteName() falls back to
 * the global style when its caller passes none that is valid.
 */
#include "midi/values/midinames.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "midi/values/midivaluetext.h"

#include <atomic>

namespace
{

// Read on any thread (MIDI effects name notes on theirs), set on the GUI one.
std::atomic<int16> gNoteNameStyle{0};

// Sharp and flat names per table set: English, solfege, German.
const char16* const kNoteNames[3][2][12] = {
    {{u"C", u"C#", u"D", u"D#", u"E", u"F", u"F#", u"G", u"G#", u"A", u"A#", u"B"},
     {u"C", u"Db", u"D", u"Eb", u"E", u"F", u"Gb", u"G", u"Ab", u"A", u"Bb", u"Cb"}},
    {{u"Do", u"Do#", u"Re", u"Re#", u"Mi", u"Fa", u"Fa#", u"Sol", u"Sol#", u"La", u"La#", u"Si"},
     {u"Do", u"Reb", u"Re", u"Mib", u"Mi", u"Fa", u"Solb", u"Sol", u"Lab", u"La", u"Sib", u"Si"}},
    {{u"C", u"Cis", u"D", u"Dis", u"E", u"F", u"Fis", u"G", u"Gis", u"A", u"Ais", u"H"},
     {u"C", u"Des", u"D", u"Es", u"E", u"F", u"Ges", u"G", u"As", u"A", u"B", u"Ces"}},
};

// The name doubles as the key handed to the translator by controllerName().
struct MidiNamesController
{
    int32 number;
    const char16* name;
};

// MSB and LSB controllers in pairs: the order text input compares them in.
const MidiNamesController kControllers[] = {
    {0, u"BankSel MSB"},
    {32, u"BankSel LSB"},
    {1, u"Modulation"},
    {33, u"Modulation LSB"},
    {2, u"Breath"},
    {34, u"Breath LSB"},
    {4, u"Foot"},
    {36, u"Foot LSB"},
    {5, u"Portamento"},
    {37, u"Porta LSB"},
    {6, u"DataEnt MSB"},
    {38, u"DataEnt LSB"},
    {7, u"Main Volume"},
    {39, u"Main Volume LSB"},
    {8, u"Balance"},
    {40, u"Balance LSB"},
    {10, u"Pan"},
    {42, u"Pan LSB"},
    {11, u"Expression"},
    {43, u"Expr LSB"},
    {16, u"Gen Purp 1"},
    {17, u"Gen Purp 2"},
    {18, u"Gen Purp 3"},
    {19, u"Gen Purp 4"},
    {64, u"Sustain"},
    {65, u"Porta On/Off"},
    {66, u"Sostenuto"},
    {67, u"Soft Pedal"},
    {68, u"Legato FS"},
    {69, u"Hold 2"},
    {70, u"Sound Var"},
    {71, u"Harmonic"},
    {72, u"Release Time"},
    {73, u"Attack Time"},
    {74, u"Brightness"},
    {80, u"Gen Purp 5"},
    {81, u"Gen Purp 6"},
    {82, u"Gen Purp 7"},
    {83, u"Gen Purp 8"},
    {84, u"Porta Ctrl"},
    {91, u"ExtEff 1 Depth"},
    {92, u"ExtEff 2 Depth"},
    {93, u"ExtEff 3 Depth"},
    {94, u"ExtEff 4 Depth"},
    {95, u"ExtEff 5 Depth"},
    {96, u"Data Incr"},
    {97, u"Data Decr"},
    {98, u"NRPN LSB"},
    {99, u"NRPN MSB"},
    {100, u"RPN LSB"},
    {101, u"RPN MSB"},
    {120, u"AllSndOff"},
    {121, u"Reset Ctrl"},
    {122, u"Local Ctrl"},
    {123, u"AllNoteOff"},
    {124, u"Omni Mode Off"},
    {125, u"Omni Mode On"},
    {126, u"Mono Mode On"},
    {127, u"Poly Mode On"},
};

// Indexed by the program number counted from 0, eight to a row, so Violin, the first of the sixth
// row, is program 40.
const char16* const kGmPrograms[128] = {
    u"GrandPno", u"BritePno", u"El.Grand", u"HnkyTonk", u"ElPiano1", u"ElPiano2", u"Harpsich", u"Clavi.",
    u"Celesta",  u"Glocken",  u"MusicBox", u"Vibes",    u"Marimba",  u"Xylophon", u"TubulBel", u"Dulcimer",
    u"DrawOrgn", u"PercOrgn", u"RockOrgn", u"ChrcOrgn", u"ReedOrgn", u"Acordion", u"Harmnica", u"TangoAcd",
    u"NylonGtr", u"SteelGtr", u"JazzGtr",  u"CleanGtr", u"MuteGtr",  u"Ovrdrive", u"Distortd", u"Harmnics",
    u"WoodBass", u"FngrBass", u"PickBass", u"Fretless", u"SlapBas1", u"SlapBas2", u"SynBass1", u"SynBass2",
    u"Violin",   u"Viola",    u"Cello",    u"Contra",   u"TremStrg", u"Pizzicto", u"Harp",     u"Timpani",
    u"Ensmble1", u"Ensmble2", u"SynStrg1", u"SynStrg2", u"AahChoir", u"OohChoir", u"SynChoir", u"OrchHit",
    u"Trumpet",  u"Trombone", u"Tuba",     u"MuteTrum", u"FrenchHr", u"BrasSect", u"SynBras1", u"SynBras2",
    u"SprnoSax", u"AltoSax",  u"TenorSax", u"BariSax",  u"Oboe",     u"EnglHorn", u"Bassoon",  u"Clarinet",
    u"Piccolo",  u"Flute",    u"Recorder", u"PanFlute", u"Bottle",   u"Shakhchi", u"Whistle",  u"Ocarina",
    u"SquareLd", u"SawLd",    u"CaliopLd", u"ChiffLd",  u"CharanLd", u"VoiceLd",  u"FifthLd",  u"Bass&Ld",
    u"NewAgePd", u"WarmPd",   u"PolySyPd", u"ChoirPd",  u"BowedPd",  u"MetalPd",  u"HaloPd",   u"SweepPd",
    u"Rain",     u"SoundTrk", u"Crystal",  u"Atmosphr", u"Bright",   u"Goblin",   u"Echoes",   u"SciFi",
    u"Sitar",    u"Banjo",    u"Shamisen", u"Koto",     u"Kalimba",  u"Bagpipe",  u"Fiddle",   u"Shanai",
    u"TnklBell", u"Agogo",    u"StlDrum",  u"WoodBlok", u"TaikoDrm", u"MelodTom", u"SynthTom", u"RevCymbl",
    u"FretNoiz", u"BrthNoiz", u"Seashore", u"Tweet",    u"Telphone", u"Helicptr", u"Applause", u"Gunshot",
};

struct MidiNamesLength
{
    int32 ticks;
    const char16* name;
};

// Ticks at 480 to the quarter note. T marks a triplet value, two thirds of the plain one (320 for
// a quarter), and a dot one and a half times it (720).
const MidiNamesLength kLengths[] = {
    {40, u"32T"}, {60, u"32th"}, {90, u"32."},  {80, u"16T"},  {120, u"16th"}, {180, u"16."},
    {160, u"8T"}, {240, u"8th"}, {360, u"8."},  {320, u"4T"},  {480, u"4th"},  {720, u"4."},
    {640, u"2T"}, {960, u"2th"}, {1440, u"2."}, {1280, u"1T"}, {1920, u"4/4"},
};

// The lengths of kLengths in the same order, plus 2880, the dotted whole note. That one has no
// entry there, so noteLengthName() returns null for it.
const int32 kLengthSteps[MidiNames::kNoteLengthStepCount] = {40,  60,  90,  80,  120, 180,  160,  240,  360,
                                                             320, 480, 720, 640, 960, 1440, 1280, 1920, 2880};

const UTranslatedString gMidiNamesControlFormat(u"Control %d");
const UTranslatedString gMidiNamesUndefined(u"Undefined");
const UTranslatedString gMidiNamesSource(u"Source");

// Picks the first index into kNoteNames. Styles other than solfege and German share the English
// set, so an unknown style still gives a valid index.
int32 tableSetOf(int16 style)
{
    return style == MidiNames::kStyleSolfege ? 1 : (style == MidiNames::kStyleGerman ? 2 : 0);
}

// The position in this list is the style number the preference passes on, so the order has to
// match the style constants.
const char16* const kStyleTexts[MidiNames::kStyleCount] = {u"MIDI", u"MIDI and Value", u"DoR\u00e9Mi",
                                                           u"Classic", u"Classic (German)"};

// Reading copies the global style into the preference's value; writing
// takes the value as the global style.
void noteNameStyleCallback(UValue* value, int32 direction)
{
    if (!value) return;
    if (direction == GPreferenceValue::kWriteState)
        MidiNames::setNoteNameStyle(static_cast<int16>(value->getValue()));
    else
        value->setValue(MidiNames::getNoteNameStyle());
}

// The result is dropped: without a preference manager the style simply has no preference and keeps
// its current value.
void addNoteNamePreferenceAtStartUp()
{
    MidiNames::addNoteNamePreference();
}

FInitializer gNoteNamePreference(&addNoteNamePreferenceAtStartUp, "MidiNames");

} // namespace

namespace MidiNames
{

int16 getNoteNameStyle()
{
    // Relaxed order is enough, because the style is a single number and no other data is published
    // along with it.
    return gNoteNameStyle.load(std::memory_order_relaxed);
}

void setNoteNameStyle(int16 style)
{
    // A number out of range leaves the old style in place, so readers get a valid style without
    // checking it themselves.
    if (style < 0 || style >= kStyleCount) return;
    gNoteNameStyle.store(style, std::memory_order_relaxed);
}

const char16* pitchName(int32 pitchClass, int16 style, bool flat)
{
    // An empty string, not null, answers a bad pitch class, so the result can go straight into a
    // std::u16string as formatNoteName() does.
    if (pitchClass < 0 || pitchClass > 11) return u"";
    return kNoteNames[tableSetOf(style)][flat ? 1 : 0][pitchClass];
}

std::u16string controllerName(int32 number)
{
    // Numbers outside the MIDI range give an empty string, while valid ones missing from the
    // table, such as 3, get the generic "Control %d" text.
    if (number < 0 || number > 127) return {};
    for (const MidiNamesController& entry : kControllers)
        if (entry.number == number) return UTranslator::global()->translate(entry.name);
    return MidiValueText::withNumber(gMidiNamesControlFormat.getText(), number);
}

int32 countNamedControllers()
{
    // Taken from the table itself, so an added entry is counted without further changes.
    return static_cast<int32>(sizeof kControllers / sizeof kControllers[0]);
}

int32 namedControllerAt(int32 index)
{
    // The index is a position in the table, not a controller number: index 1 gives controller 32.
    // Past either end the answer is -1, which is no controller.
    return index >= 0 && index < countNamedControllers() ? kControllers[index].number : -1;
}

const char16* gmProgramName(int32 program)
{
    // Table names are returned untranslated; only the text for a number out of range is
    // translated.
    return program >= 0 && program < 128 ? kGmPrograms[program] : gMidiNamesUndefined.getText();
}

const char16* noteLengthName(int32 ticks)
{
    // Zero ticks stands for the source's own length. Other lengths must match exactly: 480 gives
    // "4th", while 481 gives null, which callers have to expect.
    if (ticks == 0) return gMidiNamesSource.getText();
    for (const MidiNamesLength& entry : kLengths)
        if (entry.ticks == ticks) return entry.name;
    return nullptr;
}

int32 noteLengthStep(int32 index)
{
    // Zero marks a bad index, as no step in the table is 0.
    return index >= 0 && index < kNoteLengthStepCount ? kLengthSteps[index] : 0;
}

bool addNoteNamePreference()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Checked before anything is allocated, so nothing has to be released on this way out.
    if (!manager) return false;
    auto* styles = new UStringListValue;
    for (const char16* text : kStyleTexts)
        styles->appendString(UTranslator::global()->translate(text));
    auto* preference = new GPreferenceValue(GPreferenceValue::kChoice, u"Note Name Style",
                                            &noteNameStyleCallback, 0, styles);
    // The current style is written as the default when the key is absent.
    preference->setDefaultsLocation("MIDI", "Note Values");
    // Needs the location set just before, since that says where the stored style is read from.
    preference->load();
    // The null entry ends the path, as no length is passed with it.
    const char16* path[] = {u"Event Display", u"MIDI", nullptr};
    return manager->addPreference(preference, path);
}

} // namespace MidiNames

void formatNoteName(int32 note, int16 style, bool useFlats, Veltraxon::String& text)
{
    // A note out of range leaves the caller's text as it was, not emptied.
    if (note < 0 || note > 127) return;
    if (style < 0 || style >= MidiNames::kStyleCount) style = MidiNames::getNoteNameStyle();
    // Rows are octaves counted from note 0. Middle C, note 60, is in row 5 and reads "C3" in the
    // numbered styles and "c'" in the classic ones.
    const int32 row = note / 12;
    const std::u16string name = MidiNames::pitchName(note % 12, style, useFlats);
    std::u16string out;
    if (style == MidiNames::kStyleClassic || style == MidiNames::kStyleGerman)
    {
        out = name;
        // Rows from 4 up are lower case with a stroke for each row above 4; lower rows keep the
        // capital and get a comma for each row below 3. Note 48 is "c", 36 is "C" and 24 is "C,".
        if (row >= 4)
        {
            // Only the first letter is lowered, so the rest of the name stays as it is: "Db"
            // becomes "db" and "Cis" becomes "cis".
            if (!out.empty() && out[0] >= u'A' && out[0] <= u'Z')
                out[0] = static_cast<char16>(out[0] - u'A' + u'a');
            out.append(static_cast<size_t>(row - 4), u'\'');
        }
        else
            out.append(static_cast<size_t>(3 - row), u',');
    }
    else
    {
        // The digits and the minus sign are plain ASCII, so they can be widened one by one. Rows 0
        // and 1 give negative octaves: note 0 is "C-2".
        const std::string octave = std::to_string(row - 2);
        out = name;
        out.append(octave.begin(), octave.end());
        if (style == MidiNames::kStyleMidiAndValue)
        {
            // Adds the raw note number, so note 60 reads "C3/60".
            const std::string number = "/" + std::to_string(note);
            out.append(number.begin(), number.end());
        }
    }
    text.assign(out.c_str());
}
