#pragma once

class Form1;

namespace commands {

// Entry i of "Toolbar Visible": shows or hides toolbar button i.
void m_tbvc_Click(Form1& form, int i);
// Separators follow their groups; an empty toolbar hides itself.
void TBNulCheck(Form1& form);

} // namespace commands
