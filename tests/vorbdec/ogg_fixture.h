// Ogg Vorbis fixtures for the module's tests: tones encoded by the reference
// encoder (oggenc), what the peer decoders (oggdec, libvorbisfile, ffmpeg)
// make of a file, and damaged or foreign streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "wav_file.h"

namespace vorbis_testing {

using testing_support::Bytes;

// Runs a program with its arguments, output discarded; its exit status.
int RunTool(const std::vector<std::string>& argv);

// A WAV file of frames frames of a tone, a different pitch on each channel
// (ToneHz(channel)).
Bytes ToneWav(std::uint16_t channels, std::uint32_t rate, std::uint32_t frames);
double ToneHz(unsigned channel);

// Encodes the WAV bytes with oggenc (extra options appended) into dir/name.
// Fails the current test when the encoder fails.
std::string EncodeOgg(const testing_support::TempDir& dir, const std::string& name, const Bytes& wav,
                      const std::vector<std::string>& options = {});

// The PCM bytes oggdec writes for the file (the WAV's data chunk).
Bytes OggdecPcm(const std::string& oggPath);

// libvorbisfile's own 16-bit little-endian decode of the file, read from its
// start with ov_read (in the stream's channel order).
Bytes VorbisfilePcm(const std::string& oggPath);

// ffmpeg's 16-bit little-endian decode of the file (its own Vorbis decoder,
// channels in WAV order).
Bytes FfmpegPcm(const std::string& oggPath);

// A file of tests/data.
std::string DataFile(const std::string& name);

// The contents of the first "data" chunk of a WAV file; empty when none.
Bytes WavData(const Bytes& wav);

// Byte offsets of the Ogg pages ("OggS" capture patterns) in a file.
std::vector<std::size_t> PageOffsets(const Bytes& ogg);

// A valid Ogg stream whose one packet is not a Vorbis header.
Bytes ForeignOggStream();

}  // namespace vorbis_testing
