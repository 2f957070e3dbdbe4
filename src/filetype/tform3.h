#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// The file-type dialog: a box of the playable file types (and, last, all of them at
// once) and the button "Змінити", which hands the chosen mask to whoever listens to
// maskChosen() and hides the dialog. It is made once, hidden, and keeps its last
// choice. Enter and Escape do nothing; the title-bar close button hides it without
// a choice.
class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);

    // Applies the choice: the mask of the selected item (never text typed into the box).
    void Button1Click();

    // Centres the dialog over its parent the first time it is shown.
    void setVisible(bool visible) override;

    // Controls, in the dialog's declaration order.
    QComboBox *ComboBox1;
    QPushButton *Button1;

Q_SIGNALS:
    void maskChosen(const QString &mask);
    // The dialog was hidden, by "Змінити" or by its close button.
    void hidden();
    // "Змінити" was pressed on text typed into the box, which is no choice:
    // `mask` is what the next import looks for instead.
    void typedTextNotTaken(const QString &text, const QString &mask);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ComboBox1TextEdited(const QString &text);
    void showTextFromStart();

    bool m_placed = false;
};
