// Ogg Vorbis fixtures for the module's tests: tones encoded by the reference
// encoder (oggenc), the reference decoder's output for a file (oggdec), and
// damaged or foreign streams.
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

// A WAV file of frames frames of a tone, a different pitch on each channel.
Bytes ToneWav(std::uint16_t channels, std::uint32_t rate, std::uint32_t frames);

// Encodes the WAV bytes with oggenc (extra options appended) into dir/name.
// Fails the current test when the encoder fails.
std::string EncodeOgg(const testing_support::TempDir& dir, const std::string& name, const Bytes& wav,
                      const std::vector<std::string>& options = {});

// The PCM bytes oggdec writes for the file (the WAV's data chunk).
Bytes OggdecPcm(const std::string& oggPath);

// The contents of the first "data" chunk of a WAV file; empty when none.
Bytes WavData(const Bytes& wav);

// Byte offsets of the Ogg pages ("OggS" capture patterns) in a file.
std::vector<std::size_t> PageOffsets(const Bytes& ogg);

// A valid Ogg stream whose one packet is not a Vorbis header.
Bytes ForeignOggStream();

}  // namespace vorbis_testing
