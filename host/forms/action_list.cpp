// TZoActionList: the named actions of a window.
#include "host/forms/action_list.h"

#include "host/forms/control_util.h"

#include <QRegularExpression>
#include <QWidget>

namespace zo {

// Keeps a window's actions in the order they were added and finds them by object name; the window
// is the Qt parent of the list and of each action.
TZoActionList::TZoActionList(QWidget* window) : QObject(window), window_(window) {
    setObjectName("atlAtions");
}

QAction* TZoActionList::Add(const std::string& name, const QString& caption,
                            const QKeySequence& shortcut) {
    auto* a = new QAction(caption, window_);
    a->setObjectName(Q(name));
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(a);
    actions_.push_back(a);
    return a;
}

QAction* TZoActionList::Find(const std::string& name) const {
    // Of two actions with one name, the first added is returned.
    for (QAction* a : actions_)
        if (a->objectName() == Q(name)) return a;
    return nullptr;
}

QString TZoActionList::Tip(const QAction& a, const QString& whyNot) {
    QString tip = a.text();
    // The bracketed form goes first, while its '&' is still there to match: "新增(&N)" becomes "新增",
    // and "&Open" then becomes "Open".
    tip.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    tip.remove(QLatin1Char('&'));
    if (!a.shortcut().isEmpty())
        tip += QStringLiteral(" (%1)").arg(a.shortcut().toString(QKeySequence::NativeText));
    if (!whyNot.isEmpty()) tip += QStringLiteral("\n") + whyNot;
    return tip;
}

}  // namespace zo
