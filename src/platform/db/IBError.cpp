/*
 * Turns the client library's status vector into an exception. StatusFailed looks at the first two
 * elements only; FromStatus then walks the vector for its codes and has the library render the
 * text.
 */
#include "platform/db/IBError.h"

#include <ibase.h>

#include <algorithm>

namespace keltrix {

static_assert(sizeof(ISC_STATUS) == sizeof(std::intptr_t));

EIBError EIBError::FromStatus(const std::intptr_t* status) {
  // Error codes sit after each isc_arg_gds; other arguments are skipped by
  // their kind (strings, numbers, counted strings).
  std::vector<long> codes;
  for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
    const ISC_STATUS kind = *s++;
    if (kind == isc_arg_gds) codes.push_back(static_cast<long>(*s));
    // A counted string has a length and a pointer after its kind, other arguments one element. A
    // wrong step would take an argument for a kind.
    s += kind == isc_arg_cstring ? 2 : 1;
  }
  const long sqlCode = isc_sqlcode(status);

  std::string message;
  char line[1024];
  // fb_interpret moves this cursor on by one message per call and returns 0 at the end.
  const ISC_STATUS* cursor = status;
  while (fb_interpret(line, sizeof line, &cursor) > 0) {
    if (!message.empty()) message += "\r\n";
    message += line;
  }
  if (message.empty()) message = "unknown database error";
  return EIBError(std::move(message), sqlCode, std::move(codes));
}

bool EIBError::HasCode(long code) const {
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

bool EIBError::ConnectionLost() const {
  static constexpr long kLost[] = {
      isc_att_shutdown,  isc_shutdown,      isc_network_error,      isc_net_read_err,
      isc_net_write_err, isc_conn_lost,     isc_lost_db_connection, isc_bad_db_handle,
  };
  for (long code : kLost)
    if (HasCode(code)) return true;
  return false;
}

// A successful call also starts with isc_arg_gds, but with code 0 after it.
bool StatusFailed(const std::intptr_t* status) { return status[0] == isc_arg_gds && status[1] != 0; }

void CheckStatus(const std::intptr_t* status) {
  if (StatusFailed(status)) throw EIBError::FromStatus(status);
}

}  // namespace keltrix
