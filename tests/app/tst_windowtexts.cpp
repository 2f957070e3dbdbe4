// What the window says, and that every text is shown whole: measured with the
// widgets' own fonts against the boxes they are drawn in.
#include "app/openfailuretext.h"
#include "app/qttranslations.h"
#include "filetype/tform3.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// The text is measured as one unwrapped line in the label's own font, leaving out the label's
// margins and indent. A result no greater than the space the label has means the text is not cut.
int textWidth(const QLabel &label)
{
    return label.fontMetrics().horizontalAdvance(label.text());
}

// Where a label's text is drawn, in the window's coordinates.
QRect textExtent(const QLabel &label)
{
    // The extent starts at the label's left edge, so it matches the drawn words only where the
    // text is left-aligned. Its width is the text's, not the label's.
    return {label.mapTo(label.window(), QPoint(0, 0)), QSize(textWidth(label), label.height())};
}

// A playlist of `count` short lines, written in one go.
QByteArray playlistOf(int count)
{
    QByteArray content;
    // One line "/m/a.mp3\n" is nine bytes, so 10,000,000 entries take 90,000,000 bytes, reserved
    // at once to spare repeated regrowth. The cast comes before the multiplication, which keeps
    // the product out of int.
    content.reserve(qsizetype(count) * 9);
    for (int i = 0; i < count; ++i)
        content += "/m/a.mp3\n";
    return content;
}

} // namespace

// Each test of the main window builds its own WindowFixture, so that no list, message or focus
// carries over from one test or data row to the next.
class TestWindowTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openFailureText_data();
    void openFailureText();
    void openFailureBoxNamesTheFile();
    void timesFit_data();
    void timesFit();
    void countFits_data();
    void countFits();
    void statusBarFitsTheWindow();
    void statusMessageShowsInFull();
    void clearedMessageFitsTheBar();
    void longStatusMessageHasItAllInItsTooltip();
    void fileTypeBoxShowsTheMaskFromItsStart();
    void plusShowsItsFocusFrameAtStart();
    // Qt Test runs the slots in the order they are declared. This one installs translators and
    // does not take them out again, so being last keeps them away from the tests above.
    void qtSpeaksUkrainian();
};

void TestWindowTexts::openFailureText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    // With a null address the whole sentence about writing to it has to go, not only the address.
    QTest::newRow("no address") << QString() << QStringLiteral("ГЛЮК!\rПомилка відкриття.");
    QTest::newRow("with an address")
        << QStringLiteral("help@example.org")
        << QStringLiteral("ГЛЮК!\rПомилка відкриття. Пишіть на help@example.org.");
}

void TestWindowTexts::openFailureText()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(OpenFailureText(address), text);
}

// The box keeps its short text; the file and the device's reason are its details.
void TestWindowTexts::openFailureBoxNamesTheFile()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    fixture.device->unopenable.insert("/music/2.mp3");
    // Rows count from zero: row 1 is the second entry, the very path the device was just told to
    // refuse.
    fixture.window->selectRow(1);
    fixture.window->ListBox1DblClick();
    // QCOMPARE leaves the test when it fails, so the index below is reached only when there is a
    // message to read.
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    const RecordingDialogs::Message &box = fixture.dialogs.messages[0];
    // The expected text is built from the same configured address, so the test holds whichever
    // address is configured, or none.
    QCOMPARE(box.text, OpenFailureText(ConfiguredSupportAddress()));
    QVERIFY2(box.details.contains(QStringLiteral("/music/2.mp3")), qPrintable(box.details));
    QVERIFY2(box.details.contains(QStringLiteral("Could not determine type of stream.")),
             qPrintable(box.details));
}

// The elapsed time and the length, from the shortest to the longest the window
// promises to show: each whole, the two never running together.
void TestWindowTexts::timesFit_data()
{
    QTest::addColumn<int>("lengthMs");
    QTest::addColumn<int>("positionMs");
    QTest::newRow("start") << 0 << 0;
    // The length is 3,599,000 ms, or 59:59, the last value before the minutes reach 60; the
    // position is 10:00.
    QTest::newRow("an hour") << 59 * 60000 + 59000 << 10 * 60000;
    QTest::newRow("two hours") << 120 * 60000 << 119 * 60000 + 6000;
    // 999:59 is 59,999,000 ms, which still fits in an int. The position stays one second short of
    // the end.
    QTest::newRow("the longest") << 999 * 60000 + 59000 << 999 * 60000 + 58000;
}

