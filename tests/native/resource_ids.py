"""Duplicate ids in the resource scripts, which windres takes without a word
(in a string table the later string wins; a dialog's GetDlgItem finds the
first control; a menu sends one command for two items).

Each module's scripts are read with their #include'd scripts and the #define
values of the headers they include: in each module (one language at a time)
no two strings share an id, no two resources of one type share a name, no two
controls of one dialog template share an id (IDC_STATIC, -1, may repeat), and
no two items of one menu share a command id. The main window's commands
(the IDM_ ids of the headers, those of menus built in code too, and the IDC_
ids that no dialog template uses: its own controls) reach one WM_COMMAND, so
no two of them share a value either, but for a name defined as another
(IDM_OPTION_LAST). A failure names the id and both lines.

usage: resource_ids.py ROOT   (also checks itself on small scripts first)"""
import os
import re
import sys

# The ids of windows.h that the scripts may use.
WINDOWS_IDS = {"IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5, "IDYES": 6, "IDNO": 7,
               "IDCLOSE": 8, "IDHELP": 9, "IDC_STATIC": -1}
# Controls whose id is the first argument (the others: text, then id).
ID_FIRST = {"EDITTEXT", "COMBOBOX", "LISTBOX", "SCROLLBAR"}
CONTROLS = {"CONTROL", "LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "PUSHBOX", "CHECKBOX",
            "AUTOCHECKBOX", "STATE3", "AUTO3STATE", "RADIOBUTTON", "AUTORADIOBUTTON", "GROUPBOX", "ICON"} | ID_FIRST
# The module of each script (the executable it is linked into), and where an
# #include'd script that the build makes comes from.
MODULES = {"ui/quorbel.rc": "Quorbel.exe", "archivers/sfx/sfxstub.rc": "the self-extracting stub"}
MADE = {"about.rc": "ui/about.rc.in"}

TOKEN = re.compile(r'"(?:[^"]|"")*"|L"(?:[^"]|"")*"|[A-Za-z_][A-Za-z0-9_]*|0[xX][0-9A-Fa-f]+|\d+|[^\s]')


class Script:
    """The lines of one module's scripts, #include's followed: (where, text)."""

    def __init__(self, root, read=None):
        self.root = root
        self.read = read or (lambda rel: open(os.path.join(root, rel), encoding="utf-8").read())
        self.defines = dict(WINDOWS_IDS)
        self.defined_at = {}
        self.lines = []

    def load(self, rel, seen=()):
        text = self.read(rel)
        # Comments out, line numbers kept.
        text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
        for n, line in enumerate(text.splitlines(), 1):
            line = re.sub(r'//(?=(?:[^"]|"(?:[^"]|"")*")*$).*', "", line).strip()
            m = re.match(r'#\s*include\s*[<"]([^>"]+)[>"]', line)
            if m:
                name = m.group(1)
                if name.lower() == "windows.h":
                    continue
                # From the source root (the build's include path), else beside
                # the including script.
                inc = MADE.get(name, name)
                if not self.exists(inc) and self.exists(os.path.join(os.path.dirname(rel), inc)):
                    inc = os.path.join(os.path.dirname(rel), inc)
                if inc in seen:
                    continue
                if inc.endswith(".h"):
                    self.header(inc)
                else:
                    self.load(inc, seen + (rel,))
                continue
            if line.startswith("#"):
                continue
            if line:
                self.lines.append(("%s:%d" % (rel, n), line))

    def exists(self, rel):
        try:
            self.read(rel)
            return True
        except OSError:
            return False

    def header(self, rel):
        for n, line in enumerate(self.read(rel).splitlines(), 1):
            m = re.match(r"\s*#\s*define\s+([A-Za-z_]\w*)\s+(.+?)\s*(//.*)?$", line)
            if m:
                self.defines[m.group(1)] = m.group(2)
                self.defined_at[m.group(1)] = "%s:%d" % (rel, n)

    def value(self, expr):
        """The number an id expression stands for (names through the
        #define's), or None when it is a name no header defines."""
        for _ in range(20):
            replaced = re.sub(r"(?<![0-9A-Fa-fxX])[A-Za-z_]\w*",
                              lambda m: "(%s)" % self.defines.get(m.group(0), m.group(0))
                              if m.group(0) in self.defines else m.group(0), expr)
            if replaced == expr:
                break
            expr = replaced
        tokens = re.findall(r"0[xX][0-9A-Fa-f]+|\d+|\S", expr)
        if not tokens or any(not re.fullmatch(r"0[xX][0-9A-Fa-f]+|\d+|[-+|()]", t) for t in tokens):
            return None
        try:
            return eval(" ".join(tokens), {"__builtins__": {}})  # numbers and + - | ( ) only
        except SyntaxError:
            return None


