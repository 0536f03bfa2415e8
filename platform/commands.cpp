/*
 * Sends command ids to their handlers and keeps the menu and toolbar actions in step with the
 * rules. A CommandTarget maps an id to a handler and rules, each optional; CommandRouter searches
 * active view, frame and application for the handler and, separately, for each rule. Actions call
 * Execute when triggered, and UpdateCommandUI carries the rules' answers back to them after
 * commands, on pane changes, before watched menus show and on a timer. Targets are held as plain
 * pointers, so they must outlive their registration.
 */
#include "platform/commands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

void CommandTarget::On(int id, Handler handler, Rule enabled, Rule checked) {
    // Replaces the whole entry, so rules set earlier by OnUpdate are lost. OnUpdate after On keeps
    // the handler but replaces both rules, clearing the checked rule when none is given.
    m_entries[id] = Entry{std::move(handler), std::move(enabled), std::move(checked)};
}

void CommandTarget::OnUpdate(int id, Rule enabled, Rule checked) {
    Entry& entry = m_entries[id];
    entry.enabled = std::move(enabled);
    entry.checked = std::move(checked);
}

void CommandTarget::Remove(int id) {
    m_entries.erase(id);
}

bool CommandTarget::Handles(int id) const {
    const auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.handler;
}

bool CommandTarget::HasRule(int id) const {
    const auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.enabled;
}

bool CommandTarget::HasCheckRule(int id) const {
    const auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.checked;
}

bool CommandTarget::Enabled(int id) const {
    const auto it = m_entries.find(id);
    return it == m_entries.end() || !it->second.enabled || it->second.enabled();
}

bool CommandTarget::Checked(int id) const {
    const auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.checked && it->second.checked();
}

void CommandTarget::Run(int id) const {
    const auto it = m_entries.find(id);
    if (it != m_entries.end() && it->second.handler) it->second.handler();
}

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, &CommandRouter::OnFocusChanged);
    // Rules that depend on state changed outside any command (a page finished loading,
    // a search ran) are picked up on the next idle tick.
    m_idleTimer = new QTimer(this);
    // In milliseconds: the rules behind the actions are asked about four times a second, so they
    // must be quick and change nothing.
    m_idleTimer->setInterval(250);
    connect(m_idleTimer, &QTimer::timeout, this, &CommandRouter::UpdateCommandUI);
    m_idleTimer->start();
}

CommandRouter::~CommandRouter() = default;

void CommandRouter::AddView(QWidget* pane, CommandTarget* target) {
    for (auto& view : m_views) {
        if (view.first == pane) {
            view.second = target;
            UpdateCommandUI();
            return;
        }
    }
    m_views.emplace_back(pane, target);
}

void CommandRouter::RemoveView(QWidget* pane) {
    // Entries whose pane has been destroyed go too; their QPointer has become null.
    std::erase_if(m_views, [pane](const auto& view) { return view.first == pane || view.first.isNull(); });
    if (m_activePane == pane) m_activePane = nullptr;
}

void CommandRouter::SetActivePane(QWidget* pane) {
    if (m_activePane == pane) return;
    m_activePane = pane;
    UpdateCommandUI();
}

CommandTarget* CommandRouter::ActiveView() const {
    for (const auto& view : m_views)
        if (view.first && view.first == m_activePane) return view.second;
    return nullptr;
}

// Climbs from the focused widget through its parents, so focus in a child activates the pane
// around it, the innermost one if panes are nested. A null now, when no widget has the focus,
// changes nothing.
void CommandRouter::OnFocusChanged(QWidget* /*old*/, QWidget* now) {
    // Focus moving to the menu bar or the toolbar leaves the active pane as it was.
    for (QWidget* w = now; w; w = w->parentWidget()) {
        for (const auto& view : m_views) {
            if (view.first && view.first == w) {
                SetActivePane(w);
                return;
            }
        }
    }
}

std::vector<CommandTarget*> CommandRouter::Chain() const {
    std::vector<CommandTarget*> chain;
    if (CommandTarget* view = ActiveView()) chain.push_back(view);
    if (m_frame) chain.push_back(m_frame);
    if (m_app) chain.push_back(m_app);
    return chain;
}

CommandTarget* CommandRouter::Route(int id) const {
    for (CommandTarget* target : Chain())
        if (target->Handles(id)) return target;
    return nullptr;
}

// A rule nearer the front wins over the handler's own: if the view has only a rule that says false
// and the application has the handler, the command is disabled.
bool CommandRouter::IsEnabled(int id) const {
    for (CommandTarget* target : Chain())
        if (target->HasRule(id)) return target->Enabled(id);
    return Route(id) != nullptr;
}

bool CommandRouter::IsChecked(int id) const {
    for (CommandTarget* target : Chain())
        if (target->HasCheckRule(id)) return target->Checked(id);
    return false;
}

bool CommandRouter::Execute(int id) {
    CommandTarget* target = Route(id);
    // The target is tested as well, since a rule that says true makes IsEnabled true even when no
    // target has a handler.
    const bool ran = target && IsEnabled(id);
    if (ran) target->Run(id);
    // Needed even if nothing ran: Qt flips a checkable action before it emits triggered, and this
    // puts back the state the rule gives.
    UpdateCommandUI();
    return ran;
}

QAction* CommandRouter::Action(int id) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) return it->second;
    auto* action = new QAction(this);
    action->setData(id);
    action->setEnabled(IsEnabled(id));
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions.emplace(id, action);
    return action;
}

void CommandRouter::UpdateCommandUI() {
    for (const auto& [id, action] : m_actions) {
        const bool enabled = IsEnabled(id);
        if (action->isEnabled() != enabled) action->setEnabled(enabled);
        if (action->isCheckable()) {
            const bool checked = IsChecked(id);
            // setChecked emits toggled, not triggered, so a refresh never runs the command. A
            // checkable action without a checked rule is set to unchecked.
            if (action->isChecked() != checked) action->setChecked(checked);
        }
    }
}

void CommandRouter::WatchMenu(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, &CommandRouter::UpdateCommandUI);
}
