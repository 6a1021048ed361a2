#pragma once

#include <QWidget>

// The home screen: one mining card per running job, and the user's controls over them.
class MinerAppHome : public QWidget {
    Q_OBJECT
public:
    explicit MinerAppHome(QWidget* parent = nullptr);
};
