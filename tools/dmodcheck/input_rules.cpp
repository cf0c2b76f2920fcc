// Callback input: the module opens the caller's stream through the input
// callbacks, hands back the caller's context and StreamData on every call,
// and plays what a file input of the same bytes plays.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "input_feed.h"
#include "session.h"

namespace dmodcheck {

namespace {

std::string SampleBytes(Session& s) {
    std::ifstream in(s.options.samplePath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One stream played through the callbacks; the reference is the sample
// played from its file; remark gets what is worth telling. Returns false when the module refused the stream
// with errInput at DmOpen or DmInitStream (what a module may do with a
// stream it cannot read without seeking).
bool PlayThroughCallbacks(Session& s, const std::string& bytes, bool seekable, OutputCapture& reference,
                          std::string& remark) {
    const std::string kind = seekable ? "a stream that can seek" : "a stream that cannot seek";
    InputFeed feed(bytes, seekable);
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.NewInstance();
    s.RequireCall(s.dm.DmSetInCB(h, &InputFeed::Open, &InputFeed::Close, &InputFeed::GetSize, &InputFeed::Seek,
                                 &InputFeed::Read, &feed) &&
                      s.dm.DmSetInputMode(h, imCallback) && s.dm.DmSetOutputMode(h, omCallback) &&
                      s.dm.DmSetOutCB(h, &OutputCapture::Data, &OutputCapture::Action, &out),
                  h, "setting up callback input and output");
    const bool opened = s.dm.DmOpen(h);
    const std::int32_t openCode = s.TakeError(h);
    s.Expect(feed.Opens() == 1, "DmOpen of " + kind + " called the open callback " + std::to_string(feed.Opens()) +
                                    " times: it must open the caller's stream through it once");
    const bool ready = opened && s.dm.DmInitStream(h);
    const std::int32_t code = opened ? s.TakeError(h) : openCode;
    const std::string misuse = feed.Misuse();
    s.Require(misuse.empty(), "with " + kind + ", " + misuse);
    if (!ready && !seekable && code == errInput) {
        s.dm.DmDeInitModule(h);
        return false;
    }
    if (!ready) {
        s.Fail(std::string(opened ? "DmInitStream" : "DmOpen") + " of " + kind + " failed with error " +
               std::to_string(code) + ": a module with callback input must open the caller's stream" +
               (seekable ? "" : " or refuse it with errInput"));
    }
    s.Play(h);
    s.WaitForEnd(h);
    const bool same = out.Bytes() == reference.Bytes() && out.Hash() == reference.Hash();
    const std::string played = "from " + kind + " the module played " + std::to_string(out.Bytes()) +
                               " bytes, from the file " + std::to_string(reference.Bytes()) +
                               (out.Bytes() == reference.Bytes() ? " (other data)" : "");
    if (seekable) {
        s.Expect(same, played + ": the stream must play as the file does");
    } else {
        // Read front to back a decoder may not find what it trims at the
        // ends (an encoder's delay and padding): within one block.
        const auto slack = static_cast<std::int64_t>(std::max(out.LargestBlock(), reference.LargestBlock()));
        s.Expect(out.Bytes() > 0 && std::llabs(static_cast<std::int64_t>(out.Bytes()) -
                                               static_cast<std::int64_t>(reference.Bytes())) <= slack,
                 played + ": the stream must play as the file does, within one block");
        if (!same) remark = played;
    }
    s.Expect(s.dm.DmClose(h), "DmClose answered false");
    s.Expect(feed.Closes() == 1, "DmClose of " + kind + " called the close callback " +
                                     std::to_string(feed.Closes()) + " times (expected once)");
    const std::string late = feed.Misuse();
    s.Require(late.empty(), "with " + kind + ", " + late);
    s.dm.DmDeInitModule(h);
    return true;
}

void CheckCallbackInput(Session& s) {
    {
        DmHandle h = s.NewInstance();
        const bool accepted = s.dm.DmSetInputMode(h, imCallback);
        const std::int32_t code = s.TakeError(h);
        s.dm.DmDeInitModule(h);
        if (!accepted && code == errNotImplemented) {
            s.Remark("the module has no callback input (DmSetInputMode(imCallback): errNotImplemented)");
            return;
        }
        s.Require(accepted, "DmSetInputMode(imCallback) failed with error " + std::to_string(code) +
                                " (a module without callback input says errNotImplemented)");
    }
    OutputCapture reference(s.options.PlayLimit());
    s.PlaySample(reference);
    const std::string bytes = SampleBytes(s);
    std::string remark;
    PlayThroughCallbacks(s, bytes, true, reference, remark);
    if (!PlayThroughCallbacks(s, bytes, false, reference, remark)) remark = "a stream that cannot seek is refused (errInput)";
    s.Remark(remark);
}

}  // namespace

std::vector<Rule> InputRules() {
    return {
        {"callback-input",
         "callback input (a stream that can seek and one that cannot): opened through the caller's callbacks, "
         "its StreamData handed back, the file's PCM",
         true, CheckCallbackInput},
    };
}

}  // namespace dmodcheck
