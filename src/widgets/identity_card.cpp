/*
 * Shows one identity as a card that holds two complete layouts, a wide row and a narrow column,
 * and swaps them as its width changes. The constructor builds both from the card's own copy of the
 * identity, and they are not filled again afterwards, so a changed identity needs a new card. The
 * two layouts share the helpers for the name, the profile lines and the buttons, each of which
 * makes fresh widgets per call. Clicks, keys and buttons do no work here: they end in signals that
 * carry the stored identity.
 */
#include "widgets/identity_card.h"

#include "models/profile_figures.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "widgets/busy_spinner.h"
#include "widgets/elided_label.h"
#include "widgets/identity_avatar.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// This word becomes the tone property of the durability text and bar, while durabilityColor tints
// the shield. Both sort by ProfileFigures::levelOf, so icon, text and bar agree on the level.
QString toneOf(double durability)
{
    switch (ProfileFigures::levelOf(durability)) {
    case ProfileFigures::DurabilityLevel::Good:
        return QStringLiteral("good");
    case ProfileFigures::DurabilityLevel::Fair:
        return QStringLiteral("fair");
    case ProfileFigures::DurabilityLevel::Poor:
        break;
    }
    return QStringLiteral("poor");
}

// Falls back to grey as IdentityAvatar::typeColor does, so the type label and the avatar's type
// badge treat a value alike.
QString typeToneOf(IdentityColor color)
{
    switch (color) {
    case IdentityColor::Purple:
        return QStringLiteral("purple");
    case IdentityColor::Blue:
        return QStringLiteral("blue");
    case IdentityColor::Green:
        return QStringLiteral("green");
    case IdentityColor::Grey:
        break;
    }
    return QStringLiteral("grey");
}

// The parent may be null when the label goes straight into iconLine, which gives it one.
QLabel* iconLabel(const QIcon& icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(16, 16));
    return label;
}

// An icon and a text side by side, as one line of the card.
QWidget* iconLine(QWidget* icon, QLabel* text, const QString& objectName, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(objectName);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Callers may pass both widgets without a parent; from here on the line owns them and deletes
    // them with itself.
    icon->setParent(line);
    text->setParent(line);
    row->addWidget(icon);
    row->addWidget(text, 1);
    return line;
}

} // namespace

IdentityCard::IdentityCard(const Identity& identity, QWidget* parent) : QFrame(parent), _identity(identity)
{
    setObjectName("identityCard");
    setAccessibleName(identity.name);
    setProperty("isDefault", identity.isDefault);
    // The hand promises that a click does something, so it follows the same flag that
    // mouseReleaseEvent and keyPressEvent test before asking for the details.
    setCursor(identity.hasLoadedProfileInfo ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Lets both Tab and a click give the card the keyboard focus, without which keyPressEvent
    // would not be reached.
    setFocusPolicy(Qt::StrongFocus);
    // The default identity's card seems to float higher: offset 3 and blur 14 against 1 and 4,
    // with a darker shadow. The card takes ownership of the effect.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, identity.isDefault ? 3 : 1);
    shadow->setBlurRadius(identity.isDefault ? 14 : 4);
    shadow->setColor(QColor(0, 0, 0, identity.isDefault ? 70 : 40));
    setGraphicsEffect(shadow);

    // Both layouts are made once; the hidden one takes no room.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _wide = _buildWide();
    _narrow = _buildNarrow();
    column->addWidget(_wide);
    column->addWidget(_narrow);
    // The card starts out wide, and the first resizeEvent corrects that if there is too little
    // room. One layout has to be hidden before then, as isWide reads the state from the hidden
    // flag.
    _narrow->hide();
}

bool IdentityCard::isWide() const
{
    // isVisible would also be false while the card or one of its parents is not shown yet, and
    // resizeEvent would then misjudge which layout is in use. isHidden looks at this widget's own
    // flag.
    return !_wide->isHidden();
}

QColor IdentityCard::durabilityColor(double durability)
{
    switch (ProfileFigures::levelOf(durability)) {
    case ProfileFigures::DurabilityLevel::Good:
        return Look::kSuccess;
    case ProfileFigures::DurabilityLevel::Fair:
        return QColor(0xE6, 0x51, 0x00);
    case ProfileFigures::DurabilityLevel::Poor:
        break;
    }
    return Look::kError;
}

void IdentityCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // 599 pixels give the narrow layout, 600 the wide one. The widgets are touched only when the
    // width crosses that limit, and both flags change together, so one layout is shown and the
    // other hidden.
    const bool wide = width() >= kWideFrom;
    if (wide != isWide()) {
        _wide->setVisible(wide);
        _narrow->setVisible(!wide);
    }
}

