#include "widgets/copyable_text.h"

#include "ui/clipboard.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "widgets/snackbar.h"
#include "widgets/wrapping_label.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>

CopyableText::CopyableText(const QString& text, QString copiedMessage, Kind kind, QWidget* parent)
    : QFrame(parent), _text(text), _copiedMessage(std::move(copiedMessage)), _kind(kind)
{
    setProperty("role", "valueBox");
    auto* value = new WrappingLabel(text, this);
    value->setObjectName("copyableValue");
    value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A secret leaves only through the copy button, which marks it as one.
    if (kind == Kind::Secret)
        value->setContextMenuPolicy(Qt::NoContextMenu);
    auto* copy = new QPushButton(Icons::copy(Look::kSeed), QString(), this);
    copy->setObjectName("copyButton");
    copy->setProperty("role", "icon");
    copy->setToolTip(QStringLiteral("Copy"));
    copy->setIconSize(QSize(18, 18));
    connect(copy, &QPushButton::clicked, this, &CopyableText::_copy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->addWidget(value, 1);
    row->addWidget(copy, 0, Qt::AlignTop);
}

void CopyableText::_copy()
{
    if (_kind == Kind::Secret)
        Clipboard::putSecret(_text);
    else
        Clipboard::putText(_text);
    Snackbar::showMessage(this, _copiedMessage, Snackbar::Kind::Success, 2000);
}
