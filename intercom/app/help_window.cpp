/*
 * Builds a fixed-size dialog that one read-only memo fills to the edges; applyTexts can be called
 * again later to put in the text of another language.
 */
#include "help_window.h"

#include "language.h"
#include "language_catalogue.h"
#include "language_widgets.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm3::TForm3(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm3"));
    // The caption is not translated.
    setWindowTitle(QStringLiteral("Help"));
    setFixedSize(kWidth, kHeight);

    m_Memo1 = new QPlainTextEdit(this);
    // applyControlTexts finds the memo by this name, so a different name would leave it without
    // text.
    m_Memo1->setObjectName(QStringLiteral("Memo1"));
    m_Memo1->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Memo1);

    applyTexts(LanguageTexts());
}

void TForm3::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QLatin1String(LanguageWindow::kHelp));
}