void IdentityCard::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // The card gets the release even if the pointer has left it since the press, so the position
    // is checked: dragging off the card cancels the click. Plain labels pass the event up to the
    // card, while a tool button keeps a left click for itself and does not open the details as
    // well.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && _identity.hasLoadedProfileInfo)
        emit detailsRequested(_identity);
}

void IdentityCard::keyPressEvent(QKeyEvent* event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Enter on the numeric pad arrives with KeypadModifier set, so that one is masked out. With
    // Ctrl, Shift or another modifier the key goes to the base class, like the keys not handled
    // here.
    if (!opens || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QFrame::keyPressEvent(event);
        return;
    }
    // Before the profile is loaded the key is still used up, not passed on to the parent, but
    // nothing is requested.
    if (_identity.hasLoadedProfileInfo)
        emit detailsRequested(_identity);
}

// Runs once for each layout, as a widget can't sit in two. The card thus has two parts called
// identityName; search below wideLayout or narrowLayout to get a certain one.
QWidget* IdentityCard::_name(QWidget* parent) const
{
    auto* name = new ElidedLabel(_identity.name, parent);
    name->setObjectName("identityName");
    name->setProperty("isDefault", _identity.isDefault);
    return name;
}

QWidget* IdentityCard::_buildWide()
{
    auto* wide = new QWidget(this);
    wide->setObjectName("wideLayout");
    // Made without a parent: row->addLayout below takes it over, while its widgets belong to the
    // wide part from the start.
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(_name(wide));
    text->addWidget(_profileLines(wide));
    auto* row = new QHBoxLayout(wide);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    row->addWidget(new IdentityAvatar(_identity, IdentityAvatar::Style::Initial, true, 40, wide), 0, Qt::AlignVCenter);
    row->addLayout(text, 1);
    row->addWidget(_buttons(wide), 0, Qt::AlignVCenter);
    return wide;
}

QWidget* IdentityCard::_buildNarrow()
{
    auto* narrow = new QWidget(this);
    narrow->setObjectName("narrowLayout");
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new IdentityAvatar(_identity, IdentityAvatar::Style::Symbol, true, 36, narrow));
    top->addWidget(_name(narrow), 1);
    // The symbol style has no type badge, so the narrow layout spells the type out. The wide one
    // leaves it to the avatar's letter.
    auto* type = new QLabel(_identity.getIdentityType(), narrow);
    type->setObjectName("typeLabel");
    type->setProperty("role", "typeLabel");
    type->setProperty("tone", typeToneOf(_identity.getIdentityTypeColor()));
    top->addWidget(type, 0, Qt::AlignVCenter);
    if (_identity.isDefault) {
        auto* mark = new QLabel(QStringLiteral("Default"), narrow);
        mark->setObjectName("defaultLabel");
        mark->setProperty("role", "typeLabel");
        mark->setProperty("tone", "default");
        top->addWidget(mark, 0, Qt::AlignVCenter);
    }
    auto* column = new QVBoxLayout(narrow);
    column->setContentsMargins(14, 12, 10, 8);
    column->setSpacing(6);
    column->addLayout(top);
    column->addWidget(_profileLines(narrow));
    column->addWidget(_buttons(narrow), 0, Qt::AlignRight);
    return narrow;
}

// Loaded and loading are tested apart from each other. A card being refreshed keeps its old
// figures with the loading line under them; one that is neither loaded nor loading gets an empty
// widget.
QWidget* IdentityCard::_profileLines(QWidget* parent) const
{
    auto* lines = new QWidget(parent);
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (_identity.hasLoadedProfileInfo) {
        if (_identity.notRegistered)
            _addNotRegisteredLines(column, lines);
        else
            _addDurabilityLines(column, lines);
        auto* hint = new QLabel(QStringLiteral("Tap card to view details"));
        hint->setProperty("role", "hint");
        column->addWidget(iconLine(iconLabel(Icons::sync(Look::kNeutral), nullptr), hint, "detailsHint", lines));
    }
    if (_identity.isLoadingProfileInfo) {
        auto* text = new QLabel(QStringLiteral("Loading profile info..."));
        text->setProperty("role", "loadingText");
        column->addWidget(iconLine(new BusySpinner(14), text, "loadingLine", lines));
    }
    return lines;
}

