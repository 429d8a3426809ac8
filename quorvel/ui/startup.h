#pragma once

class FormF;
class LibcdioDevice;
class QWidget;

// The window's start: Form_Load and the first show. Where the drives have told what they
// hold, start-up runs first and the first frame shows the disc, as ever. A drive still slow
// to answer (spinning a disc up) does not hold the window: it is shown at once and start-up
// runs as soon as the drives have answered, or after waitMs with what they have told by then,
// the status events held until it has. The window's thread never waits on a drive here.
void startUp(FormF& form, LibcdioDevice& device, QWidget& window, int waitMs);
