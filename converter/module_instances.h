// Conversions that run at the same time each use a module instance of their
// own. A module library that cannot give out a second live instance (a
// second DmInitModule while the first instance lives answers the same handle,
// or none) would have two conversions drive one instance at once: the files
// of such a module are converted one at a time.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace converter {

class ModuleInstances {
public:
    // Waits until a conversion may use the module file and answers that turn
    // (an empty lock for a module whose instances are independent). The
    // first call for a module file finds out which kind it is.
    std::unique_lock<std::mutex> Turn(const std::string& module);

private:
    std::mutex lock_;
    // One lock per module file with a single instance; null for the others.
    std::map<std::string, std::unique_ptr<std::mutex>> singleInstance_;
};

// Whether a second DmInitModule of the module file, while a first instance
// lives, fails to give an instance of its own. False when the file does not
// load as a module (its conversion reports that).
bool HasSingleInstance(const std::string& module);

}  // namespace converter
