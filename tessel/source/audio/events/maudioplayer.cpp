#include "audio/events/maudioplayer.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudiosegment.h"

MAudioPlayer::MAudioPlayer() = default;
MAudioPlayer::MAudioPlayer(const MAudioPlayer& other) : MPlayer(other), PFlatTransformer::EventSource() {}
MAudioPlayer::~MAudioPlayer() = default;
bool MAudioPlayer::acceptsTrack(MEvent*) { return false; }
PEvent* MAudioPlayer::createItem(MPlayContext&, MEvent*) { return nullptr; }
void MAudioPlayer::addItem(MPlayRange&, MPlayContext&, PEvent*) {}
bool MAudioPlayer::acceptsContainer(MEvent*) { return false; }
PAudioSegment* MAudioPlayer::createSegment(MPlayContext&, MAudioEvent&) { return nullptr; }
void MAudioPlayer::queueSegment(MPlayContext&, MAudioEvent&, PAudioSegment*) {}
PAudioSegment* MAudioPlayer::takeFirst() { return nullptr; }
PEvent* MAudioPlayer::nextSourceEvent() { return takeFirst(); }
bool MAudioPlayer::isEventPlayable(MAudioEvent&) { return false; }
AudioStream* MAudioPlayer::getEventStream(MAudioEvent&, MContext&) { return nullptr; }
double MAudioPlayer::sampleRateOf(MContext&) { return 44100.0; }
int64 MAudioPlayer::toFrames(double) const { return 0; }
double MAudioPlayer::toSeconds(int64) const { return 0.0; }
void MAudioPlayer::computeFrames(MContext&, MAudioEvent&, AudioEventFrames&) {}
bool MAudioPlayer::crossfadeRegion(AudioEventFrames&, AudioEventFrames&, int64&, int64&) { return false; }
void MAudioPlayer::collectTree(MPlayContext&, MEvent*, double, double) {}
MPlayContext* MAudioPlayer::findTrackContext(MEvent*) { return nullptr; }
void MAudioPlayer::setFlatReaderMaker(FlatReaderMaker) {}
IAudioFlatReader* MAudioPlayer::createFlatReader() { return nullptr; }
int64 audioSegmentPrecedence(MContext&, MEvent*) { return 0; }

MAudioCollector::MAudioCollector() = default;
MAudioCollector::MAudioCollector(const MAudioCollector& other) : MAudioPlayer(other) {}
MAudioCollector::~MAudioCollector() = default;
bool MAudioCollector::collectRange(MPlayContext&, MEvent*, double, double) { return false; }
bool MAudioTrackCollector::collectTrack(MEvent*, IAudioSegmentReceiver&) { return false; }
bool MAudioTrackFlattener::playEvent(MEvent*, MPlayContext&, MPlayRange&) { return false; }
bool MAudioTrackFlattener::flattenTrack(MEvent*, PEventQueue&) { return false; }
