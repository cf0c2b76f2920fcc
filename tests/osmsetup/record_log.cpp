/*
 * Turns the recorder's log into calls: "call" opens a new map, the "key=value" lines after it fill
 * that map, and other lines such as "end" are skipped.
 */
#include "record_log.h"

#include <fstream>

namespace osmsetup_test {

RecordLog ReadRecordLog(const std::string& dir) {
    RecordLog log;
    std::ifstream in(dir + "/UnzDll.log");
    for (std::string line; std::getline(in, line);) {
        if (line == "load") {
            log.loaded = true;
        } else if (line == "call") {
            log.calls.emplace_back();
        } else if (const auto equals = line.find('='); equals != std::string::npos && !log.calls.empty()) {
            log.calls.back()[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return log;
}

}  // namespace osmsetup_test
