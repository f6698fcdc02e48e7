// TZoActionList: the named actions of a window.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace zo {

// Named actions with captions and shortcuts; the window adds them to itself so that their
// shortcuts work anywhere in it.
class TZoActionList : public QObject {
    Q_OBJECT
public:
    explicit TZoActionList(QWidget* window);
    QAction* Add(const std::string& name, const QString& caption,
                 const QKeySequence& shortcut = {});
    QAction* Find(const std::string& name) const;
    const std::vector<QAction*>& Actions() const { return actions_; }
    // "新增 (Ctrl+N)": the caption without its Alt letter, then the shortcut as typed; a
    // reason after it on a line of its own.
    static QString Tip(const QAction& action, const QString& whyNot = {});

private:
    QWidget* window_;
    std::vector<QAction*> actions_;
};

}  // namespace zo
