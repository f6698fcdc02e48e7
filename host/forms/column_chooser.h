// The column chooser of a grid: the header's context menu (and a submenu of the grid's own)
// shows or hides each column and resets the layout. Hidden columns are kept per LayoutID and
// user, by field name (a column without a field by its title), in the store grid layouts use,
// apart from the header state: they outlive a stored layout that no longer restores.
#pragma once

#include <QObject>

#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace zo {

class TZoDBGrid;
class TZoSettingsStore;

class TZoColumnChooser : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSection = "GridColumns";

    explicit TZoColumnChooser(TZoDBGrid* grid);

    // A new menu (owned by `parent`): one checkable entry per column in the order shown, then
    // 恢复默认列. The last shown column cannot be hidden.
    QMenu* BuildMenu(QWidget* parent);

    // Shows or hides the column of logical index `column` and stores the choice.
    void SetColumnShown(int column, bool shown);
    // All columns shown, in the definition's order and widths; nothing hidden is kept.
    void Reset();
    // Hides the stored hidden columns (after the stored layout was restored, which shows all).
    void Restore(TZoSettingsStore* store);
    // A hidden column that the window must focus comes back (a required field left empty).
    void ShowColumnOf(const std::string& field);

    std::vector<std::string> HiddenKeys() const;

private:
    std::string KeyOf(int column) const;
    void Store() const;
    TZoDBGrid* grid_;
};

}  // namespace zo
