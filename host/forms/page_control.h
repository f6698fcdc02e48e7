// TZoPageControl: the tab widget that holds a definition's pages.
#pragma once

#include <QTabWidget>

namespace zo {

class TZoPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TZoPageControl(QWidget* parent = nullptr) : QTabWidget(parent) {}
};

}  // namespace zo
