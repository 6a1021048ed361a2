#include "ui/look.h"

namespace Look {

QPalette palette()
{
    // Window, text and input grounds are set together, so a dark desktop theme cannot leave its
    // light text on these light surfaces. Roles not named here, such as Light, Mid and Shadow, are
    // left to Qt's defaults. The two-argument setColor() writes a colour for the active, inactive
    // and disabled groups at once, which matters for the loop at the end.
    QPalette p;
    // The window ground. The sheet makes the scrolling lists transparent, so this tint can show
    // between their white cards, while it paints dialogs plain white.
    const QColor surface(0xF4, 0xF7, 0xFC);
    // One text colour for windows, views and buttons. The sheet repeats it as #1B1F26, for line
    // edits and combo boxes among others, so the two have to change together.
    const QColor text(0x1B, 0x1F, 0x26);
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, text);
    // Ground of text fields, lists and tables; the sheet gives line edits, combo boxes and plain
    // text edits the same white itself.
    p.setColor(QPalette::Base, Qt::white);
    // Used for every second row in views that turn on alternating row colours; it is close to
    // white, so the same text colour stays readable on both.
    p.setColor(QPalette::AlternateBase, QColor(0xEE, 0xF3, 0xFB));
    p.setColor(QPalette::Text, text);
    // Reaches the push buttons the sheet does not style: its QPushButton rules ask for an object
    // name or a role, so a button with neither keeps the widget style's own shape, coloured from
    // here.
    p.setColor(QPalette::Button, QColor(0xE8, 0xEE, 0xF8));
    p.setColor(QPalette::ButtonText, text);
    // White text goes on this colour, so kSeed has to stay dark enough to read against. The sheet
    // cannot refer to kSeed: the combo box popup, for one, names its selection colours itself.
    p.setColor(QPalette::Highlight, kSeed);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The sheet has no tooltip rule. Dark ground and white text belong together; changing one
    // alone can make tips unreadable.
    p.setColor(QPalette::ToolTipBase, QColor(0x26, 0x32, 0x38));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x7A, 0x84, 0x93));
    // Colours links inside rich text; the sheet has no rule for them.
    p.setColor(QPalette::Link, kSeed);
    // What cannot be used now must look so (menu entries, buttons, fields).
    const QColor unavailable(0x9A, 0xA3, 0xB0);
    // Has to come after the calls above, since each of those also writes the disabled group and
    // would put the normal colour back. Only the three text roles turn grey; the grounds stay as
    // they are. WindowText covers labels, Text covers fields and views, and ButtonText covers
    // buttons. Where the sheet sets a text colour for a widget, that colour takes precedence over
    // this one.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, unavailable);
    return p;
}

// Rules find widgets by object name (#cardTitle), by a dynamic property ([role="chip"]) or by
// class name (BusyButton). A selector that matches nothing is ignored without a message, so
// renaming an object, a property value or a class in the program drops its styling silently. Qt
// reads the properties when it polishes a widget: after a change to kind, tone, running or the
// like, the widget must be unpolished and polished again before the new colour shows.
// #backgroundButton gets its ground only once running is "true" or "false".
QString styleSheet()
{
    // Buttons show focus by recolouring a border they already have, so nothing moves. A focused
    // line edit trades padding for border: 1 + 5 becomes 2 + 4, and 1 + 8 becomes 2 + 7. A chip is
    // at least 14 + 2 + 2 = 18 high, twice its radius of 9. An id outweighs a property, and
    // between equal rules the later wins: #identityCard:focus must follow [isDefault="true"] to
    // show on the default card. A closing parenthesis directly before a double quote ends the raw
    // string, so no rule may contain that pair.
    return QStringLiteral(R"(
QToolBar#appBar, QToolBar[role="appBar"] { background: #1E63D0; border: none; padding: 8px 12px;
                                           spacing: 6px; }
QToolBar QLabel#appBarTitle { color: white; font-size: 18px; font-weight: 600; padding-left: 8px; }
QToolBar#appBar QToolButton, QToolBar[role="appBar"] QToolButton { color: white; border-radius: 18px;
                                                                   padding: 4px; border: 2px solid transparent; }
QToolBar#appBar QToolButton:hover, QToolBar[role="appBar"] QToolButton:hover {
    background: rgba(255, 255, 255, 0.18); }
QToolBar#appBar QToolButton:focus, QToolBar[role="appBar"] QToolButton:focus {
    background: rgba(255, 255, 255, 0.28); border-color: white; }

QFrame#filterPanel, QFrame#jobDetails { background: white; border: 1px solid #D6DFEC;
                                        border-radius: 12px; }
