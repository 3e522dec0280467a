/*
 * Lets the user fill in a sheet of names, keep it in a file and print it. Showing the window runs
 * FormShow, which empties the fields and decides from the model's label code which of them are
 * visible. Open and Save move the whole set of fields between the window and a file, while Print
 * hands the same set and a layout to the printing code and then closes the window. Message boxes,
 * file dialogs and printing go through replaceable function members, and the label code is read
 * afresh from the program's settings when it is needed.
 */
#include "label_sheet_window.h"

#include "button_count_window.h"
#include "configurator.h"
#include "label_file.h"
#include "label_sheet.h"
#include "language_catalogue.h"
#include "language_widgets.h"
#include "system_dialogs.h"
#include "typed_limit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Longest text a field takes, and also the measure for its minimum width.
constexpr int kTypedChars = 25;
constexpr int kRowsPerColumn = 12;
constexpr int kRowsPerBlock = 4;
constexpr int kFieldPixels = 13;
constexpr int kBlockSpacing = 10;
constexpr int kShortestOpenName = 8;
constexpr int kShortestSaveName = 9;

const TextKey kNoFileSelected{"Message", 21};
const TextKey kOpenTitle{"Message", 40};
const TextKey kFilterName{"Message", 41};
const TextKey kAllFiles{"Message", 42};
const TextKey kSaveTitle{"Message", 43};
const TextKey kNoLabels{"Message", 48};
const TextKey kLargeLabelHint{"Message", 56};
const TextKey kTwoLabelsHint{"Message", 57};

QFont fieldFont()
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(kFieldPixels);
    f.setBold(true);
    return f;
}

} // namespace

TForm14::TForm14(Configurator &program, QWidget *parent) : QDialog(parent), m_program(program)
{
    setObjectName(QStringLiteral("TForm14"));

    messageBox = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        return ShowMessageBox(this, icon, title, text, buttons, defaultButton);
    };
    fileDialog = [this](bool save, const QString &title, const QString &filter, const QString &folder) {
        return ChooseFile(this, {.save = save, .title = title, .filter = filter, .folder = folder,
                                 .defaultSuffix = QStringLiteral("TVL")});
    };
    print = [this](const QString &title, const std::function<void(PrintTarget &)> &draw) {
        return printWithDialog(this, title, draw);
    };

    m_Label1 = new QLabel(this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->hide();

    const QFont font = fieldFont();
    const QFontMetrics metrics(font);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    for (int i = 0; i < LabelFile::kTexts; ++i) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        edit->setFont(font);
        // Room for 25 letters "n" in the bold font, plus 16 pixels for the frame and margins of
        // the field.
        edit->setMinimumWidth(metrics.horizontalAdvance(QString(kTypedChars, u'n')) + 16);
        limitTyped(edit, kTypedChars);
        m_edits << edit;
        // Fields run down the first column and then the second: field 13 lands in column 1, row 1.
        // The division by four in addWidget then skips the spacer rows, so row 5 goes to grid row
        // 6 and row 11 to grid row 13.
        const int column = i / kRowsPerColumn;
        const int row = i % kRowsPerColumn;
        // Three blocks of four rows in each column, a spacer row between blocks.
        grid->addWidget(edit, row + row / kRowsPerBlock, column);
    }
    // With twelve rows in blocks of four this gives grid rows 4 and 9 their height, the two rows
    // that the loop above left free.
    for (int block = 1; block < kRowsPerColumn / kRowsPerBlock; ++block)
        grid->setRowMinimumHeight(block * (kRowsPerBlock + 1) - 1, kBlockSpacing);

    const auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog an auto-default button would be pressed by Enter, so finishing a name with
        // Enter could open, save or print.
        b->setAutoDefault(false);
        return b;
    };
    m_Button2 = button("Button2");
    m_Button3 = button("Button3");
    m_Button1 = button("Button1");
    connect(m_Button2, &QPushButton::clicked, this, &TForm14::Button2Click);
    connect(m_Button3, &QPushButton::clicked, this, &TForm14::Button3Click);
    connect(m_Button1, &QPushButton::clicked, this, &TForm14::Button1Click);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_Button2);
    buttons->addWidget(m_Button3);
    buttons->addStretch(1);
    buttons->addWidget(m_Button1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Label1);
    layout->addLayout(grid);
    layout->addSpacing(kBlockSpacing);
    layout->addLayout(buttons);
    // The dialog follows its size hint, so it shrinks when FormShow hides fields and grows when
    // they come back.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm14::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QString::fromLatin1(LanguageWindow::kLabelSheet));
}