void TestWindowTexts::timesFit()
{
    QFETCH(int, lengthMs);
    QFETCH(int, positionMs);
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    TForm1 &window = *fixture.window;
    // The length is set before the double click, so that the device already has it when the track
    // is opened.
    fixture.device->defaultLength = lengthMs;
    window.selectRow(0);
    window.ListBox1DblClick();
    fixture.device->setReportedPosition(positionMs);
    // The timer's slot is called by hand: the labels are then read at once, with no event loop and
    // no wait for a tick.
    window.Timer3Timer();

    const QLabel &elapsed = *window.Label2;
    const QLabel &length = *window.Label1;
    QVERIFY2(textWidth(elapsed) <= elapsed.width(), qPrintable(elapsed.text()));
    QVERIFY2(textWidth(length) <= length.width(), qPrintable(length.text()));
    // The drawn texts are compared here, not the label boxes: what matters is that the digits stay
    // apart. QRect::right() is the last column inside, so a strict comparison is enough.
    QVERIFY(textExtent(elapsed).right() < textExtent(length).left());
    QVERIFY(length.geometry().right() < window.width());
    QVERIFY(elapsed.geometry().left() > window.BitBtn4->geometry().right());
    QCOMPARE(elapsed.y(), 79);
    QCOMPARE(length.y(), 79);
}

void TestWindowTexts::countFits_data()
{
    QTest::addColumn<int>("entries");
    QTest::newRow("one") << 1;
    QTest::newRow("1,000,001") << 1000001;
    // Eight digits make this the widest text of the three rows, at the price of a playlist of
    // about 90 MB.
    QTest::newRow("10,000,000") << 10000000;
}

void TestWindowTexts::countFits()
{
    QFETCH(int, entries);
    WindowFixture fixture(playlistOf(entries));
    const QLabel &count = *fixture.window->Label4;
    // A plain %1 writes the number without group separators, so ten million is expected as
    // "10000000".
    QCOMPARE(count.text(), QStringLiteral("Завантажено файлів: %1").arg(entries));
    QVERIFY2(textWidth(count) <= count.width(), qPrintable(count.text()));
    QVERIFY(count.geometry().right() < fixture.window->BitBtn5->x());
    QCOMPARE(count.pos(), QPoint(8, 456));
}

void TestWindowTexts::statusBarFitsTheWindow()
{
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto panels = window.StatusBar1->findChildren<QLabel *>();
    // The count is checked before panels[0] and panels[1] are used below; findChildren gives back
    // whatever labels the bar has.
    QCOMPARE(panels.size(), 2);
    for (const QLabel *panel : panels) {
        // contentsRect() leaves out the panel's frame, so the text has to fit in what remains
        // inside it.
        QVERIFY2(textWidth(*panel) <= panel->contentsRect().width(), qPrintable(panel->text()));
        QVERIFY2(panel->geometry().right() < window.StatusBar1->width(), qPrintable(panel->text()));
    }
    QCOMPARE(panels[0]->width(), 201);
    QVERIFY(panels[1]->geometry().left() > panels[0]->geometry().right());
}

// A message takes the bar for its time, drawn past the first panel's width,
// and both panels come back after it.
void TestWindowTexts::statusMessageShowsInFull()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The dialog's reply is a path in the file system's bytes. It is decoded again below for the
    // expected message, as the bar shows text.
    const QByteArray target = QFile::encodeName(fixture.dir.filePath("Вечірній список.m3u8"));
    fixture.dialogs.saveFileReply = target;
    window.SavePlaylistItemClick();
    const QString message = "Плейліст збережено: " + QFile::decodeName(target);
    QTRY_COMPARE(window.StatusBar1->currentMessage(), message); // written on a worker
    for (const QLabel *panel : window.StatusBar1->findChildren<QLabel *>())
        QVERIFY2(!panel->isVisible(), qPrintable(panel->text()));
    // The message has to be narrower than the bar, or the background pixel sampled below could
    // fall on a letter.
    QVERIFY(window.StatusBar1->fontMetrics().horizontalAdvance(message) <
            window.StatusBar1->width());
    QImage drawn(window.StatusBar1->size(), QImage::Format_RGB32);
    window.StatusBar1->render(&drawn);
    int rightmostInk = -1;
    // The background is taken near the right end, past the message. Ink is anything more than 80
    // grey levels darker: on a background of 240, a pixel below 160 counts.
    const int background = qGray(drawn.pixel(drawn.width() - 2, drawn.height() / 2));
    // Columns are walked from left to right, so the last one stored is the rightmost with ink.
    // With no ink at all it stays -1 and the check below fails.
    for (int x = 0; x < drawn.width(); ++x)
        for (int y = 0; y < drawn.height(); ++y)
            if (qGray(drawn.pixel(x, y)) < background - 80)
                rightmostInk = x;
    // 201 is the first panel's width, as statusBarFitsTheWindow checks it. Ink beyond it shows
    // that the message is not clipped to that panel.
    QVERIFY2(rightmostInk > 201, qPrintable(QString::number(rightmostInk)));

    window.StatusBar1->clearMessage(); // as the message's time runs out
    const auto panels = window.StatusBar1->findChildren<QLabel *>();
    QCOMPARE(panels.size(), 2);
    QVERIFY(panels[0]->isVisible());
    QCOMPARE(panels[0]->text(), QStringLiteral("[Ostrel Player 2.0]"));
    QVERIFY(panels[1]->isVisible());
}

