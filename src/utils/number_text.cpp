/*
 * Formats a double as its shortest exact text, handling non-finite values first.
 */
#include "utils/number_text.h"

#include <QLocale>

#include <cmath>

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 3.0 comes out as "3" and becomes "3.0"; a text with an exponent stays as it is.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}
