#pragma once
// "Part To Groove": a groove quantize pattern made from the notes of a MIDI
// part, or from the audio events of any other part (each at velocity 128).
// The cycle starts at the bar line of the bar that holds the part's start;
// a part shorter than its bar that starts on the bar line becomes a cycle
// of its own length, other parts span the whole bars up to the bar nearest
// their end.

class MContext;
class MEvent;
class MQuantizePattern;

// Fills a pattern that has its defaults; false without a part or a context.
bool createFromPart(MQuantizePattern& pattern, MContext& context, MEvent* part);