// The bar draws its message inside a few pixels of margin on either side.
static bool fitsTheBar(const QStatusBar &bar, const QString &text)
{
    // The 16 pixels are both margins together: a bar 500 wide takes a text of up to 484.
    return bar.fontMetrics().horizontalAdvance(text) <= bar.width() - 16;
}

void TestWindowTexts::clearedMessageFitsTheBar()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.BitBtn1Click();
    const QString message = window.StatusBar1->currentMessage();
    QCOMPARE(message,
             QStringLiteral("Список очищено. Повернути: Ctrl+Z або «Повернути список» у меню."));
    QVERIFY(fitsTheBar(*window.StatusBar1, message));
    // A message shown whole leaves the tooltip empty; the next test has the case where it is cut.
    QCOMPARE(window.StatusBar1->toolTip(), QString());
}

// A saved playlist's long path is cut in the middle to fit; the tooltip has it whole.
void TestWindowTexts::longStatusMessageHasItAllInItsTooltip()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString folder = QStringLiteral("дуже довга назва теки зі збереженими списками");
    // The folder is made first, since the playlist is to be written into it.
    QVERIFY(QDir(fixture.dir.path()).mkpath(folder));
    const QString target = fixture.dir.filePath(folder + "/Вечірній список на всю ніч.m3u8");
    fixture.dialogs.saveFileReply = QFile::encodeName(target);
    window.SavePlaylistItemClick();
    // The wait is for the list to be free, not for a given text, because where the path gets cut
    // depends on the font and is not known beforehand.
    QTRY_VERIFY(!window.isListBusy()); // written on a worker
    const QString whole = "Плейліст збережено: " + target;
    const QString shown = window.StatusBar1->currentMessage();
    QVERIFY2(fitsTheBar(*window.StatusBar1, shown), qPrintable(shown));
    QVERIFY2(shown.startsWith("Плейліст збережено: /"), qPrintable(shown));
    // Both ends are checked: cutting at the right would lose the file's name, and cutting at the
    // left the words that say what happened.
    QVERIFY2(shown.endsWith("ніч.m3u8"), qPrintable(shown));
    QCOMPARE(window.StatusBar1->toolTip(), whole);
    window.StatusBar1->clearMessage();
    // The tooltip has to go with its message, or the old path would still pop up over an idle bar.
    QCOMPARE(window.StatusBar1->toolTip(), QString());
}

void TestWindowTexts::fileTypeBoxShowsTheMaskFromItsStart()
{
    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *edit = dialog.ComboBox1->lineEdit();
    QCOMPARE(edit->text(), QStringLiteral("*.mp3 [default]"));
    // The "*" is drawn within the first few pixels: the text is not scrolled.
    const auto starShown = [edit] {
        // Each call draws the field afresh, so the second check sees the state after the dialog
        // was shown again.
        QImage drawn(edit->size(), QImage::Format_RGB32);
        edit->render(&drawn);
        const int background = qGray(drawn.pixel(edit->width() - 3, edit->height() / 2));
        // Only the first six columns are searched. If the field were scrolled to the end of its
        // text, the "*" would be out of sight to the left.
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (qGray(drawn.pixel(x, y)) < background - 80)
                    return true;
        return false;
    };
    QVERIFY(starShown());
    // Showing the dialog a second time must not scroll the text either, so the same check is
    // repeated.
    dialog.hide();
    dialog.show();
    QVERIFY(starShown());
}

void TestWindowTexts::plusShowsItsFocusFrameAtStart()
{
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    window.show();
    // Being exposed is not enough here: QApplication::focusWidget() names a widget only once its
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QCOMPARE(QApplication::focusWidget(), window.BitBtn2);
    // The style draws a focus frame only where the keyboard moved the focus.
    QVERIFY(window.testAttribute(Qt::WA_KeyboardFocusChange));
}

void TestWindowTexts::qtSpeaksUkrainian()
{
    // The translators go in before the box is made, because its standard buttons get their texts
    // when they are created.
    InstallQtTranslations(*QCoreApplication::instance());
    const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Скасувати"));
}

QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
