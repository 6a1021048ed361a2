#include "widgets/copyable_text.h"

#include "ui/icons.h"
#include "ui/look.h"
#include "widgets/snackbar.h"
#include "widgets/wrapping_label.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>

CopyableText::CopyableText(const QString& text, const Labels& labels, Kind kind, QWidget* parent)
    : QFrame(parent), _value(new WrappingLabel(QString(), this)), _copyButton(new QPushButton(this)),
      _copied(labels.copied), _kind(kind)
{
    setProperty("role", "valueBox");
    _value->setObjectName("copyableValue");
    _value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A label's accessible name is otherwise its text.
    _value->setAccessibleName(labels.name);
    // A secret leaves only through the copy button, which marks it as one.
    if (kind == Kind::Secret)
        _value->setContextMenuPolicy(Qt::NoContextMenu);
    _copyButton->setIcon(Icons::copy(Look::kSeed));
    _copyButton->setObjectName("copyButton");
    _copyButton->setProperty("role", "icon");
    _copyButton->setAccessibleName(labels.copyName);
    _copyButton->setToolTip(labels.copyName);
    _copyButton->setIconSize(QSize(18, 18));
    connect(_copyButton, &QPushButton::clicked, this, &CopyableText::_copy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->addWidget(_value, 1);
    row->addWidget(_copyButton, 0, Qt::AlignTop);
    setText(text);
}

void CopyableText::setText(const QString& text)
{
    _text = text;
    _value->setText(text);
    // A plain value is read out as the label's description; a secret is not read out.
    if (_kind == Kind::Plain)
        _value->setAccessibleDescription(text);
    _copyButton->setEnabled(!text.isEmpty());
}

void CopyableText::_copy()
{
    Clipboard::putText(_text, _kind);
    Snackbar::showMessage(this, Clipboard::copiedMessage(_copied, _kind), Snackbar::Kind::Success, 2000);
}
