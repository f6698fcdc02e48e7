// A window's size and position, remembered per user like its grid layouts: kept in the user's
// settings store under the window's caption, with a version; a state that does not restore
// leaves the window as its definition sizes it.
#pragma once

class QWidget;

namespace zo {

class TZoSettingsStore;

inline constexpr int kWindowGeometryVersion = 1;
void SaveWindowGeometry(const QWidget& window, TZoSettingsStore* store);
bool RestoreWindowGeometry(QWidget& window, TZoSettingsStore* store);

}  // namespace zo
