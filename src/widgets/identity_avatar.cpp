/*
 * Paints the round mark of an identity: a disc with a letter or an icon on it, and up to two small
 * badges over its edge. The constructor takes what it needs out of the identity and keeps no
 * reference to it, so paintEvent works from members alone and an identity changed later needs a
 * new avatar. Painting goes from back to front: disc, letter or icon, then the badges, which have
 * to cover the disc.
 */
#include "widgets/identity_avatar.h"

#include "ui/icons.h"
#include "ui/look.h"
#include "widgets/accessible_factory.h"

#include <QPainter>

namespace {
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kOrange(0xFB, 0x8C, 0x00);
const QColor kBlue(0x1E, 0x88, 0xE5);
}

IdentityAvatar::IdentityAvatar(const Identity& identity, Style style, bool withBadges, int diameter, QWidget* parent)
    : QWidget(parent),
      _style(style),
      _imported(identity.isImported),
      _initial(identity.name.isEmpty() ? QStringLiteral("?") : identity.name.left(1).toUpper()),
      _check(withBadges && identity.isDefault),
      _diameter(diameter)
{
    // The default is tested first, so an imported default identity turns blue here; the link icon
    // still tells that it is imported.
    if (style == Style::Symbol && identity.isDefault)
        _background = kBlue;
    else
        _background = identity.isImported ? kOrange : kGrey;
    if (withBadges && style == Style::Initial) {
        _typeLetter = identity.getIdentityType().left(1);
        _typeColor = typeColor(identity.getIdentityTypeColor());
    }
    AccessibleFactory::install();
    // Assistive technology can't see the letter, icon or colours, so the same facts are put in
    // words. Without badges the description stays empty.
    setAccessibleName(identity.isImported ? QStringLiteral("Imported identity") : QStringLiteral("Generated identity"));
    QStringList badges;
    if (_check)
        badges << QStringLiteral("Default");
    if (withBadges && style == Style::Initial)
        badges << identity.getIdentityType();
    setAccessibleDescription(badges.join(QStringLiteral(", ")));
    // Room for the badges, which stand a little outside the circle.
    setFixedSize(diameter + 4, diameter + 4);
}

QColor IdentityAvatar::typeColor(IdentityColor color)
{
    // Grey, and a value outside the enumerators, ends at the return below the switch.
    switch (color) {
    case IdentityColor::Purple:
        return {0x8E, 0x24, 0xAA};
    case IdentityColor::Blue:
        return {0x1E, 0x88, 0xE5};
    case IdentityColor::Green:
        return {0x43, 0xA0, 0x47};
    case IdentityColor::Grey:
        break;
    }
    return kGrey;
}

void IdentityAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The offset of 2 centres the disc in the widget: a diameter of 40 covers 2 to 42 of the 44
    // pixels.
    const QRectF circle(2, 2, _diameter, _diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_background);
    painter.drawEllipse(circle);
    if (_style == Style::Initial) {
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(_diameter * 2 / 5);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, _initial);
    } else {
        const QIcon symbol = _imported ? Icons::link(Qt::white) : Icons::person(Qt::white);
        // Multiplied before dividing, as these are integers: 36 * 11 / 20 gives 19, while 11 / 20
        // alone would be 0.
        const int side = _diameter * 11 / 20;
        symbol.paint(&painter, QRect(int(circle.center().x()) - side / 2, int(circle.center().y()) - side / 2, side, side));
    }
    // A diameter of 40 gives badges of 16 pixels; one of 28 would give 11 and is raised to 12.
    const qreal badge = std::max(12, _diameter * 2 / 5);
    if (_check) {
        const QRectF area(width() - badge, height() - badge, badge, badge);
        _paintBadge(painter, area, Look::kSeed);
        Icons::checkCircle(Qt::white).paint(&painter, area.toRect().adjusted(1, 1, -1, -1));
    }
    if (!_typeLetter.isEmpty()) {
        const QRectF area(0, 0, badge, badge);
        _paintBadge(painter, area, _typeColor);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(int(badge * 0.6));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter, _typeLetter);
    }
}

// A filled dot with a white ring, so it stands off the avatar under it.
void IdentityAvatar::_paintBadge(QPainter& painter, QRectF area, const QColor& color) const
{
    // The pen and brush stay changed on return, so whoever draws next sets its own, as the type
    // letter does with its pen.
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(color);
    painter.drawEllipse(area);
}
