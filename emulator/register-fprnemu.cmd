@echo off
rem Registers the printer emulator fprnemu.dll beside this script as the
rem driver's COM server (FprnM45); "register-fprnemu.cmd /u" removes it.
rem Registration writes HKEY_CLASSES_ROOT: run it as an administrator.
if /i "%~1"=="/u" (
  regsvr32 /s /u "%~dp0fprnemu.dll"
) else (
  regsvr32 /s "%~dp0fprnemu.dll"
)
if errorlevel 1 (
  echo register-fprnemu: regsvr32 failed for "%~dp0fprnemu.dll" 1>&2
  exit /b 1
)
