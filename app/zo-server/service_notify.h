// Tells systemd (Type=notify) when zo-server is ready and when it stops; nothing happens when
// the program was not started by systemd.
#pragma once

#include <string>

namespace zo::serverapp {

// Listening on address: clients may connect.
void NotifyReady(const std::string& address);
void NotifyStopping();

}  // namespace zo::serverapp
