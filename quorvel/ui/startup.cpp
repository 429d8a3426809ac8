#include "startup.h"

#include "formf.h"
#include "libcdiodevice.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

void startUp(FormF& form, LibcdioDevice& device, QWidget& window, int waitMs) {
    if (device.answered()) {
        form.Form_Load();
        window.show();
        return;
    }
    // No status event before start-up: it would read a disc that start-up has not looked for.
    const int interval = form.M.updateInterval();
    form.M.setUpdateInterval(0);
    window.show();
    auto* poll = new QTimer(&window);
    poll->setObjectName("startUp");
    poll->setInterval(5);
    const QDeadlineTimer deadline(waitMs);
    QObject::connect(poll, &QTimer::timeout, &window, [=, &form, &device, &window] {
        if (window.isVisible() && !device.answered() && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (!window.isVisible())
            return; // closed before
        // What the drives have told by now: a drive that has not answered yet shows "No disk"
        // until a status event finds its disc.
        device.setOpenWait(0);
        form.M.setUpdateInterval(interval);
        form.Form_Load();
        device.setOpenWait(LibcdioDevice::kOpenWaitMs);
    });
    poll->start();
}
