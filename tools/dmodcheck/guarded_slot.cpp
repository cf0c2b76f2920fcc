/*
 * Maps three pages with only the middle one open, puts a pointer slot at one of its edges, and
 * probes how far memory can be read. The constructor passes the mapping and its message to OnFault
 * through file-wide variables. These hold one mapping at a time, so the handler knows only the
 * slot built last.
 */
#include "guarded_slot.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "call_watch.h"

namespace dmodcheck {

namespace {

std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The guarded mapping and its failure, for the fault handler.
std::atomic<char*> g_mapping{nullptr};
const char* g_overrun = nullptr;

void OnFault(int signal, siginfo_t* info, void*) {
    const char* mapping = g_mapping.load();
    const auto* address = static_cast<const char*>(info->si_addr);
    if (mapping != nullptr && address >= mapping && address < mapping + 3 * PageSize()) {
        CallWatch::FinishRuleFromSignal(g_overrun);
    }
    // Any other fault is the module's crash, reported as such.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

GuardedSlot::GuardedSlot(Place place, const char* overrun) {
    const std::size_t page = PageSize();
    void* memory = ::mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    mapping_ = static_cast<char*>(memory);
    if (::mprotect(mapping_ + page, page, PROT_READ | PROT_WRITE) != 0) return;
    // With 4096-byte pages and 8-byte pointers the slot lies at offset 4096 (PageStart) or 8184
    // (PageEnd), so the byte before or after it is in a closed page.
    slot_ = reinterpret_cast<void**>(place == Place::PageStart ? mapping_ + page
                                                                : mapping_ + 2 * page - sizeof(void*));
    // Set before the mapping is published, because OnFault uses the text as soon as it sees a
    // mapping.
    g_overrun = overrun;
    g_mapping.store(mapping_);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
}

GuardedSlot::~GuardedSlot() {
    // Cleared before the unmapping, so a later fault in a reused address range is not taken for an
    // overrun.
    g_mapping.store(nullptr);
    if (mapping_ != nullptr) ::munmap(mapping_, 3 * PageSize());
}

std::size_t ReadableBytes(const void* address, std::size_t size) {
    // The kernel reads for us: memory that cannot be read is an error, not a fault.
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    const std::size_t page = PageSize();
    std::size_t readable = 0;
    char buffer[4096];
    while (readable < size) {
        // A chunk stays within one page, so a failed read means that page: from offset 4000 of a
        // 4096-byte page the first chunk is 96 bytes.
        const std::size_t toPageEnd = page - (start + readable) % page;
        const std::size_t chunk = std::min({size - readable, toPageEnd, sizeof buffer});
        iovec local{buffer, chunk};
        iovec remote{reinterpret_cast<void*>(start + readable), chunk};
        if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(chunk)) break;
        readable += chunk;
    }
    return readable;
}

}  // namespace dmodcheck
