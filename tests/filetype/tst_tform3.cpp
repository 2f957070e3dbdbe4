/*
 * Tests MaskForItem(), which turns a box index and text into a file mask, and the TForm3 dialog,
 * which sends that mask out when its button is clicked. Expected item counts, texts and the joined
 * mask are computed from PlayableTypes(), so they follow the table, while the single masks are
 * written out by hand. The dialog tests pick an item or type into the box, click or press a key,
 * then read signal spies, the box's index and the dialog's visibility. Many wait for the window to
 * be exposed or active first, since focus and key presses depend on it.
 */
#include "filetype/filemaskchoice.h"
#include "filetype/playabletypes.h"
#include "filetype/tform3.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The box holds one item for each row of the table of playable types, and a
// last one for all of them.
int playableTypeCount()
{
    // Indexes start at 0, so the all-types item sits at PlayableTypes().size(), the index the data
    // rows below use for it.
    return int(PlayableTypes().size()) + 1;
}

// The last item, read from the table: its first and last masks in the text, and
// every mask joined by ';' as what it imports.
QString allTypesText()
{
    // Both places are filled by one arg() call, so a '%' inside a mask could not be taken for a
    // place marker. front() and back() need a table with at least one row.
    return QStringLiteral("усі звукові [%1 … %2]")
        .arg(QString::fromUtf8(PlayableTypes().front().mask),
             QString::fromUtf8(PlayableTypes().back().mask));
}

QString allTypesMask()
{
    QStringList masks;
    for (const PlayableType &type : PlayableTypes())
        masks << QString::fromUtf8(type.mask);
    // join() puts ';' between masks and none at the end, so a table of one row would give that
    // mask alone.
    return masks.join(u';');
}

} // namespace

// QTest runs the private slots in the order declared and calls a test once for each row of its
// _data slot. Apart from maskForItem(), which needs no dialog, each test builds its own TForm3, so
// no choice or typed text carries over from one test or row to the next.
class TestTForm3 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void maskForItem_data();
    void maskForItem();

    void layoutAndTexts();
    void focusOrder();
    void buttonHandsOverTheSelectedItemsMask_data();
    void buttonHandsOverTheSelectedItemsMask();
    void typedTextIsNeverTheMask_data();
    void typedTextIsNeverTheMask();
    void enterAndEscapeDoNothing_data();
    void enterAndEscapeDoNothing();
    void closeButtonChangesNothing();
    void centredOverTheMainWindowOnFirstShowOnly();
    void cursorLeavesTheStarReadable();

private:
    // Declared outside the slots section, so QTest does not run it as a test.
    static void pick(TForm3 &dialog, int index);
};

void TestTForm3::maskForItem_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");

    // An index of -1 is how QComboBox says that no item is current. The mask is then "*.mp3",
    // whatever the text says, as the next row shows with a wav text.
    QTest::newRow("none") << -1 << QString() << "*.mp3";
    QTest::newRow("none, text ignored") << -1 << "*.wav [demo]"
                                        << "*.mp3";
    QTest::newRow("first") << 0 << "*.mp3 [default]"
                           << "*.mp3";
    // Index 0 also decides by itself: "*.wma" at that index still gives "*.mp3".
    QTest::newRow("first, whatever its text") << 0 << "*.wma"
                                              << "*.mp3";
    QTest::newRow("wma") << 1 << "*.wma"
                         << "*.wma";
    QTest::newRow("wav") << 2 << "*.wav [demo]"
                         << "*.wav";
    QTest::newRow("mpg") << 3 << "*.mpg [demo]"
                         << "*.mpg";
    // Past the first item the text decides, not the place: "*.mpg [demo]" gives "*.mpg" at index 1
    // as well as at 3.
    QTest::newRow("mpg in another place") << 1 << "*.mpg [demo]"
                                          << "*.mpg";
    // The labelled texts are matched exactly. Another case or a trailing blank makes a text like
    // any other, and it comes back unchanged, label included.
    QTest::newRow("case counts") << 3 << "*.MPG [demo]"
                                 << "*.MPG [demo]";
    QTest::newRow("blank counts") << 2 << "*.wav [demo] "
                                  << "*.wav [demo] ";
    QTest::newRow("other item unchanged") << 4 << "*.ogg"
                                          << "*.ogg";
    QTest::newRow("flac") << 4 << "*.flac"
                          << "*.flac";
    QTest::newRow("m4a") << 7 << "*.m4a"
                         << "*.m4a";
    // The last item's text is a description and no mask, so the joined masks must come back in its
    // place. The next row gives the same text with index -1, and there "*.mp3" wins again.
    QTest::newRow("all types") << int(PlayableTypes().size()) << allTypesText() << allTypesMask();
    QTest::newRow("all types' text, not that item") << -1 << allTypesText() << "*.mp3";
}

