// Reading the log of the recording unzip library (recording_unzdll.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace osmsetup_test {

using RecordedCall = std::map<std::string, std::string>;

struct RecordLog {
    bool loaded = false;
    std::vector<RecordedCall> calls;
};

// The log beside the library in dir; empty when the library was never loaded.
RecordLog ReadRecordLog(const std::string& dir);

}  // namespace osmsetup_test
