// The question dialog (template 110) and the result dialog (template 111).
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

// The icon of a question and its beep: system icon 32512 + kind, beep kind x 16.
enum class QuestionIcon : int32_t {
    None = 0,          // no dialog: only the text is formatted
    Hand = 1,
    Question = 2,      // questions
    Exclamation = 3,   // warnings and errors
    Information = 4,   // the version, the work folder
};

// What an answer button shows: its text in the template, nothing (the
// button is hidden), or else the string-table id of its text.
enum : int32_t {
    kTemplateText = -1,
    kHiddenButton = 0,
};

// A message of the string table with at most one argument, the texts of the
// three answer buttons (121, 122, 123, which answer 0, 1, 2) and the icon.
// Made with MakeQuestion and, where needed, Answers and With:
//   MakeQuestion(IDS_DESTEXISTS, QuestionIcon::Question)
//       .Answers(IDS_UPDATE, IDS_OVERWRITE, kTemplateText).With(path)
struct QuestionSpec {
    uint32_t messageId;
    int32_t answerText[3];
    QuestionIcon icon;
    uintptr_t argument;      // a text for "%s", a number for "%u"; 0 for none
    // The argument is a UTF-16 text (a real name): where CP932 holds it the
    // question is the CP932 one, else the dialog shows the real text.
    bool wideArgument;

    QuestionSpec& Answers(int32_t answer0, int32_t answer1, int32_t answer2)
    {
        answerText[0] = answer0;
        answerText[1] = answer1;
        answerText[2] = answer2;
        return *this;
    }
    QuestionSpec& With(const char* text)
    {
        argument = (uintptr_t)text;
        wideArgument = false;
        return *this;
    }
    QuestionSpec& With(const wchar_t* text)
    {
        argument = (uintptr_t)text;
        wideArgument = true;
        return *this;
    }
    QuestionSpec& With(unsigned number)
    {
        argument = number;
        wideArgument = false;
        return *this;
    }
};

// Message messageId with "O K" (the template's text) alone, no argument.
inline QuestionSpec MakeQuestion(uint32_t messageId, QuestionIcon icon)
{
    return { messageId, { kTemplateText, kHiddenButton, kHiddenButton }, icon, 0, false };
}

// Loads message messageId and formats it with its argument (none when 0)
// into out, which takes kMessageSize bytes (the most wsprintfA writes).
// Returns the length of the text.
int FormatQuestionText(char* out, uint32_t messageId, uintptr_t argument);
// The same in UTF-16 with a UTF-16 text as the argument (out: kMessageSize units).
int FormatQuestionTextW(wchar_t* out, uint32_t messageId, const wchar_t* argument);
// Shows text in the question dialog with the buttons and the icon of asked
// (its message and argument are not used). Returns 0, 1, 2 for buttons 121,
// 122, 123 and 3 for a cancel; 0 without a dialog for QuestionIcon::None.
int ShowQuestionText(const char* text, const QuestionSpec& asked);
// The same for a UTF-16 text, in the dialog opened as a Unicode one.
int ShowQuestionTextW(const wchar_t* text, const QuestionSpec& asked);
// Formats the message of asked and shows it.
int ShowQuestion(const QuestionSpec& asked);
INT_PTR CALLBACK QuestionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
