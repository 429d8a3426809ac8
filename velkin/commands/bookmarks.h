#pragma once

class Form1;

namespace commands {

inline constexpr const char* kEditPrompt1 = "番に登録するパスを入力してください。";
inline constexpr const char* kEditPrompt2 =
    "↓が希望と異なる場合は、一度キャンセルして、パスを移動してからの登録を推奨します。";

void editBookmark(Form1& form, int n);
void activateBookmark(Form1& form, int n);
void jumpToBookmark(Form1& form, int n);
void copyToBookmark(Form1& form, int n);

} // namespace commands
