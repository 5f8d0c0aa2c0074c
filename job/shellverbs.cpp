// Explorer's right-click verbs, registered for the user alone: no
// administrator rights, nothing written until the user chooses the menu
// item, and removal takes away exactly the keys written here.
#include "job/shellverbs.h"
#include <shlobj.h>
#include <string.h>

const wchar_t* const kShellVerbKeys[] = {
    L"Software\\Classes\\*\\shell\\Quorbel.Compress",
    L"Software\\Classes\\Directory\\shell\\Quorbel.Compress",
    // SystemFileAssociations adds a verb to an extension whatever program
    // owns it, so that Quorbel's verb never replaces the user's association.
    L"Software\\Classes\\SystemFileAssociations\\.lzh\\shell\\Quorbel.Extract",
    L"Software\\Classes\\SystemFileAssociations\\.zip\\shell\\Quorbel.Extract",
    L"Software\\Classes\\SystemFileAssociations\\.7z\\shell\\Quorbel.Extract",
};
const int kShellVerbKeyCount = sizeof kShellVerbKeys / sizeof kShellVerbKeys[0];

namespace {

const wchar_t kClasses[] = L"Software\\Classes\\";

// One verb: its key below HKCU, and what Explorer shows.
struct Verb {
    const wchar_t* key;
    const wchar_t* text;
};
const wchar_t kCompressText[] = L"Quorbel で圧縮";
const wchar_t kExtractText[] = L"Quorbel で解凍";
const Verb kVerbs[] = {
    { kShellVerbKeys[0], kCompressText },
    { kShellVerbKeys[1], kCompressText },
    { kShellVerbKeys[2], kExtractText },
    { kShellVerbKeys[3], kExtractText },
    { kShellVerbKeys[4], kExtractText },
};
const int kVerbCount = sizeof kVerbs / sizeof kVerbs[0];
static_assert(sizeof kVerbs / sizeof kVerbs[0] == sizeof kShellVerbKeys / sizeof kShellVerbKeys[0],
              "a text for every verb key");

// Parents (below Software\\Classes) that a first registration may have
// made; removal takes each away when nothing else is left in it, deepest
// first.
const wchar_t* const kParents[] = {
    L"*\\shell", L"*", L"Directory\\shell", L"Directory",
    L"SystemFileAssociations\\.lzh\\shell", L"SystemFileAssociations\\.lzh",
    L"SystemFileAssociations\\.zip\\shell", L"SystemFileAssociations\\.zip",
    L"SystemFileAssociations\\.7z\\shell", L"SystemFileAssociations\\.7z",
    L"SystemFileAssociations",
};
const int kParentCount = sizeof kParents / sizeof kParents[0];

// Joins head, below and tail (either may be none) into out.
bool JoinKey(const wchar_t* head, const wchar_t* below, const wchar_t* tail, wchar_t* out, size_t size)
{
    size_t a = head ? wcslen(head) : 0, b = wcslen(below), c = tail ? wcslen(tail) : 0;
    if (a + b + c + 1 > size) return false;
    if (a) memcpy(out, head, a * sizeof(wchar_t));
    memcpy(out + a, below, b * sizeof(wchar_t));
    if (c) memcpy(out + a + b, tail, c * sizeof(wchar_t));
    out[a + b + c] = 0;
    return true;
}

bool SetText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    DWORD bytes = (DWORD)((wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text, bytes) == ERROR_SUCCESS;
}

bool WriteVerb(const Verb& verb, const wchar_t* command, const wchar_t* icon)
{
    wchar_t path[256];
    if (!JoinKey(nullptr, verb.key, L"\\command", path, 256)) return false;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    bool ok = SetText(key, nullptr, command);
    RegCloseKey(key);
    if (!ok || !JoinKey(nullptr, verb.key, nullptr, path, 256)) return false;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    // Player: the verb stays in the menu for a selection of more than 15
    // items; each item still starts the program once, and the starts meet
    // in the first one's list.
    ok = SetText(key, nullptr, verb.text) && SetText(key, L"Icon", icon) && SetText(key, L"MultiSelectModel", L"Player");
    RegCloseKey(key);
    return ok;
}

// Deletes a key that has no subkeys and no values; 1 when it is gone.
bool DeleteIfEmpty(const wchar_t* path)
{
    HKEY key;
    LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    if (r == ERROR_FILE_NOT_FOUND) return true;
    if (r != ERROR_SUCCESS) return false;
    DWORD subkeys = 0, values = 0;
    r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || subkeys || values) return false;
    return RegDeleteKeyW(HKEY_CURRENT_USER, path) == ERROR_SUCCESS;
}

bool DeleteVerb(const Verb& verb)
{
    wchar_t path[256];
    if (!JoinKey(nullptr, verb.key, L"\\command", path, 256)) return false;
    LONG r = RegDeleteKeyW(HKEY_CURRENT_USER, path);
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return false;
    if (!JoinKey(nullptr, verb.key, nullptr, path, 256)) return false;
    r = RegDeleteKeyW(HKEY_CURRENT_USER, path);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

}  // namespace

int RegisterShellVerbs(const wchar_t* program)
{
    // "program" "%1": the quotes keep a path with blanks one argument.
    wchar_t command[MAX_PATH + 16], icon[MAX_PATH + 8];
    size_t length = wcslen(program);
    if (!length || length >= MAX_PATH) return 0;
    wcscpy(command, L"\"");
    wcscat(command, program);
    wcscat(command, L"\" \"%1\"");
    wcscpy(icon, L"\"");
    wcscat(icon, program);
    wcscat(icon, L"\",0");
    for (int i = 0; i < kVerbCount; ++i) {
        if (!WriteVerb(kVerbs[i], command, icon)) {
            RemoveShellVerbs();
            return 0;
        }
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return 1;
}

int RemoveShellVerbs()
{
    int ok = 1;
    for (int i = 0; i < kVerbCount; ++i)
        if (!DeleteVerb(kVerbs[i])) ok = 0;
    wchar_t path[256];
    for (int i = 0; i < kParentCount; ++i)
        if (JoinKey(kClasses, kParents[i], nullptr, path, 256)) DeleteIfEmpty(path);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return ok;
}

int ShellVerbsRegistered()
{
    wchar_t path[256];
    if (!JoinKey(nullptr, kVerbs[0].key, L"\\command", path, 256)) return 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    RegCloseKey(key);
    return 1;
}

void ToggleShellVerbs()
{
    int ok;
    if (ShellVerbsRegistered()) {
        ok = RemoveShellVerbs();
    } else {
        wchar_t program[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
        ok = n > 0 && n < MAX_PATH && RegisterShellVerbs(program);
    }
    if (!ok) MessageBeep(MB_ICONHAND);
}