void TestTForm3::maskForItem()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QCOMPARE(MaskForItem(index, text), mask);
}

void TestTForm3::layoutAndTexts()
{
    TForm3 dialog;
    // Everything here is read from a dialog that is never shown, so the sizes and texts must be in
    // place once the constructor returns.
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Змінити тип файлів "));
    QCOMPARE(dialog.size(), QSize(213, 54));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(dialog.minimumSize(), QSize(213, 54));
    QCOMPARE(dialog.maximumSize(), QSize(213, 54));
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(166, 202, 240));
    QVERIFY(dialog.autoFillBackground());
    QCOMPARE(dialog.font().family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(dialog.font().pixelSize(), 11);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Qt::Dialog includes the Qt::Window bit, so testing flags & Qt::Dialog would succeed for any
    // window. Masking out the type and comparing the whole value tells a dialog from the rest.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);

    QComboBox *box = dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QVERIFY(box);
    QCOMPARE(box, dialog.ComboBox1);
    QCOMPARE(box->geometry(), QRect(8, 14, 105, 21));
    QVERIFY(box->isEditable());
    // One item for each row of the table of playable types, in its order.
    QCOMPARE(box->count(), playableTypeCount());
    // Stops one short of the box's count, because the last item has no row of its own and is
    // checked after the loop.
    for (int i = 0; i < int(PlayableTypes().size()); ++i)
        QCOMPARE(box->itemText(i), QString::fromUtf8(PlayableTypes()[size_t(i)].item));
    QCOMPARE(box->itemText(box->count() - 1), allTypesText());
    QCOMPARE(box->itemText(0), QStringLiteral("*.mp3 [default]"));
    QCOMPARE(box->itemText(2), QStringLiteral("*.wav [demo]"));
    QCOMPARE(box->itemText(3), QStringLiteral("*.mpg [demo]"));
    // The drop-down shows every item without scrolling.
    QVERIFY(box->maxVisibleItems() >= playableTypeCount());
    // The text shown at the start is not a selection: the index is -1 while the edit reads "*.mp3
    // [default]". A click in this state hands over "*.mp3", as the "nothing picked" row below
    // expects.
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QStringLiteral("*.mp3 [default]"));

    QPushButton *button = dialog.findChild<QPushButton *>(QStringLiteral("Button1"));
    QVERIFY(button);
    QCOMPARE(button, dialog.Button1);
    QCOMPARE(button->geometry(), QRect(120, 12, 75, 25));
    QCOMPARE(button->text(), QStringLiteral("Змінити"));
    // In a QDialog, Enter presses a default or auto-default button even when the focus is
    // elsewhere. Both are off, which enterAndEscapeDoNothing() relies on.
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
}

void TestTForm3::focusOrder()
{
    TForm3 dialog;
    dialog.show();
    // hasFocus() is true only in the active window, so being merely visible would not do here.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.ComboBox1->setFocus();
    QVERIFY(dialog.ComboBox1->hasFocus());
    // Each Tab goes to the widget that has the focus at that moment. Two presses lead from the box
    // to the button and back, so nothing else takes part in the Tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(dialog.Button1->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(dialog.ComboBox1->hasFocus());
}

void TestTForm3::pick(TForm3 &dialog, int index)
{
    // What picking from the list's popup comes to: the item becomes the current one.
    dialog.ComboBox1->setCurrentIndex(index);
}

void TestTForm3::buttonHandsOverTheSelectedItemsMask_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("mask");
    QTest::newRow("nothing picked") << -1 << "*.mp3";
    QTest::newRow("default") << 0 << "*.mp3";
    QTest::newRow("wma") << 1 << "*.wma";
    QTest::newRow("wav") << 2 << "*.wav";
    QTest::newRow("mpg") << 3 << "*.mpg";
    QTest::newRow("flac") << 4 << "*.flac";
    QTest::newRow("ogg") << 5 << "*.ogg";
    QTest::newRow("opus") << 6 << "*.opus";
    QTest::newRow("m4a") << 7 << "*.m4a";
    QTest::newRow("all types") << int(PlayableTypes().size()) << allTypesMask();
}

