/*
 * Builds the list that ties each language-file key to its English default, to the place where the
 * text is used and to the way it is composed. `Rows` is the builder: `section` sets the section
 * for the rows that follow, and its other public methods append a row through `add`.
 * `buildCatalogue` runs the add functions in a fixed order, once, on first use.
 * `LanguageTexts::fromFile` then walks the rows, reads the file with each row's default and calls
 * `compose`. A key may have several rows, and a control may be put together from several keys as
 * numbered parts.
 */
#include "language_catalogue.h"

#include <QHash>
#include <QPair>

#include <initializer_list>
#include <iterator>

namespace {

using namespace LanguageWindow;

// These separators go into the `code` of a part row, so they stand before that part's text and not
// after it. The memo ones use "\r\n"; the hint ones use a bare "\r".
const QString kCrLf = QStringLiteral("\r\n");
const QString kBlankLine = QStringLiteral("\r\n\r\n");
const QString kMemoIndent = QStringLiteral("\r\n   ");
const QString kHintIndent = QStringLiteral("\r  ");
const QString kHintBreak = QStringLiteral("\r\r");

// The pages hold ten buttons each except the last, which ends at 99. The ranges in `addTree` and
// the button labels in `addPage14` rely on these two numbers agreeing.
constexpr int kTelephonePages = 10;
constexpr int kCallButtons = 99;

// Appends the rows of one section at a time; each call is one row.
class Rows {
public:
    // Keeps a reference to the caller's list, so that list must outlive the builder.
    explicit Rows(QList<CatalogueRow> &rows) : m_rows(rows) {}

    // Stays in force until the next call. It must come before the first row of a group, because
    // `add` copies the current name into the row and keys are unique just within their section.
    void section(const char *name) { m_section = name; }

    void text(int key, const char *def, const char *window, const QString &control)
    {
        add(key, def, TargetKind::Caption, window, control, Composition::Text);
    }
    // The code stands before the text and brings its own trailing space: "41 " with "Dialing"
    // shows as "41 Dialing". A translation replaces just the word, not the code.
    void coded(int key, const char *def, const char *window, const QString &control, const char *code)
    {
        add(key, def, TargetKind::Caption, window, control, Composition::CodeText, code);
    }
    // The colon is added by `compose`, so defaults and translations are written without it:
    // "Version" shows as "Version:".
    void colon(int key, const char *def, const char *window, const QString &control)
    {
        add(key, def, TargetKind::Caption, window, control, Composition::TextColon);
    }
    // Code in front and colon behind: "431 " with "Code to hang up" shows as "431 Code to hang
    // up:".
    void codedColon(int key, const char *def, const char *window, const QString &control, const char *code)
    {
        add(key, def, TargetKind::Caption, window, control, Composition::CodeTextColon, code);
    }
    // Lets one key serve controls that differ by a number or an ending. The code may be empty;
    // with "311 " and " 1" the text "Relay mode" shows as "311 Relay mode 1".
    void suffixed(int key, const char *def, const char *window, const QString &control, const char *code,
                  const QString &suffix)
    {
        add(key, def, TargetKind::Caption, window, control, Composition::TextSuffix, code, suffix);
    }
    void spaced(int key, const char *def, const char *window, const QString &control)
    {
        add(key, def, TargetKind::Caption, window, control, Composition::Spaced);
    }
    // A hint is a separate target, so a control can have a caption and a hint from different keys
    // without one replacing the other.
    void hint(int key, const char *def, const char *window, const QString &control)
    {
        add(key, def, TargetKind::Hint, window, control, Composition::Text);
    }
    // A held text belongs to no control and is looked up by section and key. The row names its own
    // key as `heldKey`, which tells `fromFile` that the text is not joined into another one.
    void held(int key, const char *def, Composition composition = Composition::Text, const char *code = "",
              const char *suffix = "")
    {
        add(key, def, TargetKind::Held, {}, {}, composition, code, suffix);
        m_rows.back().heldKey = key;
    }
    // Adds a text to the held text of another key at position `part`. The first part names its own
    // key as `heldKey`; later parts name the first one's key, and `fromFile` records them as
    // joined.
    void heldPart(int key, const char *def, int heldKey, int part, const QString &separator)
    {
        add(key, def, TargetKind::Held, {}, {}, Composition::Part, separator);
        m_rows.back().heldKey = heldKey;
        m_rows.back().part = part;
    }
    // One fragment of a control's caption or hint. Part numbers must be unique for one control and
    // target, since a second fragment with the same number replaces the first in `fromFile`.
    void part(int key, const char *def, TargetKind target, const char *window, const QString &control, int part,
              const QString &separator)
    {
        add(key, def, target, window, control, Composition::Part, separator);
        m_rows.back().part = part;
    }

private:
    // Each builder method ends here, so a new field of `CatalogueRow` has to be filled in one
    // place. `heldKey` and `part` are not set here; the callers that need them change the row just
    // appended, through `m_rows.back()`.
    void add(int key, const char *def, TargetKind target, const QString &window, const QString &control,
             Composition composition, const QString &code = {}, const QString &suffix = {})
    {
        CatalogueRow row;
        row.section = m_section;
        row.key = key;
        // Defaults are read as UTF-8, so characters beyond ASCII must be written in that encoding.
        row.defaultText = QString::fromUtf8(def);
        row.target = target;
        row.window = window;
        row.control = control;
        row.composition = composition;
        row.code = code;
        row.suffix = suffix;
        m_rows.append(row);
    }

