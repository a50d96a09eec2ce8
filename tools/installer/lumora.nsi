; lumora.nsi -- the Windows installer of Lumora, built by tools/release.sh:
;     makensis -DVERSION=<x.y> -DFILES=<folder with Lumora.exe, dImport.txt,
;              ReadMe.htm> -DICON=<lumora.ico> -DOUTFILE=<setup.exe> lumora.nsi
; VERSION is the program's own, which release.sh reads from src/resources/version.h.
;
; Installs into Program Files\Tarnwick\Lumora with "DefSet.txt" beside the
; program, so that the learners' data lives in the user's application-data
; folder (AppData\Tarnwick\Lumora). The uninstaller removes exactly the files
; it installed and never touches that data folder: the words and every
; learner's record outlive the program. /S installs or uninstalls silently.

Unicode true
; Wine and 64-bit Windows both run a 64-bit installer; a 32-bit one would
; also see the 32-bit views of Program Files and the registry.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | FILES | ICON | OUTFILE
  !error "define VERSION, FILES, ICON and OUTFILE (see the top of this file)"
!endif

!define PRODUCT "Lumora"
!define PUBLISHER "Tarnwick"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The program holds this mutex for as long as it runs.
!define RUNNING_MUTEX "Lumora.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PUBLISHER} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; No "Run Lumora" on the last page: the installer runs elevated, and where a
; teacher's administrator account installs for a pupil's, the program would
; start as that account and keep its data in the wrong profile.
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\ReadMe.htm"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Replacing or deleting Lumora.exe while it runs would fail half-way, and a
; running copy writes its data at exit: ask for it to be closed first. A
; silent run cannot ask, so it gives up with exit code 2.
!macro WAIT_TILL_CLOSED UN
Function ${UN}waitTillClosed
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p.r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_TILL_CLOSED ""
!insertmacro WAIT_TILL_CLOSED "un."

Function .onInit
  SetShellVarContext all
  SetRegView 64
  Call waitTillClosed
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  Call un.waitTillClosed
FunctionEnd

Section "Lumora" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${FILES}/Lumora.exe"
  File "${FILES}/dImport.txt"
  File "${FILES}/ReadMe.htm"
  File "DefSet.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The working folder of the shortcut is $OUTPATH, the program's own.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Lumora.exe" "" \
    "$INSTDIR\Lumora.exe" 0 SW_SHOWNORMAL "" "Word Tutor"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Lumora.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only the installed files go; a folder that still holds anything else (a
; settings file put beside the program by hand, say) stays with it.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\Lumora.exe"
  Delete "$INSTDIR\dImport.txt"
  Delete "$INSTDIR\ReadMe.htm"
  Delete "$INSTDIR\DefSet.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The publisher's folder goes only when no other product of it is left.
  ${GetParent} "$INSTDIR" $0
  RMDir "$0"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
