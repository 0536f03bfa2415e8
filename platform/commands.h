// Command routing: a command id goes to the active pane's view, then to the frame,
// then to the application; the first that handles it runs it. Enable rules follow
// the same route; a handler without a rule is enabled, an id nobody handles is
// disabled. A disabled command never runs, from the menu, the toolbar or the keys.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QWidget;

// The handlers and enable rules of one view, of the frame or of the application.
// A handler and a rule of the same id may sit in different targets: the router takes
// the first handler and, separately, the first rule along its route.
class CommandTarget {
public:
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;

    // Registers (or replaces) the handler of id, with optional enabled and checked rules.
    void On(int id, Handler handler, Rule enabled = {}, Rule checked = {});
    // A rule without a handler: it decides for the handler found further along the route.
    void OnUpdate(int id, Rule enabled, Rule checked = {});
    void Remove(int id);

    bool Handles(int id) const;
    bool HasRule(int id) const;
    bool HasCheckRule(int id) const;
    bool Enabled(int id) const;  // the enabled rule's answer (true without one)
    bool Checked(int id) const;  // the checked rule's answer (false without one)
    void Run(int id) const;

private:
    struct Entry {
        Handler handler;
        Rule enabled;
        Rule checked;
    };
    std::map<int, Entry> m_entries;
};

class CommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CommandRouter(QObject* parent = nullptr);
    ~CommandRouter() override;

    void SetAppTarget(CommandTarget* target) { m_app = target; }
    void SetFrameTarget(CommandTarget* target) { m_frame = target; }

    // A pane whose commands come first while it (or a widget inside it) has the focus.
    void AddView(QWidget* pane, CommandTarget* target);
    void RemoveView(QWidget* pane);
    // The active pane: follows the focus among the panes added; set it directly at start.
    void SetActivePane(QWidget* pane);
    QWidget* ActivePane() const { return m_activePane; }
    CommandTarget* ActiveView() const;

    // The target whose handler would run id now, or nullptr.
    CommandTarget* Route(int id) const;
    // The first rule along the route decides; without any rule, a command is enabled
    // exactly when some target handles it.
    bool IsEnabled(int id) const;
    bool IsChecked(int id) const;
    // Runs id if it is enabled now (the rule is asked again); true if it ran.
    // The enable states are refreshed afterwards.
    bool Execute(int id);

    // The action of id, made on first use; triggering it calls Execute. Its text,
    // tooltip and icon are for the menu and toolbar builders to set.
    QAction* Action(int id);
    // Re-reads every rule into the actions' enabled and checked states.
    void UpdateCommandUI();
    // Refreshes the states whenever this menu is about to show.
    void WatchMenu(QMenu* menu);

private:
    std::vector<CommandTarget*> Chain() const;
    void OnFocusChanged(QWidget* old, QWidget* now);

    CommandTarget* m_app = nullptr;
    CommandTarget* m_frame = nullptr;
    std::vector<std::pair<QPointer<QWidget>, CommandTarget*>> m_views;
    QPointer<QWidget> m_activePane;
    std::map<int, QAction*> m_actions;
    QTimer* m_idleTimer = nullptr;
};
