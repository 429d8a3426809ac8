#pragma once

class Form1;

// Places and sizes every pane below the toolbar from the window's size, the toolbar
// and the five view counters. Does nothing during start-up.
void RReload(Form1& form);
