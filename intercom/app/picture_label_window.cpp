/*
 * Lets the user fill in, save and print picture labels, keeping the typed lines in the edit fields
 * themselves and the size, picture names and folder in members. New, Open, the size buttons and
 * the picture buttons change that state and then call applySize, which reloads the pictures from
 * disk and decides which lines are shown and enabled. Save and Print collect the lines through
 * texts(), so both also include lines that are hidden or greyed at the moment. Pictures are held
 * by name only, and pictureFile() turns a name into a path each time one is loaded.
 */
#include "picture_label_window.h"

#include "configurator.h"
#include "label_file.h"
#include "language_catalogue.h"
#include "language_widgets.h"
#include "picture_label_file.h"
#include "system_dialogs.h"
#include "typed_limit.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using namespace PictureLabels;

// Serves both as the typing limit of a line and as the number of characters its field is made wide
// enough to show.
constexpr int kTypedChars = 40;
constexpr int kWindowSize = 550;
// Names shorter than these end the command silently, which also covers the empty name of a
// cancelled dialog.
constexpr int kShortestOpenName = 8;
constexpr int kShortestSaveName = 9;
// Lines 1-4 lie under the panel's picture.
constexpr int kLinesUnderPicture = 4;
// The picture button of each panel, panel 1 first.
const char *const kPictureButtons[kPanels] = {"Button6", "Button5", "Button7", "Button8"};
const char *const kSizeCaptions[kSizes] = {"22 x 62 mm", "28 x 62 mm", "41 x 62 mm", "56 x 62 mm"};

// These are keys, resolved when a text is needed, so a message uses the texts the program holds at
// that moment.
const TextKey kOpenTitle{"Message", 40};
const TextKey kFilterName{"Message", 41};
const TextKey kAllFiles{"Message", 42};
const TextKey kSaveTitle{"Message", 43};
const TextKey kNoLabels{"Message", 48};
const TextKey kPictureButton{"Labels", 16};
const TextKey kPictureTooLarge{"LabelPicture", 1};
const TextKey kPictureUnreadable{"LabelPicture", 2};

const QString kPictureFilter = QStringLiteral("Pictures (*.bmp *.BMP *.png *.PNG *.jpg *.JPG *.jpeg *.gif);;* (*)");

} // namespace

