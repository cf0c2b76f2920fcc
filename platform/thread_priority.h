// Thread priorities in the Windows scale (-15 idle, -2 lowest .. 2 highest,
// 15 time critical), mapped to Linux per-thread niceness.
#pragma once

#include <optional>

namespace platform {

// The calling thread's kernel id, for SetThreadPriority from another thread.
int CurrentThreadId();

// The niceness a priority maps to; nothing for values outside the scale.
std::optional<int> NicenessForPriority(int priority);

// Applies priority to the thread; false when the value is outside the scale
// or the system refuses (raising priority needs the right to).
bool SetThreadPriority(int threadId, int priority);

}  // namespace platform
