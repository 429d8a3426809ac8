#pragma once

class Form1;

// The file list as a keyboard remote.
namespace browser {

inline constexpr const char* kDeleteQuestion = "'を削除してもよろしいですか？";
inline constexpr const char* kDeleteNote = "※再生中のファイルは削除しません";

void File1_KeyDown(Form1& form, int keyCode, int shift);
void File1_DblClick(Form1& form);
void playOrPause(Form1& form);
void rewindAndStop(Form1& form);
void deleteSelected(Form1& form);

} // namespace browser
