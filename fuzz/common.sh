# Shared by the fuzz scripts (source it from the repository root).

# fuzz_prepare NAME: out=build/fuzz-NAME and corpus=fuzz/corpus-NAME, both
# made; fails unless clang++ with libFuzzer is there.
fuzz_prepare() {
  out=build/fuzz-$1
  corpus=fuzz/corpus-$1
  mkdir -p "$out" "$corpus"
  command -v clang++ >/dev/null || { echo "needs clang++ and libFuzzer (Debian: clang libclang-rt-14-dev)" >&2; exit 1; }
}

# fuzz_build ARG...: clang++ with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (stopping at the first finding) over the
# arguments: include folders, sources, libraries and -o.
fuzz_build() {
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all "$@"
}

# The FFmpeg decode layer, every piece of it, for the targets built over it.
ffmedia_sources=(ffmedia/*.cpp)

# What a decoder module's input is built on: the byte source, the decoded
# stream and the text fields, with the caller's stream the targets feed.
module_input_sources=(modkit/byte_input.cpp modkit/caller_input.cpp modkit/decoded_stream.cpp
  modkit/text_fields.cpp platform/wide_text.cpp tests/support/memory_stream.cpp)
# And for the modules over Ogg streams with Vorbis comments.
ogg_input_sources=(modkit/ogg_end_check.cpp modkit/ogg_source.cpp modkit/vorbis_channel_order.cpp
  modkit/vorbis_comment_fields.cpp)
