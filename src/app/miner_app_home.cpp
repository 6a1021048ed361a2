#include "app/miner_app_home.h"

MinerAppHome::MinerAppHome(QWidget* parent) : QWidget(parent)
{
    setObjectName("minerAppHome");
}
