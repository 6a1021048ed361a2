#include "app/miner_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MinerApp::applyLook(app);
    MinerApp window;
    window.show();
    return app.exec();
}