    QList<CatalogueRow> &m_rows;
    QByteArray m_section;
};

// Tree entries are addressed like controls, by a name made from the node number: `node(5)` gives
// "TreeView1.node5".
QString node(int n)
{
    return QStringLiteral("TreeView1.node%1").arg(n);
}

void addInfo(Rows &r)
{
    r.section("Info");
    // Composed with two trailing spaces, so the held text is "VorixSet" followed by two blanks.
    r.held(1, "VorixSet", Composition::TextSuffix, "", "  ");
    r.text(2, "VorixSet", kAbout, "Label1");
    r.text(3, "Configurator for Vorix and Tavik Intercoms", kAbout, "Label2");
    r.text(4, "Vorix Intercoms s.r.o.", kAbout, "Label3");
    r.text(5, "Na Vyhlidce 12", kAbout, "Label4");
    r.text(6, "Brno", kAbout, "Label5");
    r.text(7, "602 00", kAbout, "Label6");
    // The label shows the address with a prefix, while key 10 holds the bare address. They are
    // separate keys, so changing one in a language file does not change the other.
    r.coded(8, "info@vorix-intercoms.example", kAbout, "Label9", "Email: ");
    r.hint(9, "Send e-mail", kAbout, "Label9");
    r.held(10, "info@vorix-intercoms.example");
    r.held(11, "Inquiry from VorixSet");
    r.coded(12, "www.vorix-intercoms.example", kAbout, "Label8", "WEB : ");
    r.colon(13, "Version", kAbout, "Label10");
    r.held(14, "https://www.vorix-intercoms.example");
    r.hint(15, "Open the website", kAbout, "Label8");
    // The About window loads the logo by this name when the file exists.
    r.held(16, "Heldor.BMP");
    r.text(17, "Tarnel", kMain, "key1");
}

void addMenu(Rows &r)
{
    r.section("Menu");
    r.text(1, "File", kMain, "File1");
    r.text(2, "New", kMain, "New1");
    r.text(3, "Open", kMain, "Open1");
    r.text(4, "Save", kMain, "Save1");
    r.text(5, "Save as ..", kMain, "Saveas1");
    r.text(6, "Print", kMain, "Print1");
    r.text(7, "Exit", kMain, "Exit1");
    r.text(8, "Intercom", kMain, "Communicator1");
    r.text(9, "Read parameters", kMain, "Readparameters1");
    r.text(10, "Read phone numbers", kMain, "Readphonenumbers1");
    r.text(11, "Read all", kMain, "Readall1");
    r.text(12, "Write parameters", kMain, "Writeparameters1");
    r.text(13, "Write phone numbers", kMain, "Writephonenumbers1");
    r.text(14, "Write all", kMain, "Writeall1");
    r.text(15, "Options", kMain, "Option1");
    r.text(16, "Sample of tones", kMain, "Sampleoftones1");
    r.text(17, "Print labels", kMain, "Printlabels1");
    r.text(18, "Communication port", kMain, "Communicationport1");
    r.text(19, "Firmware upgrade", kMain, "Firmwareupgrade1");
    r.text(20, "Language", kMain, "Language1");
    r.text(21, "Remote setting", kMain, "Remotecontrol1");
    r.text(22, "Help", kMain, "Help1");
    r.text(23, "About...", kMain, "About1");
    // The same key names the menu item and the window it belongs to; the empty control name stands
    // for the window's caption.
    r.text(23, "About...", kAbout, "");
    r.text(24, "Date - Time", kMain, "Label9");
    r.colon(25, "Vorix", kMain, "Label2");
    r.colon(26, "PC", kMain, "Label3");
    r.text(27, "Mode", kMain, "Label60");
    r.held(28, "File");
    r.held(29, "Reset");
    r.held(30, "Local");
    r.held(31, "Remote");
    // Three items share one key, so a translation of key 32 changes them together. Help1 has its
    // own key, 22, although the default reads the same.
    for (const char *item : {"Help2", "Help3", "Help4"})
        r.text(32, "Help", kMain, item);
    r.text(33, "Pack Tree", kMain, "Packtree1");
    r.text(34, "Unpack Tree", kMain, "Unpacktree1");
    r.text(35, "Copy time", kMain, "Copy1");
    r.text(36, "Paste", kMain, "Paste1");
    r.text(37, "Paste all", kMain, "Pasteall1");
    r.text(38, "Delete", kMain, "Delete1");
    r.text(39, "Delete all", kMain, "Deleteall1");
    r.text(40, "Set time from PC", kMain, "SendtimefromPC1");
    r.hint(41, "DAY mode - Click to switch to night mode", kMain, "Image2");
    r.hint(42, "NIGHT mode - Click to switch to day mode", kMain, "Image1");
    r.hint(43, "Use rihght mouse button for copy and delete", kMain, "GroupBox28");
    // One hint for five controls. Label2 and Label3 also have captions from keys 25 and 26, which
    // stay separate from these hints.
    for (const char *control : {"TreeView1", "Label2", "Label3", "Label4", "Label5"})
        r.hint(44, "Use right mouse button", kMain, control);
    // LogFile1 shows one of these two, whichever matches the log switch.
    r.held(45, "LogFile is enabled");
    r.held(46, "LogFile is disabled");
    r.held(47, "Tarnel.exe");
}

void addTree(Rows &r)
{
    r.section("Tree");
    // Keys and node numbers do not run in step: key 14 is node 0, key 15 is node 7 and key 7 is
    // node 10. When adding an entry, check both numbers.
    r.text(14, "Select intercom", kMain, node(0));
    r.text(1, "Basic parameters", kMain, node(1));
    r.text(2, "Codes", kMain, node(2));
    r.text(3, "Keyboard", kMain, node(3));
    r.text(4, "Relays", kMain, node(4));
    // Key 5 is used three times: node 5 shows "Relay 1", node 8 shows "Relay 2", and the held text
    // is "Relay 2" as well. Key 6 follows the same pattern with nodes 6 and 9.
    r.suffixed(5, "Relay", kMain, node(5), "", QStringLiteral(" 1"));
    r.suffixed(5, "Relay", kMain, node(8), "", QStringLiteral(" 2"));
    r.held(5, "Relay", Composition::TextSuffix, "", " 2");
    r.suffixed(6, "External codes", kMain, node(6), "", QStringLiteral(" 1"));
    r.suffixed(6, "External codes", kMain, node(9), "", QStringLiteral(" 2"));
    r.held(6, "External codes", Composition::TextSuffix, "", " 2");
    r.text(15, "Code relay", kMain, node(7));
    r.text(7, "Time parameters", kMain, node(10));
    r.text(8, "Dial parameters", kMain, node(11));
    // The model templates blank and restore nodes 12 and 13.
    r.text(9, "HandsFree settings", kMain, node(12));
    r.held(9, "HandsFree settings");
    r.text(10, "Day-Night switching", kMain, node(13));
    r.held(10, "Day-Night switching");
    r.text(11, "System parameters", kMain, node(14));
    r.text(12, "Telephone numbers", kMain, node(15));
    // Each range begins with its own spacing, so nothing needs to be added between word and range.
    // The array must have `kTelephonePages` entries, or the loop below would run past its texts.
    const char *ranges[kTelephonePages] = {"  1-10", " 11-20", " 21-30", " 31-40", " 41-50",
                                           " 51-60", " 61-70", " 71-80", " 81-90", " 91-99"};
    for (int p = 0; p < kTelephonePages; ++p)
        r.suffixed(13, "Buttons", kMain, node(16 + p), "", QString::fromLatin1(ranges[p]));
    // The bare word is held too, without a range.
    r.held(13, "Buttons");
}

void addPage1To3(Rows &r)
{
    r.section("Page1");
    r.coded(1, "Dialing", kMain, "GroupBox1", "41 ");
    r.text(2, "Tone (DTMF)", kMain, "RadioButton1");
    r.text(3, "Pulse", kMain, "RadioButton2");
    r.coded(4, "Mode", kMain, "GroupBox2", "47 ");
    r.text(5, "Two groups of telephone numbers", kMain, "RadioButton3");
    r.text(6, "DAY/NIGHT mode (switchable)", kMain, "RadioButton4");
    r.coded(7, "Extending the phone call", kMain, "GroupBox3", "42 ");
    r.text(8, "*    - star", kMain, "RadioButton5");
    r.text(9, "#    - hash", kMain, "RadioButton6");
    r.coded(10, "Hang up by pressing the same button", kMain, "GroupBox4", "4* ");
    r.text(11, "Disabled", kMain, "RadioButton7");
    r.text(12, "Enabled", kMain, "RadioButton8");
    r.coded(13, "Password", kMain, "GroupBox5", "44 ");
    r.colon(14, "Password to access the programming mode", kMain, "Label10");

    r.section("Page2");
    r.text(1, "Hanging up from phone", kMain, "GroupBox6");
    // Two labels share key 2 and differ just in their code, 431 and 432, so the file holds the
    // wording once.
    r.codedColon(2, "Code to hang up", kMain, "Label13", "431 ");
    r.codedColon(2, "Code to hang up", kMain, "Label14", "432 ");
    r.text(3, "Day/Night mode switching", kMain, "GroupBox7");
    r.codedColon(4, "Code to switch to DAY mode", kMain, "Label15", "45 ");
    r.codedColon(5, "Code to switch to NIGHT mode", kMain, "Label16", "46 ");

    r.section("Page3");
    r.coded(1, "Keyboard location", kMain, "GroupBox8", "48 ");
    r.text(2, "Keyboard not connected", kMain, "RadioButton9");
    // The button names are not in numerical order: position 3 is RadioButton16 and position 4 is
    // RadioButton12. The order of this array must match `positionTexts`, because the loop pairs
    // them by index.
    const char *positions[] = {"RadioButton10", "RadioButton11", "RadioButton16", "RadioButton12",
                               "RadioButton13", "RadioButton14", "RadioButton15", "RadioButton17"};
    const char *positionTexts[] = {"Keyboard on position 1", "Keyboard on position 2", "Keyboard on position 3",
                                   "Keyboard on position 4", "Keyboard on position 5", "Keyboard on position 6",
                                   "Keyboard on position 7", "Keyboard on position 8"};
    for (int i = 0; i < 8; ++i)
        r.text(3 + i, positionTexts[i], kMain, positions[i]);
    r.coded(11, "Keyboard mode", kMain, "GroupBox9", "49 ");
    r.text(12, " Direct dialing like on the phone", kMain, "RadioButton20");
    r.text(13, "Dialing stored numbers (01..99 for 99 memories)", kMain, "RadioButton21");
    r.coded(14, "Dial DTMF codes during a call", kMain, "GroupBox10", "40 ");
    r.text(15, "Disabled", kMain, "RadioButton22");
    r.text(16, "<KEY> button dials *", kMain, "RadioButton23");
    r.text(17, "<KEY> button dials #", kMain, "RadioButton24");
    r.text(18, "<KEY> button dials DTMF code A", kMain, "RadioButton25");
}

void addPage4To6(Rows &r)
{
    r.section("Page4");
    // The separator is a reference, so it must name a string that lives as long as the array; that
    // is why `none` is a local variable. The row itself stores its own copy.
    struct MemoPart { const char *text; const QString &separator; };
    const QString none;
    const MemoPart relayMemo[] = {
        {"EXPLANATION", none},
        {"- Each relay has 8 modes", kBlankLine},
        {"- INTERNAL code is entered on the phone", kBlankLine},
        {"- EXTERNAL code is entered using buttons 1..10 of the intercom", kBlankLine},
        {"or on the keyboard after pressing the <Key> button", kMemoIndent},
        {"", kMemoIndent},
        {"- Each relay can be switched once or twice in na row", kCrLf},
        {"Switching the relay once is suitable for controlling electrical door lock.", kMemoIndent},
        {"Switching the relay twice can control the sliding gate thanks to the adjustable delay between the "
         "switchings.",
         kMemoIndent},
        {"", kMemoIndent},
        {"", kMemoIndent},
    };
    // Key and part number differ by one: keys 1 to 11 are parts 0 to 10. A language file can fill
    // the empty entries to lengthen the memo without a change here.
    for (int i = 0; i < int(std::size(relayMemo)); ++i)
        r.part(1 + i, relayMemo[i].text, TargetKind::Caption, kMain, "Memo1", i, relayMemo[i].separator);
    r.codedColon(12, "Delay for relay 2 activation after relay 1 was deactivated (mode = 5)", kMain, "Label17",
                 "39 ");

    r.section("Page5");
    // Both group boxes use key 1. The code and the number differ, so the captions read "311 Relay
    // mode 1" and "312 Relay mode 2".
    r.suffixed(1, "Relay mode", kMain, "GroupBox11", "311 ", QStringLiteral(" 1"));
    r.suffixed(1, "Relay mode", kMain, "GroupBox14", "312 ", QStringLiteral(" 2"));
    // One text with the matching button of each relay. The order of the two names matters: the
    // first belongs to relay 1 and the second to relay 2.
    struct RelayPair { int key; const char *text; const char *relay1; const char *relay2; };
    const RelayPair modes[] = {
        {2, "Lock/gate (1 or 2 pulse switch)", "RadioButton30", "RadioButton18"},
        {3, "Camera - switched on for the duration of the call", "RadioButton31", "RadioButton19"},
        {4, "Light - like Camera mode extended for pulse duration", "RadioButton32", "RadioButton26"},
        {5, "Additional doorbell - activated by pressing any button", "RadioButton33", "RadioButton27"},
    };
    for (const RelayPair &m : modes) {
        r.text(m.key, m.text, kMain, m.relay1);
        r.text(m.key, m.text, kMain, m.relay2);
    }
    // The fifth choice is the one mode whose text differs between the relays, so keys 6 and 7 have
    // one button each and stay outside the paired loops.
    r.text(6, "Not available - only for relay 2", kMain, "RadioButton34");
    r.text(7, "Gradual switching - switch relay 1 and after a delay switch relay 2", kMain, "RadioButton28");
    // Keys 8 to 10 go back to shared wording, with the same pairing of buttons as above.
    const RelayPair powerModes[] = {
        {8, "Door bell - activated by selected button", "RadioButton35", "RadioButton29"},
        {9, "Permanently switched ON/OFF (with external power only: 12V, DIP3,4 ON)", "RadioButton36",
         "RadioButton41"},
        {10, "Switching according to DAY/NIGHT status (with ext.pwr. only: 12V, DIP3,4 ON)", "RadioButton37",
         "RadioButton42"},
    };
    for (const RelayPair &m : powerModes) {
        r.text(m.key, m.text, kMain, m.relay1);
        r.text(m.key, m.text, kMain, m.relay2);
    }
    // Like `RelayPair`, but each control has its own code next to it, since the code differs
    // between the relays: key 14 gives "371 Pulse duration:" and "372 Pulse duration:".
    struct CodedPair { int key; const char *text; const char *control1; const char *code1; const char *control2;
                       const char *code2; };
    const CodedPair labels[] = {
        {11, "Selected button:", "Label6", "311* ", "Label7", "312* "},
        {12, "Internal code (from phone) - 1 pulse", "Label18", "351 ", "Label8", "352 "},
        {13, "Internal code (from phone) - 2 pulses", "Label19", "361 ", "Label12", "362 "},
        {14, "Pulse duration", "Label20", "371 ", "Label22", "372 "},
        {15, "Delay between pulses", "Label21", "301 ", "Label23", "302 "},
    };
    // Ten labels come from five keys, so one translated line changes the wording for both relays
    // while their codes stay fixed.
    for (const CodedPair &l : labels) {
        r.codedColon(l.key, l.text, kMain, l.control1, l.code1);
        r.codedColon(l.key, l.text, kMain, l.control2, l.code2);
    }
    r.coded(16, "Enable relay control on incomming call", kMain, "CheckBox1", "381 ");
    r.coded(16, "Enable relay control on incomming call", kMain, "CheckBox2", "382 ");
    r.coded(17, "Exit button", kMain, "GroupBox13", "3*1 ");
    r.coded(17, "Exit button", kMain, "GroupBox15", "3*2 ");
    const RelayPair exitModes[] = {
        {18, "Not activated", "RadioButton38", "RadioButton43"},
        {19, "1 pulse", "RadioButton39", "RadioButton44"},
        {20, "2 pulses", "RadioButton40", "RadioButton45"},
    };
    for (const RelayPair &m : exitModes) {
        r.text(m.key, m.text, kMain, m.relay1);
        r.text(m.key, m.text, kMain, m.relay2);
    }
    r.coded(21, "Code Relay used (Code Relay is controlled by a combination of bits representing commands)", kMain,
            "CheckBox13", "3#0 ");
    // Composed with one space on either side of the text. The spaces come from `compose` and need
    // not be in the language file.
    r.spaced(22, "Code Relay Commands for 1 pulse", kMain, "GroupBox31");
    r.spaced(23, "Code Relay Commands for 2 pulses", kMain, "GroupBox32");
    // Keys 24 and 25 serve two labels each, told apart by their codes; key 26 has a single label.
    r.codedColon(24, "Activated by internal code (from telephone)", kMain, "Label256", "3#2 ");
    r.codedColon(24, "Activated by internal code (from telephone)", kMain, "Label258", "3#4 ");
    r.codedColon(25, "Activated by external code (buttons, keyboard)", kMain, "Label255", "3#1 ");
    r.codedColon(25, "Activated by external code (buttons, keyboard)", kMain, "Label257", "3#3 ");
    r.codedColon(26, "Activated by other relay modes", kMain, "Label259", "3#5 ");

    r.section("Page6");
    r.coded(1, "Valid 24 hours a day", kMain, "GroupBox18", "321 ");
    r.coded(1, "DValid 24 hours a day", kMain, "GroupBox20", "322 ");
    r.coded(4, "Valid during DAY mode only", kMain, "GroupBox19", "331 ");
    r.coded(4, "Valid during DAY mode only", kMain, "GroupBox21", "332 ");
    r.coded(5, "Valid during NIGHT mode only", kMain, "GroupBox17", "341 ");
    r.coded(5, "Valid during NIGHT mode only", kMain, "GroupBox22", "342 ");
    // The pulse captions carry no code, so one key serves six boxes at once. The names here and in
    // the next loop do not overlap, so no box gets both captions.
    for (const char *box : {"GroupBox173", "GroupBox175", "GroupBox171", "GroupBox201", "GroupBox204", "GroupBox205"})
        r.text(2, "1 pulse", kMain, box);
    for (const char *box : {"GroupBox174", "GroupBox176", "GroupBox172", "GroupBox202", "GroupBox203", "GroupBox206"})
        r.text(3, "2 pulses", kMain, box);
}

// The field order is key, text, control, code. Control and code are both plain strings, so
// swapping them would compile and put the code where the control's name belongs.
struct CodedLabel { int key; const char *text; const char *control; const char *code; };

// Shortens long runs of labels that have a code and a colon. The window is fixed to `kMain`, so
// labels of another window cannot go through here.
void addCodedLabels(Rows &r, std::initializer_list<CodedLabel> labels)
{
    for (const CodedLabel &l : labels)
        r.codedColon(l.key, l.text, kMain, l.control, l.code);
}

void addPage9To13(Rows &r)
{
    r.section("Page9");
    r.text(1, "Operation time", kMain, "GroupBox23");
    // The first entry shows as "52 Maximum call duration:". Codes need not rise with the keys: key
    // 3 has code 51.
    addCodedLabels(r, {
        {2, "Maximum call duration", "Label61", "52 "},
        {3, "Number of rings before intercom picks up (incomming call)", "Label62", "51 "},
        {4, "Maximal delay between buttons presses", "Label63", "53 "},
        {5, "Delay after pick-up before dialing number", "Label64", "55 "},
        {6, "Hang up time during redial", "Label65", "54 "},
        {7, "Number of rings before hang up or redial (outgoing call)", "Label66", "56 "},
    });
    r.text(8, "Tone detector", kMain, "GroupBox24");
    addCodedLabels(r, {
        {9, "Tone frequency", "Label67", "500 "},
        {10, "Number of busy tones", "Label68", "501 "},
        {11, "Permanent tone duration", "Label69", "502 "},
    });

    r.section("Page10");
    r.text(1, "Dial parameters", kMain, "GroupBox25");
    addCodedLabels(r, {
        {2, "DTMF tone duration", "Label72", "503 "},
        {3, "DTMF space duration", "Label73", "504 "},
        {4, "Flash duration", "Label74", "505 "},
        {5, "Duration of Pause/interdigit spaces in pulse dialing", "Label75", "506 "},
        {6, "Level of DTMF tone", "Label83", "507 "},
        {7, "Pre-emphasis (DTMF high/low group ratio)", "Label84", "508 "},
        {8, "Tones monitoring level", "Label85", "509 "},
    });

    r.section("Page11");
    r.text(1, "Audio level settings", kMain, "GroupBox26");
    addCodedLabels(r, {
        {2, "Level of the MIC/SPK ratio", "Label88", "73 "},
        {3, "Transmit level (microphone gain)", "Label87", "72 "},
        {4, "Receive level (speaker volume)", "Label86", "71 "},
        {5, "Level of signalling tones", "Label89", "70 "},
    });
    r.text(6, "Handsfree circuit audio settings", kMain, "GroupBox27");
    // Check boxes show the code but no colon, so they use `coded` directly and cannot join the
    // lists handled by `addCodedLabels`.
    r.coded(7, "Soft clipping for transmit and receive", kMain, "CheckBox3", "74 ");
    r.coded(8, "Enable background noise monitoring", kMain, "CheckBox4", "75 ");
    addCodedLabels(r, {
        {9, "Background noise level", "Label91", "76 "},
        {10, "HHandsfree voice direction switching speed", "Label92", "77 "},
        {11, "DC-mask (DC characteristics of telephone line)", "Label93", "78 "},
        {12, "Line loss compenzation", "Label97", "79 "},
    });

    r.section("Page12");
    r.coded(1, "Enable automatic DAY/NIGHT switching", kMain, "CheckBox5", "09 ");
    r.text(2, "Set time from PC", kMain, "Button1");
    r.text(3, "Automatic switching DAY/NIGHT", kMain, "GroupBox28");
    r.text(4, "Beginning of the day", kMain, "Label107");
    r.text(5, "Beginning of the night", kMain, "Label106");
    // The week starts on Sunday here. Days, codes and label numbers are matched by index, so the
    // two arrays must keep the same order and length.
    const char *days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const char *dayCodes[] = {"00 ", "01 ", "02 ", "03 ", "04 ", "05 ", "06 "};
    for (int d = 0; d < 7; ++d)
        r.coded(6 + d, days[d], kMain, QStringLiteral("Label%1").arg(99 + d), dayCodes[d]);

    r.section("Page13");
    r.text(1, "Acoustic signaling", kMain, "GroupBox29");
    r.codedColon(2, "Pickup and hangup line signaling", kMain, "Label122", "62 ");
    r.coded(3, "Relay switching signaling (open the door)", kMain, "CheckBox7", "65 ");
    r.coded(4, "Ticking into conversation", kMain, "CheckBox8", "63 ");
    r.coded(5, "Other tones", kMain, "CheckBox9", "61 ");
    r.text(6, "System settings", kMain, "GroupBox30");
    r.coded(7, "External power supply (DIP 3,4 = ON)", kMain, "CheckBox6", "64 ");
    r.coded(8, "Disable DTMF reception from microphone", kMain, "CheckBox10", "66 ");
    r.coded(9, "Baby call", kMain, "CheckBox11", "67 ");
    r.coded(10, "Delayed power-on of the intercom", kMain, "CheckBox12", "6* ");
    r.coded(11, "Mute speaker when relay is activated", kMain, "CheckBox14", "68 ");
}

void addPage14(Rows &r)
{
    r.section("Page14");
    r.colon(1, "Intercom model", kMain, "Label124");
    r.codedColon(2, "Number of buttons on the main module", kMain, "Label123", "6# ");
    const char *numbersMemo[] = {
        "Two phone numbers can be stored for each button.",
        "Intercom works in two modes:",
        "In DAY/NIGHT mode, the intercom dials the first phone number when DAY is set and the second phone number "
        "when NIGHT is set.",
        "In Two Group mode, the intercom dials the first phone number and, if unsuccessful, the second phone number "
        "is dialed.",
        "",
        "",
    };
    for (int i = 0; i < int(std::size(numbersMemo)); ++i)
        r.part(10 + i, numbersMemo[i], TargetKind::Caption, kMain, "Memo2", i, i == 0 ? QString() : kBlankLine);
    // A heading exists once per telephone page, and one key fills them all: Heading1.1 to
    // Heading1.10 here, and Heading2.1 to Heading2.10 from the next key.
    for (int p = 1; p <= kTelephonePages; ++p)
        r.text(3, "Day / Group1", kMain, QStringLiteral("Heading1.%1").arg(p));
    for (int p = 1; p <= kTelephonePages; ++p)
        r.text(4, "Night / Group2", kMain, QStringLiteral("Heading2.%1").arg(p));
    for (int b = 1; b <= kCallButtons; ++b)
        r.suffixed(5, "Button", kMain, QStringLiteral("ButtonLabel%1").arg(b), "",
                   QStringLiteral("%1").arg(b, 3));
}

void addWindows(Rows &r)
{
    r.section("Labels");
    // This section covers three windows, and several of them have a control of the same name, such
    // as Button1. That works because `fromFile` identifies a control by window and name together.
    r.text(1, "Label printing", kLabelSheet, "");
    r.text(2, "Open", kLabelSheet, "Button2");
    r.text(3, "Save", kLabelSheet, "Button3");
    r.text(4, "Print", kLabelSheet, "Button1");
    // An empty control name sets the caption of the window itself.
    r.text(5, "Number of buttons on main module", kButtonsCount, "");
    r.text(6, "1 button on main module", kButtonsCount, "RadioButton1");
    r.text(7, "2 buttons on main module", kButtonsCount, "RadioButton2");
    r.text(8, "Select", kButtonsCount, "Button1");
    r.text(10, "Print labels", kPictureLabels, "Button1");
    r.text(11, "Open", kPictureLabels, "Button2");
    r.text(12, "Save", kPictureLabels, "Button3");
    r.text(13, "New", kPictureLabels, "Button9");
    r.text(14, "Print labels", kPictureLabels, "");
    r.text(15, "Cancel", kPictureLabels, "Button4");
    for (const char *button : {"Button5", "Button6", "Button7", "Button8"})
        r.text(16, "Picture (BMP format)  max 80x220px", kPictureLabels, button);
    r.text(17, "Size of Labels", kPictureLabels, "GroupBox1");
    r.text(18, "File", kPictureLabels, "GroupBox2");

    r.section("Firmware");
    // The file pattern is a suffix outside the translatable text, so the button reads "Open file
    // *.HEX" whatever wording the file gives.
    r.suffixed(1, "Open file", kUpgrade, "Button1", "", QStringLiteral(" *.HEX"));
    r.text(2, "Upload firmware", kUpgrade, "Button2");
    r.text(3, "Cancel", kUpgrade, "Button3");
    r.text(4, "VorixSet", kUpgrade, "Label3");
    r.text(5, "Tool for firmware upgrade", kUpgrade, "");
    r.held(6, "Error");
}

void addMessages(Rows &r)
{
    r.section("Message");
    // Keys follow from the position, starting at 1, so an entry inserted in the middle would shift
    // the keys after it away from existing language files. The 23 entries end at key 23, just
    // before the separate row for 24.
    const char *first[] = {
        "Open file with intercom settings",
        "VorixSet - Intercom",
        "No file selected",
        "File not for VorixSet",
        "Save file with VorixSet settings",
        "Replace file?",
        "File is exists",
        "Communication error - phone numbers",
        "Communication error - intercom is not connected",
        "Replace setting with this time",
        "Day",
        "Night",
        "Replace?",
        "Delete all time settings?",
        "Delete time setting",
        "Code must be 2 digits or blank",
        "Input format",
        "Password must have 4 digits",
        "Password",
        "Code must be 2 to 6 digits or blank",
        "No file selected",
        "Selected file doesn't contain intercom settings",
        "VorixSet print",
    };
    for (int i = 0; i < int(std::size(first)); ++i)
        r.held(1 + i, first[i]);
    // Stands apart from the arrays because it is composed with a leading space: " VorixSet".
    r.held(24, "VorixSet", Composition::CodeText, " ");
    // Starts at key 25 and has 21 entries, so it ends at 45. Keys 46 and 47 have no row in this
    // section, and the next one is 48.
    const char *second[] = {
        "HEX file - intercom firmware",
        "Firmware file",
        "File Error",
        "Firmware download to intercom was successfully completed",
        "Tavik Intercom",
        "Timeout Error",
        "Timeout Error",
        "Upgrade time is cca 10minutes.",
        "During the entire upgrade period, you must not interrupt the connection between PC and the intercom.",
        "Attention! Also you must not interrupt the power supply (i.e. don\u00B4t disconnect the phone line)!",
        "Are you sure you want to upload the firmware to the intercom?",
        "Sent",
        "Received",
        "Disconnect the intercom from the phone line and power for at least 1 minute,",
        "then plug it back in and try uploading again.",
        "Open - label file",
        "Label files for intercom",
        "All files",
        "Save - label file",
        "Do you want to save settings to a file?",
        "Save file",
    };
    for (int i = 0; i < int(std::size(second)); ++i)
        r.held(25 + i, second[i]);
    r.held(48, "Selected file doesn't contain labels");
    r.held(49, "Error reading data - EEPROM");
    // The dashes around the text come from the code and the suffix, so the result is "      -
    // default data -" and a translation needs just the words. Key 52 is built the same way.
    r.held(50, "default data", Composition::TextSuffix, "      - ", " -");
    r.held(51, "Error reading data - length");
    r.held(52, "No data was read", Composition::TextSuffix, "      - ", " -");
    r.held(53, "Communication Error");
    r.held(54, "Unable to play audio files, sound card not installed");
    r.held(55, "Attention - the setting affects the button numbering!");
    // The same key as the held row above, now also as a hint on two controls. A text in the
    // language file replaces it in all three places.
    r.hint(55, "Attention - the setting affects the button numbering!", kMain, "Label123");
    r.hint(55, "Attention - the setting affects the button numbering!", kMain, "Edit91");
    r.held(56, "1 button = Large label - contains 4 rows");
    r.held(57, "2 buttons = two labels");
    r.held(58, "No template file found");
    r.held(59, "Are you sure that the number of buttons on the main module is correct?");
    r.held(60, "Atention!!!");
    // Keys 61 and 62 become one held text under 61, with "\n\r" between them. A message that lists
    // both keys in a row therefore shows the sentence once.
    r.heldPart(61, "In this type of intercom you cannot use 3 buttons,", 61, 0, {});
    r.heldPart(62, "only 1, 2 or 4.", 61, 1, QStringLiteral("\n\r"));
    // Starts at key 63 and ends at 80 with 18 entries. The order is part of the contract: result
    // codes are turned into keys by adding 66, so code 1 is key 67, the wrong CPU type.
    const char *third[] = {
        "Upgrade time is about 3 minutes.",
        "Vorix intercom",
        "Error:",
        "Too many errors:",
        "Wrong CPU type",
        "Command not confirmed",
        "Unsupported command",
        "Wrong address",
        "Unknown answer",
        "Unsupported version",
        "Device checksum",
        "TimeOut",
        "Unable to read from device",
        "Unknown error",
        "Wrong address in Hex File",
        "Bad checksum in Hex file",
        "Unexpected end of Hex file",
        "Missing first page of code from Hex file",
    };
    for (int i = 0; i < int(std::size(third)); ++i)
        r.held(63 + i, third[i]);
    // The trailing space is added here and key 82 is spaced on both sides, so neither the default
    // nor a translation has to end in a blank.
    r.held(81, "Detected bootloader ver.", Composition::TextSuffix, "", " ");
    r.held(82, "and CPU", Composition::Spaced);
    // Seven entries, keys 83 to 89, directly before the image refusals at 90.
    const char *fourth[] = {
        "Preparing firmware to upload",
        "Uploading firmware to intercom",
        "Writing CPU config",
        "Checking uploaded firmware",
        "Intercom restarted",
        "Please disconnect the intercom from PC, wait 5 seconds and reconnect it.",
        "Version request sent",
    };
    for (int i = 0; i < int(std::size(fourth)); ++i)
        r.held(83 + i, fourth[i]);
    // Refusals of a firmware image beyond the original result codes (code c is key 66 + c).
    const char *imageRefusals[] = {
        "Invalid character in Hex file",
        "Damaged record in Hex file",
        "Hex file needs more than 2100 packets",
        "Missing configuration in Hex file",
        "Hex file holds code for the bootloader area",
        "Hex file writes the same page twice",
        "Hex file not in address order",
    };
    for (int i = 0; i < int(std::size(imageRefusals)); ++i)
        r.held(90 + i, imageRefusals[i]);
}

void addFrameWindows(Rows &r)
{
    r.section("Help");
    // Four keys make one memo. Parts 1 and 2 bring a leading space, so the pieces read as running
    // text; part 3 is empty and has no separator, so it adds nothing until a file fills it.
    r.part(1, "Right-click to context menu.", TargetKind::Caption, kHelp, "Memo1", 0, {});
    r.part(2, "In a fields such as date and time, treeview settings", TargetKind::Caption, kHelp, "Memo1", 1,
           QStringLiteral(" "));
    r.part(3, "and automatic day/night switching, a menu with additonal function will apear after using the right "
              "button.",
           TargetKind::Caption, kHelp, "Memo1", 2, QStringLiteral(" "));
    r.part(4, "", TargetKind::Caption, kHelp, "Memo1", 3, {});

    r.section("Audio");
    r.text(1, "Pickup line type 1", kTones, "Button1");
    r.text(2, "Pickup line type 2", kTones, "Button2");
    r.text(3, "Hangup line type 1", kTones, "Button7");
    r.text(4, "Hangup line type 2", kTones, "Button8");
    r.text(5, "Confirmation tone", kTones, "Button3");
    r.text(6, "Error tone", kTones, "Button9");
    r.text(7, "Ticking into conversation", kTones, "Button4");
    r.text(8, "Entered to programming mode", kTones, "Button10");
    r.text(9, "Relay switching signaling", kTones, "Button5");
    r.text(10, "Programming tone", kTones, "Button11");
    r.text(11, "Power on signalling", kTones, "Button6");
    r.text(12, "Empty memory", kTones, "Button12");
    r.text(13, "Cancel", kTones, "Button13");
    // The caption of the window has key 14 and the last button key 15, so the keys do not follow
    // the button numbers in this section.
    r.text(14, "Samples of audio signaling", kTones, "");
    r.text(15, "Call end notification", kTones, "Button14");

    // The hint of the cable kinds uses bare carriage returns, as the original window showed it.
    r.section("Communication");
    // The control's name is kept as a `QString` here because it is used for each of the nine
    // fragments of one hint.
    const QString hint = QStringLiteral("RadioGroup1");
    r.text(1, "USB Cable selection", kCable, "");
    r.text(2, "Select USB Cable type", kCable, "Label1");
    r.text(3, "USB-ZIL", kCable, "RadioGroup1.item0");
    // The key gives the caption of an item and also a heading in the hint. Headings are parts 0, 3
    // and 6, and their details are the two parts after each.
    r.part(3, "USB-ZIL", TargetKind::Hint, kCable, hint, 0, {});
    r.text(4, "USB-ZILv2", kCable, "RadioGroup1.item1");
    r.part(4, "USB-ZILv2", TargetKind::Hint, kCable, hint, 3, kHintBreak);
    r.text(5, "USB-ZILv3", kCable, "RadioGroup1.item2");
    r.part(5, "USB-ZILv3", TargetKind::Hint, kCable, hint, 6, kHintBreak);
    r.text(6, "USB-ZILv2, USB-ZIL v3 COM port", kCable, "AfPortRadioGroup1");
    r.part(7, "No Label, Unsigned USB driver", TargetKind::Hint, kCable, hint, 1, kHintIndent);
    // Key 8 appears twice in the same hint, as part 2 and part 5. The rows are not in part order;
    // `fromFile` sorts them by number before joining.
    r.part(8, "Fixed connection to USB-A connector", TargetKind::Hint, kCable, hint, 2, kHintIndent);
    r.part(8, "Fixed connection to USB-A connector", TargetKind::Hint, kCable, hint, 5, kHintIndent);
    r.part(9, "Label USB-ZILv2, Standard COM port driver", TargetKind::Hint, kCable, hint, 4, kHintIndent);
    r.part(10, "Label USB-ZILv3, Standard COM port driver", TargetKind::Hint, kCable, hint, 7, kHintIndent);
    r.part(11, "USB-C connector and separate cable to PC", TargetKind::Hint, kCable, hint, 8, kHintIndent);
    r.held(12, "USB-ZIL failed");
    r.held(13, "USB-ZILv2 or USB-ZILv3 failed");
    r.held(14, "Select either USB-ZIL or USB-ZILv2 or USB-ZILv3");
    // The caption of this control is key 6 and its hint key 15, two independent texts.
    r.hint(15, "Select COM port", kCable, "AfPortRadioGroup1");

    // Our own section, which the original program does not read: why a picture label refuses a
    // picture (the original showed an empty message box).
    r.section("LabelPicture");
    r.held(1, "Picture larger than 220 x 80 pixels - not used");
    r.held(2, "Picture cannot be read - not used");
}

// Our own texts, in a section the original program does not read: verify, backup, compare.
void addExtras(Rows &r)
{
    r.section(kExtraSection);
    r.held(1, "Verified: the intercom holds what was written");
    r.held(2, "Settings that differ from what was written:");
    r.held(3, "The intercom holds the same settings");
    r.held(4, "Settings that differ from the intercom:");
    r.held(5, "Backup saved");
    r.held(6, "The backup could not be read from the intercom");
    r.held(7, "The backup could not be saved");
    r.held(8, "Nothing was written.");
    r.held(9, "The intercom could not be read");
    r.held(10, "What was written could not be read back");
    r.held(11, "bytes could not be written to the intercom");
    r.held(12, "Nothing to write: the intercom holds these settings already");
    r.text(13, "Verify after writing", kMain, "Verifyafterwriting1");
    // Key 13 is both a menu item and the caption of the window `kVerify`, so the two keep the same
    // wording.
    r.text(13, "Verify after writing", kVerify, "");
    r.text(14, "Backup before writing", kMain, "Backupbeforewriting1");
    r.text(15, "Open the backup folder", kMain, "Openbackupfolder1");
    r.text(16, "Compare with intercom...", kMain, "Comparewithintercom1");
    r.text(17, "Recent files", kMain, "Recentfiles1");
    r.text(18, "Compare with intercom", kCompare, "");
    // Column headings of both lists.
    r.held(19, "Setting");
    r.held(20, "Page");
    r.held(21, "Value in the window");
    r.held(22, "Value in the intercom");
    r.text(23, "Write selected", kCompare, "Button1");
    r.text(24, "Compare again", kCompare, "Button2");
    r.text(25, "Select all", kCompare, "Button3");
    r.text(26, "Select none", kCompare, "Button4");
    r.held(27, "Value sent");
    r.held(28, "Value read");
    // Beside the progress bar, before the minutes and seconds.
    r.held(29, "Time left:");
    // After a day and a column of the day/night schedule: which of its two fields.
    r.held(30, "hour");
    r.held(31, "minute");
    r.held(32, "The backup folder could not be opened");
    // What the work with the intercom is doing, in the status bar.
    r.held(33, "Asking the intercom for its status");
    r.held(34, "Reading the intercom for the backup");
    r.held(35, "Reading the intercom");
    r.held(36, "Writing parameters");
    r.held(37, "Writing phone numbers");
    r.held(38, "Reading back what was written");
    r.held(39, "Setting the clock");
    r.held(40, "Upgrade the firmware without a backup?");
    // One key for the close button of two windows; both happen to name it Button5.
    r.text(41, "Close", kCompare, "Button5");
    r.text(41, "Close", kVerify, "Button5");
}

// The order of the calls has effects: the first row of a key supplies its default in `defaults`,
// and the first row of a control fixes its place in the list that `controlTexts` returns. `rows`
// is declared before the builder that refers to it.
QList<CatalogueRow> buildCatalogue()
{
    QList<CatalogueRow> rows;
    Rows r(rows);
    addInfo(r);
    addMenu(r);
    addTree(r);
    addPage1To3(r);
    addPage4To6(r);
    addPage9To13(r);
    addPage14(r);
    addWindows(r);
    addMessages(r);
    addFrameWindows(r);
    addExtras(r);
    return rows;
}

using KeyId = QPair<QByteArray, int>;

// An index from section and key to the default text, built on first use from the finished
// catalogue. It must not be called while the catalogue is being built, since it asks
// `LanguageCatalogue` for the rows.
const QHash<KeyId, QString> &defaults()
{
    static const QHash<KeyId, QString> table = [] {
        QHash<KeyId, QString> t;
        for (const CatalogueRow &row : LanguageCatalogue())
            if (!t.contains(KeyId(row.section, row.key)))
                t.insert(KeyId(row.section, row.key), row.defaultText);
        return t;
    }();
    return table;
}

} // namespace