def split_args(line):
    """A statement's words and its comma-separated arguments after them."""
    tokens = TOKEN.findall(line)
    args, cur = [], []
    for t in tokens[1:]:
        if t == ",":
            args.append(" ".join(cur))
            cur = []
        else:
            cur.append(t)
    args.append(" ".join(cur))
    return tokens[0] if tokens else "", args


def check(script):
    """The duplicates of one module: a list of messages."""
    problems = []
    strings, resources = {}, {}
    dialog_ids = set()
    language = "neutral"
    lines = script.lines
    i = 0

    def note(seen, scope, name, value, where, what):
        """One id seen: a message when its value was seen before in scope."""
        key = scope + (name if value is None else value,)
        if key in seen:
            first_name, first_where = seen[key]
            shown = name if name == first_name else "%s and %s" % (first_name, name)
            if value is not None and str(value) != name:
                shown += " (%s)" % value
            problems.append("%s: %s twice: %s and %s" % (what, shown, first_where, where))
        else:
            seen[key] = (name, where)

    def block(start):
        """The statements between BEGIN and its END from start; the index after END."""
        j = start
        while j < len(lines) and lines[j][1].split()[0] not in ("BEGIN", "{"):
            j += 1
        depth, body, j = 0, [], j
        while j < len(lines):
            word = lines[j][1].split()[0]
            if word in ("BEGIN", "{"):
                depth += 1
                if depth > 1:
                    body.append(lines[j])
            elif word in ("END", "}"):
                depth -= 1
                if depth == 0:
                    return body, j + 1
                body.append(lines[j])
            else:
                body.append(lines[j])
            j += 1
        return body, j

    while i < len(lines):
        where, line = lines[i]
        words = line.split()
        if words[0] == "LANGUAGE":
            language = " ".join(words[1:])
            i += 1
            continue
        if words[0] == "STRINGTABLE":
            body, i = block(i)
            for w, l in body:
                name = TOKEN.findall(l)[0]
                note(strings, (language,), name, script.value(name), w, "string id")
            continue
        if len(words) >= 2 and words[1] in ("DIALOG", "DIALOGEX", "MENU", "MENUEX"):
            name, kind = words[0], words[1]
            note(resources, (language, kind.replace("EX", "")), name, script.value(name), where,
                 kind.replace("EX", "") + " resource")
            body, i = block(i)
            seen = {}
            for w, l in body:
                word, args = split_args(l)
                if kind.startswith("DIALOG") and word in CONTROLS:
                    idx = 0 if word in ID_FIRST else 1
                    if len(args) <= idx:
                        continue
                    ident = args[idx]
                    cv = script.value(ident)
                    dialog_ids.add(ident)
                    if cv == -1:
                        continue
                    note(seen, (), ident, cv, w, "control id in dialog " + name)
                elif kind.startswith("MENU") and word == "MENUITEM" and args[0] != "SEPARATOR" and len(args) > 1:
                    ident = args[1]
                    cv = script.value(ident)
                    note(seen, (), ident, cv, w, "command id in menu " + name)
            continue
        i += 1
    # The main window's commands.
    commands = {}
    def order(n):
        rel, line = script.defined_at[n].rsplit(":", 1)
        return rel, int(line)

    for name in sorted(script.defined_at, key=order):
        if not name.startswith(("IDM_", "IDC_")) or name in dialog_ids:
            continue
        body = re.sub(r"\s*\+\s*0\s*", "", script.defines[name]).strip("() ")
        if body in script.defines:
            continue  # another name for a command defined already
        note(commands, (), name, script.value(name), script.defined_at[name], "main window command id")
    return problems


def check_module(root, rel, read=None):
    script = Script(root, read)
    script.load(rel)
    return check(script)


