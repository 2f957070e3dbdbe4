// The window on the desktop's sound output (pulsesink on a private
// PulseAudio) when that output goes away while a track plays: one box, a
// stopped window, and a Play after the server is back that is heard.
#include "app/qtuserdialogs.h"
#include "app/tform1.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistmodel.h"
#include "privateservercase.h"
#include "testfiles.h"

#include <functional>
#include <optional>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// How the box is closed.
enum class Closing { EnterKey, MouseClick };

// Runs `whenOpen` on the first message box that opens, from inside its own
// event loop, and gives its text; the box itself is closed by `whenOpen`.
class BoxWatch {
public:
    explicit BoxWatch(std::function<void(QMessageBox &)> whenOpen) : m_whenOpen(std::move(whenOpen))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++m_boxes;
            m_texts.append(box->text());
            m_timer.stop();
            m_whenOpen(*box);
            m_timer.start();
        });
        m_timer.start();
    }
    int boxes() const { return m_boxes; }
    const QStringList &texts() const { return m_texts; }

private:
    std::function<void(QMessageBox &)> m_whenOpen;
    QTimer m_timer;
    int m_boxes = 0;
    QStringList m_texts;
};

void closeBox(QMessageBox &box, Closing closing)
{
    if (closing == Closing::EnterKey) {
        // As the window system delivers it: the press to the box, which
        // closes on it, the release to the window that has the focus then.
        QTest::keyPress(box.windowHandle(), Qt::Key_Return);
        if (QWindow *focus = QGuiApplication::focusWindow())
            QTest::keyRelease(focus, Qt::Key_Return);
    } else {
        QAbstractButton *ok = box.button(QMessageBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
}

} // namespace

Q_DECLARE_METATYPE(Closing)

class TestLostOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void playAfterTheServerIsBackIsHeard_data();
    void playAfterTheServerIsBackIsHeard();

private:
    std::optional<PrivateServerCase> m_case;
};

void TestLostOutput::initTestCase()
{
    m_case.emplace(60000);
    QVERIFY2(m_case->toneFailure().isEmpty(), qPrintable(m_case->toneFailure()));
    if (!m_case->serverFailure().isEmpty())
        QSKIP(qPrintable(m_case->serverFailure()));
}

void TestLostOutput::cleanupTestCase()
{
    m_case.reset();
}

void TestLostOutput::playAfterTheServerIsBackIsHeard_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::newRow("box closed with Enter") << Closing::EnterKey;
    QTest::newRow("box closed with the mouse") << Closing::MouseClick;
}

void TestLostOutput::playAfterTheServerIsBackIsHeard()
{
    QFETCH(Closing, closing);
    const auto restartServer = m_case->restartServerIfGone();
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), m_case->tone() + '\n'));
    QtUserDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    dialogs.setParent(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.selectRow(0);
    window.ListBox1DblClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_case->server().playingStreams(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.TrackBar2->value() >= 1000, 5000);

    // The server dies; it is back before the user closes the box.
    BoxWatch watch([&](QMessageBox &box) {
        m_case->server().restart();
        closeBox(box, closing);
    });
    m_case->server().kill();
    QTRY_VERIFY_WITH_TIMEOUT(watch.boxes() == 1 && !QApplication::activeModalWidget(), 10000);
    QVERIFY2(watch.texts().value(0).contains(QStringLiteral("Виведення звуку перервалося")),
             qPrintable(watch.texts().join(QLatin1Char('|'))));
    QVERIFY(m_case->server().isRunning());
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Stopped);
    // Nothing is shown as playing: the row is plain and the thumb is back at the start.
    QCOMPARE(window.playlistModel().playingRow(), -1);
    QCOMPARE(window.TrackBar2->value(), 0);

    for (int attempt = 0; attempt < 2; ++attempt) {
        window.playClick();
        QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
        QTRY_VERIFY2_WITH_TIMEOUT(window.TrackBar2->value() >= 1000,
                                  qPrintable(QString::number(window.TrackBar2->value())), 4000);
        QCOMPARE(m_case->server().playingStreams(), 1);
        window.stopClick();
    }
    QCOMPARE(watch.boxes(), 1);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestLostOutput test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lostoutput.moc"
