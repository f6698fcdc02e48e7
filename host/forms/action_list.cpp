// TZoActionList: the named actions of a window.
#include "host/forms/action_list.h"

#include "host/forms/control_util.h"

#include <QWidget>

namespace zo {

TZoActionList::TZoActionList(QWidget* window) : QObject(window), window_(window) {
    setObjectName("atlAtions");
}

QAction* TZoActionList::Add(const std::string& name, const QString& caption, const QKeySequence& shortcut) {
    auto* a = new QAction(caption, window_);
    a->setObjectName(Q(name));
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(a);
    actions_.push_back(a);
    return a;
}

QAction* TZoActionList::Find(const std::string& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == Q(name)) return a;
    return nullptr;
}

}  // namespace zo
