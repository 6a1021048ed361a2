#pragma once

#include "support/signal_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

// Finds a named widget of a type below `root`; nullptr when absent.
template<typename T>
T* findNamed(const QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

inline QString labelText(const QWidget* root, const QString& name)
{
    const auto* label = findNamed<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

inline void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}
