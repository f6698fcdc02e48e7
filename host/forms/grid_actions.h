// What every grid offers beside its cells, in its context menu and on keys while it has the
// focus: 复制 (Ctrl+C), 复制(含标题) (Ctrl+Shift+C), 粘贴 (Ctrl+V), 导出 (Ctrl+E), 查找
// (Ctrl+Shift+F: the find field above the grid, closed with Escape), and a header click that
// sorts (ascending, descending, the loaded order again). A window's own popup menu for the grid
// comes first in the context menu.
#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QWidget;

namespace zo {

class TZoColumnChooser;
class TZoDBGrid;

// The navigation actions while the grid has its own order: first (-2), prior (-1), next (1)
// or last (2) row as the grid shows them. false when the grid shows the dataset's own order
// (the caller moves the dataset then).
bool MoveInGridOrder(TZoDBGrid& grid, int step);

class TZoGridActions : public QObject {
    Q_OBJECT
public:
    explicit TZoGridActions(TZoDBGrid* grid);

    QAction* Copy = nullptr;
    QAction* CopyWithTitles = nullptr;
    QAction* Paste = nullptr;
    QAction* Export = nullptr;
    QAction* Import = nullptr;  // a list window's 导入 (grid_import.h); none in other grids
    QAction* Find = nullptr;
    TZoColumnChooser* ColumnChooser = nullptr;  // the header's menu, also a submenu here

    void SetPopupMenu(QMenu* menu);
    QMenu* BuildContextMenu();  // a new menu (the caller owns it)

    void ShowFind();   // shows and focuses the find field
    void CloseFind();  // clears the find, back to the grid
    QLineEdit* FindField() const { return findEdit_; }
    QWidget* FindBar() const { return findBar_; }
    // The find's note for the window's status line ("" when no find narrows the list).
    QString FindNote() const;

    // A header click: ascending, then descending, then the loaded order.
    void SortByColumn(int column);
    void ClearSort();  // back to the order the rows were loaded in

private:
    void CreateFindBar();
    void UpdateFindCount();
    TZoDBGrid* grid_;
    QPointer<QMenu> popup_;
    QWidget* findBar_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QLabel* findCount_ = nullptr;
    // Makes the find texts a slice at a time while the event loop is idle, from the moment the
    // find field opens: the first keystroke then only scans, and a list of a million rows never
    // holds the window still while its texts are made.
    QTimer* findPrep_ = nullptr;
};

}  // namespace zo
