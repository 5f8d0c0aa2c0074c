// Question and result dialogs (placeholders until the dialogs are written).
#include "ui/question.h"
#include "app/appstate.h"

int ShowQuestion(QuestionSpec) { return 3; }
INT_PTR CALLBACK QuestionDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
