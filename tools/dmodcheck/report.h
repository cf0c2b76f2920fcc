// What dmodcheck prints: one line per rule ("ok", "FAIL", "skip") and a
// count at the end, or with --json an array of one object per rule.
#pragma once

#include <string>

#include "call_watch.h"

namespace dmodcheck {

class Report {
public:
    explicit Report(bool json) : json_(json) {}
    void Rule(const std::string& id, const std::string& title, const RuleOutcome& outcome);
    // Closes the array (--json) or prints the count line.
    void Finish();
    bool AnyFailed() const { return failed_ > 0; }

private:
    bool json_;
    int ok_ = 0, failed_ = 0, skipped_ = 0;
};

}  // namespace dmodcheck
