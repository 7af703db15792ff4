/*
 * Adds audio file types to a caller's list through AudioFile.
 */
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"

void PAudioClip::addAudioFileTypes(CmContainer& list)
{
    AudioFile::addFileTypes(list, 0, 0);
}
