// The name of the WAV file a conversion writes: the input's name with its
// extension replaced by ".wav", or ".wav" appended when it has none.
#pragma once

#include <string>

namespace converter {

// The extension is the part from the last period, provided no path
// separator follows it (a period in a folder name is not an extension).
// With an outputFolder the WAV goes there under the input's file name.
std::string OutputNameFor(const std::string& inputName, const std::string& outputFolder = {});

}  // namespace converter
