/*
 * Reads variables with getenv, whose null for a missing name becomes empty text.
 */
#include "platform/os/Environment.h"

#include <cstdlib>

namespace keltrix {

std::string EnvironmentValue(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

}  // namespace keltrix
