// TAncestorForm, the base of every window, and its posted message. The base form runs the life
// cycle (prepare, load, edit, post, save, cancel, close) and calls the virtual hooks that the
// module's windows override; the hooks are declared in the order module classes expect them.
//
// Building a window: the subclass constructor declares its datasets' fields, registers any
// extra data sources and datasets by name (RegisterDataSource / RegisterDataSet), then calls
// LoadDefinition with its window definition (window_def.h) and assigns its event handlers.
//
// Exceptions: a TUserException (or any other std::exception) that escapes an event handler run
// through Dispatch (buttons, actions, grid events, dataset writes from controls) is shown through
// the seam as an error box with its caption (the form's caption when it has none); the window
// stays usable. Hooks called from Show..., Select and LoadData calls made by the caller pass
// their exceptions on.
#pragma once

#include "host/data/code_table.h"
#include "host/data/condition.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"
#include "host/forms/action_list.h"
#include "host/forms/control_util.h"
#include "host/forms/label.h"
#include "host/forms/window_def.h"

#include <QDialog>
#include <QEvent>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;
class QBoxLayout;
class QMenu;
class QStatusBar;

namespace zo {

class TZoModuleApplication;

// Posted window message (PostMessage): delivered by the event loop after the poster returns.
class TZoMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TZoMessageEvent(int msg, long long wParam, long long lParam)
        : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam) {}
    int Msg;
    long long WParam, LParam;
};

// Message a list posts to itself to have its rows loaded by the base form (LoadData).
constexpr int ZM_LOADDATA = 0x8002;

class TAncestorForm : public QDialog {
    Q_OBJECT
public:
    // owner: the module application object (the usual case) or another form; nullptr: none.
    explicit TAncestorForm(QObject* owner = nullptr);
    ~TAncestorForm() override;

    // --- hooks ---------------------------------------------------------------------------------
    virtual void PostOpen();     // after the window was shown (base: nothing)
    virtual void PrepareData();  // once, before the window shows data (base: nothing)

    // --- definition and controls ----------------------------------------------------------------
    void LoadDefinition(std::string_view json);
    void LoadDefinition(const WindowDef& def);
    const WindowDef& Definition() const { return def_; }
    void RegisterDataSource(const std::string& name, TZoDataSource* source);
    void RegisterDataSet(const std::string& name, TZoClientDataSet* dataSet);
    TZoDataSource* FindDataSource(const std::string& name) const;
    // A dataset (a data source on `dataSet`) the form owns and registers under `name`. It
    // outlives the form's controls and every lookup that reads it, so a window holds it by
    // reference and takes nothing down itself; the form frees them in reverse order.
    TZoClientDataSet& OwnDataSet(const std::string& name);
    TZoDataSource& OwnDataSource(const std::string& name, TZoClientDataSet& dataSet);
    TZoClientDataSet* FindDataSet(const std::string& name) const;
    template <class T = QWidget>
    T* FindControl(const std::string& name) const {
        return findChild<T*>(QString::fromStdString(name));
    }
    QAction* FindAction(const std::string& name) const;
    TZoLabel* LabelOf(const std::string& controlName) const;  // the label built for a control
    QMenu* FindMenu(const std::string& name) const;

    QString Caption() const { return windowTitle(); }
    std::string CaptionText() const { return windowTitle().toStdString(); }
    int HelpContext = 0;
    std::string HelpFile;  // the definition's help reference as text, if any

    // Focus the control that edits `field` of `ds` (a data edit or a grid cell); remembered in
    // FocusedControl for windows that are not on screen.
    void FocusField(TZoClientDataSet& ds, const std::string& field);
    void FocusControl(QWidget* control);
    QString FocusedControl() const { return focused_; }

    // Runs fn, showing an escaping exception as a message box (see the header comment).
    // Returns false when an exception was shown.
    bool Dispatch(const std::function<void()>& fn);
    void ShowException(const std::exception& e);

    // PostMessage to this window: the message arrives through OnMessage once the event loop
    // runs again.
    void PostMessage(int msg, long long wParam = 0, long long lParam = 0);
    virtual void OnMessage(int msg, long long wParam, long long lParam);

    TZoActionList* Actions() const { return actions_; }
    QVBoxLayout* MainLayout() const { return main_; }
    QWidget* ClientArea() const { return client_; }  // where definitions put their controls
    QStatusBar* StatusLine() const { return status_; }

    // Connects an action of the window to fn, run through Dispatch.
    void OnAction(const std::string& actionName, std::function<void()> fn);
    // Builds the standard parts and the definition's controls (once; LoadDefinition does it).
    void EnsureBuilt();
    void ApplyFirstFocus();

protected:
    friend class TFormBuilder;  // builds the definition's controls (form_builder.h)
    bool event(QEvent* e) override;
    // Alt letters: a command button the window shows (push or tool button) owns its letter.
    // Alt+letter runs it at every press, and does nothing while it is disabled, even when a
    // label, a page or a check box shows the same letter (Qt would only move the focus among
    // them). A letter no shown command has is the label's, as usual.
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    QAbstractButton* MnemonicCommand(const QKeySequence& key) const;  // nullptr: none or several
    // Subclasses build extra standard parts before the definition's controls go in.
    virtual void BuildStandardParts() {}
    void BuildControls();
    ControlErrorHandler ErrorHandler();
    QWidget* BuildControl(const WindowControl& c, QWidget* parent);

    WindowDef def_;
    QVBoxLayout* topArea_ = nullptr;  // toolbars
    TZoLabel* title_ = nullptr;
    QVBoxLayout* gridArea_ = nullptr;   // grids and their footers
    QBoxLayout* bottomArea_ = nullptr;  // dialog buttons
    TZoActionList* actions_ = nullptr;
    QVBoxLayout* main_ = nullptr;
    QWidget* client_ = nullptr;
    QStatusBar* status_ = nullptr;
    std::map<std::string, TZoDataSource*> sources_;
    std::map<std::string, TZoClientDataSet*> dataSets_;
    std::map<std::string, TZoLabel*> labels_;
    std::map<std::string, QMenu*> menus_;
    QString focused_;
    bool built_ = false;
    std::vector<std::shared_ptr<void>> owned_;  // OwnDataSet, OwnDataSource
};

}  // namespace zo
