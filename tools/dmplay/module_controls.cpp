#include "module_controls.h"

#include <cstring>

#include "printable_text.h"

namespace dmplay {

namespace {

constexpr std::uint32_t kFullVolume = 0xFFFF;

}  // namespace

ModuleControls::ModuleControls(player::TVxPlayer& player) : player_(player), handle_(player.ModuleHandle()) {
    // The library is loaded already: this only counts one more reference.
    if (!library_.Load(player.PathToDLL()) || player::BindModuleEntryPoints(library_, exports_) != nullptr) {
        throw player::TVxaException(errModuleLoad);
    }
}

bool ModuleControls::Refused() {
    // Playback may end between the mode check and the call; the module then
    // records a wrong-mode error that would read as a failed playback.
    const std::int32_t code = player_.ReadModuleLastError();
    if (code > 0 && code != errWrongMode) heldError_ = code;
    return false;
}

bool ModuleControls::Pause() { return exports_.DmPause(handle_) != 0 || Refused(); }
bool ModuleControls::Resume() { return exports_.DmResume(handle_) != 0 || Refused(); }
bool ModuleControls::SetPosition(std::int32_t ms) { return exports_.DmSetPos(handle_, ms) != 0 || Refused(); }
bool ModuleControls::CanSetPosition() { return exports_.DmCanSetPos(handle_) != 0 || Refused(); }

std::optional<int> ModuleControls::VolumePercent() {
    DmBool leftRight = 0;
    if (exports_.DmCanSetVolume(handle_, &leftRight) == 0) return std::nullopt;
    std::uint32_t volume = 0;
    if (exports_.DmGetVolume(handle_, &volume) == 0) return std::nullopt;
    return static_cast<int>(((volume & kFullVolume) * 100 + kFullVolume / 2) / kFullVolume);
}

bool ModuleControls::SetVolumePercent(int percent) {
    const std::uint32_t level = (static_cast<std::uint32_t>(percent) * kFullVolume + 50) / 100;
    return exports_.DmSetVolume(handle_, level | (level << 16)) != 0;
}

std::optional<StreamFormat> ModuleControls::Format() {
    // The module says how large its record is: 12 or 16 bytes.
    std::uint32_t size = 0;
    exports_.DmGetInfo1(handle_, nullptr, &size);
    StreamFormat format;
    if (size == sizeof(DmFormatInfo16)) {
        DmFormatInfo16 record{};
        if (exports_.DmGetInfo1(handle_, &record, &size) == 0) return std::nullopt;
        format = {record.Channels, record.SampleRate, record.BitsPerSample, record.BitRate};
    } else if (size == sizeof(DmFormatInfo12)) {
        DmFormatInfo12 record{};
        if (exports_.DmGetInfo1(handle_, &record, &size) == 0) return std::nullopt;
        format = {record.Channels, record.SampleRate, record.BitsPerSample, 0};
    } else {
        return std::nullopt;
    }
    return format;
}

std::vector<Tag> ModuleControls::Tags() {
    void* block = nullptr;
    if (exports_.DmGetInfo2(handle_, &block) == 0 || block == nullptr) return {};
    const auto& info = *static_cast<const DmTextInfo*>(block);
    const std::pair<const char*, const char (*)[DM_TEXT_FIELD_SIZE]> fields[] = {
        {"Title", &info.Title},       {"Author", &info.Author}, {"Album", &info.Album},
        {"Year", &info.Year},         {"Genre", &info.Genre},   {"Copyright", &info.Copyright},
        {"Comment", &info.Description},
    };
    std::vector<Tag> tags;
    for (const auto& [label, field] : fields) {
        // A field the module left without its terminator ends at its size.
        const std::string text(*field, ::strnlen(*field, DM_TEXT_FIELD_SIZE));
        if (!text.empty()) tags.emplace_back(label, PrintableText(text));
    }
    return tags;
}

}  // namespace dmplay