QToolButton#expandButton { background: transparent; border: 2px solid transparent; border-radius: 8px; }
QToolButton#expandButton:hover { background: rgba(30, 99, 208, 0.08); }
QToolButton#expandButton:focus { border-color: #0D3C85; }
QLabel#filterTitle { font-weight: 700; }
QLabel[role="filterLabel"], QLabel[role="detailLabel"] { font-weight: 700; }
QLabel#detailsTitle { font-size: 16px; font-weight: 700; color: #12305E; }
QLabel[role="detailError"] { color: #C62828; }
QLabel#emptyView { color: #5F6B7A; font-size: 16px; }
QScrollArea#jobListView, QWidget#jobListContent { background: transparent; border: none; }
QPushButton[role="go"] { background: #2E7D32; color: white; border: 2px solid transparent;
                         border-radius: 6px; padding: 5px 16px; font-weight: 600; }
QPushButton[role="go"]:hover { background: #276A2B; }
QPushButton[role="go"]:focus { border-color: #0D3C85; }
QPushButton[role="go"]:disabled, QPushButton[role="primary"]:disabled { background: #9AA5B1; }

QLabel#emptyState { color: #5F6B7A; font-size: 16px; }
QLabel#emptyHint { color: #5F6B7A; font-size: 13px; padding: 6px 24px 0 24px; }
WarningBanner { background: #FDECEA; border: 1px solid #EF9A9A; border-radius: 8px; margin: 8px 16px 0 16px; }
WarningBanner QLabel#warningText { color: #8E1B1B; }
QLabel#interruptedHint, QLabel#policyBanner { background: #E3EEFF; color: #12305E; border-radius: 8px;
                                              padding: 8px 12px; margin: 8px 16px 0 16px; }
JobOutcomeLine { border-radius: 8px; border: 1px solid transparent; }
JobOutcomeLine[kind="accepted"] { background: #E8F5E9; border-color: #A5D6A7; }
JobOutcomeLine[kind="broadcastFailed"], JobOutcomeLine[kind="failed"] { background: #FDECEA;
                                                                        border-color: #EF9A9A; }
JobOutcomeLine[kind="noSolution"], JobOutcomeLine[kind="unconfirmed"] { background: #FFF3E0;
                                                                        border-color: #FFCC80; }
JobOutcomeLine QLabel#outcomeText { color: #1B1F26; }
QScrollArea#jobList, QWidget#jobListContent { background: transparent; border: none; }

QFrame#miningCard { background: white; border: 1px solid #D6DFEC; border-radius: 12px; }
QFrame#cardHeader { background: #E3EEFF; border: none; border-top-left-radius: 12px;
                    border-top-right-radius: 12px; }
QLabel#cardTitle { font-size: 16px; font-weight: 700; color: #12305E; }
QLabel[role="figure"] { font-weight: 700; }
QLabel[role="sectionTitle"] { font-weight: 700; }
QLabel[role="statLabel"] { font-size: 11px; font-weight: 700; color: #5F6B7A; }
QLabel[role="columnHeader"] { font-weight: 700; }
QLabel[role="chip"] { border-radius: 9px; padding: 2px 8px; font-size: 11px; }
QLabel[role="chip"] { min-height: 14px; } /* Qt drops a radius above half the height */
QToolButton[role="cardAction"] { border: 2px solid transparent; border-radius: 16px; padding: 2px; }
QToolButton[role="cardAction"]:hover { background: rgba(30, 99, 208, 0.12); }
QToolButton[role="cardAction"]:focus { border-color: #0D3C85; background: rgba(30, 99, 208, 0.12); }
QFrame[role="divider"] { background: #E3E8F0; max-height: 1px; border: none; }

QProgressBar { background: #E6E9EE; border: none; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { border-radius: 3px; background: #2E7D32; }
QProgressBar[tone="paused"]::chunk { background: #EF6C00; }
QProgressBar[tone="blue"]::chunk { background: #1E63D0; }

QPushButton#newJobButton, QPushButton#backgroundButton {
    border: 3px solid transparent; color: white; font-size: 22px; font-weight: 600; outline: none; }
QPushButton#newJobButton:focus, QPushButton#backgroundButton:focus,
QPushButton#addIdentityButton:focus { border-color: #0B2A5B; }
QPushButton#newJobButton { background: #1E63D0; border-radius: 28px; }
QPushButton#newJobButton:hover { background: #1A56B5; }
QPushButton#backgroundButton { border-radius: 20px; font-size: 16px; }
QPushButton#backgroundButton[running="true"] { background: #2E7D32; }
QPushButton#backgroundButton[running="false"] { background: #8A939E; }

QDialog { background: white; }
QLabel#dialogTitle { font-size: 18px; font-weight: 600; }
QLabel[role="fieldError"] { color: #C62828; font-size: 11px; }
QLabel[role="caption"] { color: #5F6B7A; font-size: 11px; }
QLabel[role="fieldWarning"] { color: #B45309; font-size: 11px; }
QLabel[role="policyLine"] { color: #12305E; background: #E3EEFF; border-radius: 6px; padding: 4px 8px; }
QLabel[role="badge"] { border-radius: 8px; padding: 1px 8px; font-size: 11px;
                       background: #E3EEFF; color: #12305E; }
QLineEdit, QComboBox { border: 1px solid #C4CEDC; border-radius: 6px; padding: 5px 8px;
                       background: white; color: #1B1F26; }
QLineEdit:focus, QComboBox:focus { border: 2px solid #1E63D0; padding: 4px 7px; }
QComboBox::drop-down { border: none; width: 26px; }
QComboBox::down-arrow { image: none; width: 0; height: 0; } /* DropDown paints its own */
QComboBox QAbstractItemView { background: white; color: #1B1F26; border: 1px solid #C4CEDC;
                              selection-background-color: #1E63D0; selection-color: white;
                              outline: none; padding: 4px; }
QLineEdit:read-only { background: #F4F6FA; color: #3A4350; }
BusyButton QLabel { color: #1E63D0; font-weight: 600; }
BusyButton QLabel:disabled { color: #8A939E; }
QLineEdit[invalid="true"] { border: 1px solid #C62828; }
QPushButton[role="primary"], QPushButton[role="destructive"], QPushButton[role="secondary"] {
    border: 2px solid transparent; border-radius: 6px; padding: 5px 16px; font-weight: 600; }
QPushButton[role="primary"] { background: #1E63D0; color: white; }
QPushButton[role="primary"]:hover { background: #1A56B5; }
QPushButton[role="destructive"] { background: #C62828; color: white; }
QPushButton[role="destructive"]:hover { background: #A91F1F; }
QPushButton[role="secondary"] { background: transparent; color: #1E63D0; }
QPushButton[role="secondary"]:hover { background: rgba(30, 99, 208, 0.10); }
QPushButton[role="primary"]:focus, QPushButton[role="destructive"]:focus,
QPushButton[role="secondary"]:focus { border-color: #0D3C85; }
QPushButton[role="icon"] { background: transparent; border: 2px solid transparent; border-radius: 14px;
                           padding: 3px; outline: none; }
QPushButton[role="icon"]:hover { background: rgba(30, 99, 208, 0.12); }
QPushButton[role="icon"]:focus { border-color: #0D3C85; }

/* Lists that scroll take the focus for the arrow keys: it shows as a ring. */
QScrollArea#jobList:focus, QScrollArea#jobListView:focus, QScrollArea#identityListView:focus,
QScrollArea#settingsScroll:focus { border: 2px solid #1E63D0; border-radius: 6px; }

QLabel#snackbar { color: white; border-radius: 8px; padding: 12px 16px; font-size: 13px; }
QLabel#snackbar[kind="success"] { background: #2E7D32; }
QLabel#snackbar[kind="warning"] { background: #EF6C00; }
QLabel#snackbar[kind="error"] { background: #C62828; }
QLabel#snackbar[kind="info"] { background: #1565C0; }

QPushButton#addIdentityButton { background: #1E63D0; border: 3px solid transparent; border-radius: 28px;
                                 outline: none; }
QPushButton#addIdentityButton:hover { background: #1A56B5; }
QScrollArea#identityListView, QWidget#identityListContent { background: transparent; border: none; }
QLabel#emptyText { color: #5F6B7A; font-size: 18px; }
QLabel#authTitle, QLabel#problemTitle { font-size: 22px; font-weight: 700; color: #12305E; }
QFrame#identityCard { background: white; border: 1px solid #D6DFEC; border-radius: 12px; }
QFrame#identityCard[isDefault="true"] { background: #E8F1FD; border: 2px solid #1E63D0; }
QFrame#identityCard:focus { border: 2px solid #0D3C85; background: #DCE8FB; }
QLabel#identityName { font-size: 15px; color: #1B1F26; }
QLabel#identityName[isDefault="true"] { font-weight: 700; }
QLabel[role="typeLabel"] { border-radius: 8px; padding: 1px 8px; font-size: 11px; color: white;
                           min-height: 14px; }
QLabel[role="typeLabel"][tone="grey"] { background: #757575; }
QLabel[role="typeLabel"][tone="purple"] { background: #8E24AA; }
QLabel[role="typeLabel"][tone="blue"] { background: #1E88E5; }
QLabel[role="typeLabel"][tone="green"] { background: #43A047; }
QLabel[role="typeLabel"][tone="default"] { background: #1E63D0; }
QLabel#durabilityText { font-weight: 600; }
QLabel#durabilityText[tone="good"] { color: #2E7D32; }
QLabel#durabilityText[tone="fair"] { color: #E65100; }
QLabel#durabilityText[tone="poor"] { color: #C62828; }
QLabel#notRegisteredText { font-weight: 600; color: #757575; }
QProgressBar#durabilityBar { max-height: 4px; border-radius: 2px; background: #E6E9EE; }
QProgressBar#durabilityBar::chunk { border-radius: 2px; }
QProgressBar#durabilityBar[tone="good"]::chunk { background: #2E7D32; }
QProgressBar#durabilityBar[tone="fair"]::chunk { background: #E65100; }
QProgressBar#durabilityBar[tone="poor"]::chunk { background: #C62828; }
QLabel[role="hint"] { color: #757575; font-style: italic; font-size: 12px; }
QLabel[role="loadingText"] { color: #3A4350; font-style: italic; font-size: 12px; }

QLabel[role="fieldLabel"] { font-weight: 600; color: #3A4350; }
QLabel[role="note"] { color: #757575; font-size: 11px; }
QLabel[role="warningNote"] { color: #E65100; font-size: 11px; }
QLabel[role="dangerNote"] { color: #C62828; font-weight: 700; }
QLabel[role="infoNote"] { color: #1565C0; }
QLabel[role="successNote"] { color: #2E7D32; font-weight: 700; }
QLabel[role="detailValue"] { color: #1B1F26; }
QLabel#dialogHeaderTitle { font-size: 16px; font-weight: 700; color: #12305E; }
QFrame[role="valueBox"] { background: #F1F4F9; border: 1px solid #D6DFEC; border-radius: 6px; }
QLabel[role="fileBox"] { border: 1px solid #C4CEDC; border-radius: 6px; padding: 6px 8px; color: #1B1F26; }
QLabel[role="fileBox"][chosen="false"] { color: #8A939E; }
QPlainTextEdit { border: 1px solid #C4CEDC; border-radius: 6px; background: white; color: #1B1F26; }
QPlainTextEdit:focus { border: 2px solid #1E63D0; }
QPlainTextEdit#jsonText { background: #F1F4F9; }
PasswordField { lineedit-password-character: 8226; }
FormDialog QScrollArea, QWidget#dialogContent { background: transparent; border: none; }
QLabel#messageLine { border: none; border-left: 4px solid; border-radius: 4px; padding: 8px 12px; }
QLabel#messageLine[kind="success"] { background: #E8F5E9; border-left-color: #2E7D32; color: #1B5E20; }
QLabel#messageLine[kind="warning"] { background: #FFF3E0; border-left-color: #EF6C00; color: #7A3300; }
QLabel#messageLine[kind="error"] { background: #FDECEA; border-left-color: #C62828; color: #8E1B1B; }
QLabel#messageLine[kind="info"] { background: #E3EEFF; border-left-color: #1565C0; color: #12305E; }

QScrollArea#settingsScroll, QWidget#settingsCentre, QWidget#settingsForm { background: transparent; border: none; }
QLabel[role="settingsHeading"] { font-size: 16px; font-weight: 700; color: #12305E; padding-top: 6px; }
QFrame[role="settingsCard"] { background: white; border: 1px solid #D6DFEC; border-radius: 10px; }
QFrame#methodCard { background: #F7F9FC; }
QLabel#tileTitle, QLabel[role="tileTitle"] { font-weight: 600; color: #1B1F26; }
QLabel#tileSubtitle, QLabel[role="tileSubtitle"] { color: #5F6B7A; font-size: 12px; }
QLabel#tileSubtitle[tone="poor"] { color: #C62828; }
QPushButton[role="navigationTile"] { background: white; border: 1px solid #D6DFEC; border-radius: 10px;
                                     text-align: left; }
QPushButton[role="navigationTile"]:hover { background: #F1F5FC; }
QPushButton[role="navigationTile"]:focus { border-color: #1E63D0; }
QLabel#connectionPreview { background: #F1F4F9; border: 1px solid #D6DFEC; border-radius: 6px; padding: 8px 10px;
                           color: #1B1F26; }
QLabel#connectionTestResult[tone="good"] { color: #2E7D32; }
QLabel#connectionTestResult[tone="poor"] { color: #C62828; }
)");
}

} // namespace Look