// Builds the controls from the top down. Size k + 1 belongs to m_sizeButtons[k], panel k + 1 to
// m_images[k], and the fields of all panels share one flat list, so the order in which they are
// appended matters.
TForm5::TForm5(Configurator &program, QWidget *parent) : QDialog(parent), m_program(program)
{
    setObjectName(QStringLiteral("TForm5"));
    resize(kWindowSize, kWindowSize);

    // The default hooks are stored in members and looked up at each use, so replacing one after
    // construction takes effect at once.
    messageBox = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        return ShowMessageBox(this, icon, title, text, buttons, defaultButton);
    };
    fileDialog = [this](bool save, const QString &title, const QString &filter, const QString &folder) {
        return ChooseFile(this, {.save = save, .title = title, .filter = filter, .folder = folder,
                                 .defaultSuffix = QStringLiteral("IDL")});
    };
    pictureDialog = [this](const QString &title, const QString &folder) {
        return QFileDialog::getOpenFileName(this, title, folder, kPictureFilter);
    };
    print = [this](const QString &title, const std::function<void(PrintTarget &)> &draw) {
        return printWithDialog(this, title, draw);
    };

    // Auto-default is turned off because Enter typed in a label line would otherwise press one of
    // the dialog's buttons.
    const auto button = [](QWidget *parent, const char *name) {
        auto *b = new QPushButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget(m_scroll);
    auto *column = new QVBoxLayout(content);

    auto *sizes = new QGroupBox(content);
    sizes->setObjectName(QStringLiteral("GroupBox1"));
    auto *sizeLayout = new QVBoxLayout(sizes);
    for (int k = 0; k < kSizes; ++k) {
        auto *radio = new QRadioButton(QString::fromLatin1(kSizeCaptions[k]), sizes);
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(k + 1));
        sizeLayout->addWidget(radio);
        m_sizeButtons << radio;
        // clicked fires for the user's choice but not for setChecked, so applySize can set the
        // button without coming back here.
        connect(radio, &QRadioButton::clicked, this, [this, k] { chooseSize(k + 1); });
    }
    m_sizeButtons[0]->setChecked(true);

    auto *file = new QGroupBox(content);
    file->setObjectName(QStringLiteral("GroupBox2"));
    auto *fileLayout = new QVBoxLayout(file);
    QPushButton *newButton = button(file, "Button9");
    QPushButton *openButton = button(file, "Button2");
    QPushButton *saveButton = button(file, "Button3");
    for (QPushButton *b : {newButton, openButton, saveButton})
        fileLayout->addWidget(b);
    connect(newButton, &QPushButton::clicked, this, &TForm5::Button9Click);
    connect(openButton, &QPushButton::clicked, this, &TForm5::Button2Click);
    connect(saveButton, &QPushButton::clicked, this, &TForm5::Button3Click);

    m_Button1 = button(content, "Button1");
    QPushButton *cancel = button(content, "Button4");
    connect(m_Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *actions = new QVBoxLayout;
    actions->addWidget(m_Button1);
    actions->addWidget(cancel);
    actions->addStretch(1);

    auto *top = new QHBoxLayout;
    top->addWidget(sizes);
    top->addWidget(file);
    top->addLayout(actions);
    column->addLayout(top);

    QFont numberFont = font();
    numberFont.setPointSize(numberFont.pointSize() * 2);
    numberFont.setBold(true);
    for (int k = 0; k < kPanels; ++k) {
        auto *panel = new QFrame(content);
        panel->setObjectName(QStringLiteral("Panel%1").arg(k + 1));
        panel->setFrameShape(QFrame::StyledPanel);
        auto *number = new QLabel(QString::number(k + 1), panel);
        number->setFont(numberFont);
        number->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        number->setMinimumWidth(28);

        auto *lines = new QGridLayout;
        lines->setVerticalSpacing(2);
        for (int i = 0; i < kLines; ++i) {
            auto *edit = new QLineEdit(panel);
            edit->setObjectName(QStringLiteral("Edit%1").arg(k * kLines + i + 1));
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(kTypedChars, u'n')) + 12);
            limitTyped(edit, kTypedChars);
            m_edits << edit;
            lines->addWidget(edit, i, 0);
        }
        auto *image = new QLabel(panel);
        image->setObjectName(QStringLiteral("Image%1").arg(k + 1));
        image->setFixedSize(kMaxPictureWidth, kMaxPictureHeight);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image->hide();
        m_images << image;
        // The picture shares the grid cells of the first four fields. applySize shows either the
        // picture or those fields, never both.
        lines->addWidget(image, 0, 0, kLinesUnderPicture, 1, Qt::AlignLeft | Qt::AlignTop);

        QPushButton *pictureButton = button(panel, kPictureButtons[k]);
        m_pictureButtons << pictureButton;
        connect(pictureButton, &QPushButton::clicked, this, [this, k] { pictureButtonClick(k + 1); });

        auto *right = new QVBoxLayout;
        right->addLayout(lines);
        right->addWidget(pictureButton, 0, Qt::AlignLeft);
        auto *row = new QHBoxLayout(panel);
        row->addWidget(number);
        row->addLayout(right, 1);
        column->addWidget(panel);
    }
    column->addStretch(1);
    m_scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    // Must come last, since applySize indexes the button, field and picture lists filled above.
    applySize(false);
}

void TForm5::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QString::fromLatin1(LanguageWindow::kPictureLabels));
}

