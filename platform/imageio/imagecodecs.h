#pragma once
// The codecs behind readImage and writeImage; private to the image I/O layer.
// Readers start at the first byte of the source and leave `image` empty on
// failure.

#include "platform/imageio/imageio.h"

namespace Platform::ImageCodecs
{

bool readPng(ImageByteSource& source, Image& image);
bool writePng(const Image& image, ImageByteSink& sink);
bool readJpeg(ImageByteSource& source, Image& image);
bool writeJpeg(const Image& image, ImageByteSink& sink);

} // namespace Platform::ImageCodecs
