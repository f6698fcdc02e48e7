// Window geometry in the settings store.
#include "host/forms/window_geometry.h"

#include "host/session/sysinfo.h"

#include <QByteArray>
#include <QWidget>

#include <string>

namespace zo {

namespace {
const char* kSection = "WindowGeometry";
// Yields "v1:" now. Raising kWindowGeometryVersion makes RestoreWindowGeometry ignore every state
// saved under the old number.
std::string Head() { return "v" + std::to_string(kWindowGeometryVersion) + ":"; }
}  // namespace

void SaveWindowGeometry(const QWidget& window, TZoSettingsStore* store) {
    // The caption is the key, so it must be set before either call, and windows with equal
    // captions share one entry.
    const std::string key = window.windowTitle().toStdString();
    if (!store || key.empty()) return;
    try {
        // saveGeometry returns binary data; Base64 makes it fit a text entry.
        store->WriteString(kSection, key, Head() + window.saveGeometry().toBase64().toStdString());
    } catch (const std::exception&) {
        // A convenience: a store that cannot write loses nothing else.
    }
}

bool RestoreWindowGeometry(QWidget& window, TZoSettingsStore* store) {
    const std::string key = window.windowTitle().toStdString();
    if (!store || key.empty()) return false;
    std::string text;
    try {
        text = store->ReadString(kSection, key, "");
    } catch (const std::exception&) {
        return false;
    }
    // rfind from position 0 can match only at the start, so this is a prefix test; an empty text
    // fails it too.
    if (text.rfind(Head(), 0) != 0) return false;
    const QByteArray state =
        QByteArray::fromBase64(QByteArray::fromStdString(text.substr(Head().size())));
    return !state.isEmpty() && window.restoreGeometry(state);
}

}  // namespace zo
