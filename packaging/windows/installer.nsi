; The Windows installer, in Norwegian (bokmål). make-installer.cmake runs makensis on it with
; VERSION, ICON, OUTFILE, SIZE_KB and the two generated lists: INSTALL_NSH puts the files of
; `cmake --install` in place, UNINSTALL_NSH removes exactly those. /S installs silently.
; A 64-bit installer for the 64-bit programs: $PROGRAMFILES64 and the registry's 64-bit view
; are its own, and it needs no 32-bit layer (which wine here has not).
Target amd64-unicode
SetCompressor /SOLID lzma
!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "RZ8 Filoverføring"
!define PUBLISHER "Tavo Tid"
!define PROGRAM "rz8-filoverforing.exe"
!define UNINSTALLER "uninstall.exe"
; The key's name in plain letters; Windows shows DisplayName.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RZ8 Filoverforing"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ManifestDPIAware true
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Norwegian"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_NORWEGIAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_NORWEGIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_NORWEGIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_NORWEGIAN} "FileDescription" "Installasjon av ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_NORWEGIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_NORWEGIAN} "LegalCopyright" "© 2008 ${PUBLISHER}"

; A running program holds its files (its own and the DLLs it loaded), which then can be
; neither replaced nor removed: the user is asked to end it first. A silent run gives up at
; once (exit code 2).
!macro RZ8_UNTIL_ENDED FOLDER EXE NAME
  ${DoWhile} ${FileExists} "${FOLDER}\${EXE}"
    ClearErrors
    FileOpen $R0 "${FOLDER}\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $R0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${NAME} kjører. Avslutt programmet, og prøv igjen." /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
!macroend
!macro RZ8_UNTIL_ALL_ENDED FOLDER
  !insertmacro RZ8_UNTIL_ENDED "${FOLDER}" "${PROGRAM}" "${PRODUCT}"
  !insertmacro RZ8_UNTIL_ENDED "${FOLDER}" rz8-send.exe rz8-send
  !insertmacro RZ8_UNTIL_ENDED "${FOLDER}" rz8-fetch.exe rz8-fetch
!macroend

; The Start-menu entry is for all users, as the program folder and the uninstall key are.
Function .onInit
  SetShellVarContext all
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 == ""
    StrCpy $R1 $INSTDIR
  ${EndIf}
  !insertmacro RZ8_UNTIL_ALL_ENDED $R1
FunctionEnd

Function un.onInit
  SetShellVarContext all
  !insertmacro RZ8_UNTIL_ALL_ENDED $INSTDIR
FunctionEnd

Section
  ; An earlier install goes first, by its own uninstaller: this one knows only this
  ; version's files. _?= makes it run in place and return when done.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ; What it could not remove would be left half old, half new.
    ${If} $1 <> 0
      MessageBox MB_OK|MB_ICONSTOP "Den forrige versjonen kunne ikke fjernes." /SD IDOK
      Abort
    ${EndIf}
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
  ${EndIf}

  !include "${INSTALL_NSH}"
  ; The shortcut starts the program in its own folder.
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${UNINSTALL_NSH}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: what the user put there stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
