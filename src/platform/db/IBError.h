// Failures of the data-access layer. EDatabaseError is any failure of it
// (a missing parameter, a bad conversion, a refused call); EIBError is a
// failure reported by the database, carrying the whole status text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace keltrix {

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EIBError : public EDatabaseError {
 public:
  // Builds the failure from a status vector of the client library: the
  // message is every line of the status text joined by CR LF.
  static EIBError FromStatus(const std::intptr_t* status);

  EIBError(std::string message, long sqlCode, std::vector<long> codes)
      : EDatabaseError(std::move(message)), sqlCode_(sqlCode), codes_(std::move(codes)) {}

  // The first error code of the status (isc_deadlock, isc_login ...).
  long IBErrorCode() const { return codes_.empty() ? 0 : codes_.front(); }
  // Every error code of the status, in order.
  const std::vector<long>& Codes() const { return codes_; }
  bool HasCode(long code) const;
  long SQLCode() const { return sqlCode_; }
  // True when a code says the connection is gone: the server or an
  // administrator ended the attachment, or the network failed. Nothing more
  // can run on that attachment; a new one must be made.
  bool ConnectionLost() const;

 private:
  long sqlCode_;
  std::vector<long> codes_;
};

// True when the status vector of a client-library call holds an error.
bool StatusFailed(const std::intptr_t* status);
// Raises EIBError when the status vector holds an error; returns otherwise.
void CheckStatus(const std::intptr_t* status);

}  // namespace keltrix
