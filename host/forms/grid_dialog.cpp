/*
 * Builds the two buttons, connects them and stacks heading, grid and button row in the dialog. The
 * grid must already have its actions, since the export button triggers one of them.
 */
#include "host/forms/grid_dialog.h"

#include "host/forms/db_grid.h"
#include "host/forms/grid_actions.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zo {

std::pair<QPushButton*, QPushButton*> LayOutGridDialog(QDialog& dialog, QWidget* heading,
                                                       TZoDBGrid* grid) {
    auto* exportButton = new QPushButton(QStringLiteral("导出(&E)…"), &dialog);
    exportButton->setObjectName(QStringLiteral("btnExport"));
    // In a dialog a focused auto-default button takes Enter; without this, Enter on the export
    // button would export instead of closing.
    exportButton->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("关闭"), &dialog);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    QObject::connect(exportButton, &QPushButton::clicked, grid->Actions()->Export,
                     &QAction::trigger);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* main = new QVBoxLayout(&dialog);
    main->addWidget(heading);
    // The stretch gives the grid the extra height when the dialog grows.
    main->addWidget(grid, 1);
    main->addLayout(buttons);
    return {exportButton, close};
}

}  // namespace zo
