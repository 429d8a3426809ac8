#pragma once

class Form1;

// Connects every event of the window's controls and menus to its handler.
void attachHandlers(Form1& form);
