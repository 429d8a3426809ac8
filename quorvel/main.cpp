#include "formf.h"
#include "libcdiodevice.h"
#include "quorvelwindow.h"
#include "signalclose.h"
#include "systemrandom.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("quorvel");
    QApplication::setApplicationVersion("1.00");
    QApplication::setOrganizationName("TALVERON");
    LibcdioDevice device;
    SystemRandom random;
    FormF form(device, random);
    form.Drive1.entries = device.drives();
    QuorvelWindow window(form);
    new SignalClose(&window, [&window] { window.close(); });
    form.Form_Load();
    window.show();
    return app.exec();
}
