#pragma once

#include "models/identity.h"

#include <QColor>
#include <QWidget>

// The round mark of an identity. Initial style (the wide card): the name's first
// letter on orange for an imported identity, on grey otherwise. Symbol style (the
// narrow card, the details dialog): a link for an imported identity, a person
// otherwise, on blue for the default, orange for an imported one, grey otherwise.
// With badges: a blue check at the lower right for the default identity and, in the
// initial style, the type's first letter in its colour at the upper left.
class IdentityAvatar : public QWidget {
    Q_OBJECT
public:
    enum class Style { Initial, Symbol };

    IdentityAvatar(const Identity& identity, Style style, bool withBadges, int diameter, QWidget* parent);

    static QColor typeColor(IdentityColor color);
    QColor background() const { return _background; }
    // The letter shown in the initial style ("?" for an empty name).
    QString initial() const { return _initial; }
    bool hasCheckBadge() const { return _check; }

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _paintBadge(QPainter& painter, QRectF area, const QColor& color) const;

    Style _style;
    bool _imported;
    QString _initial;
    QColor _background;
    bool _check;
    QString _typeLetter; // empty: no type badge
    QColor _typeColor;
    int _diameter;
};