void IdentityCard::_addDurabilityLines(QVBoxLayout* column, QWidget* lines) const
{
    const QString tone = toneOf(_identity.durability);
    // A durability is a fraction of 1, shown to a tenth of a percent: 0.8736 reads "Durability:
    // 87.4%".
    auto* text = new QLabel(QStringLiteral("Durability: %1%").arg(_identity.durability * 100, 0, 'f', 1));
    text->setObjectName("durabilityText");
    text->setProperty("tone", tone);
    const QColor color = durabilityColor(_identity.durability);
    column->addWidget(iconLine(iconLabel(Icons::shield(color), nullptr), text, "durabilityLine", lines));
    auto* bar = new QProgressBar(lines);
    bar->setObjectName("durabilityBar");
    bar->setAccessibleName(QStringLiteral("Durability"));
    bar->setProperty("tone", tone);
    bar->setTextVisible(false);
    // A thousand steps give the bar the same fineness as the text: 0.8736 is rounded to 874.
    // QProgressBar ignores a value outside its range, so the fraction has to lie between 0 and 1.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(_identity.durability * 1000)));
    bar->setMaximumWidth(240);
    column->addWidget(bar);
}

// A profile the node does not know has no durability: a green 100 % from height 0
// would tell the user all is well.
void IdentityCard::_addNotRegisteredLines(QVBoxLayout* column, QWidget* lines) const
{
    auto* text = new QLabel(QStringLiteral("Not registered"));
    text->setObjectName("notRegisteredText");
    column->addWidget(iconLine(iconLabel(Icons::shield(Look::kNeutral), nullptr), text, "notRegisteredLine", lines));
    auto* why = new QLabel(QStringLiteral("The node does not know this profile ID"), lines);
    why->setObjectName("notRegisteredReason");
    why->setProperty("role", "note");
    column->addWidget(why);
}

QWidget* IdentityCard::_buttons(QWidget* parent)
{
    auto* buttons = new QWidget(parent);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Takes the locals by reference, which holds because it is called only before _buttons
    // returns. The click handler lives on after that, so it copies the card pointer and the
    // pointer to the signal.
    const auto add = [&](const QIcon& icon, const QString& tip, const char* name,
                         void (IdentityCard::*signal)(const Identity&)) {
        auto* button = new QToolButton(buttons);
        button->setObjectName(name);
        button->setProperty("role", "cardAction");
        button->setIcon(icon);
        button->setIconSize(QSize(20, 20));
        button->setToolTip(tip);
        // Every card has these: the description tells whose this one is.
        button->setAccessibleName(tip);
        button->setAccessibleDescription(_identity.name);
        button->setAutoRaise(true);
        // The receiver gets a reference to the card's own member, so it needs a copy if it wants
        // the identity for longer than the card lives.
        connect(button, &QToolButton::clicked, this, [this, signal] { emit(this->*signal)(_identity); });
        row->addWidget(button);
    };
    add(Icons::sync(Look::kSeed), QStringLiteral("Update Profile Info"), "updateButton", &IdentityCard::updateRequested);
    add(Icons::edit(Look::kSeed), QStringLiteral("Edit Name"), "editButton", &IdentityCard::editRequested);
    // The default identity has nothing to set, so its card lacks this button and has four instead
    // of five.
    if (!_identity.isDefault)
        add(Icons::checkCircle(Look::kSeed), QStringLiteral("Set as default"), "setDefaultButton",
            &IdentityCard::setDefaultRequested);
    add(Icons::qrCode(Look::kSeed), QStringLiteral("Export"), "exportButton", &IdentityCard::exportRequested);
    add(Icons::deleteOutline(Look::kError), QStringLiteral("Delete"), "deleteButton", &IdentityCard::deleteRequested);
    return buttons;
}