def self_test():
    """The checker finds each kind of duplicate in a small script, names the id
    and both lines, and finds nothing in a clean one."""
    header = "#define IDS_A 1\n#define IDS_B 2\n#define IDS_C 1\n#define IDC_X 10\n#define IDM_A 100\n" \
             "#define IDM_FIRST 200\n#define IDM_B (IDM_FIRST + 1)\n#define IDM_C 202\n" \
             "#define IDM_D (IDM_FIRST + 0)   // the first of them\n#define IDM_LAST IDM_C\n"
    rows = [
        ("clean", 'STRINGTABLE\nBEGIN\n IDS_A "a"\n IDS_B "b"\nEND\n'
                  'D DIALOG 0, 0, 10, 10\nBEGIN\n CONTROL "", IDC_STATIC, "STATIC", 0, 0, 0, 1, 1\n'
                  ' CONTROL "", -1, "STATIC", 0, 0, 0, 1, 1\n LTEXT "a", IDC_X, 0, 0, 1, 1\nEND\n'
                  'M MENU\nBEGIN\n POPUP "p"\n BEGIN\n  MENUITEM "a", IDM_A\n  MENUITEM SEPARATOR\n'
                  '  MENUITEM SEPARATOR\n END\n MENUITEM "b", IDM_B\nEND\n', []),
        ("a string id by two names", 'STRINGTABLE\nBEGIN\n IDS_A "a"\nEND\n// x\nSTRINGTABLE\nBEGIN\n'
                                     ' IDS_B "b"\n IDS_C "c, ""quoted"" // not a comment"\nEND\n',
         ["string id: IDS_A and IDS_C (1) twice: t.rc:3 and t.rc:9"]),
        ("the same string id twice", 'STRINGTABLE\nBEGIN\n IDS_B "a"\n IDS_B "b"\nEND\n',
         ["string id: IDS_B (2) twice: t.rc:3 and t.rc:4"]),
        ("a string id in another language", 'LANGUAGE 17, 1\nSTRINGTABLE\nBEGIN\n IDS_A "a"\nEND\n'
                                            'LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n IDS_A "a"\nEND\n', []),
        ("a control id twice", 'D DIALOG 0, 0, 10, 10\nBEGIN\n CONTROL "", IDC_X, "EDIT", 0, 0, 0, 1, 1\n'
                               ' EDITTEXT IDC_X, 0, 0, 1, 1\nEND\n',
         ["control id in dialog D: IDC_X (10) twice: t.rc:3 and t.rc:4"]),
        ("a control id in two dialogs", 'D DIALOG 0, 0, 10, 10\nBEGIN\n LTEXT "a", IDC_X, 0, 0, 1, 1\nEND\n'
                                        'E DIALOG 0, 0, 10, 10\nBEGIN\n LTEXT "a", IDC_X, 0, 0, 1, 1\nEND\n', []),
        ("a menu id twice, one in a popup", 'M MENU\nBEGIN\n POPUP "p"\n BEGIN\n  MENUITEM "a", IDM_C\n END\n'
                                            ' MENUITEM "b", IDM_C, GRAYED\nEND\n',
         ["command id in menu M: IDM_C (202) twice: t.rc:5 and t.rc:7"]),
        ("a dialog resource twice", 'D DIALOG 0, 0, 10, 10\nBEGIN\nEND\nD DIALOG 0, 0, 10, 10\nBEGIN\nEND\n',
         ["DIALOG resource: D twice: t.rc:1 and t.rc:4"]),
        ("an included script", '#include "r.h"\n#include "more.rc"\nSTRINGTABLE\nBEGIN\n IDS_A "a"\nEND\n',
         ["string id: IDS_C and IDS_A (1) twice: more.rc:3 and t.rc:5"]),
    ]
    # A command of the main window that a dialog's control shares (IDC_X
    # stands in a dialog in some rows, and is a main window command in others).
    rows += [(row + ", and a command shared", text, expected + ["main window command id: IDC_X and IDM_E (10) "
                                                                "twice: r.h:4 and r.h:11"])
             for row, text, expected in rows if "IDC_X" not in text]
    rows.append(("a command shared with a dialog's control", 'D DIALOG 0, 0, 10, 10\nBEGIN\n'
                 ' LTEXT "a", IDC_X, 0, 0, 1, 1\nEND\n', []))
    files = {"r.h": header, "more.rc": 'STRINGTABLE\nBEGIN\n IDS_C "c"\nEND\n'}
    ok = True
    for row, text, expected in rows:
        def read(rel, text=text):
            if rel == "t.rc":
                return text
            if rel in files:
                return files[rel]
            raise OSError(rel)
        script = Script("/nonexistent", read)
        if "command shared" in row:
            files["r.h"] = header + "#define IDM_E 10\n"
        script.header("r.h")
        script.load("t.rc")
        got = check(script)
        files["r.h"] = header
        if got != expected:
            print("FAIL self-test %s: expected %s, got %s" % (row, expected, got))
            ok = False
    return ok


def main():
    root = sys.argv[1]
    ok = self_test()
    # Every resource script of the tree belongs to a module (or is included by one).
    included = set(MADE.values())
    for dirpath, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d not in ("build", ".git") and not d.startswith("build")]
        for n in names:
            if n.endswith(".rc") or n.endswith(".rc.in"):
                rel = os.path.relpath(os.path.join(dirpath, n), root)
                if rel not in MODULES and rel not in included:
                    print("FAIL %s: a resource script of no module this check knows (add it to MODULES)" % rel)
                    ok = False
    for rel, module in MODULES.items():
        for p in check_module(root, rel):
            print("FAIL %s (%s): %s" % (rel, module, p))
            ok = False
    if not ok:
        sys.exit(1)
    print("all passed")


if __name__ == "__main__":
    main()
