/* Asks Windows itself about names, for the tests of names CP932 cannot hold:
     names_probe bestfit       every UTF-16 code unit that the CP932 conversion
                               (WideCharToMultiByte without WC_NO_BEST_FIT_CHARS)
                               turns into one of \ / : * ? " < > |, '.', a blank
                               or an ASCII letter: "XXXX YY" per line, in hex
     names_probe short PATH    the short (8.3) form of the path, in UTF-8 */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

static int Target(unsigned char c)
{
  return strchr("\\/:*?\"<>|. ", c) != NULL || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int main(int argc, char** argv)
{
  if (argc == 2 && !strcmp(argv[1], "bestfit")) {
    for (unsigned u = 0x80; u <= 0xFFFF; u++) {
      WCHAR w = (WCHAR)u;
      char out[8];
      BOOL usedDefault = FALSE;
      int n = WideCharToMultiByte(932, 0, &w, 1, out, sizeof out, NULL, &usedDefault);
      /* the default character '?' is a replacement, not a look-alike */
      if (n == 1 && !usedDefault && Target((unsigned char)out[0])) printf("%04X %02X\n", u, (unsigned char)out[0]);
    }
    return 0;
  }
  if (argc == 3 && !strcmp(argv[1], "short")) {
    /* the path from the wide command line: argv has lost what CP932 lacks */
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    WCHAR out[4096];
    char text[8192];
    if (!wargv || wargc != 3) return 2;
    DWORD n = GetShortPathNameW(wargv[2], out, 4096);
    if (n == 0 || n >= 4096) return 3;
    WideCharToMultiByte(CP_UTF8, 0, out, -1, text, sizeof text, NULL, NULL);
    printf("%s\n", text);
    return 0;
  }
  fprintf(stderr, "usage: names_probe bestfit | short PATH\n");
  return 1;
}
