// Learning what a module file says about itself (name, version, extensions,
// about text) by loading it in a child process: a module that crashes or
// hangs while loaded or asked fails there, with the reason, and the host
// goes on.
#pragma once

#include <string>

#include "module_registry.h"

namespace player {

// The time a module gets to load and answer, in milliseconds:
// DMOD_LEARN_TIMEOUT_MS when set to a positive number, else 10 s.
int ModuleLearningTimeLimitMs();

// Loads path in a child process and asks it; stamp is kept in the answer.
LearnedModule LearnModule(const std::string& path, const ModuleFileStamp& stamp);

}  // namespace player