// Turns the text read from the file into the fragment that is shown. It adds the fixed pieces of
// the row and does not look at `part` or `heldKey`; the ordering and joining happen in
// `LanguageTexts::fromFile`.
QString CatalogueRow::compose(const QString &text) const
{
    switch (composition) {
    case Composition::Text:
        return text;
    case Composition::CodeText:
    // For a part, `code` holds the separator, so a separator in front and a code in front are the
    // same operation.
    case Composition::Part:
        return code + text;
    case Composition::TextColon:
        return text + u':';
    case Composition::CodeTextColon:
        return code + text + u':';
    case Composition::TextSuffix:
        // Uses the code as well as the suffix; rows that need just an ending pass an empty code.
        return code + text + suffix;
    case Composition::Spaced:
        return u' ' + text + u' ';
    }
    // Reached just for a value outside the cases above. The switch has no default branch, so a
    // compiler can warn when a new composition is left out.
    return text;
}

// The list is built on the first call and kept until the program ends, so callers may hold the
// reference. Initialising a local static is also guarded against two threads calling at once.
const QList<CatalogueRow> &LanguageCatalogue()
{
    static const QList<CatalogueRow> rows = buildCatalogue();
    return rows;
}

// An unknown key gives an empty string, and so does a known key whose default is empty, such as
// key 6 of Page4. `CatalogueReads` tells the two apart.
QString CatalogueDefault(const QByteArray &section, int key)
{
    return defaults().value(KeyId(section, key));
}

// Tests for the key and not for its text, so a key with an empty default still counts: key 6 of
// Page4 is true, while key 46 of Message is false.
bool CatalogueReads(const QByteArray &section, int key)
{
    return defaults().contains(KeyId(section, key));
}
