// The device sets itself up at the first sign that the user may play, not at
// the start, and the entry selected meanwhile is got ready once it has.
#include "windowfixture.h"

#include <QSlider>
#include <QTest>

namespace {

// The signs of a user about to play that the tests can give. None stands for a window that is
// merely shown, and show() turns each of the others into a real key press, click, selection or
// outside call on the window.
enum class Intent { None, Key, MouseButton, Selection, CallFromOutside };

void show(Intent intent, TForm1 &window)
{
    switch (intent) {
    case Intent::None:
        break;
    case Intent::Key:
        QTest::keyClick(window.TrackBar1, Qt::Key_Up);
        break;
    case Intent::MouseButton:
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
        break;
    case Intent::Selection:
        window.selectRow(1);
        break;
    case Intent::CallFromOutside:
        // The callback is empty because the call itself is the sign, whatever it asks for.
        window.runFromOutside(QStringLiteral("raise"), [] {});
        break;
    }
}

} // namespace

// Needed before addColumn() and QFETCH can carry an Intent, and it has to stand outside the
// namespace.
Q_DECLARE_METATYPE(Intent)

class TestWarmUpIntent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deviceIsPreparedOnceAtTheFirstIntent_data();
    void deviceIsPreparedOnceAtTheFirstIntent();
    void selectionMadeMeanwhileIsGotReadyOncePrepared();
};

void TestWarmUpIntent::deviceIsPreparedOnceAtTheFirstIntent_data()
{
    QTest::addColumn<Intent>("intent");
    QTest::addColumn<int>("preparations");

    QTest::newRow("the start alone") << Intent::None << 0;
    QTest::newRow("a key") << Intent::Key << 1;
    QTest::newRow("a mouse button") << Intent::MouseButton << 1;
    QTest::newRow("a selection") << Intent::Selection << 1;
    QTest::newRow("a call from outside") << Intent::CallFromOutside << 1;
}

void TestWarmUpIntent::deviceIsPreparedOnceAtTheFirstIntent()
{
    QFETCH(Intent, intent);
    QFETCH(int, preparations);

    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Gives a preparation started by showing the window time to appear, so that the zero below
    // means something.
    QTest::qWait(100);
    QCOMPARE(fixture.device->backgroundPreparations, 0);

    show(intent, window);
    QTest::qWait(100);
    QCOMPARE(fixture.device->backgroundPreparations, preparations);

    // Later signs ask nothing more.
    show(Intent::Key, window);
    show(Intent::Selection, window);
    QTest::qWait(100);
    // Expects 1 in every row: after Intent::None the key press just above is the first sign, and
    // in the other rows the later signs must add nothing.
    QCOMPARE(fixture.device->backgroundPreparations, 1);
}

// The selection is handed to the device at once and again when the set-up ends, so the same file
// is expected twice.
void TestWarmUpIntent::selectionMadeMeanwhileIsGotReadyOncePrepared()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    window.selectRow(2);
    QTRY_COMPARE(fixture.device->prepared, QList<QByteArray>{"/music/3.mp3"});
    QCOMPARE(fixture.device->backgroundPreparations, 1);

    fixture.device->finishBackgroundPreparation();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QTRY_COMPARE(fixture.device->prepared, (QList<QByteArray>{"/music/3.mp3", "/music/3.mp3"}));
}

QTEST_MAIN(TestWarmUpIntent)
#include "tst_warmupintent.moc"
