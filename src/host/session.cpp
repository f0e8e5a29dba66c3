/*
 * Keeps the one session state of the process; a reset assigns over it, so references stay valid.
 */
#include "host/session.h"

#include "host/messages_err.h"

namespace vx::host {

SessionState& Session() {
  static SessionState state;
  return state;
}

void ResetSession() { Session() = SessionState{}; }

}  // namespace vx::host
