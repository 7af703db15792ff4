#pragma once
// The media browser's defaults for the kinds of content the program brings:
// the two media-type mappers ("Loop" for loops, "SoundsTracks" for presets and
// tracks) and, on the first run, the stored configuration of the main browser
// "Karnbox". The start-up initializer "MediaBrowserConfiguration" runs it; the
// media-specific entries and filter attributes are the media defaults' own
// standard entries.

namespace WzMedia
{

// "Audio", "Midi" and "MidiLoop" (exactly) to "Loop"; null for any other.
const char* mapLoopMediaType(const char* mediaType);
// The preset and track preset types (exactly) to "SoundsTracks"; null for
// any other.
const char* mapSoundsTracksMediaType(const char* mediaType);

// Stores the "Karnbox" configuration when its defaults group holds nothing
// yet; a stored one is left as it is. False without a defaults pool.
bool storeFirstKarnboxConfiguration();

// The initializer's work: the mappers, then the first configuration.
bool setUpMediaBrowserDefaults();

} // namespace WzMedia
