; The installer of QuendaTools Zip Repair. Built by package/make-packages.cmake:
;   makensis -DVERSION=2.0.0 -DFILES=<folder> -DICON=<icon> -DOUTFILE=<setup.exe>
;            -DINTERNAL_NAME=<setup file name without .exe> -DCOPYRIGHT=<text> -DSIZE_KB=<n>
;            [-DHEADER=<file> -DSET_MANIFEST=<command>] [-DWIN64] QuendaZipRepair.nsi
; FILES holds the two programs and the manual. The installer asks whether to
; install for the current user (the default: no administrator, no elevation)
; or for all users (it then starts itself again elevated, where it is not
; already); /S installs silently, /AllUsers and /CurrentUser choose the mode
; on the command line. The two installations are independent: each has its
; folder, shortcut and uninstall key, and its uninstaller, which knows its
; mode by where it lies, removes exactly those: anything else in the
; program's folder (an archive recovered into it, say) stays, and so does the
; folder with it.

Unicode true
!ifdef WIN64
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
; The per-user installation needs no administrator; an all-users one asks
; for elevation only once it is chosen.
RequestExecutionLevel user
XPStyle on
ManifestDPIAware true
ManifestDPIAwareness "System"
ManifestSupportedOS all
; Our own manifest (identity, version, DPI awareness) replaces the one
; makensis writes, in the header before the data is appended.
!ifdef SET_MANIFEST
  !packhdr "${HEADER}" '${SET_MANIFEST}'
!endif

!define PRODUCT "QuendaTools Zip Repair"
!define PUBLISHER "QuendaTools"
!define PROGRAM "QuendaZipRepair.exe"
!define CONSOLE_PROGRAM "ziprepair.exe"
!define HELP_FILE "QuendaTools Zip Repair.chm"
!define UNINSTALLER "Uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuendaZipRepair"

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include nsDialogs.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 InternalName "${INTERNAL_NAME}"
VIAddVersionKey /LANG=1033 OriginalFilename "${INTERNAL_NAME}.exe"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"

; "CurrentUser" or "AllUsers".
Var Mode
Var JustMe
Var Everyone

Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Sets the shell folders, the registry hive (SHCTX) and the default folder
; of the mode in $Mode; an earlier installation of that mode keeps its folder.
!macro APPLY_MODE UN
Function ${UN}ApplyMode
  ${If} $Mode == AllUsers
    SetShellVarContext all
    !ifdef WIN64
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    !else
      StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
    !endif
  ${Else}
    SetShellVarContext current
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro APPLY_MODE ""
!insertmacro APPLY_MODE "un."

; All users need an administrator. Where this process is not one, the same
; program starts again elevated with the same command line and the mode, and
; this one ends; Windows asks the user for the elevation.
Function ElevateForAllUsers
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    Return
  ${EndIf}
  ${GetParameters} $1
  ExecShellWait "runas" "$EXEPATH" "$1 /AllUsers"
  Quit
FunctionEnd

Function .onInit
  !ifdef WIN64
    SetRegView 64
  !endif
  StrCpy $Mode CurrentUser
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode AllUsers
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode CurrentUser
  ${EndIf}
  ${If} $Mode == AllUsers
  ${AndIf} ${Silent}
    Call ElevateForAllUsers
  ${EndIf}
  Call ApplyMode
FunctionEnd

Function ModePage
  !insertmacro MUI_HEADER_TEXT "Installation mode" "Choose who can use ${PRODUCT}."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Install ${PRODUCT} for:"
  Pop $0
  ${NSD_CreateRadioButton} 10u 30u 90% 12u "&Me only (no administrator needed)"
  Pop $JustMe
  ${NSD_CreateRadioButton} 10u 48u 90% 12u "&Anyone using this computer (needs an administrator)"
  Pop $Everyone
  ${If} $Mode == AllUsers
    ${NSD_Check} $Everyone
  ${Else}
    ${NSD_Check} $JustMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $Everyone $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Mode AllUsers
    Call ElevateForAllUsers
  ${Else}
    StrCpy $Mode CurrentUser
  ${EndIf}
  Call ApplyMode
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${FILES}/${PROGRAM}"
  File "${FILES}/${CONSOLE_PROGRAM}"
  File "${FILES}/${HELP_FILE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL \
    "" "Find and recover what is left of damaged ZIP archives"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "${SIZE_KB}"
SectionEnd

; The uninstaller's mode is the installation it lies in: the all-users one
; when the machine's uninstall key names its folder, else the user's. A
; copy of the other mode is never touched, whichever is removed first.
Function un.onInit
  !ifdef WIN64
    SetRegView 64
  !endif
  StrCpy $R9 $INSTDIR
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $R9
    StrCpy $Mode AllUsers
  ${Else}
    StrCpy $Mode CurrentUser
  ${EndIf}
  Call un.ApplyMode
  StrCpy $INSTDIR $R9
  ${If} $Mode == AllUsers
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
      ; The copy running is a temporary one; the uninstaller beside the
      ; program starts again elevated.
      ${GetParameters} $1
      ExecShellWait "runas" "$INSTDIR\${UNINSTALLER}" "$1"
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\${CONSOLE_PROGRAM}"
  Delete "$INSTDIR\${HELP_FILE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Not /r: a folder that still holds something holds the user's files.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
