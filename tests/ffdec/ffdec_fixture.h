// Fixtures for the FFmpeg module's tests: tones encoded by ffmpeg once per
// test program and shared by its tests, with what ffmpeg and ffprobe make of
// each file, and checks of what the module delivers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "media_fixture.h"

namespace ffdec_testing {

using media_testing::Bytes;
using media_testing::Tone;

// Metadata options that put one text in each of the seven text fields.
std::vector<std::string> AllTags();
// The fields those tags fill.
DmTextInfo AllTexts();

// A file encoded by ffmpeg (media_testing::EncodeTone) into a folder that
// lives as long as the test program; made at the first call for each name,
// the same path after.
const std::string& Encoded(const std::string& name, const Tone& tone, const std::vector<std::string>& options);
// A tone encoded by a format's own encoder: tool's arguments with "IN" for a
// WAV file of the tone and "OUT" for the file made ({"opusenc", "--quiet",
// "IN", "OUT"}); made at the first call for each name, the same path after.
const std::string& EncodedBy(const std::string& name, const Tone& tone, const std::vector<std::string>& tool);
// A folder for files the tests make themselves (damaged copies), as long lived.
std::string SharedFile(const std::string& name);

// ffmpeg's PCM of a file ("s16le", "s24le"), decoded once per file and format.
const Bytes& Reference(const std::string& path, const std::string& rawFormat = "s16le");
// ffmpeg's 16-bit PCM of the file's bytes read from a pipe, front to back.
const Bytes& StreamReference(const std::string& path);
// ffprobe's duration of the file in seconds; nothing when it states none.
std::optional<double> ProbedSeconds(const std::string& path);

// The pitch of one channel of interleaved PCM in Hz, from its zero crossings.
double ChannelPitch(const Bytes& pcm, std::uint32_t channels, std::uint32_t bits, std::uint32_t channel,
                    std::uint32_t rate);

// The bytes of whole frames from the frame of startMs up to the frame of
// endMs (to the end when endMs is 0), as the module cuts them.
Bytes Between(const Bytes& pcm, std::uint32_t frameBytes, std::uint32_t rate, std::uint32_t startMs,
              std::uint32_t endMs = 0);

// source converted by sox into the shared folder as name, with sox's output
// options ("-b", "24"); made at the first call for each name.
const std::string& SoxConverted(const std::string& source, const std::string& name,
                                const std::vector<std::string>& options);

}  // namespace ffdec_testing
