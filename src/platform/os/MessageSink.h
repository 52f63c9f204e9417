// Message boxes of the library. There is no window here: a message goes to
// standard error as "keltrix: " and the text (UTF-8) and the call returns at
// once. The owner window handle is kept as a value and has no effect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace keltrix {

// Shows a message (CP1251 text). Never throws.
void ShowMessage(const std::string& text);

// The host's window handle that would own the boxes; 0 for none.
void SetAppHandle(std::uintptr_t handle);
std::uintptr_t AppHandle();

// Tests capture the messages instead; an empty function restores the default.
void SetMessageSinkForTest(std::function<void(const std::string&)> sink);

}  // namespace keltrix
