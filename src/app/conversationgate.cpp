#include "app/conversationgate.h"

#include "app/keyboardreturn.h"
#include "app/userdialogs.h"

#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <utility>

ConversationGate::ConversationGate(UserDialogs &dialogs, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_drainTimer(new QTimer(this))
{
    m_drainTimer->setSingleShot(true);
    m_drainTimer->setInterval(0);
    connect(m_drainTimer, &QTimer::timeout, this, &ConversationGate::drain);
}

ConversationGate::~ConversationGate() = default;

// A box runs a nested event loop: whatever the loop delivers meanwhile (timer
// ticks, bus calls, worker results) finds the gate open and waits. Once it has
// closed, the window that owns the gate has the keyboard again.
template <typename Conversation> auto ConversationGate::converse(Conversation &&conversation)
{
    const KeyboardReturn keyboardBack(qobject_cast<QWidget *>(parent()));
    ++m_openCount;
    const auto closed = qScopeGuard([this] {
        if (--m_openCount == 0)
            scheduleDrain();
    });
    return conversation();
}

void ConversationGate::showMessage(const QString &caption, const QString &text,
                                   const QString &details)
{
    // A non-empty queue counts too, or a direct message would overtake those already waiting.
    if (isOpen() || m_deferrals > 0 || !m_messages.isEmpty()) {
        // Only the last entry is compared: A, A keeps one message, while A, B, A keeps three.
        const bool repeated = !m_messages.isEmpty() && m_messages.last().caption == caption &&
                              m_messages.last().text == text &&
                              m_messages.last().details == details;
        if (!repeated)
            m_messages.append({caption, text, details});
        scheduleDrain();
        return;
    }
    converse([&] { m_dialogs.showMessage(caption, text, details); });
}

bool ConversationGate::ask(const QString &caption, const QString &text)
{
    if (isOpen())
        return false;
    return converse([&] { return m_dialogs.ask(caption, text); });
}

void ConversationGate::askWhenFree(const QString &caption, const QString &text,
                                   std::function<void(bool)> answered)
{
    if (!isOpen() && m_messages.isEmpty() && m_commands.isEmpty()) {
        answered(converse([&] { return m_dialogs.ask(caption, text); }));
        return;
    }
    // Waits among the commands, which run one at a time once nothing is open;
    // a question is never coalesced with another.
    m_commands.append({QString(), [this, caption, text, answered = std::move(answered)] {
                           answered(converse([&] { return m_dialogs.ask(caption, text); }));
                       }});
    scheduleDrain();
}

QByteArray ConversationGate::browseForFolder(const QString &prompt)
{
    if (isOpen())
        return {};
    return converse([&] { return m_dialogs.browseForFolder(prompt); });
}

QByteArray ConversationGate::openFile(const QString &prompt, const QString &filter)
{
    if (isOpen())
        return {};
    return converse([&] { return m_dialogs.openFile(prompt, filter); });
}

QByteArray ConversationGate::saveFile(const QString &prompt, const QString &filter,
                                      const QByteArray &folder)
{
    if (isOpen())
        return {};
    return converse([&] { return m_dialogs.saveFile(prompt, filter, folder); });
}

void ConversationGate::runOrQueue(const QString &kind, std::function<void()> command)
{
    if (!isOpen() && m_messages.isEmpty() && m_commands.isEmpty()) {
        const Deferral deferral(*this);
        command();
        return;
    }
    m_commands.removeIf(
        [&kind](const Command &waiting) { return !kind.isEmpty() && waiting.kind == kind; });
    m_commands.append({kind, std::move(command)});
    scheduleDrain();
}

void ConversationGate::scheduleDrain()
{
    if (!isOpen() && !m_drainTimer->isActive() && (!m_messages.isEmpty() || !m_commands.isEmpty()))
        m_drainTimer->start();
}

// Runs from the top of the event loop: one waiting message at a time (its box
// closing schedules the next pass), and the waiting commands once no message
// is left.
void ConversationGate::drain()
{
    if (isOpen())
        return;
    if (!m_messages.isEmpty()) {
        // Taken out before the box opens, as its event loop may append to the list.
        const Message message = m_messages.takeFirst();
        converse([&] { m_dialogs.showMessage(message.caption, message.text, message.details); });
        return;
    }
    // Checked again after every command, since one may queue a message, which then goes before the
    // remaining commands.
    while (!m_commands.isEmpty() && !isOpen() && m_messages.isEmpty()) {
        const Command command = m_commands.takeFirst();
        const Deferral deferral(*this);
        command.run();
    }
    // Picks up what the loop left when a command's message stopped it.
    scheduleDrain();
}
