#pragma once

#include <functional>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class UserDialogs;

// Keeps the program's modal conversations (message boxes and the pickers)
// one at a time, and keeps what was not asked for by the user out of them.
//
// A message is shown at once only when no conversation is open and it was asked
// for directly by the user's own input. One asked for while a conversation is
// open, or from work that must not stop for the user (a timer's tick, a command
// from the session bus: see Deferral), waits and is shown from the top of the
// event loop once nothing is open, in the order asked; a message equal to the one
// waiting last is dropped. Commands from outside the window that arrive while a
// conversation is open wait too, coalesced by kind, and run after the last
// waiting message has been dismissed.
class ConversationGate : public QObject {
    Q_OBJECT

public:
    explicit ConversationGate(UserDialogs &dialogs, QObject *parent = nullptr);
    ~ConversationGate() override;

    // While one of these lives, messages wait for the event loop instead of
    // opening a box inside the caller.
    class Deferral {
    public:
        explicit Deferral(ConversationGate &gate) : m_gate(gate) { ++m_gate.m_deferrals; }
        ~Deferral() { --m_gate.m_deferrals; }
        Deferral(const Deferral &) = delete;
        Deferral &operator=(const Deferral &) = delete;

    private:
        ConversationGate &m_gate;
    };

    // True while a message box or a picker is open.
    bool isOpen() const { return m_openCount > 0; }
    // Messages and commands waiting for the open conversation to end.
    qsizetype waitingMessages() const { return m_messages.size(); }
    qsizetype waitingCommands() const { return m_commands.size(); }

    void showMessage(const QString &caption, const QString &text, const QString &details = {});
    // A yes/no question; like the pickers it never opens inside another
    // conversation, so while one is open the answer is no.
    bool ask(const QString &caption, const QString &text);
    // A yes/no question from work that ended on its own: asked at once when
    // nothing is open or waiting, otherwise once what is open and waiting is
    // done. `answered` gets the reply, inside the caller or from the event loop.
    void askWhenFree(const QString &caption, const QString &text,
                     std::function<void(bool)> answered);
    // The folder picker; it never opens inside another conversation, so while
    // one is open the answer is "cancelled" (an empty path).
    QByteArray browseForFolder(const QString &prompt);
    // The file pickers, kept out of other conversations as the folder picker is.
    QByteArray openFile(const QString &prompt, const QString &filter);
    QByteArray saveFile(const QString &prompt, const QString &filter, const QByteArray &folder);

    // A command from outside the window: runs `command` now, under a Deferral,
    // when no conversation is open. Otherwise keeps it to run once everything
    // open and waiting is done, replacing a command of the same `kind` that waits
    // already, so that the latest word of each kind counts.
    void runOrQueue(const QString &kind, std::function<void()> command);

private:
    struct Message {
        QString caption;
        QString text;
        QString details;
    };
    struct Command {
        QString kind;
        std::function<void()> run;
    };

    template <typename Conversation> auto converse(Conversation &&conversation);
    void scheduleDrain();
    void drain();

    UserDialogs &m_dialogs;
    QTimer *m_drainTimer;
    int m_openCount = 0;
    int m_deferrals = 0;
    QList<Message> m_messages;
    QList<Command> m_commands;
};
