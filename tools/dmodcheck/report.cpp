/*
 * Prints each rule's outcome as it arrives, as a text line or an element of a JSON array, and
 * tallies it by verdict. The tallies also steer the JSON punctuation: the first Rule call opens
 * the array, later ones put a comma before their object, and Finish closes it, so Finish must come
 * after the last Rule.
 */
#include "report.h"

#include <cstdio>

namespace dmodcheck {

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would compare below 0x20 without this
        // cast and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* ResultName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok: return "pass";
        case Verdict::Fail: return "fail";
        case Verdict::Skip: return "skip";
    }
    return "fail";
}

}  // namespace

void Report::Rule(const std::string& id, const std::string& title, const RuleOutcome& outcome) {
    // Must be read before the switch raises a count.
    const bool first = ok_ + failed_ + skipped_ == 0;
    switch (outcome.verdict) {
        case Verdict::Ok: ++ok_; break;
        case Verdict::Fail: ++failed_; break;
        case Verdict::Skip: ++skipped_; break;
    }
    if (json_) {
        std::printf("%s{\"name\": %s, \"title\": %s, \"result\": \"%s\", \"message\": %s}", first ? "[\n" : ",\n",
                    JsonString(id).c_str(), JsonString(title).c_str(), ResultName(outcome.verdict),
                    JsonString(outcome.detail).c_str());
    } else if (outcome.verdict == Verdict::Ok) {
        std::printf("ok    %s%s\n", title.c_str(), outcome.detail.empty() ? "" : (" (" + outcome.detail + ")").c_str());
    } else {
        std::printf("%s  %s: %s\n", outcome.verdict == Verdict::Fail ? "FAIL" : "skip", title.c_str(),
                    outcome.detail.c_str());
    }
    std::fflush(stdout);
}

void Report::Finish() {
    if (json_) {
        // With no rules the opening bracket was never printed, so the empty array is written
        // whole.
        std::printf(ok_ + failed_ + skipped_ == 0 ? "[]\n" : "\n]\n");
    } else {
        std::printf("%d ok, %d failed, %d skipped\n", ok_, failed_, skipped_);
    }
    std::fflush(stdout);
}

}  // namespace dmodcheck
