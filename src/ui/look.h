#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// The application's one style sheet and its palette, derived from a single blue seed.
// Widgets name their parts (objectName, or a "role" property) and this sheet styles
// them, so no widget carries colours of its own.
namespace Look {

inline const QColor kSeed{0x1E, 0x63, 0xD0};
inline const QColor kSuccess{0x2E, 0x7D, 0x32};
inline const QColor kWarning{0xEF, 0x6C, 0x00};
inline const QColor kError{0xC6, 0x28, 0x28};
inline const QColor kInfo{0x15, 0x65, 0xC0};
inline const QColor kNeutral{0x75, 0x75, 0x75};

// The room between a round floating button and the window's corner, alike on every screen.
inline constexpr int kFloatingMargin = 16;

QPalette palette();
QString styleSheet();

} // namespace Look
