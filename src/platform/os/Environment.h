// The process environment.
#pragma once

#include <string>

namespace keltrix {

// The value of an environment variable as the environment holds it (bytes,
// normally UTF-8); empty when missing or empty.
std::string EnvironmentValue(const char* Name);

}  // namespace keltrix
