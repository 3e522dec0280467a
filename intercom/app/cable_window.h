#pragma once

#include "cable_selection.h"
#include "serial_ports.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class ComPortLink;
class LanguageTexts;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The cable selection window: the cable type, for a serial cable the port, and on closing the
// path it opens. The decisions are CableSelection's; the window shows them and the messages.
class TForm22 : public QDialog {
    Q_OBJECT
public:
    using Texts = std::function<QString(const TextKey &)>;

    // `texts` resolves the messages in the current language; empty means the built-in texts.
    TForm22(CableSelection &selection, ComPortLink &port, Texts texts, QWidget *parent = nullptr);

    // Captions and hints; as in the original, a new language clears the cable type shown.
    void applyTexts(const LanguageTexts &texts);
    // The menu command: the list selects the serial link's current port, then the window runs modally.
    void showForPortMode();
    // Lists the machine's ports again, keeping the selection.
    void refreshPorts();

    // Shows a closing message; a QMessageBox unless replaced (tests record instead).
    std::function<void(const QString &title, const QString &text)> showMessage;
    // The ports offered; the machine's serial ports unless replaced.
    std::function<QList<SerialPortEntry>(const QStringList &extraPaths)> listPorts;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onCableTypeClicked(int index);
    void onPortPicked(QListWidgetItem *item);
    void syncCableType();
    bool isCurrentLinkPort(const QString &systemLocation) const;

    CableSelection &m_selection;
    ComPortLink &m_port;
    Texts m_texts;
    bool m_filling = false;

    QLabel *m_Label1 = nullptr;
    QGroupBox *m_RadioGroup1 = nullptr;
    QButtonGroup *m_cableTypes = nullptr;
    QGroupBox *m_AfPortRadioGroup1 = nullptr;
    QListWidget *m_portList = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_ButtonClose = nullptr;
};
