#include "filetype/tform3.h"

#include "filetype/filemaskchoice.h"
#include "filetype/playabletypes.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TForm3::TForm3(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Змінити тип файлів "));
    setFixedSize(213, 54);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    setFont(font);
    QPalette sky = palette();
    sky.setColor(QPalette::Window, QColor(166, 202, 240));
    setPalette(sky);
    setAutoFillBackground(true);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // Only an item picked from the list is a choice. Without a completer typing never
    // fills in an item's text, and without the box's own hook on the end of editing,
    // typed text that happens to equal an item does not select that item either.
    ComboBox1->setCompleter(nullptr);
    QObject::disconnect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, ComboBox1, nullptr);
    for (const PlayableType &type : PlayableTypes())
        ComboBox1->addItem(QString::fromUtf8(type.item));
    ComboBox1->addItem(AllTypesItem());
    ComboBox1->setGeometry(8, 14, 105, 21);
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(ComboBox1->itemText(0));
    showTextFromStart();
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm3::ComboBox1TextEdited);

    Button1 = new QPushButton(QStringLiteral("Змінити"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(120, 12, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);

    setTabOrder(ComboBox1, Button1);
}

void TForm3::Button1Click()
{
    const int index = ComboBox1->currentIndex();
    const QString mask = MaskForItem(index, index >= 0 ? ComboBox1->itemText(index) : QString());
    // The box's text as it was first shown is no typing of the user's.
    if (index < 0 && ComboBox1->currentText() != ComboBox1->itemText(0))
        Q_EMIT typedTextNotTaken(ComboBox1->currentText(), mask);
    Q_EMIT maskChosen(mask);
    hide();
}

void TForm3::setVisible(bool visible)
{
    // Centred over the main window the first time only; later it comes back where it was.
    // Moving it also keeps QDialog from centring it again at every show.
    if (visible && !m_placed) {
        m_placed = true;
        QRect area;
        if (const QWidget *owner = parentWidget())
            area = owner->window()->frameGeometry();
        else if (const QScreen *screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        if (area.isValid())
            move(area.center() - QPoint(width() / 2, height() / 2));
    }
    const bool wasVisible = isVisible();
    QDialog::setVisible(visible);
    if (visible)
        showTextFromStart();
    else if (wasVisible)
        Q_EMIT hidden();
}

// A line edit scrolls its text to the cursor. A text that fits the box gets the
// cursor after its end: at the start it would stand over the "*" of the mask.
// A longer one gets it at the start, so that the "*" shows at all.
void TForm3::showTextFromStart()
{
    QLineEdit *edit = ComboBox1->lineEdit();
    // The edit keeps two pixels free at either side of its text.
    const int room = edit->contentsRect().width() - 4;
    const bool fits = edit->fontMetrics().horizontalAdvance(edit->text()) < room;
    edit->setCursorPosition(fits ? int(edit->text().size()) : 0);
}

void TForm3::keyPressEvent(QKeyEvent *event)
{
    // QDialog would close on Escape and press a default button on Enter; here neither
    // key does anything.
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape ||
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm3::ComboBox1TextEdited(const QString &text)
{
    // Text typed into the box is not a choice: the item that was selected no longer is.
    if (ComboBox1->currentIndex() < 0)
        return;
    QLineEdit *edit = ComboBox1->lineEdit();
    const int cursor = edit->cursorPosition();
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(text);
    edit->setCursorPosition(cursor);
}
