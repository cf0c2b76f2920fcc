// The ALSA library, loaded on first use: a module that only converts to a
// file or to the caller's callbacks never maps it, and a machine without it
// still loads every module (the sound devices are then the only loss).
//
// Threads: Alsa() may be called from any thread; the library is loaded once
// and stays loaded for the life of the process.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

namespace platform {

inline constexpr const char* kAlsaLibraryFile = "libasound.so.2";

// Every ALSA function the wave-out backend calls.
#define DMOD_ALSA_FUNCTIONS(X)                                                                                   \
    X(snd_lib_error_set_handler)                                                                                 \
    X(snd_card_next)                                                                                             \
    X(snd_ctl_open) X(snd_ctl_close) X(snd_ctl_card_info) X(snd_ctl_card_info_malloc) X(snd_ctl_card_info_free)   \
    X(snd_ctl_card_info_get_id) X(snd_ctl_card_info_get_name) X(snd_ctl_pcm_next_device) X(snd_ctl_pcm_info)      \
    X(snd_pcm_info_malloc) X(snd_pcm_info_free) X(snd_pcm_info_set_device) X(snd_pcm_info_set_subdevice)          \
    X(snd_pcm_info_set_stream) X(snd_pcm_info_get_name)                                                          \
    X(snd_pcm_open) X(snd_pcm_close) X(snd_pcm_prepare) X(snd_pcm_writei) X(snd_pcm_wait) X(snd_pcm_recover)      \
    X(snd_pcm_drop) X(snd_pcm_state) X(snd_pcm_delay)                                                            \
    X(snd_pcm_hw_params_malloc) X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_any) X(snd_pcm_hw_params)           \
    X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_format) X(snd_pcm_hw_params_set_channels)            \
    X(snd_pcm_hw_params_set_rate) X(snd_pcm_hw_params_set_buffer_time_near)                                      \
    X(snd_pcm_hw_params_set_period_time_near)

struct AlsaApi {
#define DMOD_ALSA_POINTER(name) decltype(&::name) name = nullptr;
    DMOD_ALSA_FUNCTIONS(DMOD_ALSA_POINTER)
#undef DMOD_ALSA_POINTER
};

// Loads file and looks up every function of AlsaApi. False, with a sentence
// naming the file or the missing function in error, when it cannot; the
// library is then released again.
bool LoadAlsaApi(const char* file, AlsaApi& api, std::string& error);

// The process's ALSA library (kAlsaLibraryFile), loaded by the first call.
// Null when it cannot be loaded: the first such call says why on stderr.
const AlsaApi* Alsa();
// That sentence; empty when the library is loaded. Tries the load first.
std::string AlsaLibraryError();

}  // namespace platform