QString TForm14::labelCode() const
{
    return m_program.settings().templateState().labelCode;
}

void TForm14::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Label code "1" asks for the number of buttons and shows part of the fields, "2" and "3" show the
// full set, and another code leaves the visibility as it was. Texts are cleared in each case, so
// nothing typed earlier reaches a new sheet.
void TForm14::FormShow()
{
    for (QLineEdit *edit : m_edits)
        edit->clear();
    m_Label1->hide();
    const QString code = labelCode();
    if (code == QLatin1String("1")) {
        // The question window writes its answer through a reference to m_oneButton, so it has to
        // finish before the hint and the fields are chosen below.
        if (m_buttonCount)
            m_buttonCount->exec();
        const LanguageTexts &t = m_program.texts();
        m_Label1->setText(t.resolve(m_oneButton ? kLargeLabelHint : kTwoLabelsHint));
        m_Label1->show();
        for (int i = 0; i < m_edits.size(); ++i) {
            // With one button the first kLargeRows fields stay. Otherwise two remain, field 0 and
            // field 12, which are the tops of the two columns.
            const bool shown = m_oneButton ? i < LabelSheet::kLargeRows : (i == 0 || i == kRowsPerColumn);
            m_edits[i]->setVisible(shown);
        }
    } else if (code == QLatin1String("2") || code == QLatin1String("3")) {
        for (QLineEdit *edit : m_edits)
            edit->setVisible(true);
    }
}

// Hidden fields are included as well, so a position in the list is the same as the position of the
// field.
QStringList TForm14::texts() const
{
    QStringList out;
    for (const QLineEdit *edit : m_edits)
        out << edit->text();
    return out;
}

void TForm14::showMessage(const QString &text, QMessageBox::Icon icon)
{
    messageBox(icon, QStringLiteral("VorixSet"), plainLines(text), QMessageBox::Ok, QMessageBox::Ok);
}

void TForm14::Button2Click()
{
    const LanguageTexts &t = m_program.texts();
    const QString filter = t.resolve(kFilterName) + QStringLiteral(" (*.TVL *.tvl);;") + t.resolve(kAllFiles)
                         + QStringLiteral("    *.* (*)");
    const QString name = fileDialog(false, t.resolve(kOpenTitle), filter, m_program.programFolder());
    // A cancelled dialog gives an empty name and ends here too, with the same message as a name
    // that is too short.
    if (name.size() < kShortestOpenName) {
        showMessage(t.resolve(kNoFileSelected));
        return;
    }
    // Checked before reading, so a file of another kind leaves the typed names untouched.
    if (labelFileExtension(name) != QLatin1String("TVL")) {
        showMessage(t.resolve(kNoLabels));
        return;
    }
    const Result<QStringList> read = readLabelFile(name);
    if (!read) {
        showMessage(read.error(), QMessageBox::Critical);
        return;
    }
    // value() gives an empty text past the end of the list, so a file with fewer names clears the
    // remaining fields.
    for (int i = 0; i < m_edits.size(); ++i)
        m_edits[i]->setText(read->value(i));
}

void TForm14::Button3Click()
{
    const LanguageTexts &t = m_program.texts();
    const QString filter = t.resolve(kFilterName) + QStringLiteral(" (*.TVL *.tvl)");
    const QString name = fileDialog(true, t.resolve(kSaveTitle), filter, m_program.programFolder());
    // Unlike opening, a cancelled or too short name ends saving without a message.
    if (name.size() < kShortestSaveName)
        return;
    if (Status s = writeLabelFile(name, texts()); !s)
        showMessage(s.error(), QMessageBox::Critical);
}

void TForm14::Button1Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_Button1->setEnabled(false);
    const LabelLayout layout = labelLayout(labelCode(), m_oneButton);
    const QStringList sheet = texts();
    // The drawing function refers to the local sheet and layout, so it may run only while print is
    // running, not after it has returned.
    print(QString::fromLatin1(LabelFile::kJobTitle),
          [&](PrintTarget &target) { printLabelSheet(target, sheet, layout); });
    QApplication::restoreOverrideCursor();
    m_Button1->setEnabled(true);
    accept();
}
