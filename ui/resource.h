// Resource and command ids: menus, dialogs, controls and the string table.
#pragma once

// Resources.
#define IDR_MAINMENU        109
#define IDD_QUESTION        110
#define IDD_RESULT          111
#define IDD_RESULTFAILED    114   // the result dialog of a job that failed
#define IDD_PASSWORD        117
#define IDI_APPICON         129

// Question dialog (template 110) and result dialog (template 111).
#define IDC_MESSAGE         120
#define IDC_ANSWER0         121
#define IDC_ANSWER1         122
#define IDC_ANSWER2         123
#define IDC_RESULT_OK       2
#define IDC_RESULT_COPY     3
#define IDC_RESULT_TEXT     112
#define IDC_RESULT_ICON     115   // template 114: the warning icon and the heading
#define IDC_RESULT_HEADING  116

// Password dialog (template 117); OK and Cancel are IDOK and IDCANCEL.
#define IDC_PW_FIRSTLABEL   140
#define IDC_PW_FIRST        141
#define IDC_PW_SECONDLABEL  142
#define IDC_PW_SECOND       143
#define IDC_PW_SHOW         144
#define IDC_PW_AES          145
#define IDC_PW_ZIPCRYPTO    146
#define IDC_PW_ZIPNOTE      147
#define IDC_PW_NAMES        148
#define IDC_PW_PROBLEM      149

// File menu.
#define IDM_EXIT            105
#define IDM_SAVESTATE       32772
#define IDM_SAVEWORK        32773
#define IDM_SAVEWORKAS      32774
#define IDM_OPENWORK        32775

// Help menu.
#define IDM_ABOUT           104
#define IDM_HELP            32777
#define IDM_CONTEXTHELP     32811   // F1 in the main window: its help page
#define IDM_WORKPATH        32803
#define IDM_SHELLVERBS      32810   // Explorer's right-click verbs, on or off

// Settings menu: option i toggles with IDM_OPTION_FIRST + i (the Option
// indexes of app/appstate.h); the output folder item stands among them.
#define IDM_OPTION_FIRST    32780
#define IDM_STOREFOLDERINFO (IDM_OPTION_FIRST + 0)
#define IDM_SEARCHSUBFOLDERS (IDM_OPTION_FIRST + 1)
#define IDM_OPENFOLDERAFTER (IDM_OPTION_FIRST + 2)
#define IDM_SHOWWORKMESSAGES (IDM_OPTION_FIRST + 3)
#define IDM_HIGHCOMPRESSION (IDM_OPTION_FIRST + 4)
#define IDM_EXITAFTERONERUN (IDM_OPTION_FIRST + 5)
#define IDM_NEWESTONTOP     (IDM_OPTION_FIRST + 6)
#define IDM_ALWAYSONTOP     (IDM_OPTION_FIRST + 7)
#define IDM_LISTDROP        (IDM_OPTION_FIRST + 8)
#define IDM_INSERTAFTERRUN  (IDM_OPTION_FIRST + 9)
#define IDM_LISTTIPS        (IDM_OPTION_FIRST + 10)
#define IDM_OPTION_LAST     IDM_LISTTIPS
#define IDM_OUTPUTFOLDER    32802
#define IDM_ADDPASSWORD     32820   // kept outside the options (app.addPassword)

// Controls of the main window; the buttons are also commands.
#define IDC_FORMAT_FIRST    33552   // LZH, ZIP, 7z radios: 33552 + format index
#define IDC_ACTION          33555
#define IDC_DESTBUTTON      33558
#define IDC_SELECTFILES     33559
#define IDC_EXECUTE         33560
#define IDC_ACTIONGROUP     33561
#define IDC_DESTLABEL       33568
#define IDC_FILTERLABEL     33569
#define IDC_LISTLABEL       33570
#define IDC_COUNTLABEL      33573
#define IDC_FILELIST        33589
#define IDC_DESTCOMBO       33600
#define IDC_FILTERCOMBO     33601

// History combo menu.
#define IDM_COMBO_ADD       33616
#define IDM_COMBO_DELETE    33617
#define IDM_COMBO_SORT      33618
#define IDM_COMBO_COPY      33619
#define IDM_COMBO_PASTE     33620
#define IDM_COMBO_CLEAR     33621
#define IDM_COMBO_OPEN      33622

// Edit menu, fixed and appended items.
#define IDM_INVERT          33632
#define IDM_REMOVESEL       33633
#define IDM_COPY            33634
#define IDM_PASTE           33635
#define IDM_SORT            33636
#define IDM_SAVELIST        33637
#define IDM_OPENLIST        33638
#define IDM_REMOVEONE       33639
#define IDM_CLEARLIST       33641   // also the clear-list button
#define IDM_POPUPCANCEL     33642

#define IDM_RESTORECOMBO    33792   // posted by the combo edits
#define IDM_WORKLIST_FIRST  34048   // work-list item n has 34048 + n

// String table.
#define IDS_ABOUT           1
#define IDS_NOTWORKFILE     2
#define IDS_NOSELECTION     3
#define IDS_ALLENTRIES      4
#define IDS_WORKFOLDERTITLE 5
#define IDS_OUTPUTFOLDERTITLE 6
#define IDS_CLEARHISTORY    7
#define IDS_CLEARALL        8
#define IDS_CANCEL          9
#define IDS_LISTTEXTDROPPED 10
#define IDS_TAKENAME        11
#define IDS_READLIST        12
#define IDS_WORKINGIN       13
#define IDS_MISSING         14
#define IDS_REMOVEMISSING   15
#define IDS_NOARCHIVER      16
#define IDS_DRIVENOTREADY   17
#define IDS_FOLDERMISSING   18
#define IDS_CREATEFOLDER    19
#define IDS_DONTCREATE      20
#define IDS_FOLDERFAILED    21
#define IDS_DESTEXISTS      22
#define IDS_OVERWRITE       23
#define IDS_UPDATE          24
#define IDS_SOURCETITLE     33
#define IDS_SAVELISTTITLE   34
#define IDS_SAVESELTITLE    35
#define IDS_ADDLISTTITLE    36
#define IDS_REPLACELISTTITLE 37
#define IDS_SAVEWORKTITLE   38
#define IDS_OPENWORKTITLE   39
#define IDS_ADDWORKTITLE    40
#define IDS_CANNOTCOMBINE   41
#define IDS_DESTTOOLONG     42
#define IDS_DESTQUOTE       43
#define IDS_DESTCOLON       50
// The reason after message 21 (a folder that could not be made).
#define IDS_REASON_READONLY 80
#define IDS_REASON_DENIED   81
#define IDS_REASON_DISKFULL 82
#define IDS_REASON_TOOLONG  83
#define IDS_REASON_INUSE    84
#define IDS_NOCP932FORM     60
#define IDS_NAMENOTKEPT     61
#define IDS_DESTNOCP932     62
#define IDS_WILDNOCP932     63
// The password dialog and the jobs it refuses.
#define IDS_PW_TITLE        100
#define IDS_PW_FIRST        101
#define IDS_PW_SECOND       102
#define IDS_PW_SHOW         103
#define IDS_PW_AES          104
#define IDS_PW_ZIPCRYPTO    105
#define IDS_PW_ZIPNOTE      106
#define IDS_PW_NAMES        107
#define IDS_PW_EMPTY        108
#define IDS_PW_MISMATCH     109
#define IDS_PW_QUOTE        110
#define IDS_PW_NOTANSI      111
#define IDS_PW_NOLZH        112
#define IDS_PW_NOSFX        113
