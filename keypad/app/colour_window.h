#pragma once

#include <QColor>
#include <QDialog>
#include <QList>

class QLabel;
class QRadioButton;

// The colour window TForm5: nine swatches, each with its ">" button; a click on a swatch or its
// button marks it, "OK" takes the marked one.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    // The marked swatch, 1 … 9.
    int marked() const { return m_marked; }
    void mark(int number);
    static QColor colour(int number);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintSwatches();

    QList<QLabel *> m_swatches;
    QList<QRadioButton *> m_buttons;
    int m_marked = 1;
};