void TestTForm3::buttonHandsOverTheSelectedItemsMask()
{
    QFETCH(int, index);
    QFETCH(QString, mask);

    // A marker text: if the click put the mask on the clipboard, the comparison below would find
    // it replaced.
    QApplication::clipboard()->setText(QStringLiteral("what the user copied"));
    TForm3 dialog;
    // Lives through both clicks, so its count goes from 1 to 2 and the second mask is read at
    // position 1.
    QSignalSpy chosen(&dialog, &TForm3::maskChosen);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // For -1 the box is left as built. Calling setCurrentIndex(-1) would empty the edit, which is
    // a different state from the one under test.
    if (index >= 0)
        pick(dialog, index);

    QSignalSpy notTaken(&dialog, &TForm3::typedTextNotTaken);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), mask);
    QCOMPARE(notTaken.size(), 0);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("what the user copied"));

    // Hidden, not gone: the choice is still there the next time.
    dialog.show();
    QCOMPARE(dialog.ComboBox1->currentIndex(), index);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.at(1).at(0).toString(), mask);
}

void TestTForm3::typedTextIsNeverTheMask_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("answered"); // typedTextNotTaken() says the text was not taken

    QTest::newRow("free text, nothing picked") << -1 << "*.ogg" << -1 << "*.mp3" << true;
    QTest::newRow("free text over wma") << 1 << "*.ogg" << -1 << "*.mp3" << true;
    // Typing the exact text of an item does not select it: from wav at index 2, typing "*.wma"
    // drops the index to -1, and the mask is "*.mp3", neither the old choice nor the typed one.
    QTest::newRow("an item's exact text over wav") << 2 << "*.wma" << -1 << "*.mp3" << true;
    QTest::newRow("a later item's exact text") << 4 << "*.opus" << -1 << "*.mp3" << true;
    QTest::newRow("an item's text in other case") << -1 << "*.WMA" << -1 << "*.mp3" << true;
    QTest::newRow("two types") << -1 << "*.ogg;*.opus" << -1 << "*.mp3" << true;
    // A pick after typing replaces the typed text, so the mask is that of item 3 and there is
    // nothing to report.
    QTest::newRow("typed, then picked") << -1 << "*.ogg" << 3 << "*.mpg" << false;
}

void TestTForm3::typedTextIsNeverTheMask()
{
    QFETCH(int, before);
    QFETCH(QString, typed);
    QFETCH(int, after);
    QFETCH(QString, mask);
    QFETCH(bool, answered);

    TForm3 dialog;
    QSignalSpy chosen(&dialog, &TForm3::maskChosen);
    QSignalSpy notTaken(&dialog, &TForm3::typedTextNotTaken);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    if (before >= 0)
        pick(dialog, before);
    QLineEdit *edit = dialog.ComboBox1->lineEdit();
    QVERIFY(edit);
    edit->setFocus();
    // With the old text selected, the first key replaces it. Otherwise the keys would be added to
    // what is already there.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // The text must stand as typed, with no completion and no change of case: "*.WMA" may not turn
    // into the item "*.wma".
    QCOMPARE(dialog.ComboBox1->currentText(), typed);
    if (after >= 0)
        pick(dialog, after);

    // The click takes the focus from the box, which ends its editing first.
    dialog.Button1->setFocus();
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(dialog.ComboBox1->currentIndex(), after);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), mask);
    // An editable QComboBox can add typed text to its list; an unchanged count shows that this one
    // did not.
    QCOMPARE(dialog.ComboBox1->count(), playableTypeCount());
    QCOMPARE(notTaken.size(), answered ? 1 : 0);
    // The signal carries the typed text and the mask used instead, for example "*.ogg" and
    // "*.mp3".
    if (answered)
        QCOMPARE(notTaken.at(0), (QVariantList{typed, mask}));
}

void TestTForm3::enterAndEscapeDoNothing_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in the box") << "ComboBox1" << int(Qt::Key_Return);
    QTest::newRow("Enter in the box") << "ComboBox1" << int(Qt::Key_Enter);
    QTest::newRow("Escape in the box") << "ComboBox1" << int(Qt::Key_Escape);
    QTest::newRow("Return on the button") << "Button1" << int(Qt::Key_Return);
    QTest::newRow("Enter on the button") << "Button1" << int(Qt::Key_Enter);
    QTest::newRow("Escape on the button") << "Button1" << int(Qt::Key_Escape);
}

