#pragma once
// The translatable texts of the audio event views and the sample editor: one
// list for each source, in the order the source prepares them. The records a
// view shows are the list's own, so a text is translated once for the run
// wherever it appears first.

#include "base/strings/utranslator.h"

#include <span>

namespace AudioViewTexts
{

enum class Source
{
    SampleEditController,
    AudioEventImage,
    AudioTrackController,
    AudioTrackView,
    CrossfadeEditor,
    FadeEditors,
    FadeCurveEditor,
};

// The source's records in order; empty for a source without texts.
std::span<const UTranslatedString* const> textsOf(Source source);

// Sample editor controller.
extern const UTranslatedString audioQuantize;
extern const UTranslatedString removeAudioQuantize;
extern const UTranslatedString zeroAxis;
extern const UTranslatedString halfLevelAxis;
extern const UTranslatedString setAudioLoopBars;
extern const UTranslatedString setStretchPreset;
extern const UTranslatedString toggleSyncTempoMode;
extern const UTranslatedString reverseAudio;
extern const UTranslatedString elements;
extern const UTranslatedString setTransposeLock;

// Audio event image.
extern const UTranslatedString eventDisplay;
extern const UTranslatedString waveImageStyle;
extern const UTranslatedString solid;
extern const UTranslatedString framed;
extern const UTranslatedString solidAndFramed;
extern const UTranslatedString showVolumeCurvesAlways;
extern const UTranslatedString showWaveforms;
extern const UTranslatedString backgroundColorModulation;
extern const UTranslatedString snapPoint;
extern const UTranslatedString volume;
extern const UTranslatedString modifyFadeIn;
extern const UTranslatedString modifyFadeOut;
extern const UTranslatedString removeCrossfade;
extern const UTranslatedString moveCrossfade;
extern const UTranslatedString diff;
extern const UTranslatedString fadeHandlesOnTop;
extern const UTranslatedString thickFadeLines;
extern const UTranslatedString mouseWheelForVolumeAndFades;

// Audio track controller.
extern const UTranslatedString setTrackName;
extern const UTranslatedString lanesOff;
extern const UTranslatedString lanesFixed;

// Audio track view.
extern const UTranslatedString autoFadesSettings;
extern const UTranslatedString disableTrack;
extern const UTranslatedString enableTrack;

// Crossfade editor.
extern const UTranslatedString crossfadeTitle;
extern const UTranslatedString applyCrossfadePreset;
extern const UTranslatedString symmetricCrossfade;
extern const UTranslatedString unsymmetricCrossfade;
extern const UTranslatedString manipulateCrossfade;
extern const UTranslatedString moveFade;
extern const UTranslatedString setVolume;
extern const UTranslatedString setOverlap;
extern const UTranslatedString setOffset;
extern const UTranslatedString setFadeLength;
extern const UTranslatedString setFadeCurve;

// Fade editors.
extern const UTranslatedString fadeInTitle;
extern const UTranslatedString fadeOutTitle;
extern const UTranslatedString fadeSetFadeCurve;
extern const UTranslatedString fadeSpline;
extern const UTranslatedString fadeDampedSpline;
extern const UTranslatedString fadeLinear;
extern const UTranslatedString equalGain;
extern const UTranslatedString equalPower;
extern const UTranslatedString fadeAsDefault;
extern const UTranslatedString autoFadeIn;
extern const UTranslatedString autoFadeOut;
extern const UTranslatedString autoCrossfades;
extern const UTranslatedString useProjectSettings;
extern const UTranslatedString autoFadesTrack;
extern const UTranslatedString autoFadesWarning;
extern const UTranslatedString goOn;
extern const UTranslatedString crossfades;
extern const UTranslatedString fades;

// Fade curve editor.
extern const UTranslatedString curveSpline;
extern const UTranslatedString curveDampedSpline;
extern const UTranslatedString curveLinear;
extern const UTranslatedString curveKind;
extern const UTranslatedString curveRestore;
extern const UTranslatedString curveAsDefault;
extern const UTranslatedString curveApplyLength;

} // namespace AudioViewTexts
