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
