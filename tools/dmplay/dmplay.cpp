// dmplay FILE...: plays audio files to the sound device (or a WAV file)
// through TVxPlayer, with whichever decoder module claims each file's
// extension. See kUsage for the options and keys.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "display.h"
#include "file_player.h"
#include "module_catalog.h"
#include "options.h"
#include "program_dir.h"
#include "terminal.h"
#include "termination_cleanup.h"
#include "usage_refusal.h"
#include "waveout_listing.h"

#ifndef DMOD_VERSION_TEXT
#define DMOD_VERSION_TEXT "unknown"
#endif

namespace {

using namespace dmplay;

// As dmdevices lists them, with its exit status: 1 when there is no device.
std::string FolderList(const std::vector<std::string>& folders) {
    std::string text;
    for (const auto& folder : folders) text += (text.empty() ? "" : ", ") + folder;
    return text.empty() ? "(none)" : text;
}

int Run(const PlayOptions& options) {
    const bool terminal = OutputIsTerminal();
    Display display(terminal, options.quiet);
    const auto folders = player::ModuleSearchFolders(platform::ProgramDirectory(), options.moduleFolders);
    const auto catalog = player::ModuleCatalog::Scan(folders);
    for (const auto& warning : catalog.Warnings()) display.Error("warning: skipped " + warning);
    if (catalog.Modules().empty()) {
        display.Error("no decoder modules found in " + FolderList(folders));
        for (const auto& reason : catalog.Skipped()) display.Error("skipped " + reason);
        return 1;
    }
    // Keys are read only where a person watches the status line.
    std::unique_ptr<RawKeyboard> keyboard;
    if (terminal && InputIsTerminal() && !options.info) {
        keyboard = std::make_unique<RawKeyboard>();
        if (!keyboard->active()) keyboard.reset();
    }
    if (!options.outputWav.empty() && options.volumePercent) {
        display.Error("-v does not apply to a WAV file: it sets the sound device's volume");
    }
    FilePlayer filePlayer(catalog, folders, options, display, keyboard.get());
    int failures = 0;
    for (const auto& file : options.files) {
        const FileOutcome outcome = options.info ? filePlayer.Info(file) : filePlayer.Play(file);
        if (outcome == FileOutcome::Failed) ++failures;
        if (outcome == FileOutcome::Quit) break;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    PlayOptions options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& error) {
        return converter::RefuseCommandLine(error.what());
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("dmplay %s\n", DMOD_VERSION_TEXT);
        return 0;
    }
    if (options.listDevices) return platform::PrintWaveOutDevices();
    // Before any thread starts: a WAV file being written goes with Ctrl-C.
    if (!options.outputWav.empty()) converter::RemoveTemporaryOutputsOnTermination();
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dmplay: %s\n", error.what());
        return 1;
    }
}
