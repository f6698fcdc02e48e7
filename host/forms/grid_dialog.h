// A dialog of a heading, a read-only grid and 导出 / 关闭 below it: the history view and the
// import report lay themselves out this way.
#pragma once

#include <utility>

class QDialog;
class QPushButton;
class QWidget;

namespace zo {

class TZoDBGrid;

// Returns 导出 (the grid's own export) and 关闭 (the default button).
std::pair<QPushButton*, QPushButton*> LayOutGridDialog(QDialog& dialog, QWidget* heading,
                                                       TZoDBGrid* grid);

}  // namespace zo
