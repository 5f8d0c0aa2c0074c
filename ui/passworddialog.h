// The password dialog (template 117): the password of a ZIP or 7z typed twice.
#pragma once
#include "job/jobpassword.h"

// Asks for the password of a compression into format 1 (ZIP) or 2 (7z),
// with that format's choices: AES-256 or ZipCrypto for ZIP, whether a 7z
// encrypts its names. utf8: the command goes to the library in UTF-8, else
// in the ANSI code page, which must then hold the password. The dialog
// stays open, saying why, while the two texts differ or cannot be used.
// Returns 1 with password->text and the choices set, 0 when cancelled; the
// edits are overwritten before they go.
int AskPassword(JobPassword* password, int format, bool utf8);