void TestTForm3::enterAndEscapeDoNothing()
{
    QFETCH(QString, focus);
    QFETCH(int, key);

    TForm3 dialog;
    QSignalSpy chosen(&dialog, &TForm3::maskChosen);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Index 1 differs from both the initial -1 and the default 0, so a key that reset the choice
    // would show.
    pick(dialog, 1);
    // Keys for the box go to its inner line edit, where typing lands. The casts give both branches
    // one type, which the conditional operator needs.
    QWidget *target = focus == QLatin1String("Button1")
                          ? static_cast<QWidget *>(dialog.Button1)
                          : static_cast<QWidget *>(dialog.ComboBox1->lineEdit());
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    // By default Escape hides a QDialog and Enter may press a button; visibility catches the first
    // and the spy the second.
    QVERIFY(dialog.isVisible());
    QCOMPARE(chosen.size(), 0);
    QCOMPARE(dialog.ComboBox1->currentIndex(), 1);
    QCOMPARE(dialog.ComboBox1->count(), playableTypeCount());
}

void TestTForm3::closeButtonChangesNothing()
{
    TForm3 dialog;
    QSignalSpy chosen(&dialog, &TForm3::maskChosen);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    pick(dialog, 2);
    // close() returns true only when the close event was accepted. The dialog is then hidden with
    // its choice kept, so the click after showing it again hands over "*.wav" as the first and
    // only signal.
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(chosen.size(), 0);

    dialog.show();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.ComboBox1->currentIndex(), 2);
    QCOMPARE(dialog.ComboBox1->currentText(), QStringLiteral("*.wav [demo]"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("*.wav"));
}

void TestTForm3::centredOverTheMainWindowOnFirstShowOnly()
{
    QWidget window;
    window.setGeometry(100, 120, 640, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    TForm3 dialog(&window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Centres are compared with the window frames included. manhattanLength() is |x| + |y|, so an
    // offset of (12, -18) gives 30 and passes, while (20, -11) gives 31 and fails.
    const QPoint offset = dialog.frameGeometry().center() - window.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 30,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

    // Moved away and shown again: it stays where it was put.
    dialog.hide();
    // Far from the centred place, which is near (313, 293) for this window and a 213 by 54 dialog,
    // so centring again on the second show could not go unnoticed.
    dialog.move(10, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.pos(), QPoint(10, 20));
}

// The text cursor never stands over the "*" the box's text starts with, and
// the "*" shows: the columns the cursor is drawn in hold no ink of it.
void TestTForm3::cursorLeavesTheStarReadable()
{
    QApplication::setCursorFlashTime(0); // a cursor that never blinks off
    TForm3 dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLineEdit *edit = dialog.ComboBox1->lineEdit();
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    // Paints the edit into an image of its own size, so an x in the image is a column of the edit
    // and two pictures can be compared pixel by pixel.
    const auto drawn = [edit] {
        QImage image(edit->size(), QImage::Format_RGB32);
        edit->render(&image);
        return image;
    };
    const QImage withCursor = drawn();
    // The text stays the same between the two pictures, so what differs is what the focus adds:
    // the cursor.
    edit->clearFocus();
    const QImage withoutCursor = drawn();
    // Sampled near the right edge at half height, away from the star at the left, as the colour
    // that ink is measured against.
    const QRgb background = withoutCursor.pixel(edit->width() - 3, edit->height() / 2);
    QList<int> cursorColumns;
    QList<int> starColumns;
    for (int x = 0; x < withCursor.width(); ++x)
        for (int y = 0; y < withCursor.height(); ++y) {
            // One differing pixel is enough to count the whole column, and contains() keeps each
            // column in the list once.
            if (withCursor.pixel(x, y) != withoutCursor.pixel(x, y) && !cursorColumns.contains(x))
                cursorColumns << x;
            // The star is looked for in the first 8 columns only. Ink is a pixel more than 80 grey
            // levels darker than the background: on white, 255, a grey of 174 counts and 175 does
            // not, which leaves out faint edge smoothing.
            if (x < 8 && qGray(withoutCursor.pixel(x, y)) < qGray(background) - 80 &&
                !starColumns.contains(x))
                starColumns << x;
        }
    // Without these two checks, a cursor or star that was not drawn at all would let the loop
    // below pass with nothing compared.
    QVERIFY(!cursorColumns.isEmpty());
    QVERIFY(!starColumns.isEmpty());
    for (const int x : cursorColumns)
        QVERIFY2(!starColumns.contains(x), qPrintable(QStringLiteral("column %1").arg(x)));
}

// Supplies a main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTForm3)
#include "tst_tform3.moc"
