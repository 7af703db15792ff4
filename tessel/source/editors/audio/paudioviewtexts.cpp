/*
 * Defines the translatable texts of the audio editors as constant records and sorts them into one
 * pointer table per source. Records that other code names directly stand first; the rest sit in an
 * unnamed namespace and can be reached only through a table. textsOf picks the table for a source
 * and hands it out as a span, so a caller walks pointers to the same records that the views use by
 * name. A record has to be entered in a table as well as defined, or no caller of textsOf meets
 * it.
 */
#include "editors/audio/paudioviewtexts.h"

namespace AudioViewTexts
{

// A const object at namespace scope has internal linkage unless it was declared extern before. The
// extern lines in the included header are what let other sources link to these records, so a
// record moved up from the unnamed namespace needs such a line too.
const UTranslatedString audioQuantize(u"Audio Quantize");
const UTranslatedString removeAudioQuantize(u"Remove Audio Quantize");
const UTranslatedString zeroAxis(u"Zero Axis");
const UTranslatedString halfLevelAxis(u"Half Level Axis");
const UTranslatedString setAudioLoopBars(u"Set Audio Loop Bars");
const UTranslatedString setStretchPreset(u"Set Stretch-Preset");
const UTranslatedString toggleSyncTempoMode(u"Toggle sync tempo mode");
const UTranslatedString reverseAudio(u"Reverse Audio");
const UTranslatedString elements(u"Elements");
const UTranslatedString setTransposeLock(u"Set Transpose Lock");

const UTranslatedString eventDisplay(u"Event Display");
const UTranslatedString waveImageStyle(u"Wave Image Style");
const UTranslatedString solid(u"Solid");
const UTranslatedString framed(u"Framed");
const UTranslatedString solidAndFramed(u"Solid and Framed");
const UTranslatedString showVolumeCurvesAlways(u"Show Event Volume Curves Always");
const UTranslatedString showWaveforms(u"Show Waveforms");
const UTranslatedString backgroundColorModulation(u"Background Color Modulation");
const UTranslatedString snapPoint(u"Snap Point");
const UTranslatedString volume(u"Volume");
const UTranslatedString modifyFadeIn(u"Modify Fade In");
const UTranslatedString modifyFadeOut(u"Modify Fade Out");
const UTranslatedString removeCrossfade(u"Remove Crossfade");
const UTranslatedString moveCrossfade(u"Move Crossfade");
const UTranslatedString diff(u"Diff.");
const UTranslatedString fadeHandlesOnTop(u"Fade Handles always on Top");
const UTranslatedString thickFadeLines(u"Thick Fade Lines");
const UTranslatedString mouseWheelForVolumeAndFades(u"Use Mouse Wheel for Event Volume and Fades");

const UTranslatedString setTrackName(u"Set Track Name");
const UTranslatedString lanesOff(u"Lanes Off");
const UTranslatedString lanesFixed(u"Lanes Fixed");

const UTranslatedString autoFadesSettings(u"Auto Fades Settings...");
const UTranslatedString disableTrack(u"Disable Track");
const UTranslatedString enableTrack(u"Enable Track");

// The blank after the colon belongs to the text, as in the two fade titles below. Without it,
// anything appended to the title would run into the colon.
const UTranslatedString crossfadeTitle(u"Crossfade: ");
const UTranslatedString applyCrossfadePreset(u"Apply Crossfade Preset");
const UTranslatedString symmetricCrossfade(u"Symmetric Crossfade");
const UTranslatedString unsymmetricCrossfade(u"Unsymmetric Crossfade");
const UTranslatedString manipulateCrossfade(u"Manipulate Crossfade");
const UTranslatedString moveFade(u"Move Fade");
const UTranslatedString setVolume(u"Set Volume");
const UTranslatedString setOverlap(u"Set Overlap");
const UTranslatedString setOffset(u"Set Offset");
const UTranslatedString setFadeLength(u"Set Fade Length");
const UTranslatedString setFadeCurve(u"Set Fade Curve");

const UTranslatedString fadeInTitle(u"Fade In: ");
const UTranslatedString fadeOutTitle(u"Fade Out: ");
// Same words as setFadeCurve, but a record of its own: setFadeCurve stands in the crossfade
// editor's table and this one in that of the fade editors. The prefix keeps the two names apart
// inside one namespace, and changing one text leaves the other as it is.
const UTranslatedString fadeSetFadeCurve(u"Set Fade Curve");
const UTranslatedString fadeSpline(u"Spline Interpolation");
const UTranslatedString fadeDampedSpline(u"Damped Spline Interpolation");
const UTranslatedString fadeLinear(u"Linear Interpolation");
const UTranslatedString equalGain(u"Equal Gain");
const UTranslatedString equalPower(u"Equal Power");
const UTranslatedString fadeAsDefault(u"As Default");
const UTranslatedString autoFadeIn(u"Auto Fade In");
const UTranslatedString autoFadeOut(u"Auto Fade Out");
const UTranslatedString autoCrossfades(u"Auto Crossfades");
const UTranslatedString useProjectSettings(u"Use Project Settings");
// %s marks where the track name goes. The auto fade dialog searches the text for these two
// characters and puts the name in their place, so a changed text has to keep the marker for the
// name to appear.
const UTranslatedString autoFadesTrack(u"Auto Fades - Track: %s");
// The two literals join into one text; the blank at the end of the first keeps "own" and
// "settings" apart. The \n marks split the message into three lines.
const UTranslatedString
    autoFadesWarning(u"This will modify the project settings!\nAll other tracks that have no own "
                     u"settings will be affected as well!\nDo you want to go on?");
const UTranslatedString goOn(u"Go on");
const UTranslatedString crossfades(u"Crossfades");
const UTranslatedString fades(u"Fades");

// The first three repeat the wording of fadeSpline, fadeDampedSpline and fadeLinear, as separate
// records for the curve editor's table. A change of wording meant for both editors has to be made
// in both places.
const UTranslatedString curveSpline(u"Spline Interpolation");
const UTranslatedString curveDampedSpline(u"Damped Spline Interpolation");
const UTranslatedString curveLinear(u"Linear Interpolation");
const UTranslatedString curveKind(u"Curve Kind");
const UTranslatedString curveRestore(u"Restore");
const UTranslatedString curveAsDefault(u"As Default");
const UTranslatedString curveApplyLength(u"Apply Length");

namespace
{

// Texts of the lists that no view of this tree shows yet.
const UTranslatedString wholeNote(u"1/1");
const UTranslatedString halfNote(u"1/2");
const UTranslatedString quarterNote(u"1/4");
const UTranslatedString eighthNote(u"1/8");
const UTranslatedString sixteenthNote(u"1/16");
const UTranslatedString thirtySecondNote(u"1/32");
const UTranslatedString sixtyFourthNote(u"1/64");
const UTranslatedString hundredTwentyEighthNote(u"1/128");
// Follows the eight note values, which run from 1/1 to 1/128 with each half the one before, and is
// the one entry of that group that names no note value.
const UTranslatedString freeGrid(u"Free");
const UTranslatedString autoSnapAudioGrid(u"Auto Snap Audio Grid");
const UTranslatedString resetAudioGrid(u"Reset Audio Grid");
const UTranslatedString setAudioTempo(u"Set Audio Tempo");
const UTranslatedString setAudioSignature(u"Set Audio Signature");

const UTranslatedString invalidEvent(u"Invalid event");
const UTranslatedString invalidFile(u"Invalid file");
const UTranslatedString modifyCrossfadeLeft(u"Modify Crossfade Left");
const UTranslatedString modifyVolumeCurve(u"Modify Volume Curve");
const UTranslatedString setToRegion(u"Set To Region");
// %d stands for a number, so this is a pattern to be filled in before it is shown, not a finished
// label.
const UTranslatedString regionNumber(u"Region %d");

const UTranslatedString createAudioPart(u"Create Audio Part");
const UTranslatedString
    modifyAllQuestion(u"Do you want to modify all events that refer to the same audio material?");
const UTranslatedString onlyThis(u"Only this");
const UTranslatedString setEventDescription(u"Set Event Description");
// The track prefix avoids a clash with setOffset, setVolume, modifyFadeIn and modifyFadeOut. The
// enclosing namespace already has records of those names with the same words, and an unprefixed
// one in here would make the name ambiguous in the tables below.
const UTranslatedString trackSetOffset(u"Set Offset");
const UTranslatedString trackSetVolume(u"Set Volume");
const UTranslatedString trackModifyFadeIn(u"Modify Fade In");
const UTranslatedString trackModifyFadeOut(u"Modify Fade Out");
const UTranslatedString hideAutomation(u"Hide Automation");
const UTranslatedString hideAutomationAll(u"Hide Automation for All Tracks");
const UTranslatedString showAutomation(u"Show Automation");
const UTranslatedString showAutomationAll(u"Show Automation for All Tracks");
const UTranslatedString unlockEvent(u"Unlock Event");
const UTranslatedString lockEvent(u"Lock Event");
// Private, while lanesOff and lanesFixed are declared in the header. The track controller's table
// brings the three together again in the order off, auto, fixed.
const UTranslatedString lanesAuto(u"Lanes Auto");

const UTranslatedString setRecordFolder(u"Set Record Folder");
const UTranslatedString trackName(u"Name");
const UTranslatedString recordEnable(u"Record Enable");
const UTranslatedString monitor(u"Monitor");
const UTranslatedString readWriteEnable(u"Read/Write-Enable");
const UTranslatedString insertsEqsSends(u"Inserts/EQs/Sends");
const UTranslatedString lockTrack(u"Lock");
const UTranslatedString editChannelSettings(u"Edit Channel Settings");
const UTranslatedString laneDisplayType(u"Lane Display Type");
const UTranslatedString toggleTimebase(u"Toggle Timebase between Musical and Linear");
const UTranslatedString freeze(u"Freeze");

const UTranslatedString simpleCrossfadeEditor(u"Simple Crossfade Editor");

const UTranslatedString fadeRestore(u"Restore");
const UTranslatedString playFade(u"Play Fade");
const UTranslatedString playDry(u"Play Dry");
const UTranslatedString spline(u"Spline");
const UTranslatedString linear(u"Linear");
const UTranslatedString fadeCurveKind(u"Curve Kind");
const UTranslatedString centered(u"Centered");
const UTranslatedString leftSide(u"Left Side");
const UTranslatedString rightSide(u"Right Side");
const UTranslatedString recallDefault(u"Recall Default");
const UTranslatedString fadeCrossfadeTitle(u"Crossfade: ");
const UTranslatedString lengthNotZero(u"Length should not be zero!");
const UTranslatedString resize(u"Resize");
const UTranslatedString sizeCrossfadeStart(u"Size Crossfade Start");
const UTranslatedString valueOutOfRange(u"Value out of range");
const UTranslatedString resizeQuestion(u"Do you want to resize the crossfade?");
const UTranslatedString sizeCrossfadeEnd(u"Size Crossfade End");
const UTranslatedString sizeCrossfade(u"Size Crossfade");
const UTranslatedString setCrossfadeCurve(u"Set Crossfade Curve");
const UTranslatedString defaultAutoFades(u"Default Auto Fades");
const UTranslatedString autoFadesProject(u"Auto Fades - Project: %s");
const UTranslatedString followEditorDomain(u"Follow Editor Domain");
const UTranslatedString useOwnDomain(u"Use Own Domain");

// The position in the table, not the place of definition, gives the order a caller sees. Public
// and private records are mixed: audioQuantize is the first record defined above, yet it stands at
// index 9, after the note values and freeGrid.
const UTranslatedString* const sampleEditList[] = {
    &wholeNote,         &halfNote,         &quarterNote,         &eighthNote,
    &sixteenthNote,     &thirtySecondNote, &sixtyFourthNote,     &hundredTwentyEighthNote,
    &freeGrid,          &audioQuantize,    &removeAudioQuantize, &autoSnapAudioGrid,
    &resetAudioGrid,    &zeroAxis,         &halfLevelAxis,       &setAudioTempo,
    &setAudioSignature, &setAudioLoopBars, &setStretchPreset,    &toggleSyncTempoMode,
    &reverseAudio,      &elements,         &setTransposeLock,
};

// The tables hold addresses, not copies, so an entry and the record a view uses by name are one
// object. Both the pointers and the records are const; a table cannot be refilled at run time.
const UTranslatedString* const audioEventImageList[] = {
    &invalidEvent,
    &invalidFile,
    &eventDisplay,
    &waveImageStyle,
    &solid,
    &framed,
    &solidAndFramed,
    &showVolumeCurvesAlways,
    &showWaveforms,
    &backgroundColorModulation,
    &snapPoint,
    &volume,
    &modifyFadeIn,
    &modifyFadeOut,
    &modifyCrossfadeLeft,
    &removeCrossfade,
    &moveCrossfade,
    &diff,
    &modifyVolumeCurve,
    &fadeHandlesOnTop,
    &thickFadeLines,
    &mouseWheelForVolumeAndFades,
    &setToRegion,
    &regionNumber,
};

const UTranslatedString* const audioTrackControllerList[] = {
    &createAudioPart,   &modifyAllQuestion, &onlyThis,           &setEventDescription, &trackSetOffset,
    &trackSetVolume,    &trackModifyFadeIn, &trackModifyFadeOut, &setTrackName,        &hideAutomation,
    &hideAutomationAll, &showAutomation,    &showAutomationAll,  &unlockEvent,         &lockEvent,
    &lanesOff,          &lanesAuto,         &lanesFixed,
};

const UTranslatedString* const audioTrackViewList[] = {
    &autoFadesSettings,   &disableTrack,    &enableTrack,     &setRecordFolder, &trackName,
    &recordEnable,        &monitor,         &readWriteEnable, &insertsEqsSends, &lockTrack,
    &editChannelSettings, &laneDisplayType, &toggleTimebase,  &freeze,
};

const UTranslatedString* const crossfadeEditorList[] = {
    &crossfadeTitle,      &applyCrossfadePreset,
    &symmetricCrossfade,  &unsymmetricCrossfade,
    &manipulateCrossfade, &moveFade,
    &setVolume,           &setOverlap,
    &setOffset,           &setFadeLength,
    &setFadeCurve,        &simpleCrossfadeEditor,
};

// The entries from autoFadeIn to fades serve the auto fade dialog, which binds references to them,
// apart from autoFadesProject. It also takes fadeAsDefault from further up.
const UTranslatedString* const fadeEditorsList[] = {
    &fadeInTitle,
    &fadeOutTitle,
    &fadeRestore,
    &fadeSetFadeCurve,
    &playFade,
    &playDry,
    &spline,
    &linear,
    &fadeCurveKind,
    &fadeSpline,
    &fadeDampedSpline,
    &fadeLinear,
    &equalGain,
    &equalPower,
    &centered,
    &leftSide,
    &rightSide,
    &fadeAsDefault,
    &recallDefault,
    &fadeCrossfadeTitle,
    &lengthNotZero,
    &resize,
    &sizeCrossfadeStart,
    &valueOutOfRange,
    &resizeQuestion,
    &sizeCrossfadeEnd,
    &sizeCrossfade,
    &setCrossfadeCurve,
    &defaultAutoFades,
    &autoFadeIn,
    &autoFadeOut,
    &autoCrossfades,
    &useProjectSettings,
    &autoFadesProject,
    &autoFadesTrack,
    &autoFadesWarning,
    &goOn,
    &crossfades,
    &fades,
    &followEditorDomain,
    &useOwnDomain,
};

const UTranslatedString* const fadeCurveEditorList[] = {
    &curveSpline,  &curveDampedSpline, &curveLinear,      &curveKind,
    &curveRestore, &curveAsDefault,    &curveApplyLength,
};

} // namespace

// Returns a view, not a copy: the tables have static storage, so the span stays valid after the
// call and the caller frees nothing. Its length comes from the array type, so a new entry needs no
// count to be changed. FadeCurveEditor, for example, gives 7 pointers.
std::span<const UTranslatedString* const> textsOf(Source source)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a source that was added to the enum without a table here.
    switch (source)
    {
    case Source::SampleEditController:
        return sampleEditList;
    case Source::AudioEventImage:
        return audioEventImageList;
    case Source::AudioTrackController:
        return audioTrackControllerList;
    case Source::AudioTrackView:
        return audioTrackViewList;
    case Source::CrossfadeEditor:
        return crossfadeEditorList;
    case Source::FadeEditors:
        return fadeEditorsList;
    case Source::FadeCurveEditor:
        return fadeCurveEditorList;
    }
    // Reached when the value matches no case, for example a number cast to Source. A loop over the
    // empty span runs zero times, so callers need no special check.
    return {};
}

} // namespace AudioViewTexts
