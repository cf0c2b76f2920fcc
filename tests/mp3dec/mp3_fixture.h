// MPEG audio fixtures for the module's tests: tones encoded by ffmpeg (LAME
// for layer III, its own encoder for layer II), what the mpg123 program
// decodes from a file, and ID3 tags written by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ogg_fixture.h"
#include "temp_dir.h"
#include "wav_file.h"

namespace mp3_testing {

using testing_support::Bytes;

// Encodes the WAV bytes with ffmpeg (codec and options given, e.g. {"-c:a",
// "libmp3lame", "-b:a", "64k"}) into dir/name. Fails the current test when
// ffmpeg fails.
std::string EncodeMpeg(const testing_support::TempDir& dir, const std::string& name, const Bytes& wav,
                       const std::vector<std::string>& options);

// What `mpg123 -s` writes for the file: raw 16-bit PCM at the stream's rate and channels.
Bytes Mpg123Pcm(const std::string& path);

// A 128-byte ID3v1.1 tag; the texts are bytes as they stand (Latin-1).
Bytes Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
               const std::string& year, const std::string& comment, std::uint8_t genre);

// Bytes [from, to) of bytes (to clipped to the end).
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to = SIZE_MAX);

}  // namespace mp3_testing
