/*
 * Sends systemd the service's state; passing 0 keeps NOTIFY_SOCKET set, so the stop message can
 * follow the ready one.
 */
#include "app/zo-server/service_notify.h"

#include <systemd/sd-daemon.h>

namespace zo::serverapp {

void NotifyReady(const std::string& address) {
    sd_notifyf(0, "READY=1\nSTATUS=在 %s 上提供服务", address.c_str());
}

void NotifyStopping() { sd_notify(0, "STOPPING=1\nSTATUS=正在停止"); }

}  // namespace zo::serverapp
