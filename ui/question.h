// The question dialog (template 110) and the result dialog (template 111).
#pragma once
#include <windows.h>
#include <stdint.h>

struct QuestionSpec {
    uint32_t messageId;
    int32_t answer0Text;
    int32_t answer1Text;
    int32_t answer2Text;
    int32_t iconKind;
    uintptr_t argument;
};

int ShowQuestion(QuestionSpec asked);
INT_PTR CALLBACK QuestionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