// Pictures are read again at each showing, so files changed on disk meanwhile are picked up. Those
// that cannot be shown are passed over without a message.
void TForm5::showEvent(QShowEvent *event)
{
    applySize(false);
    resize(kWindowSize, kWindowSize);
    m_scroll->verticalScrollBar()->setValue(0);
    QDialog::showEvent(event);
}

// Until a label file has been opened there is no file folder, and the program folder is the base
// instead.
QString TForm5::pictureFile(int panel) const
{
    return picturePath(m_pictureNames[panel - 1], m_fileFolder.isEmpty() ? m_program.programFolder() : m_fileFolder);
}

// Any refusal other than TooLarge gets the unreadable text, so callers check for None first.
QString TForm5::refusalText(const LabelPicture &picture, const QString &name) const
{
    const TextKey key = picture.refusal == PictureRefusal::TooLarge ? kPictureTooLarge : kPictureUnreadable;
    return m_program.texts().resolve(key) + QLatin1Char('\n') + name;
}

void TForm5::applySize(bool reportPictures)
{
    const PictureLabelSize &size = pictureLabelSize(m_size);
    // Keeps the buttons in step when the size came from New or a label file and not from a click.
    m_sizeButtons[m_size - 1]->setChecked(true);
    QStringList refused;
    for (int k = 0; k < kPanels; ++k) {
        LabelPicture picture;
        if (size.pictures) {
            picture = loadLabelPicture(pictureFile(k + 1));
            if (picture.refusal != PictureRefusal::None)
                refused << refusalText(picture, m_pictureNames[k]);
        }
        // At sizes without pictures nothing is loaded, the image stays null and the text fields
        // remain visible.
        const bool shown = !picture.image.isNull();
        m_images[k]->setPixmap(shown ? QPixmap::fromImage(picture.image) : QPixmap());
        m_images[k]->setVisible(shown);
        for (int i = 0; i < kLines; ++i) {
            QLineEdit *edit = m_edits[k * kLines + i];
            const bool used = i < size.lines;
            // Hiding a field keeps its text, which reappears once the picture is gone or a smaller
            // size is chosen.
            edit->setVisible(!(shown && i < kLinesUnderPicture));
            edit->setEnabled(used);
            // Unused lines are greyed like a scroll bar's track, used ones have the window colour.
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, used ? QApplication::palette().color(QPalette::Base)
                                                  : QApplication::palette().color(QPalette::Button));
            edit->setPalette(palette);
        }
    }
    // Refusals are gathered over the panels, so several bad pictures give one message box.
    if (reportPictures && !refused.isEmpty())
        showMessage(refused.join(QStringLiteral("\n\n")), QMessageBox::Warning);
}

void TForm5::chooseSize(int size)
{
    // m_size - 1 is used as an index, so the size must stay within 1 to kSizes: 0 becomes 1 and 7
    // becomes 4.
    m_size = std::clamp(size, 1, kSizes);
    applySize(true);
}

// With a 550 pixel window the offset is 274, so a parent centred at (1000, 600) puts the window at
// (726, 326). Without a parent it is resized but not moved.
void TForm5::resizeAndCentre()
{
    resize(kWindowSize, kWindowSize);
    if (QWidget *p = parentWidget())
        move(p->geometry().center() - rect().center());
}

void TForm5::Button9Click()
{
    m_size = 1;
    for (QLineEdit *edit : m_edits)
        edit->clear();
    m_pictureNames.fill(QString());
    applySize(false);
    resizeAndCentre();
}

// Cancelling the dialog removes the picture the panel had.
void TForm5::pictureButtonClick(int panel)
{
    const int k = panel - 1;
    m_pictureFlags[k] = false;
    const QString name = pictureDialog(m_program.texts().resolve(kPictureButton), m_program.programFolder());
    if (name.isEmpty()) {
        m_pictureNames[k].clear();
    } else {
        // Stored before loading, because pictureFile() takes the name from this array. A refused
        // picture is cleared again below.
        m_pictureNames[k] = name;
        const LabelPicture picture = loadLabelPicture(pictureFile(panel));
        // A picture that is too large is refused, never scaled down.
        if (picture.refusal != PictureRefusal::None) {
            showMessage(refusalText(picture, name), QMessageBox::Warning);
            m_pictureNames[k].clear();
        }
        m_pictureFlags[k] = true;
    }
    // Quiet, as a refusal has already been reported above.
    applySize(false);
}

