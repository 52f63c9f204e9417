// The process environment and the current user.
#pragma once

#include <string>

namespace keltrix {

// The value of an environment variable; empty when missing or empty.
std::string EnvironmentValue(const char* Name);

}  // namespace keltrix
