// One conversation at a time: messages and outside commands that arrive while a
// box is open, or from work that must not stop for a box, wait for the event loop.
#include "app/conversationgate.h"
#include "recordingdialogs.h"

#include <QTest>

namespace {

// Lets the gate's waiting work run from the top of the event loop.
void settle()
{
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
}

} // namespace

class TestConversationGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messageAtTopLevelShowsAtOnce();
    void messagesDuringBoxWaitInOrder();
    void deferredMessageShowsAfterCaller();
    void commandsDuringBoxCoalesceByKind();
    void commandsRunAfterWaitingMessages();
    void commandMessagesNeverNest();
    void pickerNeverOpensInsideBox_data();
    void pickerNeverOpensInsideBox();
};

void TestConversationGate::messageAtTopLevelShowsAtOnce()
{
    RecordingDialogs dialogs;
    ConversationGate gate(dialogs);
    gate.showMessage("title", "one");
    QCOMPARE(dialogs.texts(), QStringList{"one"});
    QVERIFY(!gate.isOpen());
}

void TestConversationGate::messagesDuringBoxWaitInOrder()
{
    RecordingDialogs dialogs;
    ConversationGate gate(dialogs);
    QStringList seenWhileFirstOpen;
    dialogs.whileShown = [&](const RecordingDialogs::Message &message) {
        if (message.text != "first")
            return;
        QVERIFY(gate.isOpen());
        // A timer tick, a worker's result: each asks for a box of its own.
        gate.showMessage("title", "second");
        gate.showMessage("title", "second"); // the same again: dropped
        gate.showMessage("title", "third");
        settle(); // the box's own loop turns; nothing opens inside it
        seenWhileFirstOpen = dialogs.texts();
    };
    gate.showMessage("title", "first");
    QCOMPARE(seenWhileFirstOpen, QStringList{"first"});
    settle();
    QCOMPARE(dialogs.texts(), (QStringList{"first", "second", "third"}));
    QCOMPARE(dialogs.deepestNesting, 1);
    QCOMPARE(gate.waitingMessages(), 0);
}

void TestConversationGate::deferredMessageShowsAfterCaller()
{
    RecordingDialogs dialogs;
    ConversationGate gate(dialogs);
    {
        const ConversationGate::Deferral inTick(gate);
        gate.showMessage("caption at the time", "from a tick");
        QVERIFY(dialogs.messages.isEmpty());
    }
    QVERIFY(dialogs.messages.isEmpty());
    settle();
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].caption, QStringLiteral("caption at the time"));
}

void TestConversationGate::commandsDuringBoxCoalesceByKind()
{
    RecordingDialogs dialogs;
    ConversationGate gate(dialogs);
    QStringList ran;
    dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        for (int i = 0; i < 3600; ++i)
            gate.runOrQueue("Play", [&] { ran << "Play"; });
        gate.runOrQueue("Shuffle", [&] { ran << "Shuffle on"; });
        gate.runOrQueue("Stop", [&] { ran << "Stop"; });
        gate.runOrQueue("Shuffle", [&] { ran << "Shuffle off"; });
        settle();
        QVERIFY(ran.isEmpty());
    };
    gate.showMessage("title", "box");
    QCOMPARE(gate.waitingCommands(), 3);
    settle();
    // Each kind once, with its latest word, in the order of those words.
    QCOMPARE(ran, (QStringList{"Play", "Stop", "Shuffle off"}));
    QCOMPARE(gate.waitingCommands(), 0);
}

void TestConversationGate::commandsRunAfterWaitingMessages()
{
    RecordingDialogs dialogs;
    ConversationGate gate(dialogs);
    QStringList events;
    dialogs.whileShown = [&](const RecordingDialogs::Message &message) {
        events << "box " + message.text;
        if (message.text == "first") {
            gate.runOrQueue("Next", [&] { events << "Next"; });
            gate.showMessage("title", "second");
        }
    };
    gate.showMessage("title", "first");
    settle();
    QCOMPARE(events, (QStringList{"box first", "box second", "Next"}));
}

void TestConversationGate::commandMessagesNeverNest()
{
    RecordingDialogs dialogs;
    ConversationGate gate(dialogs);
    int commandsRun = 0;
    // A command that fails: its message opens after the command has returned,
    // and the commands that arrive while that box is open wait for it.
    const std::function<void()> failingPlay = [&] {
        ++commandsRun;
        gate.showMessage("title", "cannot open");
    };
    int boxesLeft = 3;
    dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        if (--boxesLeft > 0)
            for (int i = 0; i < 100; ++i)
                gate.runOrQueue("Play", failingPlay);
    };
    gate.runOrQueue("Play", failingPlay);
    QVERIFY(dialogs.messages.isEmpty());
    settle();
    QCOMPARE(dialogs.messages.size(), 3);
    QCOMPARE(commandsRun, 3);
    QCOMPARE(dialogs.deepestNesting, 1);
}

void TestConversationGate::pickerNeverOpensInsideBox_data()
{
    QTest::addColumn<int>("picker");
    QTest::newRow("folder") << 0;
    QTest::newRow("file to open") << 1;
    QTest::newRow("file to save") << 2;
}

void TestConversationGate::pickerNeverOpensInsideBox()
{
    QFETCH(int, picker);
    RecordingDialogs dialogs;
    dialogs.folderReply = "/music";
    dialogs.openFileReply = "/music";
    dialogs.saveFileReply = "/music";
    ConversationGate gate(dialogs);
    const auto pick = [&] {
        switch (picker) {
        case 0:
            return gate.browseForFolder("pick");
        case 1:
            return gate.openFile("pick", "Lists (*.m3u)");
        default:
            return gate.saveFile("pick", "Lists (*.m3u)", "/");
        }
    };
    QByteArray answerInsideBox = "unset";
    dialogs.whileShown = [&](const RecordingDialogs::Message &) { answerInsideBox = pick(); };
    gate.showMessage("title", "box");
    QCOMPARE(answerInsideBox, QByteArray());
    QVERIFY(dialogs.prompts.isEmpty());
    QCOMPARE(pick(), QByteArray("/music"));
}

QTEST_GUILESS_MAIN(TestConversationGate)
#include "tst_conversationgate.moc"