void TForm5::Button2Click()
{
    const LanguageTexts &t = m_program.texts();
    const QString filter = t.resolve(kFilterName) + QStringLiteral(" (*.IDL *.idl);;") + t.resolve(kAllFiles)
                         + QStringLiteral("    *.* (*)");
    const QString name = fileDialog(false, t.resolve(kOpenTitle), filter, m_program.programFolder());
    if (name.size() < kShortestOpenName)
        return;
    if (labelFileExtension(name) != QLatin1String("IDL")) {
        showMessage(t.resolve(kNoLabels));
        return;
    }
    // The file is read completely before any field changes, so a failed read leaves the window as
    // it was.
    const Result<PictureLabelFile> read = readPictureLabelFile(name);
    if (!read) {
        showMessage(read.error(), QMessageBox::Critical);
        return;
    }
    // value() yields an empty string past the end of the list, so a file with fewer lines clears
    // the remaining fields.
    for (int i = 0; i < m_edits.size(); ++i)
        m_edits[i]->setText(read->texts.value(i));
    // A file that names no size leaves the current one in place.
    if (read->size)
        m_size = *read->size;
    for (int k = 0; k < kPanels; ++k)
        m_pictureNames[k] = read->pictures.value(k);
    // Has to precede applySize, which resolves the file's relative picture names against this
    // folder.
    m_fileFolder = QFileInfo(name).absolutePath();
    applySize(true);
}

void TForm5::Button3Click()
{
    const LanguageTexts &t = m_program.texts();
    const QString filter = t.resolve(kFilterName) + QStringLiteral(" (*.IDL *.idl)");
    const QString name = fileDialog(true, t.resolve(kSaveTitle), filter, m_program.programFolder());
    if (name.size() < kShortestSaveName)
        return;
    // Picture names are written as they are held, not as resolved paths.
    if (Status s = writePictureLabelFile(name, texts(), m_size, pictureNames()); !s)
        showMessage(s.error(), QMessageBox::Critical);
}

// Lines, pictures and size are collected before the print dialog opens. The drawing function
// refers to these locals, so the print hook must call it before returning.
void TForm5::Button1Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_Button1->setEnabled(false);
    std::array<PictureLabelPanel, kPanels> panels;
    const QStringList lines = texts();
    for (int k = 0; k < kPanels; ++k) {
        // The flat list is cut into runs of six: panel 3 takes entries 12 to 17.
        panels[k].lines = lines.mid(k * kLines, kLines);
        panels[k].picture = loadLabelPicture(pictureFile(k + 1)).image;
        panels[k].pictureChosen = m_pictureFlags[k];
    }
    const int size = m_size;
    print(QString::fromLatin1(LabelFile::kJobTitle),
          [&](PrintTarget &target) { printPictureLabels(target, panels, size); });
    // Undoes the override set at the start. Overrides stack, so each needs its own restore,
    // whether or not the user printed.
    QApplication::restoreOverrideCursor();
    m_Button1->setEnabled(true);
}

// Panel by panel, top line first, the order in which Open fills the fields and Print cuts them up.
QStringList TForm5::texts() const
{
    QStringList out;
    for (const QLineEdit *edit : m_edits)
        out << edit->text();
    return out;
}

QStringList TForm5::pictureNames() const
{
    return QStringList(m_pictureNames.begin(), m_pictureNames.end());
}

void TForm5::showMessage(const QString &text, QMessageBox::Icon icon)
{
    messageBox(icon, QStringLiteral("VorixSet"), plainLines(text), QMessageBox::Ok, QMessageBox::Ok);
}
