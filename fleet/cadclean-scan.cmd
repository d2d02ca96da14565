@echo off
rem cadclean: the scan that the scheduled task "cadclean" runs as SYSTEM, from
rem the folder cadclean-startup.cmd copied it into.
rem
rem It waits up to 30 minutes for the report share CADCLEAN_REPORTS (set it
rem below, or in the environment), then runs the console program built for
rem this Windows over every drive, which writes COMPUTERNAME.json (the report)
rem and COMPUTERNAME.log (the log) there. With a keep.txt beside this script,
rem files whose contents it lists are left in place. Last, it drops the
rem quarantine's runs older than CADCLEAN_KEEP_DAYS days.
rem
rem Its exit code is the scan's (cadclean-cli /? lists them), which Task
rem Scheduler shows as the task's last result. A share that never came up gives
rem 74, and nothing is scanned.
setlocal
if not defined CADCLEAN_REPORTS set "CADCLEAN_REPORTS=\\fileserver\reports$\cadclean"
if not defined CADCLEAN_KEEP_DAYS set "CADCLEAN_KEEP_DAYS=30"

rem On 64-bit Windows a 32-bit program sees C:\Windows\SysWOW64 in place of
rem System32: there the 64-bit program runs, whichever cmd.exe reads this.
set "PROGRAM=%~dp0cadclean-cli.exe"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "PROGRAM=%~dp0x64\cadclean-cli.exe"
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "PROGRAM=%~dp0x64\cadclean-cli.exe"

rem No keep-list is no reason to leave the PC uncleaned.
set "KEEP="
if exist "%~dp0keep.txt" set KEEP=--keep "%~dp0keep.txt"

set /a tries=0
:wait_for_share
if exist "%CADCLEAN_REPORTS%\" goto scan
set /a tries+=1
if %tries% geq 60 goto scan
rem Thirty seconds: timeout.exe needs a console's input, which a task has not.
ping -n 31 127.0.0.1 >nul
goto wait_for_share

:scan
echo cadclean-scan: "%PROGRAM%" scan %KEEP%
"%PROGRAM%" scan %KEEP% --log "%CADCLEAN_REPORTS%\%COMPUTERNAME%.log" --json "%CADCLEAN_REPORTS%\%COMPUTERNAME%.json"
set result=%errorlevel%
"%PROGRAM%" purge --older-than %CADCLEAN_KEEP_DAYS% >nul 2>&1
exit /b %result%
